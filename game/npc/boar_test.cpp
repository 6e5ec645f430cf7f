/*
 * Exercises the boar state machine tick by tick: construction defaults, how Update turns frame
 * time into ticks, each state change, movement limits, shove timing and reach, damage, death and
 * respawn, and what the boar reports as an entity, collider and JSON view. Most tests wrap the
 * boar in BoarProbe, which reads and sets private fields and runs single ticks directly, so a test
 * can put the boar into a chosen state, position or health and then check exact tick counts.
 * Random draws are predicted with xorshiftOf from a known seed, and players are plain bodies built
 * by player().
 */
#include "game/npc/boar.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/npc/npc_testing.h"
#include "game/world/world_testing.h"
#include "internal/base/json.h"

namespace npc {

namespace {

// One Update of this length runs exactly one tick, which the shove test relies on to match update
// counts with tick counts.
constexpr double kTick = 1.0 / 60;

// A player body at a point, with the player radius and the two remaining fields zero.
world::Body player(std::uint64_t id, double x, double y) { return {id, x, y, world::PlayerRadius, 0, 0}; }

// The generator state after a given number of steps, used to predict a draw or to check how many
// draws a transition consumed.
std::uint64_t xorshiftOf(std::uint64_t x, int steps) {
  for (int i = 0; i < steps; ++i) xorshift(x);
  return x;
}

TEST(Boar, NewBoarLevelsHealthAndSeed) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> level;
    std::uint64_t wantLevel;
    std::int64_t wantHealth;
  };
  // Levels clamp into 1..3, with none and 0 both giving 1; health grows by 10 per level, 30, 40
  // and 50.
  for (const Case& c : std::initializer_list<Case>{
           {"none", std::nullopt, 1, 30}, {"zero", 0, 1, 30}, {"two", 2, 2, 40}, {"seven", 7, 3, 50}}) {
    Boar b = NewBoar(nullptr, 5, 100, 200, c.level);
    EXPECT_EQ(b.Level(), c.wantLevel) << c.name;
    EXPECT_EQ(b.View().Health, (health::State{c.wantHealth, c.wantHealth})) << c.name;
  }
  // A zero seed is stored as 1; the fresh view sits at home facing south (0, 1), idle with time 0
  // and generation 1. Level 1 shoves for 15, level 3 for 25.
  Boar b = NewBoar(nullptr, 0, 100, 200);
  BoarProbe p{b};
  EXPECT_EQ(p.random(), 1u);
  EXPECT_EQ(b.View(), (BoarView{{100, 200}, {0, 1}, "idle", 0, 0, 0, {30, 30}, 1}));
  EXPECT_EQ(p.duration(), 120);
  EXPECT_EQ(b.Damage(), 15);
  EXPECT_EQ(NewBoar(nullptr, 1, 0, 0, 3).Damage(), 25);
}

TEST(Boar, XorshiftSteps) {
  std::uint64_t x = 1;
  // 1 ^ 1<<13 = 0x2001; ^ >>7 (0x40) = 0x2041; ^ <<17 = 0x40822041.
  EXPECT_EQ(xorshift(x), 0x40822041u);
  // The step writes the new state back into its argument as well as returning it.
  EXPECT_EQ(x, 0x40822041u);
}

TEST(Boar, UpdateCountsTicks) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  // Update counts at most 0.25 s of a frame, and 0.25 s at 60 ticks per second is 15 ticks.
  b.Update(1, {});  // clamped to 0.25 s: 15 ticks
  EXPECT_EQ(p.age(), 15);
  // Zero, negative, NaN and infinite frames run no tick; moving the boar to (5, 5) first shows
  // that such a frame also leaves the recorded previous point at (0, 0).
  for (double dt : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    p.setPosition(5, 5);
    b.Update(dt, {});
    EXPECT_EQ(p.age(), 15) << dt;
    EXPECT_EQ(p.previous(), (world::Point{0, 0})) << dt;
  }
  // Frame times that are not whole ticks carry their remainder.
  for (int i = 0; i < 10; ++i) b.Update(0.01, {});
  // Ten frames of 0.01 s add up to 0.1 s, six whole ticks, so the age goes from 15 to 21 and the
  // remainder is carried rather than lost per frame.
  EXPECT_EQ(p.age(), 21);
}

