#pragma once
// Experience and levels of a player character.
//
// `State` holds only the total experience; the level (one per 1000 points, starting at 1),
// the progress inside the level and the cost of returning to safety after defeat are
// derived from it. Hunting rewards scale with the animal's level against the player's.
// Experience saturates at the largest 64-bit value instead of wrapping; nothing fails.

#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace progression {

inline constexpr std::uint64_t XPPerLevel = 1000;    // experience per level
inline constexpr std::uint64_t MaxReturnCost = 100;  // largest cost of a return
inline constexpr std::uint64_t RewardBase = 100;     // experience per animal level

// Experience for one animal of a level to a player of a level (levels of 0 count as 1).
std::uint64_t Reward(std::uint32_t animalLevel, std::uint64_t playerLevel);

// A character's experience: everything earned less what returns have cost.
struct State {
  std::uint64_t TotalXP = 0;

  // TotalXP / 1000 + 1.
  std::uint64_t Level() const { return TotalXP / XPPerLevel + 1; }
  // TotalXP mod 1000.
  std::uint64_t IntoLevel() const { return TotalXP % XPPerLevel; }
  // The experience that returning after defeat costs: min(IntoLevel, 100).
  std::uint64_t ReturnCost() const { return IntoLevel() < MaxReturnCost ? IntoLevel() : MaxReturnCost; }
  // Subtracts the return cost and returns it; never lowers the level.
  std::uint64_t PayReturnCost();
  // Adds the reward for a rabbit of that level; returns what was added.
  std::uint64_t Award(std::uint32_t animalLevel);
  // Adds twice the reward for a boar of that level; returns what was added.
  std::uint64_t AwardBoar(std::uint32_t animalLevel);

  friend bool operator==(const State&, const State&) = default;

 private:
  // Adds as much of the amount as fits below the largest 64-bit value; returns it.
  std::uint64_t award(std::uint64_t amount);
};

// Reads the JSON object {"total_xp"} leniently; `where` names it in errors.
base::Status readValue(const base::json::Value& v, State& out, std::string_view where);
// Writes the JSON object {"total_xp": n}.
void writeValue(base::json::Writer& w, const State& s);

}  // namespace progression
