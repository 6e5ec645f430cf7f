#pragma once
// Hit points of players and the wildlife tables of health and damage.
//
// `State` is what the server reports (current and maximum, 0 maximum meaning nothing is
// known) and travels in messages and snapshot entities as JSON. `Player` is the local
// player's health as the offline rules advance it: `Hit` deals a blow after armour and
// `Update` regenerates 2 points per second once the player has been quiet for 10 seconds.
// Nothing here fails, logs or allocates; randomness is never drawn here.

#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace health {

inline constexpr std::int64_t PlayerMaximum = 100;  // a player's hit points when whole
inline constexpr double QuietSeconds = 10;          // quiet time before regeneration
inline constexpr double RegenerationPerSecond = 2;  // hit points per quiet second
inline constexpr double LongestStep = 0.25;         // longest frame time one Update counts
inline constexpr double RoundingAllowance = 1e-9;   // before truncating regenerated points

// Hit points now and when whole; a maximum of 0 means that no health is known.
struct State {
  std::int64_t Current = 0;
  std::int64_t Maximum = 0;

  // True when the current value is 0 or less and a maximum is known.
  bool Defeated() const { return Current <= 0 && Maximum > 0; }
  // True when both values are 0 (messages then leave the record out).
  bool isZero() const { return Current == 0 && Maximum == 0; }

  friend bool operator==(const State&, const State&) = default;
};

// The local player's health with its regeneration timers.
class Player : public State {
 public:
  Player() = default;

  // Deals a blow of damage against armour and returns the points actually taken; the
  // quiet time restarts on every call.
  std::int64_t Hit(std::int64_t damage, std::uint64_t armor);
  // Advances regeneration by a frame time; engaged (in combat) restarts the quiet time.
  void Update(double dt, bool engaged);

  // Seconds since the player was last hit or engaged.
  double Quiet() const { return quiet_; }
  // The part of a hit point regenerated but not yet granted, 0 <= fraction < 1.
  double Fraction() const { return fraction_; }

 private:
  friend Player NewPlayer(State state);
  double quiet_ = 0;
  double fraction_ = 0;
};

// A player from a reported state: the state's current value (100 when no maximum is
// known) clamped to 0..100, maximum 100, timers at 0.
Player NewPlayer(State state);

// Damage after armour: 0 for no damage, at least 1 for any blow that does damage.
std::int64_t DamageAfterArmor(std::int64_t damage, std::uint64_t armor);
// A boar's hit points by level: 30, 40 or 50 (level 0 counts as 1, above 3 as 3).
std::int64_t BoarMaximumForLevel(std::uint64_t level);
// A boar's blow by level: 15, 20 or 25.
std::int64_t BoarDamageForLevel(std::uint64_t level);

// Reads the JSON object {"current", "maximum"} leniently; `where` names it in errors.
base::Status readValue(const base::json::Value& v, State& out, std::string_view where);
// Writes the JSON object with both keys.
void writeValue(base::json::Writer& w, const State& s);

}  // namespace health