TEST(Boar, BadFrameClearsHitTarget) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  const world::Body t = player(9, 0, 30);
  p.setTarget(9);
  p.enter("shove", 60);
  // The probe's ticks leave hitTarget set after the fifteenth tick; only a real Update call clears
  // it, even a NaN frame that runs no tick.
  for (int i = 0; i < 15; ++i) p.tick(std::span(&t, 1));
  EXPECT_EQ(p.hitTarget(), 9u);
  b.Update(std::nan(""), {});
  EXPECT_EQ(b.TakeHit(), 0u);
}

TEST(Boar, IdleThenRoot) {
  Boar b = NewBoar(nullptr, 1, 500, 500);
  BoarProbe p{b};
  for (int i = 0; i < 119; ++i) p.tick();
  EXPECT_EQ(p.state(), "idle");
  p.tick();
  EXPECT_EQ(p.state(), "root");
  // Idle ends on its 120th tick; rooting then lasts 150 plus the first draw modulo 91, so 150 to
  // 240 ticks.
  EXPECT_EQ(p.duration(), 150 + static_cast<std::int64_t>(xorshiftOf(1, 1) % 91));
}

TEST(Boar, RoamsWithinItsRadius) {
  Boar b = NewBoar(nullptr, 77, 500, 500);
  BoarProbe p{b};
  int walks = 0;
  // Two minutes at seed 77: every new walk, seen at age 0, aims between 0.35 × 128 = 44.8 and 128
  // from home, and the boar itself never strays beyond 128.
  for (int i = 0; i < 60 * 120; ++i) {
    p.tick();
    if (p.state() == "walk" && p.age() == 0) {
      ++walks;
      const double d = distance(p.goal().X, p.goal().Y, 500, 500);
      EXPECT_GE(d, 0.35 * 128 - 1e-9);
      EXPECT_LE(d, 128 + 1e-9);
    }
    EXPECT_LE(distance(b.Position().X, b.Position().Y, 500, 500), 128 + 1e-9);
  }
  EXPECT_GT(walks, 3);
}

TEST(Boar, RoamGivesUpAfterTwelveBlockedTries) {
  // Water everywhere but a small pond-free patch around home: no path of 45 units or more.
  base::Gray water = world::testing::filledMask(255);
  // Only an 80-unit square around home is dry, so no roam goal at 44.8 or more from its centre can
  // be reached.
  world::testing::paintMask(water, 4096, 4096, 2000, 2000, 2080, 2080, 0);
  auto area = std::make_shared<world::Map>(world::testing::mapOf(world::testing::meadow(), water));
  ASSERT_TRUE(area->WalkableRadius(2040, 2040, 11.2));
  Boar b = NewBoar(area, 3, 2040, 2040);
  BoarProbe p{b};
  // A root of one tick makes the next tick choose a roam.
  p.enter("root", 1);
  const std::uint64_t before = p.random();
  p.tick();
  EXPECT_EQ(p.state(), "idle");
  EXPECT_EQ(p.duration(), 90);
  // Twelve failed tries cost 24 draws, two per try, before the boar falls back to idling for 90
  // ticks.
  EXPECT_EQ(p.random(), xorshiftOf(before, 24));
}

