/*
 * Tests the wildlife population on an open meadow holding chosen spawns. Each test builds a
 * population with `New`, then drives it with `Update`, mostly in single 1/60 s ticks.
 * `PopulationProbe` and `BoarProbe` force states and read private fields, and the checks go
 * through the public queries and strikes. Together the tests cover identities and seeds, the
 * ordering of `Nearby`, the rabbit's idle, graze and hop cycle, injury and respawn, collider
 * velocities, spear rewind and acceptance, arrows, and two identical populations tracing the same
 * run.
 */
#include "game/npc/population.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/npc/npc_testing.h"
#include "game/world/world_testing.h"

namespace npc {
namespace {

// One tick per `Update(kTick)`. kBit equals WildlifeBit, so kBit + i is spawn i's identity, and
// kEverywhere covers every spawn used here.
constexpr double kTick = 1.0 / 60;
constexpr std::uint64_t kBit = std::uint64_t{1} << 63;
const world::Rect kEverywhere{0, 0, 4096, 4096};

// A still player: zero velocity and the standard radius.
world::Body player(std::uint64_t id, double x, double y) { return {id, x, y, world::PlayerRadius, 0, 0}; }

// An open meadow holding the spawns.
std::shared_ptr<const world::Map> meadowWith(std::vector<world::WildlifeSpawn> spawns) {
  world::Definition d = world::testing::meadow();
  d.Wildlife = std::move(spawns);
  return std::make_shared<world::Map>(world::testing::mapOf(d));
}

// Level 0 is left for `New` to turn into 1, and the roam radius of 200 gives hops room to land.
// The boar's roam radius of 0 keeps its own default.
world::WildlifeSpawn rabbitAt(double x, double y, std::uint32_t level = 0, double roam = 200) {
  return {level, "rabbit", x, y, roam, 0};
}
world::WildlifeSpawn boarAt(double x, double y, std::uint32_t level = 1, std::int64_t facing = 0) {
  return {level, "boar", x, y, 0, facing};
}

bool hasCollider(const std::vector<world::Body>& list, std::uint64_t id) {
  for (const auto& b : list) {
    if (b.ID == id) return true;
  }
  return false;
}

TEST(Population, IdentitiesSeedsAndOrder) {
  // Boar, rabbit, boar: the boars sit at indices 0 and 1 of `boars`, yet their identities and
  // seeds follow spawn indices 0 and 2, so the seeds are 1× and 3× the factor.
  Population p = New(meadowWith({boarAt(1000, 1000, 2, 2), rabbitAt(1100, 1000), boarAt(1200, 1000)}));
  PopulationProbe probe{p};
  ASSERT_EQ(probe.boars(), 2u);
  ASSERT_EQ(probe.rabbits(), 1u);
  EXPECT_EQ(probe.boarID(0), kBit);
  EXPECT_EQ(probe.boarID(1), kBit + 2);
  EXPECT_EQ(BoarProbe{probe.boar(0)}.random(), SpawnSeedFactor);
  EXPECT_EQ(BoarProbe{probe.boar(1)}.random(), 3 * SpawnSeedFactor);
  // The rabbit drew its first idle time from seed 2 x the factor.
  std::uint64_t seed = 2 * SpawnSeedFactor;
  // The rabbit keeps the state after one draw; its first idle time came from that draw.
  const std::uint64_t first = xorshift(seed);
  EXPECT_EQ(probe.rabbit(0).random, first);
  EXPECT_EQ(probe.rabbit(0).duration, 90 + static_cast<std::int64_t>(first % 180));
  // The boar faces its spawn's facing; the spawn gave no roam radius, so 128 stays.
  EXPECT_NEAR(probe.boar(0).View().Direction.X, 1, 1e-12);

  // The merge lists all three in identity order.
  const auto list = p.Nearby(kEverywhere);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].ID, kBit);
  EXPECT_EQ(list[1].ID, kBit + 1);
  EXPECT_EQ(list[2].ID, kBit + 2);
  EXPECT_EQ(list[0].Asset, "boar");
  EXPECT_EQ(list[0].Level, 2u);
  EXPECT_EQ(list[0].Facing, 2);
  EXPECT_EQ(list[1].Asset, "rabbit");
  // The spawn's level 0 is reported as 1.
  EXPECT_EQ(list[1].Level, 1u);
  EXPECT_EQ(list[1].Activity, "idle");
  EXPECT_EQ(list[1].Generation, 1u);
  EXPECT_TRUE(list[1].Health.isZero());

