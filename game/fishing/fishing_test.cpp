/*
 * Tests the fishing line rules against small maps from the world testing helpers. Each test casts
 * with `Start` or `StartCharged`, steps time with `Update`, then checks the state, `Snapshot` or
 * the text that `Reel` returns. The cases cover cast errors, where the float lands, clamping of
 * the bite time, the bite window, a full pack, missed casts, cancelling and markers. Most times
 * are sums of binary fractions, so the exact `EXPECT_EQ` checks on seconds and cooldowns hold.
 */
#include "game/fishing/fishing.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "game/world/world_testing.h"

namespace fishing {
namespace {

using world::testing::filledMask;
using world::testing::mapOf;
using world::testing::meadow;
using world::testing::paintMask;

// The facing that, in these tests, finds the water painted by `lakeside`.
constexpr std::int64_t South = 0;

// Deep water south of y = 1040: an angler at (1000, 1000) facing south finds it.
world::Map lakeside() {
  base::Gray water = filledMask(0);
  // Paints full water over the band from y = 1040 to 4096, across the whole width, onto an
  // otherwise empty mask.
  paintMask(water, 4096, 4096, 0, 1040, 4096, 4096, 255);
  return mapOf(meadow(), std::move(water));
}

// Casts from (1000, 1000) with power 0 and fails the calling test unless the line ends up active.
State cast(const world::Map& map, double bite = 5) {
  State s;
  EXPECT_TRUE(s.Start(&map, 1000, 1000, Rod, South, bite));
  EXPECT_TRUE(s.Active);
  return s;
}

// Each failing cast must leave the state equal to a default `State`. The last part shows that an
// active line is refused with the settle message.
TEST(Fishing, CastErrors) {
  const world::Map map = lakeside();
  struct Case {
    const char* name;
    const world::Map* map;
    double x, y;
    std::string_view weapon;
    std::int64_t facing;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"no rod", &map, 1000, 1000, "woodland-spear", South, "Equip a fishing rod first."},
           {"no map", nullptr, 1000, 1000, Rod, South, "Cannot cast from here."},
           {"facing 8", &map, 1000, 1000, Rod, 8, "Cannot cast from here."},
           {"standing in water", &map, 1000, 1100, Rod, South, "Cannot cast from here."},
           {"too near the edge", &map, 10, 500, Rod, South, "Cannot cast from here."},
           {"not a number", &map, std::nan(""), 1000, Rod, South, "Cannot cast from here."},
       }) {
    State s;
    auto r = s.Start(c.map, c.x, c.y, c.weapon, c.facing, 5);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.error) << c.name;
    EXPECT_EQ(s, State{}) << c.name;
  }
  State s = cast(map);
  const State before = s;
  auto r = s.Start(&map, 1000, 1000, Rod, South, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Let your line settle before casting again.");
  EXPECT_EQ(s, before);
}

// At power 1 the float lies 384 units south of the angler, at y = 1384, straight down its facing.
TEST(Fishing, CastPlacesTheFloat) {
  const world::Map map = lakeside();
  State s;
  ASSERT_TRUE(s.StartCharged(&map, 1000, 1000, Rod, South, 6, 1));
  EXPECT_TRUE(s.Active);
  EXPECT_EQ(s.Origin, (world::Point{1000, 1000}));
  EXPECT_NEAR(s.X, 1000, 1e-9);
  EXPECT_NEAR(s.Y, 1384, 1e-9);
  EXPECT_EQ(s.Facing, South);
  EXPECT_EQ(s.BiteAt, 6);
  EXPECT_EQ(s.Seconds, 0);
  EXPECT_FALSE(s.Missed || s.Reeling || s.Caught);
}

// The bite time is clamped to 4..8, and any value that is not finite becomes `DefaultBite`, 5.
TEST(Fishing, BiteTimeIsClamped) {
  const world::Map map = lakeside();
  struct Case {
    double bite, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {2, 4}, {4, 4}, {6.5, 6.5}, {8, 8}, {12, 8}, {std::nan(""), 5}, {HUGE_VAL, 5}, {-HUGE_VAL, 5}}) {
    EXPECT_EQ(cast(map, c.bite).BiteAt, c.want) << c.bite;
  }
}