TEST(Boar, ProvokeRules) {
  // A healthy boar ignores an attacker beyond 1024 of home; a wounded one flees from it.
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  b.Provoke(player(7, 1100, 0));
  EXPECT_EQ(p.state(), "idle");
  EXPECT_EQ(p.target(), 0u);
  // Ten of 30 hit points counts as wounded, which changes provocation from warning to flight.
  p.setHealth(10);
  b.Provoke(player(7, 1100, 0));
  EXPECT_EQ(p.state(), "flee");
  EXPECT_EQ(p.target(), 7u);
  // Wounded: the newest attacker replaces the target.
  b.Provoke(player(8, 50, 0));
  EXPECT_EQ(p.target(), 8u);

  // Healthy: the first attacker is kept, and the boar turns to face it.
  Boar h = NewBoar(nullptr, 1, 0, 0);
  BoarProbe q{h};
  h.Provoke(player(7, 100, 0));
  EXPECT_EQ(q.state(), "warn");
  // Warning lasts 36 ticks, and the boar turns toward the attacker at (100, 0).
  EXPECT_EQ(q.duration(), 36);
  EXPECT_EQ(h.View().Direction, (world::Point{1, 0}));
  // A second attacker neither takes the target nor turns the boar.
  h.Provoke(player(8, 0, 100));
  EXPECT_EQ(q.target(), 7u);
  EXPECT_EQ(h.View().Direction, (world::Point{1, 0}));

  // Identity 0, a non-finite position or a dead boar: ignored.
  Boar z = NewBoar(nullptr, 1, 0, 0);
  BoarProbe r{z};
  z.Provoke(player(0, 10, 0));
  z.Provoke(player(3, std::nan(""), 0));
  EXPECT_EQ(r.target(), 0u);
}

TEST(Boar, RushCoversExactly128UnitsIn37Ticks) {
  Boar b = NewBoar(nullptr, 1, 1000, 1000);
  BoarProbe p{b};
  p.setDirection(1, 0);
  // At 208 / 60 per tick, 36 steps cover 124.8; the 37th adds only 3.2, so the rush ends exactly
  // 128 from its start and turns to recover.
  p.enter("rush", 37);
  for (int i = 0; i < 36; ++i) {
    p.tick();
    ASSERT_EQ(p.state(), "rush") << i;
  }
  p.tick();
  EXPECT_EQ(p.state(), "recover");
  EXPECT_NEAR(b.Position().X, 1128, 1e-9);
  EXPECT_EQ(b.Position().Y, 1000);
}

TEST(Boar, RushIntoTargetShoves) {
  Boar b = NewBoar(nullptr, 1, 1000, 1000);
  BoarProbe p{b};
  const std::vector<world::Body> bodies{player(4, 1060, 1000), player(9, 1000, 1300)};
  p.setDirection(1, 0);
  p.setTarget(4);
  p.enter("rush", 37);
  while (p.state() == "rush") p.tick(bodies);
  EXPECT_EQ(p.state(), "shove");
  EXPECT_EQ(p.contacts(), 1u);
  // The boar stops touching the target: 1060 less the player radius 18 and its own radius 11.2
  // gives 1030.8. The contact is counted and the rush becomes a shove; the body at (1000, 1300) is
  // off the line and plays no part.
  EXPECT_NEAR(b.Position().X, 1060 - 18 - 11.2, 1e-9);

  // Another body in the way ends the rush without a contact.
  Boar c = NewBoar(nullptr, 1, 1000, 1000);
  BoarProbe q{c};
  const std::vector<world::Body> other{player(5, 1060, 1000), player(4, 1200, 1000)};
  q.setDirection(1, 0);
  q.setTarget(4);
  q.enter("rush", 37);
  while (q.state() == "rush") q.tick(other);
  EXPECT_EQ(q.state(), "recover");
  EXPECT_EQ(q.contacts(), 0u);
}

