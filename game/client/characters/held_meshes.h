#pragma once
// The held items built every frame as extra geometry of a 3D character: the bow string with
// its nock point and the arrow on the string, the arrow alone (also for arrows in flight)
// and the fishing rod along its 13 points.
//
// Positions are world units relative to the character's ground point (x east, y south,
// z up), the space of the actor's sockets and of character3d's `Geometry`; colours are
// linear RGB. Each mesh keeps its buffers between uses: `reset`/`update` empty them
// without freeing, so the per-frame rebuilds allocate nothing once they have grown. Game
// loop only; nothing here fails.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "game/character3d/surface.h"
#include "game/client/characters/rod_point.h"

namespace client {

// A point or direction of three doubles.
using bowVec = std::array<double, 3>;

bowVec bowPoint(double x, double y, double z);
bowVec addBowPoint(const bowVec& a, const bowVec& b);
bowVec subtractBowPoint(const bowVec& a, const bowVec& b);
bowVec scaleBowPoint(const bowVec& a, double s);
double dotBowPoint(const bowVec& a, const bowVec& b);
// a / |a|, or the zero vector when |a| < 1e-9.
bowVec normalizeBowPoint(const bowVec& a);
// a / |a| with no guard for the zero vector.
bowVec rodNormal(const bowVec& a);
// Two unit vectors perpendicular to a unit direction and to each other: a horizontal one
// ((1, 0, 0) for a vertical direction) and direction x that one.
std::pair<bowVec, bowVec> rodBasis(const bowVec& d);

// A bow as its sockets show it: the two tips, the grip and the hand that pulls the string.
struct bowPose3D {
  bowVec top{}, bottom{}, grip{}, hand{};
};

// The string at a pose: the middle of the string at rest, the nock point (the rest point
// drawn back towards the hand, never pushed past the rest line) and the unit direction from
// the string to the grip.
struct bowFrame {
  bowVec rest{}, nock{}, forward{};
};
bowFrame bowDrawFrame(const bowPose3D& pose);

// Colours and sizes of the bow string and the arrow.
inline constexpr std::array<float, 3> bowStringColor = {0.48f, 0.43f, 0.32f};
inline constexpr double bowStringRadius = 0.144;
inline constexpr double arrowLength = 44;
// The part of the shot phase over which the string snaps back to rest.
inline constexpr double bowStringSnap = 0.12;

// Triangles and capsule lines of a bow string and arrows.
struct bowMesh3D {
  character3d::Geometry geometry;

  // The string of a bow at a clip and phase: drawn to the nock while "bow_draw" (with the
  // arrow on it), snapping from the release nock of `shot` back to rest over the first 0.12
  // of "bow_shoot", straight otherwise.
  const character3d::Geometry& update(std::string_view clip, double phase, const bowPose3D& pose,
                                      const bowPose3D& shot);
  // Appends one arrow: the shaft from the nock end to the tip, the head and the fletching.
  void arrow(const bowVec& nockEnd, const bowVec& tip);
  // Empties the vertices, indices and lines, keeping their storage.
  void reset();
  // Appends one capsule line.
  void line(const bowVec& start, const bowVec& end, double radius, const std::array<float, 3>& color);
  // Appends an open six-sided tube; nothing when shorter than 1e-6.
  void tube(const bowVec& from, const bowVec& to, double radius, const std::array<float, 3>& color);
};

// Triangles of a fishing rod: 13 rings of six vertices, two end caps and four guides (140
// vertices, 204 triangles); no lines.
struct rodMesh3D {
  character3d::Geometry geometry;

  // The rod of a holder standing at (x, y) along its 13 world points.
  const character3d::Geometry& update(double x, double y, std::span<const rodPoint, rodPointCount> points);
  // Appends a ring of six vertices around an axis; returns its first vertex.
  std::uint32_t ring(const bowVec& centre, double radius, const bowVec& axis, const std::array<float, 3>& color);
  // Closes a ring with a flat fan whose vertices carry the cap normal.
  void cap(std::uint32_t first, const bowVec& centre, const bowVec& normal, const std::array<float, 3>& color);
  // Joins two rings with twelve triangles.
  void connect(std::uint32_t a, std::uint32_t b);
};

}  // namespace client
