// The game's side of the character variant loader: what the world shows, the raster build
// of a loaded set as a background artwork batch, and what a finished set or a failed load
// means for the rest of the frame.
//
// The cycle itself (idle, loading, building) lives with the sets in
// characters/portraits.cpp; the draw calls `updateVariantAnimations` once per frame while
// no full resize batch runs, and never lets a resize batch and a variant batch install in
// the same frame.

#include <memory>

#include "game/client/core/game.h"
#include "game/client/render/artwork_jobs.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"

namespace client {

void Game::updateVariantAnimations(artworkClock::time_point now) {
  if (!terrain) return;
  terrainRenderer& r = *terrain;
  const bool compact = r.compactTextures;
  // A loaded set's rasters are built in the background, one install per frame, with the
  // renderer's compression setting.
  r.variants.build = [compact](characterAnimation& set, double scale) {
    std::shared_ptr<artworkBatch> batch = startArtworkBatch(set.resizeJobs(compact, scale));
    return variantAnimations::building{[batch] { return batch->advance(); }, [batch] { batch->stop(); }};
  };

  variantDemand demand;
  demand.entities = online.entities;
  demand.bodies = online.bodies;
  demand.self = connection ? connection->id : (options.Preview ? 1 : 0);
  demand.ownWeapon = inventory.Weapon();
  demand.forceDisarmed = area && area->ForceDisarmed;
  const auto matches = [compact](const characterAnimation& set) { return set.compressionMatches(compact); };
  variantAnimations::stepResult step = r.variants.update(demand, renderScale(), matches);

  if (step.finished) {
    releaseUnusedPortraits();
    if (step.rescaleNeeded) artworkResize.mismatched(now);
  }
  if (step.err) renderErr = std::move(step.err);
}

}  // namespace client
