/*
 * Tests the thrust and bow timing records. started builds a thrust under way with sequence 5,
 * either manual with facing 0 or automatic toward target 9 due south; hold and release build bow
 * steps with the bow, facing 2 and sequence 7. The cases cover refused starts, the facing chosen
 * for each target direction, a strike reported exactly once, the movement counted before the
 * strike, when an automatic thrust holds the player or is cancelled, and the bow's draw, shot and
 * resets down to the range table.
 */
#include "game/items/attack.h"

#include <gtest/gtest.h>

#include <limits>

namespace items {
namespace {

constexpr double tick = 1.0 / 60;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

Thrust started(bool automatic = false) {
  Thrust t;
  if (automatic) {
    // (0, 1) points due south, so the automatic thrust takes facing 0.
    EXPECT_TRUE(t.StartAutomatic(SpearKind, 9, 0, 1, 5));  // facing south
  } else {
    EXPECT_TRUE(t.Start(SpearKind, 0, 5));
  }
  return t;
}

TEST(Thrust, Starting) {
  struct Case {
    const char* name;
    std::string_view weapon;
    int facing;
    bool want;
  } cases[] = {
      {"spear", SpearKind, 3, true},     {"bow", BowKind, 3, false},          {"nothing held", "", 0, false},
      {"facing 8", SpearKind, 8, false}, {"facing -1", SpearKind, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Thrust t;
    // Missed and WindupDistance are set first so a successful start shows them cleared and a
    // refusal shows them kept.
    t.Missed = true;
    t.WindupDistance = 7;
    EXPECT_EQ(t.Start(c.weapon, c.facing, 11), c.want);
    if (c.want) {
      // Fields in order: WindupDistance, Missed, Automatic, TargetID, Active, Facing, Seconds,
      // Sequence.
      EXPECT_EQ(t, (Thrust{0, false, false, 0, true, c.facing, 0, 11}));  // the rest is reset
    } else {
      EXPECT_FALSE(t.Active);
      EXPECT_TRUE(t.Missed);
    }
  }

  Thrust active = started();
  active.Update(0.1, false, SpearKind);
  const Thrust before = active;
  // A thrust already under way refuses a new start and stays exactly as it was.
  EXPECT_FALSE(active.Start(SpearKind, 2, 99));
  EXPECT_EQ(active, before);
}

TEST(Thrust, AutomaticFacing) {
  struct Case {
    double dx, dy;
    int facing;
  } cases[] = {{1, 1, 1},   {0, -1, 4}, {-1, 0.0001, 6}, {0, 1, 0}, {1, 0, 2},
               {-1, -1, 5}, {0, 0, 0},  {1, -1, 3},      {-1, 1, 7}};
  for (const auto& c : cases) {
    Thrust t;
    ASSERT_TRUE(t.StartAutomatic(SpearKind, 42, c.dx, c.dy, 3)) << c.dx << "," << c.dy;
    EXPECT_EQ(t.Facing, c.facing) << c.dx << "," << c.dy;
    EXPECT_TRUE(t.Automatic);
    EXPECT_EQ(t.TargetID, 42u);
    EXPECT_EQ(t.Sequence, 3u);
  }
  struct Refusal {
    const char* name;
    std::string_view weapon;
    std::uint64_t target;
    double dx, dy;
  } refusals[] = {{"no target", SpearKind, 0, 1, 0},
                  {"bow held", BowKind, 4, 1, 0},
                  {"NaN direction", SpearKind, 4, nan, 1},
                  {"infinite direction", SpearKind, 4, inf, 1}};
  for (const auto& r : refusals) {
    Thrust t;
    EXPECT_FALSE(t.StartAutomatic(r.weapon, r.target, r.dx, r.dy, 3)) << r.name;
    // A refused automatic start leaves the default record, Automatic and TargetID included.
    EXPECT_EQ(t, Thrust{}) << r.name;
  }
}

TEST(Thrust, UpdateStrikesOnce) {
  struct Step {
    double dt;
    bool cancel;
    std::string_view weapon;
    bool strike, active;
    double seconds;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"three steps of 0.2",
       {{0.2, false, SpearKind, true, true, 0.2},
        {0.2, false, SpearKind, false, true, 0.4},
        {0.2, false, SpearKind, false, false, 0.6000000000000001}}},
      {"one long step strikes and ends", {{0.6, false, SpearKind, true, false, 0.6}}},
      {"exactly at the windup", {{0.1875, false, SpearKind, true, true, 0.1875}}},
      {"negative and bad times add nothing",
       {{-1, false, SpearKind, false, true, 0},
        {nan, false, SpearKind, false, true, 0},
        {0.1, false, SpearKind, false, true, 0.1}}},
      {"cancel ends it", {{0.1, false, SpearKind, false, true, 0.1}, {0.1, true, SpearKind, false, false, 0.1}}},
      {"another weapon ends it", {{0.1, false, BowKind, false, false, 0}}},
      {"inactive stays quiet", {{0.6, false, SpearKind, true, false, 0.6}, {0.2, false, SpearKind, false, false, 0.6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Thrust t = started();
    for (const auto& s : c.steps) {
      EXPECT_EQ(t.Update(s.dt, s.cancel, s.weapon), s.strike);
      EXPECT_EQ(t.Active, s.active);
      EXPECT_DOUBLE_EQ(t.Seconds, s.seconds);
    }
  }

  // Sixty ticks strike exactly once.
  Thrust t = started();
  int strikes = 0;
  // The strike comes on the twelfth tick, when the clock passes from 11/60, below 0.1875, to
  // 12/60.
  for (int k = 0; k < 60; ++k) strikes += t.Update(tick, false, SpearKind);
  EXPECT_EQ(strikes, 1);
  EXPECT_FALSE(t.Active);
}

TEST(Thrust, WindupMovement) {
  struct Case {
    const char* name;
    bool active;
    double seconds, distance, dt, want;
  } cases[] = {
      {"part of the tick before the strike", true, 0.18, 10, tick, 4.5},
      {"whole tick in the windup", true, 0, 10, tick, 10},
      {"after the strike", true, 0.2, 10, tick, 0},
      {"inactive", false, 0, 10, tick, 0},
      {"no time", true, 0, 10, 0, 0},
      {"negative distance", true, 0, -10, tick, 0},
      {"NaN distance", true, 0, nan, tick, 0},
      {"infinite dt", true, 0, 10, inf, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Thrust t;
    t.Active = c.active;
    t.Seconds = c.seconds;
    t.TrackMovement(c.distance, c.dt);
    EXPECT_NEAR(t.WindupDistance, c.want, 1e-9);
  }
  Thrust t = started();
  t.WindupDistance = 45;
  // 45 units over the 0.1875 s windup is a mean speed of 240.
  EXPECT_DOUBLE_EQ(t.WindupSpeed(), 240);
}

TEST(Thrust, HoldingAndCancelling) {
  struct Case {
    const char* name;
    bool automatic;
    double seconds, dx, dy;
    std::uint64_t target;
    bool holds, cancels;
  } cases[] = {
      {"no input in the windup", true, 0.1, 0, 0, 9, true, false},
      {"input ahead in the windup", true, 0.1, 0, 1, 9, true, false},
      {"input sideways-ahead", true, 0.1, 1, 0.5, 9, true, false},
      {"input backwards in the windup", true, 0.1, 0, -1, 9, false, true},
      {"input sideways in the windup", true, 0.1, 1, 0, 9, false, true},
      {"after the strike, same target", true, 0.3, 0, -1, 9, false, false},
      {"after the strike, other target", true, 0.3, 0, 1, 8, false, true},
      {"after the strike, no target", true, 0.3, 0, 1, 0, false, true},
      {"after the strike, no input", true, 0.3, 0, 0, 0, false, false},
      {"manual thrust", false, 0.1, 0, -1, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Thrust t = started(c.automatic);
    t.Seconds = c.seconds;
    EXPECT_EQ(t.HoldsMovement(c.dx, c.dy), c.holds);
    EXPECT_EQ(t.MovementCancels(c.dx, c.dy, c.target), c.cancels);
  }
  // An ended automatic thrust is cancelled by moving on unless still aimed at its target.
  Thrust ended = started(true);
  // A 0.6 s update ends the thrust, so the target comparison decides.
  ended.Update(0.6, false, SpearKind);
  EXPECT_FALSE(ended.HoldsMovement(0, 0));
  EXPECT_TRUE(ended.MovementCancels(1, 0, 0));
  EXPECT_FALSE(ended.MovementCancels(1, 0, 9));
}

struct BowStep {
  double dt;
  bool held, cancel, arrow;
  std::string_view weapon;
  int facing;
  std::uint64_t sequence;
};

// A held bow step with an arrow, facing 2 by default and sequence 7.
BowStep hold(double dt, int facing = 2) { return {dt, true, false, true, BowKind, facing, 7}; }
// An unheld bow step; with arrow true it looses a drawn arrow.
BowStep release(double dt = tick, bool arrow = true) { return {dt, false, false, arrow, BowKind, 2, 7}; }

bool step(BowAttack& b, const BowStep& s) {
  return b.Step(s.dt, s.held, s.cancel, s.arrow, s.weapon, s.facing, s.sequence);
}

TEST(Bow, DrawAndLoose) {
  BowAttack b;
  EXPECT_FALSE(b.Active());
  EXPECT_FALSE(step(b, hold(0.25, 3)));  // a draw starts; no arrow on its first tick
  // Fields in order: Phase, Facing, Seconds, DrawSeconds, Sequence.
  EXPECT_EQ(b, (BowAttack{std::string(PhaseBowDraw), 3, 0.25, 0, 7}));
  EXPECT_FALSE(step(b, hold(0.25, 5)));  // the archer turns while drawing
  EXPECT_EQ(b.Facing, 5);
  EXPECT_FALSE(step(b, hold(0.1, 9)));  // an invalid facing is ignored
  EXPECT_EQ(b.Facing, 5);
  // The invalid facing did not stop the clock: 0.25 + 0.25 + 0.1 = 0.6.
  EXPECT_DOUBLE_EQ(b.Seconds, 0.6);
  // Set directly so the loosed arrow carries a 0.5 s draw.
  b.Seconds = 0.5;
  EXPECT_TRUE(step(b, release()));
  EXPECT_EQ(b.Phase, PhaseBowShoot);
  EXPECT_DOUBLE_EQ(b.DrawSeconds, 0.5);
  EXPECT_DOUBLE_EQ(b.Seconds, 0);
  EXPECT_NEAR(BowRangeForDraw(b.DrawSeconds), 294.4, 1e-9);
  // The shot phase reaches 0.5 s; the next 0.125 s brings it to 0.625 and resets it.
  EXPECT_FALSE(step(b, release(0.5)));
  EXPECT_EQ(b.Phase, PhaseBowShoot);
  EXPECT_FALSE(step(b, hold(0.125)));  // the shot phase ends at 0.625 s, held or not
  EXPECT_EQ(b, BowAttack{});
}

TEST(Bow, Steps) {
  auto drawing = [](double seconds) { return BowAttack{std::string(PhaseBowDraw), 2, seconds, 0, 7}; };
  auto shooting = [](double seconds) { return BowAttack{std::string(PhaseBowShoot), 2, seconds, 0.4, 7}; };
  struct Case {
    const char* name;
    BowAttack from;
    std::vector<BowStep> steps;
    bool loosed;
    BowAttack want;
  } cases[] = {
      {"two seconds of draw stop at 1.25", BowAttack{}, std::vector<BowStep>(120, hold(tick)), false, drawing(1.25)},
      {"release without an arrow", drawing(0.5), {release(tick, false)}, false, {}},
      {"release without draw time", drawing(0), {release()}, false, {}},
      {"no draw without an arrow", BowAttack{}, {{tick, true, false, false, BowKind, 2, 7}}, false, {}},
      {"no draw with sequence 0", BowAttack{}, {{tick, true, false, true, BowKind, 2, 0}}, false, {}},
      {"no draw with facing 8", BowAttack{}, {{tick, true, false, true, BowKind, 8, 7}}, false, {}},
      {"no draw when not held", BowAttack{}, {release()}, false, {}},
      {"first tick capped", BowAttack{}, {hold(3)}, false, drawing(1.25)},
      {"bad dt counts as 0", drawing(0.5), {hold(nan), hold(-1), hold(inf)}, false, drawing(0.5)},
      {"spear resets while idle", BowAttack{}, {{tick, true, false, true, SpearKind, 2, 7}}, false, {}},
      {"spear resets a draw", drawing(0.5), {{tick, true, false, true, SpearKind, 2, 7}}, false, {}},
      {"spear resets a shot", shooting(0.1), {{tick, false, false, true, SpearKind, 2, 7}}, false, {}},
      {"cancel resets a draw", drawing(0.5), {{tick, true, true, true, BowKind, 2, 7}}, false, {}},
      {"shot phase counts on", shooting(0.1), {release(0.2)}, false, shooting(0.30000000000000004)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BowAttack b = c.from;
    bool loosed = false;
    for (const auto& s : c.steps) loosed |= step(b, s);
    EXPECT_EQ(loosed, c.loosed);
    EXPECT_EQ(b.Phase, c.want.Phase);
    EXPECT_EQ(b.Facing, c.want.Facing);
    EXPECT_NEAR(b.Seconds, c.want.Seconds, 1e-12);
    EXPECT_EQ(b.DrawSeconds, c.want.DrawSeconds);
    EXPECT_EQ(b.Sequence, c.want.Sequence);
  }
}

TEST(Bow, DrawFractionAndRange) {
  struct Case {
    double seconds, fraction, range;
  } cases[] = {
      {0, 0, 64},   {0.5, 0.4, 294.4}, {1.25, 1, 640}, {2, 1, 640},       {-1, 0, 64},
      {nan, 0, 64}, {inf, 0, 64},      {-inf, 0, 64},  {0.625, 0.5, 352},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(BowDrawFraction(c.seconds), c.fraction, 1e-12) << c.seconds;
    EXPECT_NEAR(BowRangeForDraw(c.seconds), c.range, 1e-9) << c.seconds;
  }
}

}  // namespace
}  // namespace items
