/*
 * Shared helpers for shader and texture setup. Shader sources get their GLSL libraries prepended
 * when they call into them, and colour rasters are resampled and optionally compact-encoded. The
 * resulting pixels are uploaded as engine images. A compact master at its full size goes straight
 * to upload, and evenPoseCrop widens a crop to even edges.
 */
#include "game/client/render/texture_upload.h"

#include <climits>
#include <cstring>
#include <vector>

#include "game/assets/assets.h"
#include "internal/assetutil/resample.h"
#include "internal/base/log.h"

namespace client {

base::Result<std::string> withShaderLibraries(std::string_view source) {
  // Each library a source calls, in this order (a later library may call an earlier one).
  static constexpr std::pair<std::string_view, std::string_view> libraries[] = {
      {"compactSample(", compactLibraryFile}, {"groundTint(", groundMaterialLibraryFile}};
  std::string out;
  for (const auto& [marker, file] : libraries) {
    // This is a plain substring search, so a comment containing the marker also pulls the library
    // in.
    if (source.find(marker) == std::string_view::npos) continue;
    auto library = assets::AssetFiles().ReadFile(file);
    if (!library) return base::fail(library.error());
    // GLSL wants a function declared before its use, so libraries go first.
    out += *library;
    out += "\n";
  }
  // Without any library, the source is returned unchanged and no #line directive is added.
  if (out.empty()) return std::string(source);
  // Resetting the line number makes compile errors point at the source's own lines, not the
  // library's.
  out += "#line 1\n";
  out += source;
  return out;
}

base::Result<engine::Shader> newTextureShader(std::string_view source) {
  auto full = withShaderLibraries(source);
  if (!full) return base::fail(full.error());
  return engine::Shader::compile(*full);
}

base::Result<engine::Shader> newCompactSpriteShader() {
  auto source = assets::AssetFiles().ReadFile(compactSpriteFile);
  if (!source) return base::fail(source.error());
  return newTextureShader(*source);
}

base::Result<engine::Image> uploadColorTexture(const base::RGBA& pixels, bool compact, bool standalone) {
  const int w = std::max(pixels.Rect.dx(), 0), h = std::max(pixels.Rect.dy(), 0);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> packed;
  // Rows that are already tightly packed, or an empty raster, are used in place without copying.
  if (static_cast<std::size_t>(pixels.Stride) == row || h == 0) {
    bytes = std::span<const std::uint8_t>(pixels.Pix.data(), std::min(pixels.Pix.size(), row * h));
  } else {
    packed.resize(row * h);
    for (int y = 0; y < h; ++y) {
      // Each row is copied from its strided start into a tight buffer.
      std::memcpy(&packed[row * y], &pixels.Pix[pixels.PixOffset(pixels.Rect.x0, pixels.Rect.y0 + y)], row);
    }
    bytes = packed;
  }
  const auto kind = compact || standalone ? engine::ImageKind::Unmanaged : engine::ImageKind::Managed;
  return engine::Image::fromPixels(w, h, bytes, kind);
}

base::RGBA prepareColorTexture(base::RGBA raster, bool compact) {
  if (!compact) return raster;
  return compacttex::Encode(raster).Pixels;
}

base::RGBA prepareColorRaster(const base::Image& master, const base::Rectangle& crop, base::Point size, bool compact) {
  if (compact) {
    const auto* source = dynamic_cast<const compacttex::Source*>(&master);
    // A compact source requested at its full bounds and unchanged size returns its stored pixels,
    // skipping the resample and the re-encode.
    if (source && source->Bounds() == crop && size.x == crop.dx() && size.y == crop.dy()) return source->Pixels;
  }
  auto scaled = assetutil::Resample(master, crop, size);
  if (!scaled) {
    base::logf("artwork: resampling to {}x{}: {}", size.x, size.y, scaled.error().text());
    // A resample failure is logged, and an empty raster is returned instead of an error.
    return base::RGBA();
  }
  return prepareColorTexture(std::move(*scaled), compact);
}

std::shared_ptr<const compacttex::Source> compactSource(std::unique_ptr<base::Image> image) {
  // A null image yields an empty source, not a null pointer.
  if (!image) return std::make_shared<const compacttex::Source>();
  if (auto* source = dynamic_cast<compacttex::Source*>(image.get())) {
    // release() comes first so the unique_ptr won't delete the object the shared_ptr now owns.
    image.release();
    return std::shared_ptr<const compacttex::Source>(source);
  }
  return std::make_shared<const compacttex::Source>(compacttex::Encode(*image));
}

base::Rectangle evenPoseCrop(const base::Rectangle& crop, base::Point frameSize) {
  // Rounding down to even clears the lowest bit (also below zero); rounding up adds one
  // first, except at the top of the int range where no even value lies above.
  auto up = [](int v) { return v >= INT_MAX - 1 ? INT_MAX - 1 : (v + 1) & ~1; };
  // Start edges round down and end edges round up, capped at the frame: [-3, 5) becomes [-4, 6),
  // and 6 stays 6.
  return {crop.x0 & ~1, crop.y0 & ~1, std::min(up(crop.x1), frameSize.x), std::min(up(crop.y1), frameSize.y)};
}

}  // namespace client
