/*
 * Labels artwork errors with the release entry they arose in, and forwards package artwork's
 * readers. The catalogue and layout readers are bound to AssetFiles.
 */
#include "game/assets/assets.h"

namespace assets {

base::Error EntryError(std::string_view name, const base::Error& cause) {
  // An error already labelled keeps its innermost entry, so outer loaders never prefix it again.
  if (FailedEntry(cause) != nullptr) return cause;
  // For "oak.png", a cause "bad header" becomes "oak.png: bad header". A cause whose text already
  // contains "oak.png" keeps its text unchanged.
  std::string text = cause.text().find(name) != std::string::npos
                         ? cause.text()
                         : std::string(name) + ": " + cause.text();
  return base::Error::withCause(std::move(text), cause, std::make_shared<const EntryFailure>(std::string(name)));
}

const EntryFailure* FailedEntry(const base::Error& err) { return err.find<EntryFailure>(); }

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