TEST(Boar, ShoveStrikesOnItsFifteenthTickOnly) {
  struct Case {
    const char* name;
    double tx, ty;
    bool hit;
  };
  // Reach runs 8 beyond touching, 11.2 + 18 + 8 = 37.2 from the boar's centre, so 1037 is struck
  // and 1037.21 is not; targets behind or beside the facing direction are never struck.
  for (const Case& c : std::initializer_list<Case>{
           {"in front", 1030, 1000, true},
           {"near the edge of reach", 1037, 1000, true},
           {"out of reach", 1000 + 11.2 + 18 + 8.01, 1000, false},
           {"behind", 970, 1000, false},
           {"beside", 1000, 1030, false},
       }) {
    Boar b = NewBoar(nullptr, 1, 1000, 1000);
    BoarProbe p{b};
    const world::Body t = player(4, c.tx, c.ty);
    p.setDirection(1, 0);
    p.setTarget(4);
    p.enter("shove", 60);
    int hits = 0;
    for (int i = 1; i <= 60; ++i) {
      b.Update(kTick, std::span(&t, 1));
      // A strike is reported once, on the fifteenth update of the 60-tick shove, and a second
      // TakeHit returns 0; after all 60 ticks the boar recovers.
      const std::uint64_t h = b.TakeHit();
      if (h != 0) {
        ++hits;
        EXPECT_EQ(i, 15) << c.name;
        EXPECT_EQ(h, 4u) << c.name;
        EXPECT_EQ(b.TakeHit(), 0u) << c.name;
      }
    }
    EXPECT_EQ(hits, c.hit ? 1 : 0) << c.name;
    EXPECT_EQ(p.state(), "recover") << c.name;
  }
}

TEST(Boar, ShoveNeedsAClearLine) {
  // A thin wall between the boar and its target stops the shove.
  auto area = std::make_shared<world::Map>(world::testing::mapOf(
      world::testing::meadow(4096, 4096, {world::testing::box("wall", 1016, 1000, {-1, -60, 1, 60})})));
  for (const bool wall : {false, true}) {
    // The control case runs at y 1500, expected to be clear of the wall at x 1016 that stands
    // between boar and target at y 1000.
    Boar b = NewBoar(area, 1, 1000, wall ? 1000 : 1500);
    BoarProbe p{b};
    const double y = wall ? 1000 : 1500;
    const world::Body t = player(4, 1030, y);
    p.setDirection(1, 0);
    p.setTarget(4);
    p.enter("shove", 60);
    for (int i = 0; i < 15; ++i) p.tick(std::span(&t, 1));
    EXPECT_EQ(b.TakeHit(), wall ? 0u : 4u) << wall;
  }
}

TEST(Boar, StrikesAndDeath) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  const world::Body attacker = player(3, 40, 0);
  // A blow from identity 0 changes nothing; a damage of 0 still costs 1, so two small blows take
  // 30 to 28 and provoke a warning at the attacker.
  EXPECT_FALSE(b.StrikeDamage(player(0, 40, 0), 10));  // no one struck it
  EXPECT_EQ(b.View().Health.Current, 30);
  EXPECT_FALSE(b.StrikeDamage(attacker, 0));
  EXPECT_FALSE(b.StrikeDamage(attacker, 1));
  EXPECT_EQ(b.View().Health.Current, 28);
  EXPECT_EQ(p.state(), "warn");
  EXPECT_EQ(p.target(), 3u);
  EXPECT_FALSE(b.Strike(attacker));
  EXPECT_EQ(b.View().Health.Current, 18);
  // An overkill blow leaves health at 0, not below; the boar enters death and drops its target,
  // and later blows report false.
  EXPECT_TRUE(b.StrikeDamage(attacker, 1000));
  EXPECT_EQ(b.View().Health.Current, 0);
  EXPECT_EQ(p.state(), "death");
  EXPECT_EQ(p.target(), 0u);
  EXPECT_FALSE(b.Strike(attacker));
  EXPECT_FALSE(b.Alive());
  EXPECT_FALSE(b.Threatens(3));
}

