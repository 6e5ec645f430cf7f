/*
 * Checks the shared movement step on a meadow test map, starting each move from (1000, 1000). The
 * tests cover the speed of each mode, an attack starting a spear thrust, the spear's automatic
 * approach, being stopped by bodies, a thrust holding the player still, and input that is not
 * finite. One `StepThrust` moves speed/60 units, for example 240/60 = 4 when running. The
 * `MoveWithThrust` cases pass the step of 4 directly, so their distances don't depend on the speed
 * rules.
 */
#include "game/netcode/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/items/items.h"
#include "game/world/map.h"
#include "game/world/world_testing.h"

using netcode::Input;
using netcode::Moved;
using netcode::MoveWithThrust;
using netcode::StepThrust;

namespace {

// Body IDs in these tests are built with this top bit set, as `Wild | 2` and `Wild | 3`.
constexpr std::uint64_t Wild = std::uint64_t{1} << 63;

// Copies the meadow definition and sets only the two area flags that `StepThrust` and
// `MoveWithThrust` read.
world::Map openMap(bool forceWalk = false, bool disarmed = false) {
  world::Definition d = world::testing::meadow();
  d.ForceWalk = forceWalk;
  d.ForceDisarmed = disarmed;
  return world::testing::mapOf(d);
}

// Only the sequence number and the axes are set; attack, walk and crouch stay false.
Input move(std::int8_t dx, std::int8_t dy, std::uint64_t seq = 1) {
  Input in;
  in.Seq = seq;
  in.DX = dx;
  in.DY = dy;
  return in;
}

}  // namespace

