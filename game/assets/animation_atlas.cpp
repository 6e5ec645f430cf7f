/*
 * Builds a pose atlas for one artwork name from the installed release. It looks up the packed
 * layout and refuses it unless its frame size, source column count and frame count all equal the
 * caller's. It then decodes the layout's packed picture and hands picture and layout to
 * poseatlas::New.
 */
#include "game/assets/assets.h"

namespace assets {

base::Result<std::unique_ptr<poseatlas::Source>> DecodePoseAtlas(std::string_view name, int frameWidth, int frameHeight,
                                                                 int sourceColumns, int count) {
  auto layouts = artwork::AtlasLayouts(AssetFiles());
  if (!layouts) return base::fail(layouts.error());
  const auto it = layouts->find(std::string(name));
  if (it == layouts->end()) return base::failf("missing packed layout: {}", name);
  const poseatlas::Layout& layout = it->second;
  if (layout.Frame[0] != frameWidth || layout.Frame[1] != frameHeight || layout.SourceColumns != sourceColumns ||
      layout.Count != count) {
    return base::failf("packed layout disagrees with animation metadata: {}", name);
  }
  auto file = AssetFiles().Open(layout.File);
  if (!file) return base::fail(file.error());
  // The file is closed whether or not decoding succeeded, and any close error is dropped. A decode
  // error is reported only after the close.
  auto picture = artwork::DecodeImage(**file);
  (void)(*file)->Close();
  if (!picture) return base::fail(picture.error());
  auto atlas = poseatlas::New(std::shared_ptr<const base::Image>(std::move(*picture)), layout);
  if (!atlas) return base::fail(atlas.error());
  return std::make_unique<poseatlas::Source>(std::move(*atlas));
}

}  // namespace assets
