#pragma once
// Small effects of the world frame with no artwork of their own: ambient fish swimming in
// the ponds and the golden glow around a player who has just gained a level (both painted
// by shaders, ambient_fish.glsl and levelup.glsl), and the marks of the player's fallen
// bodies on the map window. The geometry and the body map's cells are pure; the draws are
// operations of the game object (world_effects.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/types.h"
#include "game/client/core/position.h"
#include "game/world/definition.h"

namespace client {

// ---- ambient fish ----------------------------------------------------------------------------

// The tint of fish number i (three tints in turn).
std::array<float, 3> fishTint(std::size_t index);

// The square a fish is painted in on screen: 1.5 fish lengths wide around its position,
// its height laid flat; left and top in pixels.
struct fishQuad {
  double left = 0, top = 0, width = 0, height = 0;
};
fishQuad fishQuadAt(const world::AmbientFish& fish, const world::AmbientFish::Placement& pose, const position& camera,
                    double scale);
// The side of the square the fish shader paints in its own units.
inline constexpr int fishShaderSide = 64;

// ---- the level-up glow -----------------------------------------------------------------------

// Pixels per unit of the glow (three feet) at a render scale.
inline double levelUpUnit(double scale) { return 48 * scale; }
// The glow's quad around a foot point on screen, corners rounded outward to whole pixels:
// 4 units to each side, 8 above and 3 below.
engine::Rect levelUpQuad(double x, double y, double scale);

// ---- the body map ----------------------------------------------------------------------------

// The body map's shape: 160 by 120 cells, one bit each.
inline constexpr int bodyMapColumns = 160, bodyMapRows = 120;
inline constexpr std::size_t bodyMapBytes = bodyMapColumns * bodyMapRows / 8;
// Where the marks of a body map go on a map picture of the size: the centre of every set
// cell (bit i is bit i mod 8 of byte i / 8, column i mod 160, row i / 160), in bit order.
// Nothing unless the map is exactly 2400 bytes.
std::vector<engine::Point> bodyMapMarks(std::span<const std::uint8_t> bodyMap, double width, double height);

}  // namespace client
