#pragma once
// Ground patches: painted decals an area lays on its terrain (moss, worn earth, pebbles).
//
// Each placement names a picture, a position, a size and an opacity; each picture belongs to
// one terrain material and shows only where that material is the visible ground, tinted as
// the terrain tints it, feathered towards its edges. All pictures of an area share one atlas
// texture of 4 columns of `tile`-pixel cells, rebuilt when the render scale moves the tile to
// another tier; every visible placement is one quad, and all quads go to the GPU in one draw
// through "ground_patches.glsl", right after the terrain. Masters are held compact.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/client/render/artwork_jobs.h"
#include "internal/base/error.h"
#include "internal/base/fs.h"
#include "internal/compacttex/compacttex.h"

namespace world {
class Map;
}

namespace client {

// The ground-patch shader's source file in the asset files.
inline constexpr std::string_view groundPatchShaderFile = "ground_patches.glsl";
// The largest cell side of the atlas.
inline constexpr int maxGroundPatchTile = 512;

class groundPatchRenderer {
 public:
  groundPatchRenderer() = default;
  groundPatchRenderer(const groundPatchRenderer&) = delete;
  groundPatchRenderer& operator=(const groundPatchRenderer&) = delete;
  ~groundPatchRenderer() { close(); }

  bool compact = false;  // the atlas holds compact storage
  engine::Shader shader;
  engine::Image atlas;  // empty until the first build
  // One master per picture in slot order, compact; emptied by low-memory trimming.
  std::vector<std::shared_ptr<const compacttex::Source>> sources;
  std::map<std::string, int, std::less<>> slots;  // picture name -> slot
  std::vector<int> layers;                        // per slot: grass 0, dirt 1, stone 2, other -1
  double maxSize = 0;                             // the largest placement size
  int tile = 0;                                   // cell side in pixels; 0 before the first build
  // Control values for an interior, which has no control texture of its own.
  engine::Image neutralControl;

  // At most one job: the atlas for the scale's tile, when the tile changes and masters exist.
  std::vector<artworkJob> resizeJobs(double scale);
  void resize(double scale) { runArtworkJobs(resizeJobs(scale)); }
  // Draws the placements visible in the target (one draw call). Without a control texture
  // (an interior) the neutral control values are read.
  void draw(engine::Image& target, const engine::Image* control, const world::Map& area, double cameraX,
            double cameraY, double scale);
  // Releases the atlas, the shader and the neutral control values; drops the masters.
  void close();

 private:
  std::vector<int> ids_;
  std::vector<engine::Vertex> vertices_;
  std::vector<std::uint16_t> indices_;
  engine::DrawTrianglesShaderOptions options_;  // reused, so a frame allocates nothing
};

// The ground patches of an area: none (and no error) when it places none. Pictures load on
// workers; the first atlas is built for the scale. Any error releases what was built.
base::Result<std::unique_ptr<groundPatchRenderer>> newGroundPatchRenderer(const world::Map& area, double scale,
                                                                          bool compact,
                                                                          int processors = usableProcessors());
// A picture of the area's ground patches, compact.
base::Result<std::shared_ptr<const compacttex::Source>> loadGroundPatch(const base::fs::FS& files,
                                                                         std::string_view path);
// The cell side of the atlas for a largest placement size at a render scale.
int groundPatchTile(double maxSize, double scale);

}  // namespace client