TEST(Boar, CorpseAndRespawn) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  ASSERT_TRUE(b.StrikeDamage(player(3, 40, 0), 100));
  // The corpse is visible for 359 ticks after death and gone on the 360th.
  for (int i = 0; i < 359; ++i) p.tick();
  EXPECT_TRUE(b.Visible());
  p.tick();
  EXPECT_FALSE(b.Visible());
  for (int i = 360; i < 3599; ++i) p.tick();
  EXPECT_FALSE(b.Alive());
  // A player on the home circle holds the respawn back.
  const world::Body onHome = player(3, 20, 0);
  // On the 3600th tick a player 20 from home blocks the respawn; the boar comes back on the first
  // tick with nobody on the home circle, as generation 2 with full health and a fresh 120-tick
  // idle.
  p.tick(std::span(&onHome, 1));
  p.tick(std::span(&onHome, 1));
  EXPECT_FALSE(b.Alive());
  p.tick();
  EXPECT_TRUE(b.Alive());
  EXPECT_EQ(b.View().Generation, 2u);
  EXPECT_EQ(b.View().Health, (health::State{30, 30}));
  EXPECT_EQ(p.state(), "idle");
  EXPECT_EQ(p.duration(), 120);

  // Without anyone near, it comes back on the 3600th tick after death.
  Boar c = NewBoar(nullptr, 1, 0, 0);
  BoarProbe q{c};
  ASSERT_TRUE(c.StrikeDamage(player(3, 40, 0), 100));
  for (int i = 0; i < 3599; ++i) q.tick();
  EXPECT_FALSE(c.Alive());
  q.tick();
  EXPECT_TRUE(c.Alive());
}

TEST(Boar, GivesUpBeyondTheLeash) {
  for (const bool wounded : {false, true}) {
    Boar b = NewBoar(nullptr, 1, 0, 0);
    BoarProbe p{b};
    if (wounded) p.setHealth(10);
    // The attacker leash from home is 1024 for a healthy boar and 1536 for a wounded one: 1000 and
    // 1500 keep the target, 1030 and 1540 lose it.
    b.Provoke(player(3, 100, 0));
    ASSERT_EQ(p.target(), 3u);
    // Within the leash the boar stays engaged.
    const double inside = wounded ? 1500 : 1000;
    p.setPosition(inside - 200, 0);  // keep the fleeing boar within its safe distance
    world::Body t = player(3, inside, 0);
    p.tick(std::span(&t, 1));
    EXPECT_EQ(p.target(), 3u) << wounded;
    t.X = wounded ? 1540 : 1030;
    p.setPosition(t.X - 100, 0);
    p.tick(std::span(&t, 1));
    EXPECT_EQ(p.target(), 0u) << wounded;
    // Losing the target sends a healthy boar walking home and a wounded one into settle.
    EXPECT_EQ(p.state(), wounded ? "settle" : "return") << wounded;
    if (!wounded) {
      EXPECT_EQ(p.goal(), (world::Point{0, 0}));
    }
  }
}

TEST(Boar, FleeStepIsTheRunningSpeedTimesTheDirection) {
  // The step is (cos, sin) × 208 / 60, multiplied before dividing: away from a threat at
  // (1, 10) both coordinates then differ by one bit from (cos, sin) × (208 / 60).
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  p.setHealth(10);
  const world::Body t = player(3, 1, 10);
  b.Provoke(t);
  ASSERT_EQ(p.state(), "flee");
  p.tick(std::span(&t, 1));
  EXPECT_EQ(b.Position(), (world::Point{-0.34494622593946284, -3.449462259394629}));
}

TEST(Boar, FleeingBoarSettlesThenReturns) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  p.setHealth(10);
  world::Body t = player(3, 50, 0);
  b.Provoke(t);
  ASSERT_EQ(p.state(), "flee");
  p.tick(std::span(&t, 1));
  EXPECT_LT(b.Position().X, 0);  // ran away from the threat
  EXPECT_NEAR(b.View().Direction.X, -1, 1e-12);
  // A threat 385 from the boar ends the flight; settle lasts 180 ticks and then the boar walks
  // home.
  t.X = b.Position().X + 385;
  p.tick(std::span(&t, 1));
  EXPECT_EQ(p.state(), "settle");
  EXPECT_EQ(p.duration(), 180);
  for (int i = 0; i < 179; ++i) p.tick();
  EXPECT_EQ(p.state(), "settle");
  p.tick();
  EXPECT_EQ(p.state(), "return");
  EXPECT_EQ(p.goal(), (world::Point{0, 0}));
}