  // AppendNearby keeps what the list held and sorts only what it adds.
  std::vector<protocol::Entity> mixed(1);
  // A record already in the list stays first even though its identity is higher. The box from 1050
  // to 1250 leaves out the boar at 1000.
  mixed[0].ID = kBit + 9;
  p.AppendNearby(mixed, world::Rect{1050, 900, 1250, 1100});
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].ID, kBit + 9);
  EXPECT_EQ(mixed[1].ID, kBit + 1);
  EXPECT_EQ(mixed[2].ID, kBit + 2);
  // A missing area gives a population with nothing to list.
  EXPECT_TRUE(New(nullptr).Nearby(kEverywhere).empty());
}

TEST(Population, IdentityLookups) {
  Population p = New(meadowWith({boarAt(1000, 1000, 3), rabbitAt(1100, 1000, 3), rabbitAt(1200, 1000)}));
  // The boar's Level is 0; kBit + 3 is past the spawns.
  EXPECT_EQ(p.Level(kBit), 0u);
  EXPECT_EQ(p.Level(kBit + 1), 3u);
  EXPECT_EQ(p.Level(kBit + 2), 1u);
  EXPECT_EQ(p.Level(1), 0u);  // bit 63 clear
  EXPECT_EQ(p.Level(kBit + 3), 0u);
  // Injure refuses a boar, an identity with bit 63 clear and an index past the spawns. Remove
  // refuses the boar too.
  EXPECT_FALSE(p.Injure(kBit));
  EXPECT_FALSE(p.Injure(1));
  EXPECT_FALSE(p.Injure(kBit + 7));
  EXPECT_FALSE(p.Remove(kBit));
  EXPECT_TRUE(p.Injure(kBit + 1));
  EXPECT_FALSE(p.Injure(kBit + 1));  // already down
  // Once injured, the rabbit can be neither injured nor removed.
  EXPECT_FALSE(p.Remove(kBit + 1));
}

TEST(Population, UpdateTicksAndHits) {
  Population p = New(meadowWith({boarAt(1000, 1000)}));
  PopulationProbe probe{p};
  BoarProbe b{probe.boar(0)};
  const world::Body target = player(5, 1000, 1030);
  b.setTarget(5);
  // The shove gets 60 ticks. The update runs 15 of them and the shove lands on the last one,
  // hitting player 5 for 15.
  b.enter("shove", 60);
  p.Update(0.5, std::span(&target, 1));  // 15 ticks: the shove lands on the last
  EXPECT_EQ(b.age(), 15);
  // Fifteen ticks of 1/60 s give a motion time of 0.25.
  EXPECT_NEAR(probe.motionDuration(), 0.25, 1e-12);
  ASSERT_EQ(p.Hits().size(), 1u);
  EXPECT_EQ(p.Hits()[0], (Hit{5, 15}));
  EXPECT_TRUE(p.Threatens(5));
  EXPECT_FALSE(p.Threatens(0));
  EXPECT_FALSE(p.Threatens(6));
  // A NaN frame empties the hits and runs no tick, so the age stays at 15.
  p.Update(std::nan(""), std::span(&target, 1));
  EXPECT_TRUE(p.Hits().empty());
  EXPECT_EQ(b.age(), 15);
}

