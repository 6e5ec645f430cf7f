#pragma once
// Spear practice, spear skill and the chance that a spear blow lands.
//
// `State` counts the spear hit rolls a character has made (capped at 3000); the skill
// 0..100 grows with the square root of practice. `SpearHitChance` combines skill, the
// attacker's speed during the thrust's wind-up and the level gap into a probability the
// caller rolls against: no randomness is drawn here and nothing fails.

#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace skills {

inline constexpr std::uint32_t SpearPracticeCap = 3000;  // practice stops growing here
inline constexpr double FullPenaltySpeed = 240;          // world units per second
inline constexpr double LevelDifferenceLimit = 20;       // level gap counted, either way
inline constexpr double MinHitChance = 0.05;
inline constexpr double MaxHitChance = 1;

// A character's skills.
struct State {
  std::uint32_t SpearPractice = 0;  // spear hit rolls made, 0..3000

  // The spear skill 0..100.
  double Spear() const;
  // Adds one roll of practice unless the cap is reached; answers whether it did.
  bool PracticeSpear();
  // The probability 0.05..1 that a spear blow lands; 0 for a speed that is not finite.
  double SpearHitChance(double speed, std::uint64_t playerLevel, std::uint32_t targetLevel) const;

  friend bool operator==(const State&, const State&) = default;
};

// Reads the JSON object {"spear_practice"} leniently; `where` names it in errors.
base::Status readValue(const base::json::Value& v, State& out, std::string_view where);
// Writes the JSON object {"spear_practice": n}.
void writeValue(base::json::Writer& w, const State& s);

}  // namespace skills
