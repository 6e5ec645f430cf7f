/*
 * Thin wrappers that turn the world model's view scale and the asset utilities' raster tiers into
 * the client's scene scale, camera and texture sides, and project world points with the 45-degree
 * ground foreshortening.
 */
#include "game/client/render/render_scale.h"

#include <algorithm>

#include "game/world/map.h"
#include "internal/assetutil/raster.h"

namespace client {

double viewportScale(double width, double height) { return world::ViewScale(width, height); }

position cameraFor(const world::Map& area, position focus, double width, double height, double scale) {
  const double vw = width / scale;
  // Screen y is world y times groundScale times scale, so the view's depth in world units divides
  // by both; 800 pixels at scale 1 show 1131.37 units.
  const double vh = height / (scale * groundScale);
  const world::Rect view = area.ViewRect(focus.X, focus.Y, vw, vh);
  return {view.MinX, view.MinY};
}

position project(double x, double y, double z, position camera, double s) {
  // A height z is subtracted along the same foreshortened axis as y, so it lifts a point by z x
  // groundScale x s pixels.
  return {(x - camera.X) * s, ((y - camera.Y) * groundScale - z * groundScale) * s};
}

double maxTextureScale() { return assetutil::MaxScale(); }

int textureRasterTier(double size) { return assetutil::RasterTier(size); }

std::pair<int, int> spriteRasterSize(int sourceWidth, int sourceHeight, double wantedWidth, double wantedHeight) {
  // std::min keeps a NaN wanted size, which the tier answers with 1.
  return {textureRasterTier(std::min(wantedWidth, static_cast<double>(sourceWidth))),
          textureRasterTier(std::min(wantedHeight, static_cast<double>(sourceHeight)))};
}

// The scale is capped before tiering: base 256 at scale 5 becomes 256 x 2.4128 = 617.7, tier 768,
// the same side as at the 4k scale.
int terrainRasterSize(double base, double scale) { return textureRasterTier(base * std::min(scale, maxTextureScale())); }

}  // namespace client
