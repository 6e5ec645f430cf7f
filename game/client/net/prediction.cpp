#include "game/client/net/prediction.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/client/net/movement.h"
#include "game/items/items.h"
#include "game/world/map.h"

namespace client {

namespace {

// The largest time below the strike: the predicted windup waits there for the server.
const double belowStrike = std::nextafter(items::ThrustWindup, 0.0);

// A frame time as the step clock counts it: 0..0.25 s, 0 when not a number.
double clampedFrame(double seconds) {
  if (!(seconds > 0)) return 0;
  return std::min(seconds, longestFrame);
}

std::int8_t axis(int v) { return static_cast<std::int8_t>(std::clamp(v, -1, 1)); }

}  // namespace

void prediction::update(const world::Map& area, int dx, int dy, bool walkInput, bool crouchInput, double frameSeconds) {
  if (!initialized) return;
  walk = walkInput || area.ForceWalk;
  crouch = crouchInput && !defeated;
  accumulator += clampedFrame(frameSeconds);
  while (accumulator + clockSlack >= netcode::StepSeconds) {
    accumulator -= netcode::StepSeconds;
    if (pending.size() >= maxPendingInputs) continue;  // the time is consumed all the same
    ++seq;
    netcode::Input in;
    in.Epoch = generation;
    in.Attack = attackPending || attackHeld;
    in.Facing = attackFacing;
    in.Seq = seq;
    in.DX = axis(dx);
    in.DY = axis(dy);
    in.Walk = walk;
    in.Crouch = crouch;
    attackPending = false;
    pending.push_back(in);
    history.push_back(in);
    if (history.size() > historyInputs) history.erase(history.begin(), history.end() - historyInputs);
    step(area, in);
  }
}

void prediction::step(const world::Map& area, const netcode::Input& input) {
  walk = input.Walk || area.ForceWalk;
  crouch = input.Crouch && !defeated;
  if (defeated) {
    windup = items::Thrust{};
    return;
  }
  if (windup.MovementCancels(input.DX, input.DY, 0)) windup.Active = false;
  const netcode::Moved moved = netcode::StepThrust(area, input, position.X, position.Y, bodies, &windup, weapon);
  position = {moved.X, moved.Y};
  if (!recovering && (input.DX != 0 || input.DY != 0)) {
    windup.StartAutomatic(weapon, moved.Body.ID, moved.Body.X - position.X, moved.Body.Y - position.Y, input.Seq);
  }
  if (windup.Active && windup.Seconds < items::ThrustWindup) {
    windup.Seconds = std::min(windup.Seconds + netcode::StepSeconds, belowStrike);
  }
}

void prediction::reconcile(const world::Map& area, std::uint64_t ackSeq, const protocol::Entity& entity) {
  if (initialized) {
    if (ackSeq < ack || ackSeq > seq) return;
    if (entity.Generation != generation) {  // a new life: a new input history
      seq = ackSeq;
      pending.clear();
      history.clear();
      accumulator = 0;
      windup = items::Thrust{};
      attackPending = false;
      attackHeld = false;
    }
  }
  generation = entity.Generation;
  defeated = entity.Health.Maximum > 0 && entity.Health.Current <= 0;
  initialized = true;
  ack = ackSeq;
  position = {entity.X, entity.Y};
  walk = entity.Walk;
  crouch = entity.Crouch;
  weapon = entity.Weapon;

  const items::Thrust previous = windup;
  windup = items::Thrust{};
  windup.Active = entity.Activity == thrustActivity && entity.Weapon == items::SpearKind;
  windup.Automatic = entity.Automatic;
  windup.Facing = static_cast<int>(std::clamp<std::int64_t>(entity.Facing, INT_MIN, INT_MAX));
  windup.Seconds = entity.AnimationTime;
  windup.Sequence = entity.AttackSequence;
  recovering = windup.Active && windup.Seconds >= items::ThrustWindup;

  const auto firstNew =
      std::find_if(pending.begin(), pending.end(), [&](const netcode::Input& in) { return in.Seq > ackSeq; });
  pending.erase(pending.begin(), firstNew);

  for (const netcode::Input& in : pending) {
    step(area, in);
    // An automatic thrust that the prediction started at this input and the server has not
    // reported yet. It is put back after the input's step, where the prediction started it:
    // the input that starts an automatic thrust has moved the player first.
    if (previous.Active && previous.Automatic && previous.Sequence == in.Seq && !windup.Active && !recovering &&
        weapon == items::SpearKind) {
      windup = previous;
    }
  }
  if (previous.Active && windup.Active && windup.Sequence == previous.Sequence &&
      windup.Seconds < items::ThrustWindup) {
    windup.Seconds = std::min(std::max(windup.Seconds, previous.Seconds), belowStrike);
  }
}

// ---- predictLocal -------------------------------------------------------------------

void onlineState::predictLocal(bool walk, bool crouch, double frameSeconds, int dx, int dy) {
  prediction.update(loadedArea(), dx, dy, walk, crouch, frameSeconds);
  if (std::isfinite(frameSeconds) && frameSeconds > 0) inputElapsed += frameSeconds;
  if (inputElapsed + clockSlack >= inputBatchSeconds) {
    inputElapsed = std::fmod(inputElapsed + clockSlack, inputBatchSeconds);
    if (sendInputs) sendInputs(prediction.history);
  }
}

}  // namespace client
