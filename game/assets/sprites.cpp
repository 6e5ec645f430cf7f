#include "game/assets/assets.h"

namespace assets {

base::Result<std::unique_ptr<base::fs::File>> OpenArtwork(const base::fs::FS& fsys, std::string_view name) {
  return artwork::OpenArtwork(fsys, name);
}

base::Result<std::unique_ptr<base::Image>> DecodeImage(base::fs::File& file) { return artwork::DecodeImage(file); }

base::Result<std::map<std::string, poseatlas::Layout>> AtlasLayouts() { return artwork::AtlasLayouts(AssetFiles()); }

base::Result<artwork::SpriteCatalog> ReadSpriteCatalog(std::string_view name) {
  return artwork::ReadSpriteCatalog(AssetFiles(), name);
}

base::Result<artwork::SpriteCatalog> LoadSpriteCatalog() {
  return artwork::ReadSpriteCatalog(AssetFiles(), artwork::SpriteCatalogFile);
}

}  // namespace assets
