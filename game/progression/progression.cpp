/*
 * Turns hunting kills into experience for a State and converts State to and from JSON. Award and
 * AwardBoar both go through the private award, the only place TotalXP grows, so every gain
 * saturates at the largest 64-bit value.
 */
#include "game/progression/progression.h"

#include <algorithm>
#include <limits>

#include "internal/base/json.h"

namespace progression {

// Adding l / 2 before dividing rounds half up: an animal of level 2 for a player of level 3 gives
// (200 + 1) / 3 = 67. The final max keeps the reward at 1 or more for far stronger players.
std::uint64_t Reward(std::uint32_t animalLevel, std::uint64_t playerLevel) {
  const std::uint64_t a = std::max<std::uint64_t>(animalLevel, 1);
  const std::uint64_t l = std::max<std::uint64_t>(playerLevel, 1);
  // a x 100 is below 2^39 and l / 2 below 2^63: the sum cannot overflow.
  const std::uint64_t r = (a * RewardBase + l / 2) / l;
  return std::max<std::uint64_t>(r, 1);
}

std::uint64_t State::award(std::uint64_t amount) {
  // room is how far TotalXP can still rise, so the amount actually added is returned, and it is 0
  // at the top.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - TotalXP;
  const std::uint64_t added = std::min(amount, room);
  TotalXP += added;
  return added;
}

std::uint64_t State::PayReturnCost() {
  // The cost never exceeds IntoLevel, so the subtraction stays inside the current level and cannot
  // go below zero.
  const std::uint64_t cost = ReturnCost();
  TotalXP -= cost;
  return cost;
}

std::uint64_t State::Award(std::uint32_t animalLevel) { return award(Reward(animalLevel, Level())); }

std::uint64_t State::AwardBoar(std::uint32_t animalLevel) {
  std::uint64_t twice = 0;
  // Doubling a very large reward can overflow, so the product saturates and award then clamps it
  // to the remaining room.
  if (__builtin_mul_overflow(Reward(animalLevel, Level()), std::uint64_t{2}, &twice)) {
    twice = std::numeric_limits<std::uint64_t>::max();
  }
  return award(twice);
}

base::Status readValue(const base::json::Value& v, State& out, std::string_view where) {
  // The value is read into a copy so that out keeps its old value when finish reports an error.
  State s;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("total_xp", s.TotalXP);
  if (auto st = r.finish(); !st) return st;
  out = s;
  return {};
}

void writeValue(base::json::Writer& w, const State& s) {
  w.beginObject();
  w.key("total_xp").value(s.TotalXP);
  w.endObject();
}

}  // namespace progression
