/*
 * Derives spear skill from the practice count and adds practice up to its cap. It turns skill,
 * speed and level gap into a hit probability, and reads and writes the practice count as JSON.
 */
#include "game/skills/skills.h"

#include <algorithm>
#include <cmath>

#include "internal/base/json.h"

namespace skills {

double State::Spear() const {
  const double p = std::min(SpearPractice, SpearPracticeCap);
  // The skill is 25 * (sqrt(p / 125 + 1) - 1). For example, p = 1000 gives 25 * (3 - 1) = 50, and
  // p = 3000 gives 25 * (5 - 1) = 100. Capping p first keeps larger counts at 100.
  return std::min(100.0, 25 * (std::sqrt(p / 125 + 1) - 1));
}

bool State::PracticeSpear() {
  if (SpearPractice >= SpearPracticeCap) return false;
  ++SpearPractice;
  return true;
}

double State::SpearHitChance(double speed, std::uint64_t playerLevel, std::uint32_t targetLevel) const {
  if (!std::isfinite(speed)) return 0;
  const double s = Spear() / 100;
  const double m = std::min(1.0, std::max(0.0, speed) / FullPenaltySpeed);
  const double target = static_cast<double>(std::max<std::uint32_t>(targetLevel, 1));
  const double player = static_cast<double>(std::max<std::uint64_t>(playerLevel, 1));
  const double d = std::clamp(target - player, -LevelDifferenceLimit, LevelDifferenceLimit);
  // Speed takes off up to 0.5 with no skill and 0.1 with full skill. Each level of gap takes off
  // 0.05 with no skill and 0.025 with full skill. For example, full speed with no skill at equal
  // levels gives 1 - 0.5 = 0.5.
  const double chance = 1 - (0.5 - 0.4 * s) * m - (0.05 - 0.025 * s) * d;
  return std::clamp(chance, MinHitChance, MaxHitChance);
}

base::Status readValue(const base::json::Value& v, State& out, std::string_view where) {
  State s;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("spear_practice", s.SpearPractice);
  if (auto st = r.finish(); !st) return st;
  // out changes only after the field has read.
  out = s;
  return {};
}

void writeValue(base::json::Writer& w, const State& s) {
  w.beginObject();
  w.key("spear_practice").value(static_cast<std::uint64_t>(s.SpearPractice));
  w.endObject();
}

}  // namespace skills