// Per-step distances are 240/60 = 4 running, 96/60 = 1.6 walking and 48/60 = 0.8 crouching.
// Crouching wins over walking, whether the walk comes from the input or from the area. A diagonal
// (1, 1) of length √2 is normalised, so each axis moves 4/√2 ≈ 2.83.
TEST(StepThrust, Speeds) {
  const world::Map open = openMap();
  const world::Map forced = openMap(true);
  struct Case {
    const char* name;
    const world::Map* area;
    bool walk, crouch;
    std::int8_t dx, dy;
    double wantX, wantY;
  } cases[] = {
      {"running", &open, false, false, 1, 0, 1004, 1000},
      {"walking", &open, true, false, 1, 0, 1001.6, 1000},
      {"crouching", &open, false, true, 0, 1, 1000, 1000.8},
      {"crouching and walking", &open, true, true, 0, -1, 1000, 999.2},
      {"forced walking", &forced, false, false, -1, 0, 998.4, 1000},
      {"forced walking, crouching", &forced, false, true, -1, 0, 999.2, 1000},
      {"diagonal normalised", &open, false, false, 1, 1, 1000 + 4 / std::sqrt(2.0), 1000 + 4 / std::sqrt(2.0)},
      {"no input", &open, false, false, 0, 0, 1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Input in = move(c.dx, c.dy);
    in.Walk = c.walk;
    in.Crouch = c.crouch;
    // No bodies, no thrust and bare hands, so no approach can happen and the body found is always
    // the zero body.
    const Moved m = StepThrust(*c.area, in, 1000, 1000, {}, nullptr, "");
    EXPECT_NEAR(m.X, c.wantX, 1e-9);
    EXPECT_NEAR(m.Y, c.wantY, 1e-9);
    EXPECT_EQ(m.Body.ID, 0u);
  }
}

// Only a spear with a facing of 0..7 starts a thrust; the sequence is copied from `Input.Seq` and
// the thrust is manual. A thrust already running is left untouched. In a disarmed area,
// `MoveWithThrust` resets the record after `StepThrust` has passed it to `Start`, so even a
// running thrust ends as the default one.
TEST(StepThrust, AttackStartsThrust) {
  const world::Map open = openMap();
  const world::Map disarmed = openMap(false, true);
  items::Thrust running;
  running.Active = true;
  running.Facing = 3;
  running.Seconds = 0.1;
  running.Sequence = 7;
  struct Case {
    const char* name;
    const world::Map* area;
    std::string weapon;
    std::uint8_t facing;
    items::Thrust before;
    bool wantActive;
  } cases[] = {
      {"spear starts", &open, std::string(items::SpearKind), 2, {}, true},
      {"a running thrust is kept", &open, std::string(items::SpearKind), 2, running, true},
      {"bow", &open, std::string(items::BowKind), 2, {}, false},
      {"rod", &open, std::string(items::RodKind), 2, {}, false},
      {"bare hands", &open, "", 2, {}, false},
      {"facing 8", &open, std::string(items::SpearKind), 8, {}, false},
      {"disarmed area", &disarmed, std::string(items::SpearKind), 2, {}, false},
      {"disarmed area clears a running thrust", &disarmed, std::string(items::SpearKind), 2, running, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No movement, so the thrust record is the only thing that can change; sequence 42 makes the
    // copied value distinguishable.
    Input in = move(0, 0, 42);
    in.Attack = true;
    in.Facing = c.facing;
    items::Thrust t = c.before;
    StepThrust(*c.area, in, 1000, 1000, {}, &t, c.weapon);
    EXPECT_EQ(t.Active, c.wantActive);
    // The running thrust is compared whole only in the open area; the disarmed case must end reset
    // instead.
    if (c.before.Active && c.area == &open) {
      EXPECT_EQ(t, c.before);  // untouched
    } else if (c.wantActive) {
      EXPECT_EQ(t.Facing, c.facing);
      EXPECT_EQ(t.Sequence, 42u);
      EXPECT_FALSE(t.Automatic);
    } else {
      EXPECT_EQ(t, items::Thrust{});
    }
  }
  // Without a thrust record an attack is only a step.
  Input in = move(1, 0);
  in.Attack = true;
  // The attack cannot be recorded without a thrust record, but the step still moves 4 units east.
  EXPECT_EQ(StepThrust(open, in, 1000, 1000, {}, nullptr, items::SpearKind).X, 1004);
}

// An approach target found before moving returns the start position with that boar. The approach
// needs a non-zero direction and a spear as the area's effective weapon. Moving west looks in the
// west octant, so the boar behind is not found. Without an approach, a boar 40 units ahead is not
// in a 4-unit path. After a move, the approach searches again from the new position.
TEST(MoveWithThrust, ApproachAndBodies) {
  const world::Map open = openMap();
  const world::Map disarmed = openMap(false, true);
  const std::string spear(items::SpearKind);
  // A boar 40 units east: within the approach reach of 48 plus its radius.
  const std::vector<world::Body> nearBoar = {{Wild | 2, 1040, 1000, 11.2, 0, 0}};
  // A boar 70 units east: moving 4 units brings it within reach (48 + 11.2 + 4 > 62).
  const std::vector<world::Body> boarAhead = {{Wild | 2, 1062, 1000, 11.2, 0, 0}};
  // A boar in the way, 30 units east: the player's circle touches it after 1.2 units.
  const std::vector<world::Body> blocking = {{Wild | 3, 1030, 1000, 10.8, 0, 0}};
  struct Case {
    const char* name;
    const world::Map* area;
    std::string weapon;
    double dx, dy;
    const std::vector<world::Body>* bodies;
    double wantX;
    std::uint64_t wantBody;
  } cases[] = {
      {"spear toward a boar in reach: no movement", &open, spear, 1, 0, &nearBoar, 1000, Wild | 2},
      {"spear, no input: no approach", &open, spear, 0, 0, &nearBoar, 1000, 0},
      {"spear, moving away: no target behind", &open, spear, -1, 0, &nearBoar, 996, 0},
      {"no spear: walks on", &open, "", 1, 0, &nearBoar, 1004, 0},
      {"bow: walks on", &open, std::string(items::BowKind), 1, 0, &nearBoar, 1004, 0},
      {"spear in a disarmed area: walks on", &disarmed, spear, 1, 0, &nearBoar, 1004, 0},
      {"spear: target found after the move", &open, spear, 1, 0, &boarAhead, 1004, Wild | 2},
      {"no spear: stopped by a body", &open, "", 1, 0, &blocking, 1001.2, Wild | 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With a null thrust, only the weapon, the area and the direction decide the approach.
    const Moved m = MoveWithThrust(*c.area, *c.bodies, nullptr, c.weapon, 1000, 1000, c.dx, c.dy, 4);
    EXPECT_NEAR(m.X, c.wantX, 1e-9);
    EXPECT_EQ(m.Y, 1000);
    EXPECT_EQ(m.Body.ID, c.wantBody);
  }
}

// Pointing ahead, giving no input or going diagonally forward during the automatic thrust's windup
// holds the player in place; pointing backwards does not. A manual thrust under way disables the
// approach, so the player walks past the boar.
TEST(MoveWithThrust, ThrustHoldsAndApproach) {
  const world::Map open = openMap();
  const std::string spear(items::SpearKind);
  const std::vector<world::Body> nearBoar = {{Wild | 2, 1040, 1000, 11.2, 0, 0}};
  items::Thrust automatic;
  ASSERT_TRUE(automatic.StartAutomatic(spear, Wild | 2, 1, 0, 5));  // facing east

  // Pointing ahead (or no input) during the windup holds the player.
  items::Thrust t = automatic;
  for (auto [dx, dy] : {std::pair{1.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}}) {
    const Moved m = MoveWithThrust(open, nearBoar, &t, spear, 1000, 1000, dx, dy, 4);
    EXPECT_EQ(m, (Moved{1000, 1000, {}}));
  }
  // Holding does not advance or alter the thrust record.
  EXPECT_EQ(t, automatic);
  // Backwards is not held.
  EXPECT_EQ(MoveWithThrust(open, nearBoar, &t, spear, 1000, 1000, -1, 0, 4).X, 996);

  // A manual thrust under way switches the approach off.
  items::Thrust manual;
  ASSERT_TRUE(manual.Start(spear, 2, 9));
  const Moved m = MoveWithThrust(open, nearBoar, &manual, spear, 1000, 1000, 1, 0, 4);
  EXPECT_EQ(m.X, 1004);
  EXPECT_EQ(m.Body.ID, 0u);
  // After the strike an automatic thrust approaches again.
  t.Seconds = 0.2;
  // The returned body is the matching entry from `bodies`, radius included.
  EXPECT_EQ(MoveWithThrust(open, nearBoar, &t, spear, 1000, 1000, 1, 0, 4), (Moved{1000, 1000, nearBoar[0]}));
}

// A NaN in any of dx, dy or step, or an infinite axis, returns before the approach and the sweep,
// so the player stays at (1000, 1000).
TEST(MoveWithThrust, NonFiniteInputMovesNothing) {
  const world::Map open = openMap();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<world::Body> nearBoar = {{Wild | 2, 1040, 1000, 11.2, 0, 0}};
  for (auto [dx, dy, step] : {std::tuple{nan, 0.0, 4.0},
                              {1.0, nan, 4.0},
                              {1.0, 0.0, nan},
                              {std::numeric_limits<double>::infinity(), 0.0, 4.0}}) {
    const Moved m = MoveWithThrust(open, nearBoar, nullptr, items::SpearKind, 1000, 1000, dx, dy, step);
    EXPECT_EQ(m.X, 1000);
    EXPECT_EQ(m.Y, 1000);
  }
}
