// Terrain: the three layer masters, loaded once per outdoor area, and their textures.

#include <algorithm>

#include "game/assets/assets.h"
#include "game/client/render/raster_bands.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"
#include "internal/base/log.h"

namespace client {

base::Status terrainRenderer::loadTerrainSources(const world::Map& area, int processors) {
  // A picture above its cap is one long piece of work beside short ones: its reduction and
  // encoding are shared out in bands over the run's processors that no other load holds.
  const int threads = std::clamp(processors, 1, maxLoadWorkers);
  auto share = std::make_shared<processorShare>(threads);
  std::vector<artworkLoad> loads;
  for (int i = 0; i < 3; ++i) {
    auto [files, path] = area.TerrainAsset(i);
    // Masters never hold more pixels than the largest texture any scale asks for.
    const int cap = terrainRasterSize(terrainLayers[static_cast<std::size_t>(i)].repeatWorld, maxTextureScale());
    loads.push_back([this, i, files, path, cap, threads, share]() -> base::Result<artworkInstall> {
      share->loadStarted();
      struct running {
        processorShare& share;
        ~running() { share.loadEnded(); }
      } held{*share};
      if (!files) return base::failf("terrain {}: the area has no file system", path);
      auto file = assets::OpenArtwork(*files, path);
      if (!file) return base::fail(assets::EntryError(path, file.error()));
      auto image = assets::DecodeImage(**file);
      (void)(*file)->Close();
      if (!image) return base::fail(assets::EntryError(path, image.error()));
      const base::Rectangle b = (*image)->Bounds();
      const auto slot = static_cast<std::size_t>(i);
      if (b.dx() <= cap && b.dy() <= cap) {
        std::shared_ptr<const compacttex::Source> master = compactSource(std::move(*image));
        return artworkInstall([this, slot, master] { terrainSources[slot] = master; });
      }
      struct borrowed {
        processorShare& share;
        int n;
        ~borrowed() { share.giveBack(n); }
      } extra{*share, share->borrow(threads - 1)};
      auto reduced =
          resampleInBands(**image, b, base::Point{std::min(cap, b.dx()), std::min(cap, b.dy())}, 1 + extra.n);
      if (!reduced) return base::fail(reduced.error());
      image->reset();
      // Encoded here as well, so that the loop thread only stores the master.
      auto master = std::make_shared<const compacttex::Source>(encodeInBands(*reduced, 1 + extra.n));
      return artworkInstall([this, slot, master] { terrainSources[slot] = master; });
    });
  }
  return parallelArtworkLoads(std::move(loads), processors);
}

std::vector<artworkJob> terrainRenderer::terrainResizeJobs(double scale) {
  std::vector<artworkJob> jobs;
  const bool compact = compactTextures;
  for (std::size_t i = 0; i < terrainSources.size(); ++i) {
    const std::shared_ptr<const compacttex::Source>& master = terrainSources[i];
    if (!master) continue;
    const int side = terrainRasterSize(terrainLayers[i].repeatWorld, scale);
    // A compact texture is as wide as its storage: the side rounded up to even.
    const int width = compact ? compacttex::StorageWidth(side) : side;
    if (textures[i] && textures[i].width() == width && terrainCompact[i] == compact) continue;
    jobs.push_back(artworkJob{
        [master, side, compact] { return prepareColorRaster(*master, master->Bounds(), base::Point{side, side}, compact); },
        [this, i, compact](base::RGBA pixels) {
          textures[i].dispose();
          auto image = uploadColorTexture(pixels, compact, false);
          if (image) {
            textures[i] = std::move(*image);
          } else {
            base::logf("artwork: upload terrain {}: {}", terrainLayers[i].name, image.error().text());
          }
          terrainCompact[i] = compact;
        }});
  }
  return jobs;
}

}  // namespace client