TEST(Boar, CorneredBoarTurnsToFight) {
  // On the flight limit of 1536 from home, every step away from a threat on the home side
  // leads farther out: the boar cannot flee.
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  p.setHealth(10);
  p.setPosition(1536, 0);
  const world::Body t = player(3, 1500, 0);
  b.Provoke(t);
  ASSERT_EQ(p.state(), "flee");
  p.tick(std::span(&t, 1));
  // A boar that cannot flee turns to fight: it stays put, faces the threat, and warns for only 15
  // ticks instead of 36.
  EXPECT_EQ(p.state(), "warn");
  EXPECT_EQ(p.duration(), 15);
  EXPECT_EQ(b.Position(), (world::Point{1536, 0}));
  EXPECT_EQ(b.View().Direction, (world::Point{-1, 0}));
}

TEST(Boar, WarnGivesUpOnTheTickTheTargetIsLost) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  world::Body t = player(3, 100, 0);
  b.Provoke(t);
  for (int i = 0; i < 5; ++i) p.tick(std::span(&t, 1));
  EXPECT_EQ(p.state(), "warn");
  // The target is lost once it is more than 512 from the boar, even inside the leash from home,
  // and the boar heads home on that same tick.
  t.X = 700;  // within the leash from home, beyond 512 from the boar
  p.tick(std::span(&t, 1));
  EXPECT_EQ(p.state(), "return");
  EXPECT_EQ(p.age(), 0);
  EXPECT_EQ(p.target(), 0u);
}

TEST(Boar, WarnThenRushOrChase) {
  for (const double x : {100.0, 300.0}) {
    Boar b = NewBoar(nullptr, 1, 0, 0);
    BoarProbe p{b};
    const world::Body t = player(3, x, 0);
    b.Provoke(t);
    for (int i = 0; i < 35; ++i) p.tick(std::span(&t, 1));
    EXPECT_EQ(p.state(), "warn");
    // After its 36 warning ticks the boar rushes a target within 128 and chases one farther away.
    p.tick(std::span(&t, 1));
    EXPECT_EQ(p.state(), x > 128 ? "chase" : "rush") << x;
  }
}

TEST(Boar, ChaseRunsUntilInRange) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  const world::Body t = player(3, 300, 0);
  p.setTarget(3);
  // A chase entered with duration 0 has no timer and runs until the target comes within 128.
  p.enter("chase", 0);
  p.tick(std::span(&t, 1));
  EXPECT_NEAR(b.Position().X, 208.0 / 60, 1e-12);
  while (p.state() == "chase") p.tick(std::span(&t, 1));
  EXPECT_EQ(p.state(), "warn");
  EXPECT_LE(300 - b.Position().X, 128);
  // It stops on the first tick within 128, so it overshoots by less than one step of 208 / 60.
  EXPECT_GT(300 - b.Position().X, 128 - 208.0 / 60);
}

TEST(Boar, MoveKeepsToTheLeash) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  p.setDirection(1, 0);
  p.setPosition(1021, 0);
  // The boar's own position is held to 1024 from home: a move that lands exactly on 1024 succeeds,
  // and any further outward move is refused without moving.
  EXPECT_TRUE(p.move({}, 3));  // to 1024: on the leash
  EXPECT_FALSE(p.move({}, 0.5));
  EXPECT_EQ(b.Position().X, 1024);
  // Already outside: it may move back, not farther out.
  p.setPosition(1100, 0);
  // A boar already outside cannot move farther out, but can move back in.
  EXPECT_FALSE(p.move({}, 1));
  p.setDirection(-1, 0);
  EXPECT_TRUE(p.move({}, 1));
  EXPECT_EQ(b.Position().X, 1099);
}