TEST(Population, ForgetTarget) {
  Population p = New(meadowWith({boarAt(1000, 1000), boarAt(2000, 1000), boarAt(3000, 1000)}));
  PopulationProbe probe{p};
  BoarProbe fleeing{probe.boar(0)}, chasing{probe.boar(1)}, other{probe.boar(2)};
  fleeing.setTarget(5);
  fleeing.enter("flee", 0);
  chasing.setTarget(5);
  chasing.enter("chase", 0);
  other.setTarget(6);
  other.enter("chase", 0);
  // Identity 0 returns early and changes nothing.
  p.ForgetTarget(0);
  EXPECT_EQ(fleeing.state(), "flee");
  // Both boars aimed at player 5 give up, each by its own rule, while the boar aimed at 6 is
  // untouched.
  p.ForgetTarget(5);
  EXPECT_EQ(fleeing.state(), "settle");
  EXPECT_EQ(chasing.state(), "return");
  EXPECT_EQ(chasing.target(), 0u);
  EXPECT_EQ(other.state(), "chase");
  EXPECT_EQ(other.target(), 6u);
}

TEST(Population, RabbitCycle) {
  Population p = New(meadowWith({rabbitAt(2000, 2000)}));
  PopulationProbe probe{p};
  auto& r = probe.rabbit(0);
  const std::int64_t idle = r.duration;
  // After idle - 1 ticks the age is one short of the duration, so the rabbit still idles and its
  // animation time is the age in seconds.
  for (std::int64_t i = 1; i < idle; ++i) p.Update(kTick, {});
  EXPECT_EQ(r.entity.Activity, "idle");
  EXPECT_NEAR(r.entity.AnimationTime, static_cast<double>(idle - 1) / 60, 1e-12);
  // The tick that reaches the duration switches to grazing and resets the age.
  p.Update(kTick, {});
  EXPECT_EQ(r.entity.Activity, "graze");
  EXPECT_EQ(r.age, 0);
  // After 250 grazing ticks a hop begins, as part of a burst of 1 to 4 hops along one 40-unit
  // step.
  for (int i = 0; i < 250; ++i) p.Update(kTick, {});
  ASSERT_EQ(r.entity.Activity, "hop");
  EXPECT_GE(r.hops, 1);
  EXPECT_LE(r.hops, 4);
  const world::Point from = r.start, to = r.target;
  EXPECT_NEAR(std::hypot(to.X - from.X, to.Y - from.Y), 40, 1e-9);
  // After 7 ticks the age is 7/60 ≈ 0.117 s, still inside the 0.125 s standstill.
  for (int i = 0; i < 7; ++i) p.Update(kTick, {});
  EXPECT_EQ(r.entity.X, from.X);  // still for the first 0.125 s
  // By tick 60 the ease, which finished at tick 48, has carried the rabbit to its target.
  for (int i = 7; i < 60; ++i) p.Update(kTick, {});
  EXPECT_NEAR(r.entity.X, to.X, 1e-9);
  EXPECT_NEAR(r.entity.Y, to.Y, 1e-9);
}

TEST(Population, BlockedHopRests) {
  Population p = New(meadowWith({rabbitAt(2000, 2000)}));
  PopulationProbe probe{p};
  // The hop starts 20 ticks in, aiming at 2040. A player at 2035 stands in its path.
  probe.hop(0, 2040, 2000, 20);
  const world::Body blocker = player(5, 2035, 2000);
  // The loop stops as soon as the hop ends, so the checks see the tick that broke it off.
  for (int i = 0; i < 40 && probe.rabbit(0).entity.Activity == "hop"; ++i) p.Update(kTick, std::span(&blocker, 1));
  auto& r = probe.rabbit(0);
  EXPECT_EQ(r.entity.Activity, "idle");
  EXPECT_EQ(r.age, 0);
  EXPECT_GE(r.duration, 120);
  EXPECT_LE(r.duration, 300);
  // The rabbit stops where its 5.6 radius meets the player's 18: 2035 - 18 - 5.6 = 2011.4. Resting
  // then gives idle, age 0 and 120 to 300 ticks.
  EXPECT_NEAR(r.entity.X, 2035 - 18 - 5.6, 1e-9);  // where the sweep stopped
}

