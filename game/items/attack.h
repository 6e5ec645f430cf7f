#pragma once
// Timing of the player's attacks: `Thrust` for a spear thrust and `BowAttack` for drawing
// and loosing an arrow.
//
// Both are small value records advanced once per 1/60-second tick, by the attack
// controls, by the prediction of the local player and in the displayed state of
// characters. A thrust lasts 0.5 s and strikes at 0.1875 s (the windup); an automatic
// thrust, started when the player walks into reach of a target with the spear held,
// holds the player still during its windup while the input points ahead and ends when
// the player moves away. A bow draws while the attack control is held, for at most
// 1.25 s; releasing with an arrow looses it and the shot phase lasts 0.625 s. The draw
// time sets the arrow's range (`BowRangeForDraw`). Hit tests are made elsewhere.
// Nothing here fails: invalid input is refused by the answers.

#include <cstdint>
#include <string>
#include <string_view>

#include "game/items/items.h"  // the weapon kinds

namespace items {

inline constexpr double ThrustSeconds = 0.5;     // length of a spear thrust
inline constexpr double ThrustWindup = 0.1875;   // the moment the spear strikes
inline constexpr double BowMaxDraw = 1.25;       // longest draw counted
inline constexpr double BowShotSeconds = 0.625;  // length of the shot phase
// Bow phases; also the activity names under which drawing and shooting are shown.
inline constexpr std::string_view PhaseBowDraw = "bow_draw";
inline constexpr std::string_view PhaseBowShoot = "bow_shoot";

// One spear thrust; the zero record is idle.
struct Thrust {
  double WindupDistance = 0;   // distance moved during this thrust's windup
  bool Missed = false;         // the strike missed (set by the attack controls)
  bool Automatic = false;      // started automatically toward a target
  std::uint64_t TargetID = 0;  // the body an automatic thrust aims at, 0 for a manual one
  bool Active = false;         // a thrust is under way
  int Facing = 0;              // direction 0..7
  double Seconds = 0;          // time since the thrust started
  std::uint64_t Sequence = 0;  // the input sequence number that started it

  // Starts a thrust with the spear in a facing 0..7 unless one is under way.
  bool Start(std::string_view weapon, int facing, std::uint64_t sequence);
  // Starts an automatic thrust toward a target (dx, dy from the player to the target).
  bool StartAutomatic(std::string_view weapon, std::uint64_t targetID, double dx, double dy, std::uint64_t sequence);
  // Advances the thrust; answers true in the update that crosses the strike moment.
  // Cancel, or a weapon other than the spear, ends it.
  bool Update(double dt, bool cancel, std::string_view weapon);
  // Counts the part of a tick's movement that lies before the strike moment.
  void TrackMovement(double distance, double dt);
  // The mean speed during the windup: WindupDistance / 0.1875.
  double WindupSpeed() const { return WindupDistance / ThrustWindup; }
  // True while an automatic thrust's windup holds the player still for this input.
  bool HoldsMovement(double dx, double dy) const;
  // True when this movement input ends the automatic thrust (the owner then clears
  // Active); targetID is the body the player now aims at, 0 for none.
  bool MovementCancels(double dx, double dy, std::uint64_t targetID) const;

  friend bool operator==(const Thrust&, const Thrust&) = default;
};

// Drawing and loosing an arrow; the zero record is idle.
struct BowAttack {
  std::string Phase;           // empty (idle), "bow_draw" or "bow_shoot"
  int Facing = 0;              // direction of the shot 0..7
  double Seconds = 0;          // time in the phase (draw time while drawing, at most 1.25)
  double DrawSeconds = 0;      // draw time of the arrow loosed last
  std::uint64_t Sequence = 0;  // the input sequence number that started the draw

  // True unless idle.
  bool Active() const { return !Phase.empty(); }
  // One tick of the bow; answers true when an arrow is loosed in this step.
  bool Step(double dt, bool held, bool cancel, bool hasArrow, std::string_view weapon, int facing,
            std::uint64_t sequence);

  friend bool operator==(const BowAttack&, const BowAttack&) = default;
};

// The draw strength 0..1 of a draw time; 0 for a value that is not finite.
double BowDrawFraction(double drawSeconds);
// How far an arrow drawn for this many seconds flies, in world units: 16 x (4 + 36 f)
// with f = BowDrawFraction, from 64 (an instant release) to 640 (a full draw).
double BowRangeForDraw(double drawSeconds);

}  // namespace items
