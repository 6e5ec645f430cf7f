// Small-plant shadows: their masters are rastered at the size each render scale calls for.

#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "internal/assetutil/resample.h"
#include "internal/base/log.h"

namespace client {

// Builds background jobs that resample each plant's shadow master to the raster size for a render
// scale, skipping plants without a master or a static shadow entry and those whose current image
// already has that size. Each job's first step resamples white pixels carrying the opacity as
// alpha; its second uploads them, replaces the plant's generated texture and points the static
// shadow at it, or at null when the upload fails.
std::vector<artworkJob> terrainRenderer::plantShadowResizeJobs(double scale) {
  std::vector<artworkJob> jobs;
  for (const auto& [name, plant] : plantShadowSources) {
    if (!plant.master) continue;
    auto it = staticShadows.find(name);
    if (it == staticShadows.end()) continue;
    const base::Rectangle whole = plant.master->Rect;
    const auto [w, h] = plantShadowRasterSize(whole.dx(), whole.dy(), it->second.bounds, plant.height, scale);
    const engine::Image* current = it->second.image;
    if (current != nullptr && current->width() == w && current->height() == h) continue;
    jobs.push_back(artworkJob{
        [master = plant.master, w, h] {
          // White with the opacity as alpha, resampled whole.
          const base::RGBA white = shadowPixels(*master);
          auto raster = assetutil::Resample(white, white.Rect, base::Point{w, h});
          // A failed resample yields an empty picture rather than an error.
          return raster ? std::move(*raster) : base::RGBA();
        },
        [this, name](base::RGBA pixels) {
          auto it = staticShadows.find(name);
          // The entry is looked up again rather than kept from queueing, and a name no longer
          // present is dropped.
          if (it == staticShadows.end()) return;
          engine::Image& texture = generatedShadowTextures[name];
          texture.dispose();
          auto image = uploadColorTexture(pixels, false, false);
          if (image) {
            texture = std::move(*image);
          } else {
            base::logf("artwork: upload shadow {}: {}", name, image.error().text());
          }
          // On a failed upload the disposed texture is empty, so the shadow's image becomes null.
          it->second.image = texture ? &texture : nullptr;
        }});
  }
  return jobs;
}

}  // namespace client