TEST(Population, InjuredRabbitLiesThenRespawns) {
  Population p = New(meadowWith({rabbitAt(2000, 2000, 2)}));
  PopulationProbe probe{p};
  // Starting 30 ticks into a hop, one tick moves the rabbit past 2000 before the blow.
  probe.hop(0, 2040, 2000, 30);
  p.Update(kTick, {});
  const double struckX = probe.rabbit(0).entity.X;
  ASSERT_GT(struckX, 2000);
  ASSERT_TRUE(p.Injure(kBit));
  // For 600 ticks the rabbit is no collider. Through tick 359 it lies listed as injured where it
  // was struck, with animation time tick/60. From 360 to 599 it is hidden, and on tick 600 it
  // respawns at home as generation 2.
  for (int tick = 1; tick <= 600; ++tick) {
    p.Update(kTick, {});
    const auto list = p.Nearby(kEverywhere);
    if (tick < 600) {
      EXPECT_FALSE(hasCollider(p.Colliders(kEverywhere), kBit)) << tick;
    }
    if (tick < 360) {
      ASSERT_EQ(list.size(), 1u) << tick;
      EXPECT_EQ(list[0].Activity, "injured");
      EXPECT_NEAR(list[0].AnimationTime, tick / 60.0, 1e-12);
      EXPECT_EQ(list[0].X, struckX);
    } else if (tick < 600) {
      EXPECT_TRUE(list.empty()) << tick;
    } else {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].Activity, "idle");
      EXPECT_EQ(list[0].Generation, 2u);
      EXPECT_EQ(list[0].X, 2000);
      EXPECT_TRUE(hasCollider(p.Colliders(kEverywhere), kBit));
    }
  }

  // A player standing on the spawn holds the respawn back.
  ASSERT_TRUE(p.Injure(kBit));
  // The player at 2010 overlaps the home spot, so the countdown stops at 1 and 620 ticks are not
  // enough. The first tick without a player brings the rabbit back as generation 3.
  const world::Body onSpawn = player(5, 2010, 2000);
  for (int tick = 1; tick <= 620; ++tick) p.Update(kTick, std::span(&onSpawn, 1));
  EXPECT_TRUE(p.Nearby(kEverywhere).empty());
  p.Update(kTick, {});
  ASSERT_EQ(p.Nearby(kEverywhere).size(), 1u);
  EXPECT_EQ(p.Nearby(kEverywhere)[0].Generation, 3u);
}

TEST(Population, RemovedRabbitVanishesAtOnce) {
  Population p = New(meadowWith({rabbitAt(2000, 2000)}));
  // A removed rabbit leaves both the listing and the colliders at once, then returns on the 600th
  // tick.
  ASSERT_TRUE(p.Remove(kBit));
  EXPECT_TRUE(p.Nearby(kEverywhere).empty());
  EXPECT_TRUE(p.Colliders(kEverywhere).empty());
  for (int tick = 0; tick < 599; ++tick) p.Update(kTick, {});
  EXPECT_TRUE(p.Nearby(kEverywhere).empty());
  p.Update(kTick, {});
  EXPECT_EQ(p.Nearby(kEverywhere).size(), 1u);
}

