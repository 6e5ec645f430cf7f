// The renderer's upkeep: the list of textures to rebuild and the teardown.

#include "game/client/render/renderer.h"

namespace client {

std::vector<artworkJob> terrainRenderer::artworkResizeJobs(double scale) {
  std::vector<artworkJob> jobs = terrainResizeJobs(scale);
  auto append = [&jobs](std::vector<artworkJob> more) {
    jobs.insert(jobs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  append(spriteResizeJobs(scale));
  if (groundPatches) append(groundPatches->resizeJobs(scale));
  return jobs;
}

void terrainRenderer::close() {
  // In the teardown's order. Every step tolerates what is already empty, so a second call
  // and a partly built renderer are both fine.
  garments.close();
  if (reflections) reflections->close();
  reflections.reset();
  groundClip.dispose();
  groundClipParent = 0;
  shadowDraw.images = {};
  fishDraw.images = {};
  sceneryAtlas.dispose();  // the views of its regions go empty with it
  portraits.close();
  variants.close();  // cancels a running build, then releases every set and the pending one
  shadowShader.dispose();
  clothing.shader.dispose();
  fishShader.dispose();
  forageShader.dispose();
  if (groundPatches) groundPatches->close();
  groundPatches.reset();
  // Each shadow texture once: authored masks are shared between sprites.
  for (auto* owners : {&authoredShadowTextures, &generatedShadowTextures}) {
    for (auto& [key, texture] : *owners) texture.dispose();
    owners->clear();
  }
  staticShadows.clear();
  levelUpShader.dispose();
  spriteSources.clear();
  plantShadowSources.clear();
  sceneryTints.clear();
  sceneryBounds.clear();
  treeBreezes.clear();
  visibleIDs.clear();
  drawItems.clear();
  for (auto& master : terrainSources) master.reset();
  for (auto* a : {&animation, &spearAnimation, &rabbitAnimation, &boarAnimation}) {
    if (*a) (*a)->close();
    a->reset();
  }
  for (engine::Image& texture : textures) texture.dispose();
  for (auto& [name, texture] : spriteTextures) texture.dispose();
  spriteTextures.clear();
  sprites.clear();
  shadow.dispose();
  compactShader.dispose();
  shader.dispose();
  plainTerrainShader.dispose();
  minimap.dispose();
  view = nullptr;
}

}  // namespace client
