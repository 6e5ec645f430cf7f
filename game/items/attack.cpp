/*
 * Implements the thrust and bow timing records. Thrust::Start clears the record before arming it,
 * StartAutomatic turns a target direction into one of eight facings and then goes through Start,
 * Update advances the clock and reports the strike, and the movement helpers compare Seconds with
 * the windup. BowAttack::Step moves the bow between idle, draw and shoot, returning to the idle
 * record when the bow is not the weapon or the attack is cancelled. NaN, infinite and negative
 * frame times count as 0 through countedDt.
 */
#include "game/items/attack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/items/items.h"

namespace items {

namespace {

bool validFacing(int facing) { return facing >= 0 && facing <= 7; }

// A frame time as the rules count it: not finite or negative counts as 0.
double countedDt(double dt) { return std::isfinite(dt) && dt > 0 ? dt : 0; }

}  // namespace

// ---- thrust ---------------------------------------------------------------------------------

bool Thrust::Start(std::string_view weapon, int facing, std::uint64_t sequence) {
  // A thrust under way is not restarted and a refusal changes nothing; a start also clears Missed,
  // WindupDistance and the automatic fields.
  if (Active || weapon != SpearKind || !validFacing(facing)) return false;
  *this = Thrust{};
  Active = true;
  Facing = facing;
  Sequence = sequence;
  return true;
}

bool Thrust::StartAutomatic(std::string_view weapon, std::uint64_t targetID, double dx, double dy,
                            std::uint64_t sequence) {
  if (targetID == 0 || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  // atan2(dx, dy) measures from south toward east, as the facings do; the octant is
  // within -4..4, so the conversion is safe.
  const double octant = std::round(std::atan2(dx, dy) / (std::numbers::pi / 4));
  // Adding 8 folds negative octants: a target due west (dx -1, dy 0) gives octant -2 and facing 6,
  // and octants 4 and -4 both give 4.
  const int facing = (static_cast<int>(octant) + 8) % 8;
  // Start can still refuse (thrust under way or no spear), and then Automatic and TargetID stay
  // untouched.
  if (!Start(weapon, facing, sequence)) return false;
  Automatic = true;
  TargetID = targetID;
  return true;
}

bool Thrust::Update(double dt, bool cancel, std::string_view weapon) {
  if (!Active) return false;
  if (cancel || weapon != SpearKind) {
    Active = false;
    return false;
  }
  const double before = Seconds;
  Seconds += countedDt(dt);
  if (Seconds >= ThrustSeconds) Active = false;
  // True only in the update that passes the windup: steps of 0.2 strike at 0.2 and not at 0.4;
  // after the thrust ends, the inactive check returns false first.
  return before < ThrustWindup && Seconds >= ThrustWindup;
}

void Thrust::TrackMovement(double distance, double dt) {
  if (!Active || !std::isfinite(dt) || dt <= 0 || !std::isfinite(distance) || distance <= 0) return;
  // w is the part of dt before the strike: at Seconds 0.18 and dt 1/60 it is 0.0075, so 10 units
  // moved add 4.5.
  const double w = std::clamp(ThrustWindup - Seconds, 0.0, dt);
  WindupDistance += distance * w / dt;
}

bool Thrust::HoldsMovement(double dx, double dy) const {
  if (!Active || !Automatic || !(Seconds < ThrustWindup)) return false;
  if (dx == 0 && dy == 0) return true;
  const double angle = Facing * (std::numbers::pi / 4);
  // (sin, cos) of the facing is its direction with facing 0 due south; only input with a positive
  // component along it holds, so sideways input does not.
  return dx * std::sin(angle) + dy * std::cos(angle) > 1e-8;
}

bool Thrust::MovementCancels(double dx, double dy, std::uint64_t targetID) const {
  if (!Automatic || (dx == 0 && dy == 0)) return false;
  // In the windup, any input that does not hold cancels; afterwards, moving cancels unless the
  // player still aims at the same target.
  if (Active && Seconds < ThrustWindup) return !HoldsMovement(dx, dy);
  return targetID == 0 || targetID != TargetID;
}

// ---- bow ------------------------------------------------------------------------------------

bool BowAttack::Step(double dt, bool held, bool cancel, bool hasArrow, std::string_view weapon, int facing,
                     std::uint64_t sequence) {
  dt = countedDt(dt);
  // Switching weapon or cancelling drops any phase back to idle.
  if (weapon != BowKind || cancel) {
    *this = BowAttack{};
    return false;
  }
  if (Phase == PhaseBowShoot) {
    Seconds += dt;
    // The shot phase runs on whatever the inputs are and resets once 0.625 s have passed.
    if (Seconds >= BowShotSeconds) *this = BowAttack{};
    return false;
  }
  if (Phase == PhaseBowDraw) {
    if (held) {
      // An invalid facing keeps the old one; the draw time stops growing at 1.25.
      if (validFacing(facing)) Facing = facing;
      Seconds = std::min(Seconds + dt, BowMaxDraw);
      return false;
    }
    // Releasing looses an arrow only after some draw time and with an arrow; otherwise the draw is
    // dropped.
    if (Seconds > 0 && hasArrow) {
      DrawSeconds = Seconds;
      Phase = PhaseBowShoot;
      Seconds = 0;
      return true;
    }
    *this = BowAttack{};
    return false;
  }
  // From idle a draw starts only when held with an arrow, a valid facing and a nonzero sequence;
  // its first tick already counts, up to 1.25.
  if (held && hasArrow && validFacing(facing) && sequence != 0) {
    Phase = PhaseBowDraw;
    Facing = facing;
    Seconds = std::min(dt, BowMaxDraw);
    DrawSeconds = 0;
    Sequence = sequence;
  }
  return false;
}

double BowDrawFraction(double drawSeconds) {
  if (!std::isfinite(drawSeconds)) return 0;
  return std::clamp(drawSeconds / BowMaxDraw, 0.0, 1.0);
}

// A 0.5 s draw gives f = 0.4 and 16 x (4 + 14.4) = 294.4.
double BowRangeForDraw(double drawSeconds) { return 16 * (4 + 36 * BowDrawFraction(drawSeconds)); }

}  // namespace items
