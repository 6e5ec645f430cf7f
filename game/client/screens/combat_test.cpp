// Combat input and the preview's combat: the attack facing, spear presses online and
// offline, the hit moment resolved once, the bow's arrow rule and preview arrows, which
// thrust clock is shown, and the preview boar's home.

#include <gtest/gtest.h>

#include <cmath>

#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/screens/screens_testing.h"
#include "game/world/world_testing.h"

namespace client {
namespace {

using screens_testing::connected;
using screens_testing::harness;
using screens_testing::meadowArea;
using screens_testing::meadowDefinition;
using screens_testing::preview;

TEST(AttackFacing, TowardTheOffset) {
  struct Case {
    const char* name;
    double dx, dy;
    int want;
  } cases[] = {
      {"south", 0, 10, 0},   {"east", 10, 0, 2},       {"north", 0, -10, 4},        {"west", -10, 0, 6},
      {"on the player", 0, 0, 0}, {"south-east", 10, 10, 1}, {"just off north", 0.1, -10, 4}, {"not a number", NAN, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(attackFacing(c.dx, c.dy), c.want) << c.name;
}

// A press of the attack button with the cursor over a world point.
void pressAttackToward(harness& h, double wx, double wy) {
  h.aim(wx, wy);
  h.src.mouseButtonDown(engine::MouseButton::Left);
  ASSERT_TRUE(h.tick());
  h.src.mouseButtonUp(engine::MouseButton::Left);
}

TEST(SpearInput, OfflinePressStartsOneThrustNumberedByTheTick) {
  preview p;
  ASSERT_TRUE(p.tick());
  const protocol::Entity me = p.own();
  pressAttackToward(p, me.X + 200, me.Y);  // east
  const items::Thrust first = p.g.online.thrust;
  ASSERT_TRUE(first.Active);
  EXPECT_EQ(first.Facing, 2);
  EXPECT_EQ(first.Sequence, p.g.tick);
  // A second press during the thrust changes nothing.
  pressAttackToward(p, me.X, me.Y - 200);
  EXPECT_EQ(p.g.online.thrust.Facing, 2);
  EXPECT_EQ(p.g.online.thrust.Sequence, first.Sequence);
  // A press while typing, or with the login window open, starts nothing.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(p.tick());
  ASSERT_FALSE(p.g.online.thrust.Active);
  p.g.ui.login->MarkOpen();
  pressAttackToward(p, me.X + 200, me.Y);
  EXPECT_FALSE(p.g.online.thrust.Active);
}

TEST(SpearInput, OnlineThrustRidesTheNextInputUnless120AreUnacknowledged) {
  connected c;
  c.g.inventory = items::Starter();
  c.g.online.prediction.initialized = true;
  c.g.online.prediction.position = {2048, 2048};
  c.g.focus = {2048, 2048};
  ASSERT_TRUE(c.tick());

  // 120 inputs waiting for their acknowledgement: the press is lost.
  c.g.online.prediction.pending.assign(120, netcode::Input{});
  pressAttackToward(c, 2048, 2048 + 300);
  EXPECT_FALSE(c.g.online.thrust.Active);
  EXPECT_FALSE(c.g.online.prediction.attackPending);

  // 119: the thrust starts with the sequence of the next input, which carries it.
  c.g.online.prediction.pending.assign(119, netcode::Input{});
  const std::uint64_t seq = c.g.online.prediction.seq;
  pressAttackToward(c, 2048 - 300, 2048);  // west
  ASSERT_TRUE(c.g.online.thrust.Active);
  EXPECT_EQ(c.g.online.thrust.Facing, 6);
  EXPECT_EQ(c.g.online.thrust.Sequence, seq + 1);
  ASSERT_EQ(c.g.online.prediction.pending.size(), 120u);
  const netcode::Input& carried = c.g.online.prediction.pending.back();
  EXPECT_EQ(carried.Seq, seq + 1);
  EXPECT_TRUE(carried.Attack);
  EXPECT_EQ(carried.Facing, 6);
  EXPECT_FALSE(c.g.online.prediction.attackPending);
}

// A preview on a meadow with one rabbit of a level just south of the player.
struct rabbitPreview : preview {
  explicit rabbitPreview(std::uint32_t level = 3)
      : preview([level] {
          world::Definition d = world::testing::meadow();
          d.Spawn = {2048, 2048};
          d.Wildlife = {{level, "rabbit", 2048, 2088, 0, 0}};
          return d;
        }()) {}
};

TEST(PreviewSpear, TheBlowIsResolvedOnceAtTheHitMoment) {
  rabbitPreview p(3);
  ASSERT_TRUE(p.g.online.thrust.Start("woodland-spear", 0, 1));
  const std::size_t before = p.g.lines.size();
  EXPECT_EQ(p.g.advanceAttackWithRoll(0.1, false, 0), 0u);
  EXPECT_EQ(p.g.lines.size(), before);
  // 0.1 to 0.2 crosses 0.1875: the rabbit is taken, once.
  EXPECT_EQ(p.g.advanceAttackWithRoll(0.1, false, 0), npc::WildlifeBit);
  EXPECT_EQ(p.g.advanceAttackWithRoll(0.1, false, 0), 0u);
  ASSERT_EQ(p.g.lines.size(), before + 1);
  EXPECT_EQ(p.g.lines.back(), "Rabbit hit. +300 XP. Collected rabbit meat and skin (2c value).");
  EXPECT_EQ(p.g.progression.TotalXP, 300u);
  EXPECT_EQ(p.g.inventory.Count("rabbit-meat"), 1u);
  EXPECT_EQ(p.g.inventory.Count("rabbit-skin"), 1u);
  EXPECT_EQ(p.g.skills.SpearPractice, 1u);
  EXPECT_FALSE(p.g.online.thrust.Missed);
}

TEST(PreviewSpear, AMissedRollAndACancelledThrust) {
  rabbitPreview p(2);
  // Level 2 against level 1, standing still: a chance of 0.95; a roll above it misses.
  ASSERT_TRUE(p.g.online.thrust.Start("woodland-spear", 0, 1));
  p.g.advanceAttackWithRoll(0.2, false, 0.96);
  EXPECT_EQ(p.g.lines.back(), "Spear missed.");
  EXPECT_TRUE(p.g.online.thrust.Missed);
  EXPECT_EQ(p.g.skills.SpearPractice, 1u);

  // Cancelled before the hit moment: it never resolves.
  p.g.online.thrust = {};
  ASSERT_TRUE(p.g.online.thrust.Start("woodland-spear", 0, 2));
  p.g.advanceAttackWithRoll(0.1, false, 0);
  p.g.advanceAttackWithRoll(0.01, true, 0);
  const std::size_t lines = p.g.lines.size();
  EXPECT_EQ(p.g.advanceAttackWithRoll(0.2, false, 0), 0u);
  EXPECT_EQ(p.g.lines.size(), lines);
  EXPECT_EQ(p.g.skills.SpearPractice, 1u);
}

TEST(BowInput, NoArrowIsReportedOncePerPress) {
  preview p;
  p.g.inventory = {};
  p.g.inventory.Items = {{.ID = 1, .Kind = "woodland-bow", .Count = 1}};
  p.g.inventory.Equipped = 1;
  const protocol::Entity me = p.own();
  auto count = [&] { return std::count(p.g.lines.begin(), p.g.lines.end(), "You need an arrow."); };
  for (int press = 1; press <= 2; ++press) {
    p.aim(me.X + 300, me.Y);
    p.src.mouseButtonDown(engine::MouseButton::Left);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.tick());
    p.src.mouseButtonUp(engine::MouseButton::Left);
    ASSERT_TRUE(p.tick());
    EXPECT_EQ(count(), press);
    EXPECT_FALSE(p.g.bow.Active());
  }
}

// A boar preview with a bow and arrows, the boar standing at its home.
struct boarPreview : preview {
  boarPreview() : preview(meadowDefinition(), Options{.Preview = true, .PreviewBoar = true}) {
    g.inventory = {};
    g.inventory.Items = {{.ID = 1, .Kind = "woodland-bow", .Count = 1}, {.ID = 2, .Kind = "arrow", .Count = 5}};
    g.inventory.Equipped = 1;
  }
  // Draws for `ticks` ticks toward a world point, then releases.
  void shoot(double wx, double wy, int ticks) {
    aim(wx, wy);
    src.mouseButtonDown(engine::MouseButton::Left);
    for (int i = 0; i < ticks; ++i) ASSERT_TRUE(tick());
    src.mouseButtonUp(engine::MouseButton::Left);
    ASSERT_TRUE(tick());
  }
};

TEST(PreviewBow, ArrowsOnTheBoarAndPastIt) {
  boarPreview p;
  ASSERT_TRUE(p.g.boar);
  const world::Point home = p.g.boar->Home();
  const protocol::Entity me = p.own();
  // The first ring point east of the player, 6 feet away.
  EXPECT_DOUBLE_EQ(home.X, me.X + 96);
  EXPECT_DOUBLE_EQ(home.Y, me.Y);

  p.shoot(home.X, home.Y, 75);
  EXPECT_EQ(p.g.lines.back(), "Arrow hit the boar for 10 damage.");
  EXPECT_EQ(p.g.inventory.Count("arrow"), 4u);
  EXPECT_EQ(p.g.online.arrows.flights.size(), 1u);

  // Away from the boar: the boar preview has no other wildlife, so the arrow misses.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(p.tick());
  p.shoot(me.X - 300, me.Y, 10);
  EXPECT_EQ(p.g.lines.back(), "Arrow missed.");
  EXPECT_EQ(p.g.inventory.Count("arrow"), 3u);
}

TEST(PreviewSpear, AHurtBoarPrintsNothingAndAKilledOneRewards) {
  boarPreview p;
  p.g.inventory = items::Starter();
  ASSERT_TRUE(p.g.boar);
  // Within reach west of the boar, facing east, standing still: chance 1 against a level-1
  // boar.
  p.own().X = p.g.boar->Home().X - 60;
  const std::size_t before = p.g.lines.size();
  auto blow = [&] {
    p.g.online.thrust = {};
    p.g.spearMovementSeconds = 0;
    EXPECT_TRUE(p.g.online.thrust.Start("woodland-spear", 2, 1));
    return p.g.advanceAttackWithRoll(0.2, false, 0.5);
  };
  EXPECT_EQ(blow(), previewBoarID);
  EXPECT_EQ(p.g.lines.size(), before);
  EXPECT_EQ(blow(), previewBoarID);
  EXPECT_EQ(p.g.lines.size(), before);
  EXPECT_EQ(blow(), previewBoarID);  // 30 health: the third blow kills
  ASSERT_EQ(p.g.lines.size(), before + 1);
  EXPECT_EQ(p.g.lines.back().rfind("Boar defeated. +200 XP. Collected boar meat ×1 and boar skin ×1", 0), 0u)
      << p.g.lines.back();
  EXPECT_EQ(p.g.inventory.Count("boar-meat"), 1u);
}

TEST(ThrustDisplay, ServerThrustsShownAndTheLocalClock) {
  protocol::Entity e;
  e.Activity = "thrust";
  e.Weapon = "woodland-spear";
  e.Automatic = true;
  e.AnimationTime = 0.1;
  struct Case {
    const char* name;
    bool self;
    double moved, time;
    bool automatic;
    const char* weapon;
    bool want;
  } cases[] = {
      {"another player", false, 5, 0.1, true, "woodland-spear", true},
      {"own manual thrust while moving", true, 5, 0.1, false, "woodland-spear", true},
      {"own automatic, moving", true, 5, 0.1, true, "woodland-spear", false},
      {"own automatic, standing", true, 0, 0.1, true, "woodland-spear", true},
      {"own automatic at the blow", true, 5, 0.1875, true, "woodland-spear", true},
      {"own automatic after the window", true, 5, 0.2375, true, "woodland-spear", false},
      {"a bow", false, 0, 0.1, false, "woodland-bow", false},
  };
  for (const Case& c : cases) {
    e.AnimationTime = c.time;
    e.Automatic = c.automatic;
    e.Weapon = c.weapon;
    EXPECT_EQ(showServerThrust(e, c.self, c.moved), c.want) << c.name;
  }

  // Online, a thrust the server has not shown yet is held just before the blow; once the
  // snapshot reports it, its clock runs from the snapshot.
  connected c;
  c.g.online.thrust = {.Active = true, .Facing = 2, .Seconds = 0.3, .Sequence = 7};
  protocol::Entity own;
  own.ID = c.g.connection->id;
  own.Activity = "walk";
  EXPECT_EQ(c.g.localThrustTime(own), std::nextafter(0.1875, 0.0));
  own.Activity = "thrust";
  own.AttackSequence = 7;
  own.AnimationTime = 0.25;
  c.g.online.snapshotAge = 0.01;
  EXPECT_DOUBLE_EQ(c.g.localThrustTime(own), 0.26);
  // Offline the local clock is shown as it is.
  preview p;
  p.g.online.thrust = {.Active = true, .Seconds = 0.3};
  EXPECT_EQ(p.g.localThrustTime(p.own()), 0.3);
}

TEST(PreviewBoar, HomeOnTheFirstWalkableRingPointOrAnError) {
  // Water east of the player: the ring's first clear point lies south.
  world::Definition d = world::testing::meadow();
  d.Spawn = {2048, 2048};
  base::Gray water = world::testing::filledMask(0);
  world::testing::paintMask(water, 4096, 4096, 2048 + 60, 0, 4096, 4096, 255);
  {
    preview p(d, Options{.Preview = true, .PreviewBoar = true}, water);
    ASSERT_TRUE(p.g.boar);
    EXPECT_NEAR(p.g.boar->Home().X, 2048, 1e-9);
    EXPECT_DOUBLE_EQ(p.g.boar->Home().Y, 2048 + 96);
  }
  // A pond all around the spawn's clearing: no home, and the next tick ends the program.
  base::Gray pond = world::testing::filledMask(255);
  world::testing::paintMask(pond, 4096, 4096, 2048 - 30, 2048 - 30, 2048 + 30, 2048 + 30, 0);
  preview p(d, Options{.Preview = true, .PreviewBoar = true}, pond);
  EXPECT_FALSE(p.g.boar);
  auto s = p.tick();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "no clear boar home near this preview position");
}

}  // namespace
}  // namespace client
