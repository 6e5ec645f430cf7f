#pragma once
// The shared input record of the local player: what prediction makes every 1/60 second,
// what the movement step applies and what an input batch carries to the server.

#include <cstdint>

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

}  // namespace netcode
