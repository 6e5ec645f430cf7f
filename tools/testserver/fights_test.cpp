// The server's rules of a player's body: blows on the wildlife with their rewards, going
// down, the return and the recovery of a body.

#include "tools/testserver/fights.h"

#include <gtest/gtest.h>

#include "game/world/world_testing.h"

namespace testserver {
namespace {

// An open meadow with one rabbit of a level that never hops out of its spawn point.
std::shared_ptr<world::Map> meadowWithRabbit(std::uint32_t level, double x, double y) {
  // Starts from the shared test meadow and moves its spawn to (500, 500), where the return test
  // expects the player to land, far from the body left at (1000, 1000).
  world::Definition d = world::testing::meadow();
  d.Spawn = {500, 500};
  // RoamRadius 0 pins the rabbit to its point, so the distances the tests rely on stay fixed. The
  // single entry makes it the only animal, which the size check on Nearby counts on.
  d.Wildlife = {{.Level = level, .Asset = "rabbit", .X = x, .Y = y, .RoamRadius = 0, .Facing = 0}};
  return std::make_shared<world::Map>(world::testing::mapOf(d));
}

struct arena {
  // The rabbit stands at (1040, 1000), 40 units east of the player at (1000, 1000). The player
  // faces 2, which the server's facing table gives for eastward movement, so the attacks aim at
  // the rabbit.
  explicit arena(std::uint32_t level = 1) : area(meadowWithRabbit(level, 1040, 1000)), wildlife(npc::New(area)) {}

  // Steps inputs of the player, the attack pressed in the first (or held in all); the
  // replies of all of them.
  std::vector<protocol::Message> steps(int n, netcode::Input in, bool held = false) {
    std::vector<protocol::Message> out;
    for (int i = 0; i < n; ++i) {
      // Each input gets the next sequence number and epoch 1, so all the inputs read as one life
      // in order.
      in.Seq = ++seq;
      in.Epoch = 1;
      for (auto& m : step(f, at, in, *area, &wildlife, pack.Weapon(), pack)) out.push_back(std::move(m));
      // After the first input the attack stays pressed only when `held`. One call is therefore
      // either a single press followed by release, or a button held throughout; the bow test needs
      // the held form to keep drawing.
      in.Attack = in.Attack && held;
    }
    return out;
  }

