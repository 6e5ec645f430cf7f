// The renderer's upkeep: the list of textures to rebuild and the teardown.

#include "game/client/render/renderer.h"

namespace client {

std::vector<artworkJob> terrainRenderer::artworkResizeJobs(double scale) {
  std::vector<artworkJob> jobs = terrainResizeJobs(scale);
  std::vector<artworkJob> more = spriteResizeJobs(scale);
  jobs.insert(jobs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return jobs;
}

void terrainRenderer::close() {
  // In the teardown's order: the atlas (the views of its regions go empty with it),
  // shadows, masters, layer textures, sprite textures and records, the compact shader.
  sceneryAtlas.dispose();
  for (auto& [name, shadow] : staticShadows) shadow.image.dispose();
  staticShadows.clear();
  spriteSources.clear();
  sceneryBounds.clear();
  for (auto& master : terrainSources) master.reset();
  for (engine::Image& texture : textures) texture.dispose();
  for (auto& [name, texture] : spriteTextures) texture.dispose();
  spriteTextures.clear();
  sprites.clear();
  compactShader.dispose();
}

}  // namespace client
