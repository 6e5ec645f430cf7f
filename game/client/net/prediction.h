#pragma once
// Prediction of the local player between snapshots, and its reconciliation.
//
// Online the player's own character is shown where the client predicts it, not where the
// last snapshot put it. `update` turns a frame's movement, walk, crouch and attack input
// into fixed 1/60-second inputs (the frame time clamped to 0.25 s, a remainder carried to
// the next frame), applies each at once with the shared movement step and keeps it as
// pending until a snapshot acknowledges it; with 120 pending, two seconds without an
// acknowledgement, the prediction stands still. The last twelve inputs are the `history`
// that `predictLocal` (movement.h) sends every 0.05 s. `reconcile` takes the server's view
// of the player as of the last input it applied (the snapshot's `Ack`) and replays the
// newer pending inputs from there; a new generation (a new life) drops them and the
// sequence continues from the acknowledged one. The predicted spear windup is held just
// below the strike until a snapshot reports it, and never runs backwards.
//
// Game-loop thread only; the zero value is the state before the first snapshot.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/client/core/position.h"
#include "game/items/attack.h"
#include "game/netcode/input.h"
#include "game/protocol/protocol.h"
#include "game/world/geometry.h"

namespace world {
class Map;
}

namespace client {

// The most inputs kept unacknowledged; no new input is made beyond them.
inline constexpr std::size_t maxPendingInputs = 120;
// The inputs kept in the history, and so the most of one batch.
inline constexpr std::size_t historyInputs = 12;
// The longest frame time one update counts.
inline constexpr double longestFrame = 0.25;
// The rounding allowance of the step and batch clocks.
inline constexpr double clockSlack = 1e-10;
// The interval of input batches.
inline constexpr double inputBatchSeconds = 0.05;

// The local player's predicted state; its position is where the local player is shown.
struct prediction {
  std::uint64_t generation = 0;     // the player's generation as last reported; the Epoch of new inputs
  bool defeated = false;            // the player is down
  items::Thrust windup;             // the predicted spear thrust
  bool recovering = false;          // at the last snapshot the thrust was past its windup
  std::string weapon;               // the player's weapon as last reported
  std::vector<world::Body> bodies;  // the wildlife colliders (snapshot acceptance sets them)
  std::unordered_map<std::uint64_t, std::size_t> previousWildlife;  // bookkeeping of the colliders
  bool attackPending = false;           // an attack was pressed since the last input (the screens set it)
  bool attackHeld = false;              // the attack control is held (the screens set it)
  std::uint8_t attackFacing = 0;        // facing 0..7 of the attack (the screens set it)
  bool initialized = false;             // a snapshot with the player has been reconciled
  std::uint64_t seq = 0;                // Seq of the last input made
  std::uint64_t ack = 0;                // Ack of the last snapshot reconciled
  client::position position;            // the predicted position
  std::vector<netcode::Input> pending;  // inputs made and not yet acknowledged, oldest first
  std::vector<netcode::Input> history;  // the latest inputs, at most 12, oldest first
  double accumulator = 0;               // frame time not yet turned into steps
  bool walk = false, crouch = false;    // the walk and crouch state of the last step

  // Makes and applies the inputs of one frame; movement axes are -1, 0 or 1. Nothing
  // happens before the first snapshot.
  void update(const world::Map& area, int dx, int dy, bool walkInput, bool crouchInput, double frameSeconds);
  // Applies one input with the shared movement step.
  void step(const world::Map& area, const netcode::Input& input);
  // Takes the server's view of the player at input `ackSeq` and replays the newer pending
  // inputs. A snapshot acknowledging less than the last one, or an input never made,
  // changes nothing.
  void reconcile(const world::Map& area, std::uint64_t ackSeq, const protocol::Entity& entity);
};

}  // namespace client