TEST(Boar, ReportedActivityAndFacing) {
  struct Case {
    std::string_view state, activity;
  };
  // Each state reports one of six activities: chase, rush and flee run, shove attacks, recover and
  // settle idle, return walks.
  for (const Case& c : std::initializer_list<Case>{{"idle", "idle"},
                                                   {"root", "root"},
                                                   {"walk", "walk"},
                                                   {"warn", "warn"},
                                                   {"chase", "run"},
                                                   {"rush", "run"},
                                                   {"flee", "run"},
                                                   {"shove", "attack"},
                                                   {"recover", "idle"},
                                                   {"settle", "idle"},
                                                   {"return", "walk"},
                                                   {"death", "death"}}) {
    Boar b = NewBoar(nullptr, 1, 10, 20, 2);
    BoarProbe p{b};
    p.enter(c.state, 0);
    // A direction of (√½, −√½) reports facing 3 whatever the state; level 2 shows 40 of 40 health.
    p.setDirection(std::sqrt(0.5), -std::sqrt(0.5));
    const protocol::Entity e = b.Entity(0x8000000000000001ULL);
    EXPECT_EQ(e.Activity, c.activity) << c.state;
    EXPECT_EQ(e.Facing, 3) << c.state;
    EXPECT_EQ(e.Asset, "boar");
    EXPECT_EQ(e.Level, 2u);
    EXPECT_EQ(e.Health, (health::State{40, 40}));
    EXPECT_EQ(e.X, 10);
  }
}

TEST(Boar, BodyVelocityAndRewind) {
  Boar b = NewBoar(nullptr, 1, 0, 0);
  BoarProbe p{b};
  p.setDirection(1, 0);
  p.enter("rush", 37);
  // A frame of 0.1 s is six rush ticks, 20.8 units, so the body reports velocity 208 units per
  // second.
  b.Update(0.1, {});  // 6 ticks
  const world::Body body = b.Body(42);
  EXPECT_EQ(body.ID, 42u);
  EXPECT_NEAR(body.X, 6 * 208.0 / 60, 1e-9);
  EXPECT_NEAR(body.VX, 208, 1e-6);
  EXPECT_NEAR(body.Radius, 11.2, 1e-12);
  // Rewinding 0.05 of the 0.1 s motion puts the impact body halfway back, three steps; a rewind of
  // 1 s stops at the start, a rewind of 0 gives the current point, and the impact body never
  // carries velocity.
  EXPECT_NEAR(b.ImpactBody(42, 0.05).X, 3 * 208.0 / 60, 1e-9);
  EXPECT_EQ(b.ImpactBody(42, 1).X, 0);
  EXPECT_EQ(b.ImpactBody(42, 0).X, body.X);
  EXPECT_EQ(b.ImpactBody(42, 1).VX, 0);
}

TEST(Boar, ViewJSON) {
  Boar b = NewBoar(nullptr, 1, 1.5, 2);
  base::json::Writer w;
  writeValue(w, b.View());
  // Whole numbers are written without a decimal point, and points as x and y objects.
  EXPECT_EQ(w.str(), R"({"position":{"x":1.5,"y":2},"direction":{"x":0,"y":1},"state":"idle","time":0,"target":0,)"
                     R"("contacts":0,"health":{"current":30,"maximum":30},"generation":1})");
}

TEST(Boar, SameSeedSameBehaviour) {
  auto area = std::make_shared<world::Map>(
      world::testing::mapOf(world::testing::meadow(4096, 4096, {world::testing::circle("rock", 2100, 2000, 30)})));
  // Two boars with the same seed and area, a moving player, and a blow at tick 600 must give
  // identical views on every tick for a minute, with each position walkable at the boar's radius.
  Boar a = NewBoar(area, 99, 2000, 2000), c = NewBoar(area, 99, 2000, 2000);
  world::Body t = player(5, 2000, 2200);
  for (int i = 0; i < 60 * 60; ++i) {
    t.X = 2000 + 150 * std::sin(i / 200.0);
    if (i == 600) {
      a.Strike(t);
      c.Strike(t);
    }
    a.Update(kTick, std::span(&t, 1));
    c.Update(kTick, std::span(&t, 1));
    ASSERT_EQ(a.View(), c.View()) << i;
    ASSERT_TRUE(area->WalkableRadius(a.Position().X, a.Position().Y, 11.2)) << i;
  }
}

}  // namespace
}  // namespace npc