// Each row casts, advances by the given seconds in one step, then reels. A reel always sets the
// 0.9 s cooldown and the marker, but only a reel in the window adds a fish.
TEST(Fishing, BiteTimings) {
  // With the bite at 5 s the fish bites from 5 s until just before 7.5 s.
  const world::Map map = lakeside();
  struct Case {
    double seconds;
    bool caught;
    const char* line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, false, "Reeled in too soon. Wait for a bite."},
           {4.9, false, "Reeled in too soon. Wait for a bite."},
           {5.0, true, "Caught a fish!"},
           {6.2, true, "Caught a fish!"},
           {7.4, true, "Caught a fish!"},
       }) {
    State s = cast(map);
    // A zero step is skipped, so the row for 0 reels straight after the cast.
    if (c.seconds > 0) {
      EXPECT_EQ(s.Update(c.seconds, 1000, 1000, Rod, false), "");
    }
    EXPECT_EQ(s.Biting(), c.caught) << c.seconds;
    items::Inventory inv;
    const auto [caught, line] = s.Reel(inv);
    EXPECT_EQ(caught, c.caught) << c.seconds;
    EXPECT_EQ(line, c.line) << c.seconds;
    EXPECT_FALSE(s.Active);
    EXPECT_TRUE(s.Reeling);
    EXPECT_EQ(s.Caught, c.caught);
    EXPECT_EQ(s.Seconds, 0);
    EXPECT_EQ(s.Cooldown, 0.9);
    EXPECT_EQ(inv.Count("fish"), c.caught ? 1u : 0u);
  }

  // The fish gets away when Seconds reaches 7.5, in small steps as in one.
  for (const double step : {7.5, 0.5, 0.25}) {
    State s = cast(map);
    std::string line;
    double t = 0;
    while (line.empty() && t < 10) {
      line = s.Update(step, 1000, 1000, Rod, false);
      t += step;
    }
    EXPECT_EQ(line, "The fish got away. Press E to cast again.") << step;
    EXPECT_EQ(t, 7.5) << step;
    EXPECT_FALSE(s.Active);
    EXPECT_EQ(s.Cooldown, 0.6);
    EXPECT_EQ(s.Snapshot(), std::nullopt);
  }
}

TEST(Fishing, ReelIntoAFullPack) {
  const world::Map map = lakeside();
  State s = cast(map);
  s.Update(5.5, 1000, 1000, Rod, false);
  items::Inventory inv;
  // The stack of fish already holds the largest uint64 count, so `CollectFish` refuses another.
  inv.Items = {items::Item{"", 1, "fish", std::numeric_limits<std::uint64_t>::max()}};
  const auto [caught, line] = s.Reel(inv);
  EXPECT_FALSE(caught);
  EXPECT_EQ(line, "Your pack cannot hold another fish.");
  EXPECT_FALSE(s.Active);
  EXPECT_FALSE(s.Caught);

  // Reeling with no line returns at once and leaves a default state as it is.
  State idle;
  const auto [none, text] = idle.Reel(inv);
  EXPECT_FALSE(none);
  EXPECT_EQ(text, "There is no line in the water.");
  EXPECT_EQ(idle, State{});
}