  std::shared_ptr<world::Map> area;
  npc::Population wildlife;
  fighter f;
  standing at{.id = 1001, .x = 1000, .y = 1000, .facing = 2};
  items::Inventory pack = items::Starter();
  std::uint64_t seq = 0;
};

// Returns the first reply of that type, or null when none came. Tests pass the result through
// ASSERT_NE before dereferencing it.
const protocol::Message* find(const std::vector<protocol::Message>& list, std::string_view type) {
  for (const auto& m : list) {
    if (m.Type == type) return &m;
  }
  return nullptr;
}

TEST(Fights, SpearThrustInjuresARabbitOnceWithItsRewards) {
  arena a;  // standing still, the same level as the rabbit: the blow always lands
  // Eleven inputs make 11/60 ≈ 0.183 s, just short of the strike at 0.1875 s. The twelfth input
  // (0.2 s) passes it, which is why the next single step carries the blow.
  const auto before = a.steps(11, {.Attack = true, .Facing = 2});
  EXPECT_TRUE(before.empty()) << "nothing strikes before 0.1875 s";
  EXPECT_TRUE(a.f.thrust.Active);
  EXPECT_EQ(describe(a.f, a.at, a.pack.Weapon()).Activity, "thrust");
  const auto struck = a.steps(1, {});
  const protocol::Message* combat = find(struck, "combat");
  ASSERT_NE(combat, nullptr);
  EXPECT_TRUE(combat->Text.starts_with("Rabbit hit. +100 XP. ")) << combat->Text;
  ASSERT_TRUE(combat->Inventory && combat->Progression);
  EXPECT_EQ(combat->Progression->TotalXP, 100u);
  EXPECT_EQ(a.f.progression.TotalXP, 100u);
  EXPECT_EQ(*combat->Inventory, a.pack);
  const protocol::Message* practice = find(struck, "skills");
  ASSERT_NE(practice, nullptr);
  ASSERT_TRUE(practice->Skills);
  EXPECT_EQ(practice->Skills->SpearPractice, 1u);
  const auto rabbits = a.wildlife.Nearby({0, 0, 4096, 4096});
  ASSERT_EQ(rabbits.size(), 1u);
  EXPECT_EQ(rabbits[0].Activity, "injured");

  // The injured rabbit is no target: the next thrust strikes nothing and rolls nothing.
  a.steps(30, {});
  // Fifteen inputs reach past the 0.1875 s strike. An empty result therefore shows that the strike
  // found no target, not that it never came.
  EXPECT_TRUE(a.steps(15, {.Attack = true, .Facing = 2}).empty());
  EXPECT_EQ(a.f.skills.SpearPractice, 1u);
  EXPECT_EQ(a.f.progression.TotalXP, 100u);
}

TEST(Fights, WalkingIntoARabbitWithTheSpearThrustsByItself) {
  arena a;
  a.at.x = 900;
  std::vector<protocol::Message> got;
  // At most 120 inputs, two seconds of walking east from 900, stopping at the first combat reply.
  // No attack is ever pressed, so the thrust must start by itself.
  for (int i = 0; i < 120 && !find(got, "combat"); ++i) {
    for (auto& m : a.steps(1, {.DX = 1})) got.push_back(std::move(m));
  }
  ASSERT_NE(find(got, "combat"), nullptr);
  EXPECT_TRUE(a.f.thrust.Automatic);
  EXPECT_TRUE(find(got, "combat")->Text.starts_with("Rabbit hit.")) << find(got, "combat")->Text;
  // The player must end short of 1022, which shows the rabbit's body stopped the walk rather than
  // being passed through.
  EXPECT_LT(a.at.x, 1040 - 18) << "the rabbit stood in the way";
}

TEST(Fights, BowShotConsumesAnArrowAndReportsItsFlight) {
  arena a;
  a.pack.Items.push_back({.ID = 2, .Kind = "woodland-bow", .Count = 1});
  a.pack.Items.push_back({.ID = 3, .Kind = "arrow", .Count = 2});
  // Equipped names the bow by its item ID 2, added just above.
  a.pack.Equipped = 2;
  // Thirty held inputs keep the bow drawn. The next input without the attack releases it and
  // looses an arrow.
  a.steps(30, {.Attack = true, .Facing = 2}, true);  // drawn for half a second
  EXPECT_EQ(describe(a.f, a.at, a.pack.Weapon()).Activity, "bow_draw");
  const auto loosed = a.steps(1, {.Facing = 2});
  const protocol::Message* combat = find(loosed, "combat");
  ASSERT_NE(combat, nullptr);
  EXPECT_TRUE(combat->Text.starts_with("Rabbit hit.")) << combat->Text;
  EXPECT_EQ(a.pack.Count("arrow"), 1u);
  const protocol::Entity e = describe(a.f, a.at, a.pack.Weapon());
  EXPECT_EQ(e.Activity, "bow_shoot");
  ASSERT_TRUE(e.BowShot);
  EXPECT_EQ(e.BowShot->Facing, 2);
  EXPECT_GT(e.BowShot->EndX, 1000);

  // Without an arrow nothing is drawn.
  a.steps(60, {});
  a.pack.Consume("arrow", 1);
  a.steps(30, {.Attack = true, .Facing = 2}, true);
  EXPECT_FALSE(a.f.bow.Active());
}

TEST(Fights, DownPlayerStandsStillThenReturnsAndRecoversTheBody) {
  arena a;
  // With the starter pack the 30 points come through whole. Thirty of 100 is not the last hit
  // point, so the player stays up.
  EXPECT_EQ(hurt(a.f, 30, a.pack, &a.wildlife, a.at.id), 30);
  EXPECT_FALSE(a.f.down());
  fall(a.f, &a.wildlife, a.at.id);
  ASSERT_TRUE(a.f.down());
  EXPECT_TRUE(a.steps(10, {.Attack = true, .DX = 1}).empty());
  EXPECT_EQ(a.at.x, 1000) << "a down player does not move";
  // Only advance moves the time spent down; the ten steps above did not, so AnimationTime reads
  // exactly 0.5.
  advance(a.f, 0.5, false);
  const protocol::Entity down = describe(a.f, a.at, a.pack.Weapon());
  EXPECT_EQ(down.Activity, "death");
  EXPECT_DOUBLE_EQ(down.AnimationTime, 0.5);
  EXPECT_EQ(down.Health, (health::State{0, 100}));

  // Recovering while down and returning while up are refused with a reason.
  a.f.progression.TotalXP = 1150;
  std::uint64_t generation = 1;
  EXPECT_EQ(recover(a.f, a.at, 1, *a.area, a.pack, 9).Text, "You cannot do that while defeated.");

  remains::View look{.X = a.at.x, .Y = a.at.y, .Facing = 2};
  const protocol::Message back = returnToSafety(a.f, a.at, generation, *a.area, look, a.pack, 10);
  EXPECT_EQ(back.Type, "return");
  EXPECT_EQ(back.Text, "Returned to Lantern Green. Lost 100 XP. Your items remain on your body.");
  EXPECT_EQ(back.Tick, 10u);
  EXPECT_EQ(back.BodyMap.size(), remains::BodyMapSize);
  ASSERT_TRUE(back.Inventory && back.Progression);
  EXPECT_TRUE(back.Inventory->Items.empty()) << "the spear stays on the body";
  EXPECT_EQ(back.Progression->TotalXP, 1050u);
  EXPECT_EQ(back.Health, (health::State{100, 100}));
  EXPECT_EQ(generation, 2u);
  EXPECT_EQ(a.at.x, 500);
  EXPECT_EQ(a.at.y, 500);
  ASSERT_EQ(a.f.remains.Bodies.size(), 1u);
  // The second return finds the player up and is refused, and the generation stays at 2.
  EXPECT_EQ(returnToSafety(a.f, a.at, generation, *a.area, look, a.pack, 11).Text,
            "Only a defeated player can return.");
  EXPECT_EQ(generation, 2u);

  // Out of reach, then beside the body.
  const std::uint64_t body = a.f.remains.Bodies[0].ID;
  // The player now stands at the spawn (500, 500), far from the body at (1000, 1000), so the
  // recovery is refused and no inventory comes back.
  const protocol::Message far = recover(a.f, a.at, body, *a.area, a.pack, 12);
  EXPECT_EQ(far.Type, "recover");
  EXPECT_FALSE(far.Inventory);
  EXPECT_FALSE(far.Text.empty());
  // Twenty units west of the body, within the reach that recovery accepts.
  a.at.x = 980;
  a.at.y = 1000;
  const protocol::Message got = recover(a.f, a.at, body, *a.area, a.pack, 13);
  EXPECT_EQ(got.Text, "Recovered your items.");
  ASSERT_TRUE(got.Inventory);
  EXPECT_EQ(got.Inventory->Count("woodland-spear"), 1u);
  EXPECT_EQ(got.Tick, 13u);
  EXPECT_TRUE(a.f.remains.Bodies.empty());
}

}  // namespace
}  // namespace testserver