TEST(Population, CollidersCarryVelocity) {
  Population p = New(meadowWith({boarAt(1000, 1000), rabbitAt(2000, 2000)}));
  PopulationProbe probe{p};
  BoarProbe b{probe.boar(0)};
  b.setDirection(1, 0);
  // The boar rushes east and the rabbit is 10 ticks into a hop. The 0.1 s update runs 6 ticks.
  b.enter("rush", 37);
  probe.hop(0, 2040, 2000, 10);
  p.Update(0.1, {});
  const auto list = p.Colliders(kEverywhere);
  ASSERT_EQ(list.size(), 2u);
  for (const auto& c : list) {
    if (c.ID == kBit) {
      // The boar reports 208 units per second and radius 11.2. The rabbit's velocity is its
      // displacement over the 0.1 s.
      EXPECT_NEAR(c.VX, 208, 1e-6);
      EXPECT_NEAR(c.Radius, 11.2, 1e-12);
    } else {
      EXPECT_GT(c.VX, 0);
      EXPECT_NEAR(c.Radius, 5.6, 1e-12);
      EXPECT_NEAR(c.VX, (c.X - probe.rabbit(0).previous.X) / 0.1, 1e-6);
    }
  }
  // Neither animal lies inside the box from 0 to 500.
  EXPECT_TRUE(p.Colliders(world::Rect{0, 0, 500, 500}).empty());
}

TEST(Population, SpearStrikeRewind) {
  struct Case {
    const char* name;
    double attackerX;
    std::int64_t facing;
    double rewind;
    bool hit;
  };
  // The boar rushes east from 1000 to 1052 in one update of 15 ticks.
  for (const Case& c : std::initializer_list<Case>{
           {"current position, no rewind", 1122, 6, 0, true},
           {"current position, long rewind", 1122, 6, 1, false},
           {"start position, long rewind", 930, 2, 1, true},
           {"start position, no rewind", 930, 2, 0, false},
       }) {
    Population p = New(meadowWith({boarAt(1000, 1000)}));
    PopulationProbe probe{p};
    BoarProbe b{probe.boar(0)};
    b.setDirection(1, 0);
    b.enter("rush", 37);
    p.Update(0.25, {});
    ASSERT_NEAR(probe.boar(0).Position().X, 1052, 1e-9);
    const SpearHit hit = p.StrikeSpearAt(player(5, c.attackerX, 1000), c.facing, c.rewind);
    EXPECT_EQ(hit.Attempted, c.hit) << c.name;
    EXPECT_EQ(hit.ID, c.hit ? kBit : 0) << c.name;
    // One blow takes 10 from the level-1 boar's 30.
    EXPECT_EQ(probe.boar(0).View().Health.Current, c.hit ? 20 : 30) << c.name;
  }
}

TEST(Population, StruckRabbitLiesWhereItWasStruck) {
  Population p = New(meadowWith({rabbitAt(2000, 2000, 3)}));
  PopulationProbe probe{p};
  // Starting 20 ticks into a hop, the 0.25 s update moves the rabbit more than 5 units from
  // `previous`.
  probe.hop(0, 2040, 2000, 20);
  p.Update(0.25, {});
  const double before = probe.rabbit(0).previous.X;
  ASSERT_GT(probe.rabbit(0).entity.X - before, 5);
  // Struck from 50 units west with a 1 s rewind, the rabbit is hit at its position before the
  // update. It then lies there injured.
  const SpearHit hit = p.StrikeSpearAt(player(5, before - 50, 2000), 2, 1);
  EXPECT_EQ(hit, (SpearHit{true, kBit, 3, 0}));
  const auto list = p.Nearby(kEverywhere);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].X, before);
  EXPECT_EQ(list[0].Activity, "injured");
  EXPECT_TRUE(p.Nearby(world::Rect{before - 1, 1990, before + 1, 2010}).size() == 1);
  // A downed rabbit is no collider, so a second thrust strikes nothing.
  EXPECT_EQ(p.StrikeSpear(player(5, before - 50, 2000), 2), 0u);  // nothing left to strike
}