// On a map with no water the cast still succeeds as a miss and lands 128 units out.
TEST(Fishing, MissedCast) {
  const world::Map dry = mapOf(meadow());
  State s;
  ASSERT_TRUE(s.Start(&dry, 1000, 1000, Rod, South, 5));
  EXPECT_FALSE(s.Active);
  EXPECT_TRUE(s.Missed);
  EXPECT_EQ(s.Cooldown, 0.9);
  EXPECT_NEAR(s.Y, 1128, 1e-9);  // where the cast landed
  ASSERT_TRUE(s.Snapshot());
  EXPECT_TRUE(s.Snapshot()->Missed);
  // A new cast waits for the cooldown; the marker goes when 0.9 s have passed.
  s.Update(0.5, 1000, 1000, Rod, false);
  // 0.5 s in, the cooldown is 0.4, so a new cast is refused and the miss marker stays.
  auto r = s.Start(&dry, 1000, 1000, Rod, South, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Let your line settle before casting again.");
  EXPECT_TRUE(s.Missed);
  // After 0.875 s in all, the cooldown is 0.025 and the marker's Seconds are below 0.9, so both
  // are still in place.
  s.Update(0.375, 1000, 1000, Rod, false);
  EXPECT_TRUE(s.Missed);
  EXPECT_FALSE(s.Start(&dry, 1000, 1000, Rod, South, 5));
  // 0.90625 s have now passed, so the cooldown is 0, the marker clears and a new cast is allowed.
  s.Update(0.03125, 1000, 1000, Rod, false);
  EXPECT_FALSE(s.Missed);
  EXPECT_EQ(s.Snapshot(), std::nullopt);
  EXPECT_TRUE(s.Start(&dry, 1000, 1000, Rod, South, 5));
}

TEST(Fishing, NegativeFacingIsAMissedCast) {
  // Only a facing above 7 cannot cast; a negative one finds no water and lands 128 units
  // out along its direction, with the miss marker and cooldown.
  const world::Map map = lakeside();
  // The offset on each axis of a 128-unit diagonal.
  const double side = 128 * std::sin(std::numbers::pi / 4);
  struct Case {
    std::int64_t facing;
    double x, y;
  } cases[] = {
      {-1, 1000 - side, 1000 + side},
      {-2, 1000 - 128, 1000 + 128 * std::cos(-std::numbers::pi / 2)},
      {std::numeric_limits<std::int64_t>::min(), std::nan(""), std::nan("")},
  };
  for (const auto& c : cases) {
    State s;
    ASSERT_TRUE(s.Start(&map, 1000, 1000, Rod, c.facing, 5)) << c.facing;
    EXPECT_FALSE(s.Active) << c.facing;
    EXPECT_TRUE(s.Missed) << c.facing;
    EXPECT_EQ(s.Cooldown, 0.9) << c.facing;
    EXPECT_EQ(s.Facing, c.facing);
    if (!std::isnan(c.x)) {
      EXPECT_NEAR(s.X, c.x, 1e-9) << c.facing;
      EXPECT_NEAR(s.Y, c.y, 1e-9) << c.facing;
    }
  }
}

// Drift is 1. At x = 1001 the distance is exactly 1 and the line stays; 1.5 units cancels it. A
// NaN x also cancels, because the distance test fails. A cancel gives the 0.6 s cooldown; a line
// that stays keeps 0, since it started at 0.
TEST(Fishing, CancelledLine) {
  const world::Map map = lakeside();
  struct Case {
    const char* name;
    double x;
    std::string_view weapon;
    bool cancel;
    const char* line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"stands still", 1000, Rod, false, ""},
           {"drifts one unit", 1001, Rod, false, ""},
           {"moves 1.5 units", 1001.5, Rod, false, "Cast canceled."},
           {"not a number", std::nan(""), Rod, false, "Cast canceled."},
           {"puts the rod away", 1000, "woodland-spear", false, "Cast canceled."},
           {"cancels", 1000, Rod, true, "Cast canceled."},
       }) {
    State s = cast(map);
    EXPECT_EQ(s.Update(0.1, c.x, 1000, c.weapon, c.cancel), c.line) << c.name;
    const bool cancelled = std::string_view(c.line) != "";
    EXPECT_EQ(s.Active, !cancelled) << c.name;
    EXPECT_EQ(s.Cooldown, cancelled ? 0.6 : 0) << c.name;
  }
}

TEST(Fishing, SnapshotsAndMarkers) {
  const world::Map map = lakeside();
  State s;
  EXPECT_EQ(s.Snapshot(), std::nullopt);
  s = cast(map);
  s.Update(1, 1000, 1000, Rod, false);
  ASSERT_TRUE(s.Snapshot());
  EXPECT_EQ(s.Snapshot()->Seconds, 1);
  items::Inventory inv;
  s.Reel(inv);
  const auto shown = s.Snapshot();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->Reeling);
  EXPECT_EQ(*shown, static_cast<const View&>(s));
  // After 0.9 s the cooldown reaches 0 and the marker's Seconds reach 0.9, so the snapshot is
  // empty.
  s.Update(0.9, 1000, 1000, Rod, false);
  EXPECT_EQ(s.Snapshot(), std::nullopt);
  // Moving away clears a marker at once, and cancel clears it too.
  s = cast(map);
  s.Reel(inv);
  // Ten units from the origin counts as away, so the reel marker clears within this one update.
  s.Update(0.1, 1010, 1000, Rod, false);
  EXPECT_FALSE(s.Reeling);
  s = cast(map);
  s.Reel(inv);
  s.Cancel();
  EXPECT_FALSE(s.Reeling);
  EXPECT_EQ(s.Cooldown, 0.9);  // cancelling a marker leaves the cooldown
  // Invalid frame times change nothing.
  s = cast(map);
  const State before = s;
  // -1 and NaN are rejected, and so is HUGE_VAL, because it is infinity.
  for (const double dt : {-1.0, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(s.Update(dt, 1000, 1000, Rod, false), "");
    EXPECT_EQ(s, before);
  }
}

}  // namespace
}  // namespace fishing
