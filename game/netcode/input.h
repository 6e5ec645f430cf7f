#pragma once
// The shared input record of the local player and the one movement rule that applies it.
//
// `Input` is what prediction makes every 1/60 second, what the movement step applies and
// what an input batch carries to the server. `StepThrust` applies one input exactly as the
// server does (a thrust started by the attack, the speed, then `MoveWithThrust`), so that
// prediction, the offline modes and the loopback test server move a player by the same
// rule, bit for bit. `MoveWithThrust` is the movement itself: held still during an
// automatic thrust's windup, otherwise the world's sliding movement against the area and the
// bodies, with the spear's automatic approach toward a target within reach.
//
// Both are pure: they change nothing but the thrust record passed in, and they never fail
// (non-finite input moves nothing and finds nothing).

#include <cstdint>
#include <span>
#include <string_view>

#include "game/items/attack.h"
#include "game/world/geometry.h"

namespace world {
class Map;
}

namespace netcode {

// One 1/60-second input of the local player.
struct Input {
  std::uint64_t Epoch = 0;  // the player's generation (life counter) the input belongs to
  bool Attack = false;      // an attack was pressed in this step
  std::uint8_t Facing = 0;  // attack or aim facing, 0..7
  std::uint64_t Seq = 0;    // consecutive sequence number, the first of a session being 1
  std::int8_t DX = 0;       // horizontal movement axis, -1, 0 or 1
  std::int8_t DY = 0;       // vertical movement axis, -1, 0 or 1 (+1 is south)
  bool Walk = false;        // walking instead of running
  bool Crouch = false;      // crouching

  friend bool operator==(const Input&, const Input&) = default;
};

// The length of one input step in seconds.
inline constexpr double StepSeconds = 1.0 / 60;

// Where one step left the player and the body it found: a spear target of the automatic
// approach, else the body that stopped the movement, else the zero body (ID 0).
struct Moved {
  double X = 0, Y = 0;
  world::Body Body;

  friend bool operator==(const Moved&, const Moved&) = default;
};

// One 1/60-second step of `input` for a player at (x, y) holding `weapon`. An attack
// starts a spear thrust in `thrust` (which may be null); the speed is 48 crouching, else
// 96 walking or where the area forces walking, else 240 units a second.
Moved StepThrust(const world::Map& area, const Input& input, double x, double y, std::span<const world::Body> bodies,
                 items::Thrust* thrust, std::string_view weapon);

// Moves a player at most `step` units along (dx, dy) (normalised when longer than 1)
// against the area and the bodies, with the spear's automatic approach; `thrust` may be
// null. An area that disarms players clears the thrust record.
Moved MoveWithThrust(const world::Map& area, std::span<const world::Body> bodies, items::Thrust* thrust,
                     std::string_view weapon, double x, double y, double dx, double dy, double step);

}  // namespace netcode