TEST(Population, SpearAcceptanceTest) {
  Population p = New(meadowWith({boarAt(1000, 1000, 2), rabbitAt(2000, 2000, 3)}));
  PopulationProbe probe{p};
  std::vector<std::uint32_t> asked;
  // Refuses every blow and records the levels it was asked about.
  const AcceptTest refuse = [&](std::uint32_t level) {
    asked.push_back(level);
    return false;
  };
  // Declined: attempted, nothing struck.
  EXPECT_EQ(p.TryStrikeSpearAt(player(5, 950, 1000), 2, refuse, 0), (SpearHit{.Attempted = true}));
  EXPECT_EQ(p.TryStrikeSpearAt(player(5, 1950, 2000), 2, refuse, 0), (SpearHit{.Attempted = true}));
  // The test is given the target's own level, the boar's too.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{2, 3}));
  // Neither refused blow dealt damage: the level-2 boar keeps 40 and the rabbit still idles.
  EXPECT_EQ(probe.boar(0).View().Health.Current, 40);
  EXPECT_EQ(p.Nearby(kEverywhere)[1].Activity, "idle");
  // A boar is never struck by identity 0, and the roll is not spent on it.
  EXPECT_EQ(p.TryStrikeSpearAt(player(0, 950, 1000), 2, refuse, 0), SpearHit{});
  EXPECT_EQ(asked.size(), 2u);
  // No target in reach: the test is not asked.
  EXPECT_EQ(p.TryStrikeSpearAt(player(5, 500, 500), 2, refuse, 0), SpearHit{});
  EXPECT_EQ(asked.size(), 2u);
  // Invalid input.
  EXPECT_EQ(p.StrikeSpearAt(player(5, 950, 1000), 8, 0), SpearHit{});
  EXPECT_EQ(p.StrikeSpearAt(player(5, std::nan(""), 1000), 2, 0), SpearHit{});
}

TEST(Population, SpearBlowsOnABoar) {
  Population p = New(meadowWith({boarAt(1000, 1000, 2)}));
  PopulationProbe probe{p};
  const world::Body attacker = player(5, 950, 1000);
  // The level-2 boar has 40 hit points and takes 10 per blow. The first blow sends it into warn,
  // aimed at player 5.
  const SpearHit first = p.StrikeSpearAt(attacker, 2, 0);
  EXPECT_EQ(first, (SpearHit{true, kBit, 0, 0}));
  EXPECT_EQ(BoarProbe{probe.boar(0)}.state(), "warn");
  EXPECT_EQ(BoarProbe{probe.boar(0)}.target(), 5u);
  EXPECT_EQ(p.StrikeSpearAt(attacker, 2, 0), (SpearHit{true, kBit, 0, 0}));
  EXPECT_EQ(p.StrikeSpearAt(attacker, 2, 0), (SpearHit{true, kBit, 0, 0}));
  EXPECT_EQ(p.StrikeSpearAt(attacker, 2, 0), (SpearHit{true, kBit, 0, 2}));  // 40 hit points: the fourth kills
  const auto list = p.Nearby(kEverywhere);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Activity, "death");
  EXPECT_TRUE(p.Colliders(kEverywhere).empty());
  // The corpse is listed as dying but collides with nothing, so a fifth blow finds no target.
  EXPECT_EQ(p.StrikeSpearAt(attacker, 2, 0), SpearHit{});  // a corpse is no target
  // The corpse leaves the listing after 360 ticks and the boar returns after 3600.
  for (int i = 0; i < 360; ++i) p.Update(kTick, {});
  EXPECT_TRUE(p.Nearby(kEverywhere).empty());
  for (int i = 360; i < 3600; ++i) p.Update(kTick, {});
  ASSERT_EQ(p.Nearby(kEverywhere).size(), 1u);
  EXPECT_EQ(p.Nearby(kEverywhere)[0].Generation, 2u);
}

TEST(Population, ReportedActivities) {
  Population p = New(meadowWith({boarAt(1000, 1000), boarAt(2000, 1000)}));
  PopulationProbe probe{p};
  BoarProbe chasing{probe.boar(0)}, recovering{probe.boar(1)};
  chasing.setTarget(5);
  chasing.enter("chase", 0);
  recovering.setTarget(5);
  recovering.enter("recover", 18);
  const world::Body t = player(5, 1500, 1000);
  // After one tick the chasing boar reports "run" and the recovering one "idle". The 100-point
  // blow kills the second boar outright.
  p.Update(kTick, std::span(&t, 1));
  auto list = p.Nearby(kEverywhere);
  EXPECT_EQ(list[0].Activity, "run");
  EXPECT_EQ(list[1].Activity, "idle");
  probe.boar(1).StrikeDamage(t, 100);
  list = p.Nearby(kEverywhere);
  EXPECT_EQ(list[1].Activity, "death");
}

