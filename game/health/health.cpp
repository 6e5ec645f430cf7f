/*
 * Implements the player's health rules: building a Player from a reported State, blows reduced by
 * armour, the boar level tables, regeneration after quiet time, and the JSON form of State. Hit
 * and Update share the two private timers: quiet_ counts quiet seconds and fraction_ carries the
 * part of a point not yet granted; a blow or an engaged update zeroes both.
 */
#include "game/health/health.h"

#include <algorithm>
#include <cmath>

#include "internal/base/json.h"

namespace health {

namespace {

std::int64_t clampLevel(std::uint64_t level) {
  // Level 0 counts as 1 and anything above 3 as 3, so the cast to int64 never sees a large value;
  // level 2 gives a boar of 20 + 10 x 2 = 40.
  return static_cast<std::int64_t>(std::clamp<std::uint64_t>(level, 1, 3));
}

}  // namespace

Player NewPlayer(State state) {
  Player p;
  // A maximum of 0 means nothing is known, so the player starts whole; a reported {250, 300} is
  // brought down to 100.
  std::int64_t current = state.Maximum == 0 ? PlayerMaximum : state.Current;
  p.Current = std::clamp<std::int64_t>(current, 0, PlayerMaximum);
  p.Maximum = PlayerMaximum;
  return p;
}

std::int64_t DamageAfterArmor(std::int64_t damage, std::uint64_t armor) {
  if (damage <= 0) return 0;
  // damage is positive here, so the unsigned cast keeps its value; armour 5 against 5 or 6 gives
  // 1, against 7 gives 2.
  if (armor >= static_cast<std::uint64_t>(damage)) return 1;
  return damage - static_cast<std::int64_t>(armor);
}

std::int64_t BoarMaximumForLevel(std::uint64_t level) { return 20 + 10 * clampLevel(level); }

std::int64_t BoarDamageForLevel(std::uint64_t level) { return 10 + 5 * clampLevel(level); }

std::int64_t Player::Hit(std::int64_t damage, std::uint64_t armor) {
  // A health already at or below 0 gives nothing more; a blow never heals.
  std::int64_t taken = std::max<std::int64_t>(0, std::min(DamageAfterArmor(damage, armor), Current));
  Current -= taken;
  quiet_ = 0;
  fraction_ = 0;
  return taken;
}

void Player::Update(double dt, bool engaged) {
  if (engaged) {
    quiet_ = 0;
    fraction_ = 0;
    return;
  }
  if (!std::isfinite(dt) || dt <= 0) return;
  if (Current <= 0) return;
  const double before = quiet_;
  // Only quiet time past 10 s regenerates: before 9.9 and a step of 0.25 give 10.15, so 0.15 s
  // counts, 0.3 points plus the carried fraction.
  quiet_ += std::min(dt, LongestStep);
  if (Current >= Maximum) {
    Current = Maximum;
    fraction_ = 0;
    return;
  }
  const double gain =
      RegenerationPerSecond * (std::max(0.0, quiet_ - QuietSeconds) - std::max(0.0, before - QuietSeconds)) + fraction_;
  // gain is below 2 x 0.25 + 1, so the truncation stays in range.
  const auto whole = static_cast<std::int64_t>(std::trunc(gain + RoundingAllowance));
  // Compared against the gap to the maximum so Current never passes Maximum.
  Current = whole >= Maximum - Current ? Maximum : Current + whole;
  fraction_ = std::max(0.0, gain - static_cast<double>(whole));
}

// Reads into a local copy and assigns out only after finish succeeds, so a refused object leaves
// out unchanged.
base::Status readValue(const base::json::Value& v, State& out, std::string_view where) {
  State s;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("current", s.Current).field("maximum", s.Maximum);
  if (auto st = r.finish(); !st) return st;
  out = s;
  return {};
}

void writeValue(base::json::Writer& w, const State& s) {
  w.beginObject();
  w.key("current").value(s.Current);
  w.key("maximum").value(s.Maximum);
  w.endObject();
}

}  // namespace health
