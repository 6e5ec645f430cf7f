#pragma once
// The points a fishing rod (and an arrow) is drawn along: world points with their height,
// shared by the held meshes (held_meshes.h), the arrows in flight (arrows.h) and the rod's
// drawing.

#include <cstddef>

namespace client {

// A world point with its height above the ground, world units (16 to a foot).
struct rodPoint {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const rodPoint&, const rodPoint&) = default;
};
// The points of a rod, from the hand (0) to the tip (12).
inline constexpr std::size_t rodPointCount = 13;

}  // namespace client