TEST(Population, Arrows) {
  Population p = New(meadowWith({boarAt(1000, 1000, 3), rabbitAt(1000, 2000, 2)}));
  PopulationProbe probe{p};
  // Invalid draws or shooters: nothing at all, not even a point.
  for (const double draw : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(p.StrikeBow(player(5, 500, 500), 0, draw), BowHit{}) << draw;
  }
  EXPECT_EQ(p.StrikeBow(player(0, 500, 500), 0, 1), BowHit{});
  EXPECT_EQ(p.StrikeBow(player(5, 500, 500), 9, 1), BowHit{});
  // A full draw flies 640 units in the open; longer draws count as full.
  BowHit miss = p.StrikeBow(player(5, 3000, 500), 0, 2.5);
  EXPECT_FALSE(miss.Attempted);
  EXPECT_EQ(miss.ID, 0u);
  EXPECT_NEAR(miss.Point.X, 3000, 1e-9);
  EXPECT_NEAR(miss.Point.Y, 1140, 1e-9);
  // A short draw of 0.5 s reaches 294.4 units: the boar 300 away is out of range.
  miss = p.StrikeBow(player(5, 1000, 690), 0, 0.5);
  EXPECT_EQ(miss.ID, 0u);
  EXPECT_NEAR(miss.Point.Y, 984.4, 1e-9);
  // Hits: the arrow stops where it enters the animal.
  const BowHit boar = p.StrikeBow(player(5, 1000, 700), 0, 1.25);
  EXPECT_TRUE(boar.Attempted);
  EXPECT_EQ(boar.ID, kBit);
  EXPECT_EQ(boar.BoarLevel, 0u);
  EXPECT_NEAR(boar.Point.Y, 1000 - 14.56, 1e-9);
  EXPECT_EQ(probe.boar(0).View().Health.Current, 40);
  EXPECT_EQ(BoarProbe{probe.boar(0)}.state(), "warn");
  // The rabbit 300 away is injured, and it reports its own level.
  const BowHit rabbit = p.StrikeBow(player(5, 1000, 1700), 0, 1.25);
  EXPECT_EQ(rabbit.ID, kBit + 1);
  EXPECT_EQ(rabbit.RabbitLevel, 2u);
  EXPECT_EQ(rabbit.BoarLevel, 0u);
  EXPECT_EQ(p.Nearby(kEverywhere)[1].Activity, "injured");
}

TEST(Population, SameSeedsSameTrace) {
  // Two populations on one area get identical seeds. Fed the same player and the same strikes
  // every 700 ticks, with the facing cycling through all eight, they must list the same entities
  // and report the same hits on every tick.
  const auto area = meadowWith(
      {boarAt(1000, 1000), rabbitAt(1100, 1000), rabbitAt(1200, 1100, 2), boarAt(1300, 1200, 3), rabbitAt(900, 900)});
  Population a = New(area), b = New(area);
  for (int i = 0; i < 60 * 60; ++i) {
    const world::Body t = player(5, 1100 + 200 * std::sin(i / 300.0), 1100);
    if (i % 700 == 0) {
      EXPECT_EQ(a.StrikeSpear(t, i / 700 % 8), b.StrikeSpear(t, i / 700 % 8));
    }
    a.Update(kTick, std::span(&t, 1));
    b.Update(kTick, std::span(&t, 1));
    ASSERT_EQ(a.Nearby(kEverywhere), b.Nearby(kEverywhere)) << i;
    ASSERT_EQ(a.Hits(), b.Hits());
  }
}

}  // namespace
}  // namespace npc
