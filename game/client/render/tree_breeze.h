#pragma once
// Trees that sway in the breeze.
//
// With the preference "Tree movement" on, each tree sprite and its static shadow are drawn
// as 13 by 13 meshes whose points move with five branch groups, each on its own slow rhythm
// that varies with the tree's position, so that neighbouring trees do not move in step. The
// trunk stays still and the crown moves most; the shadow moves with the branches that cast
// it. Meshes are built once per tree asset (weights, rest positions) and shared by every
// tree of that asset; a draw rewrites only the mesh's vertices.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "internal/base/image.h"
#include "game/world/geometry.h"

namespace client {

struct scenery;

// How far a swaying tree may reach beyond its card, in units of the object's size.
inline constexpr double treeSwayMargin = 0.02;
// Points per side of a breeze mesh.
inline constexpr int breezeSide = 13;
inline constexpr int breezePoints = breezeSide * breezeSide;
inline constexpr int breezeGroups = 5;

// Whether the sprite asset sways: "tree" and every name beginning "tree-".
inline bool isBreezeTree(std::string_view name) { return name == "tree" || name.starts_with("tree-"); }

// One mesh point: its texture position (fractions of the source), its rest position in
// object-size units around the anchor (screen-projected) and its branch weights.
struct treeBreezePoint {
  float u = 0, v = 0;
  double x = 0, y = 0;
  std::array<double, breezeGroups> weights{};
};

// One mesh: its points (row-major, u = column / 12, v = row / 12) and the draw's vertices.
struct treeBreezeMesh {
  std::array<treeBreezePoint, breezePoints> points;
  std::vector<engine::Vertex> vertices;
};

// The body and shadow meshes of one tree asset, and the indices the shadow is drawn with:
// only the cells whose part of the shadow picture is not wholly transparent (a long shadow
// is a thin streak across its card); every cell when not worked out.
struct treeBreeze {
  treeBreezeMesh body, shadow;
  std::optional<std::vector<std::uint16_t>> shadowIndices;
};

// Per group, the sway (dx, dy) in object-size units.
using treeMotion = std::array<std::pair<double, double>, breezeGroups>;

// The 864 indices shared by every mesh: two triangles per cell.
std::span<const std::uint16_t> treeBreezeIndices();
// The indices of treeBreezeIndices whose cells, stretched over the picture, cover a texel
// with alpha (or whose linear sampling can reach one: each cell is widened by a texel).
std::vector<std::uint16_t> occupiedBreezeIndices(const base::Gray& alpha);
// The five branch weights of a picture point (u, v) of a sprite with its anchor.
std::array<double, breezeGroups> treeBranchWeights(double u, double v, const scenery& sprite);
// The meshes of a tree asset from its sprite and its shadow's bounds (object-size units).
treeBreeze newTreeBreeze(const world::Rect& shadowBounds, const scenery& sprite);
// The sway of each branch group of the tree at (x, y) at time t seconds.
treeMotion treeBranchMotion(double x, double y, double t);
// A point's offset for the motions: on the body, or laid on the ground for the shadow.
std::pair<double, double> treeBranchOffset(bool shadow, const std::array<double, breezeGroups>& weights,
                                           const treeMotion& motion);

}  // namespace client
