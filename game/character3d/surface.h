#pragma once
// Surfaces: the offscreen images 3D characters are drawn into, with hidden surfaces removed
// although the 2D library has no depth buffer.
//
// A surface's renderer emulates a 16-bit depth buffer with two 8-bit images filled with
// maximum blending (the high byte of the nearest depth, then the largest low byte among
// the fragments at that high byte), then draws the colour with a depth test against both,
// all through one shader (character3d.glsl). Thin held parts (a bow string, an arrow shaft)
// come last as capsule lines whose exact pixel coverage the shader computes, tested against
// the same depth images.
//
// Lifecycle: NewSurface (compiles the shader, uploads the texture and its mipmaps) or
// Sibling (shares them); Draw / DrawMovingThrust / DrawGeometry each frame (the returned
// image belongs to the surface and is overwritten by its next draw); Resize when the raster
// scale or bounds change; Close (the last of a group of siblings releases the shared
// shader and textures). Everything runs on the game-loop thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/character3d/actor.h"
#include "game/world/geometry.h"
#include "internal/base/error.h"

namespace character3d {

// One vertex of held-item triangles, in world units around the feet, already turned for the
// facing; the colour is linear RGB.
struct GeometryVertex {
  std::array<double, 3> Position{};
  std::array<double, 3> Normal{};
  std::array<float, 3> Color{};
};

// A capsule: a line with a radius (world units), drawn with exact pixel coverage.
struct GeometryLine {
  std::array<double, 3> Start{};
  std::array<double, 3> End{};
  double Radius = 0;
  std::array<float, 3> Color{};

  // Drawn only when the radius is finite and above 0 and every number is finite.
  bool valid() const;
};

// Held-item triangles and lines drawn with a character.
struct Geometry {
  std::vector<GeometryVertex> Vertices;
  std::vector<std::uint32_t> Indices;  // three per triangle
  std::vector<GeometryLine> Lines;
};

// The GPU objects shared by a renderer and its siblings; released with the last of them.
struct rendererMaterial {
  engine::Shader shader;
  engine::Image texture;
  engine::Image mipTexture;  // empty without levels
};

// The offscreen target of one posed actor. A default-constructed surface is absent: it
// draws nothing, and closing it does nothing.
class Surface {
 public:
  Surface();
  ~Surface();
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // A new renderer for the actor's material (its mipmaps are built if not yet) and a new
  // target of the size the bounds take at the scale.
  static base::Result<Surface> NewSurface(Actor& actor, const world::Rect& bounds, double scale);
  // A surface for the same material that shares the shader and textures but has its own
  // depth images, target and scratch lists.
  base::Result<Surface> Sibling(const world::Rect& bounds, double scale) const;
  // New depth images and target for other bounds or scale.
  base::Status Resize(const world::Rect& bounds, double scale);
  // Releases the images and this surface's share of the shared objects; safe to repeat.
  void Close();

  explicit operator bool() const { return r_ != nullptr; }
  // True when the surface exists and was made for the actor's material.
  bool UsesMaterial(const Actor& actor) const;
  double Scale() const { return scale_; }
  engine::Size Size() const;
  // The world-unit window around the feet that the image covers.
  const world::Rect& Bounds() const { return bounds_; }

  // Poses the clip at a phase and facing and draws it with the garment palette (its first
  // 24 numbers at most; the rest keep their earlier values) and the held geometry (null
  // entries are skipped).
  base::Result<const engine::Image*> Draw(Actor& actor, std::string_view clip, double phase, int facing,
                                          std::span<const float> palette,
                                          std::span<const Geometry* const> geometries = {});
  // Draws the layered pose of a thrust made while moving.
  base::Result<const engine::Image*> DrawMovingThrust(Actor& actor, std::string_view locomotion, double legPhase,
                                                      double thrustPhase, int legFacing, int bodyFacing,
                                                      std::span<const float> palette);
  // Draws the geometry alone (an arrow in flight), lit with the actor's exposure.
  const engine::Image* DrawGeometry(const Actor& actor, const Geometry& geometry);

 private:
  struct renderer;
  // The view of a draw: origin from the bounds, depth interval as given.
  void setView(Actor& actor, double minDepth, double depthRange);
  void drawPose(Actor& actor, std::span<const float> palette, std::span<const Geometry* const> geometries);
  void appendGeometry(const Geometry& g);
  void drawLines(std::span<const Geometry* const> geometries, double scale, double originX, double originY,
                 double minDepth, double depthRange);

  std::unique_ptr<renderer> r_;
  std::shared_ptr<actorMaterial> material_;
  engine::Image image_;
  world::Rect bounds_;
  double scale_ = 0;
  std::vector<engine::Vertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<engine::Vertex> lineVertices_;
  std::vector<std::uint32_t> lineIndices_;
  double originX_ = 0, originY_ = 0, minDepth_ = 0, depthRange_ = 1;
};

// The lowest and highest depth (world units, c (y + z)) of a geometry's vertices and valid
// lines' tubes; false when it has nothing to bound.
bool depthBounds(const Geometry& g, double& lo, double& hi);

}  // namespace character3d
