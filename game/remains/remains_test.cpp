/*
 * Tests the remains rules on small meadow maps from the world testing helpers. It covers leaving a
 * body, recovering one within reach across a clear line, listing nearby bodies, the body map bits,
 * and the JSON round trip with cloning. Many tests fill Bodies by hand with bodyAt, so identities
 * and areas can be chosen freely instead of coming from Leave.
 */
#include "game/remains/remains.h"

#include <limits>

#include <gtest/gtest.h>

#include "game/world/world_testing.h"
#include "internal/base/json.h"

namespace remains {
namespace {

// One held spear, a worn shirt and some copper.
items::Inventory carried() {
  // Item ids are 1..3. Equipped and Clothing[1] are set to the spear's and the shirt's ids, and
  // the shirt's color eee5cf later shows up as the body's Outfit[1].
  items::Inventory inv;
  inv.Items = {items::Item{"", 1, "woodland-spear", 1}, items::Item{"eee5cf", 2, "linen-shirt", 1},
               items::Item{"", 3, "fish", 4}};
  inv.Equipped = 1;
  inv.Clothing[1] = 2;
  inv.Copper = 12;
  return inv;
}

View viewAt(double x, double y) {
  View v;
  v.X = x;
  v.Y = y;
  v.Facing = 3;
  v.Appearance = {1, 2, 3};
  return v;
}

// Builds a body holding one fish at any identity and area, without going through Leave.
Body bodyAt(std::uint64_t id, std::string area, double x, double y) {
  Body b;
  b.ID = id;
  b.X = x;
  b.Y = y;
  b.Area = std::move(area);
  b.Inventory.Items = {items::Item{"", 1, "fish", 1}};
  return b;
}

TEST(Remains, LeaveMovesEverythingButCopper) {
  State s;
  items::Inventory empty;
  empty.Copper = 9;
  // A copper-only inventory leaves no body, keeps NextID at 0 and keeps its 9 copper.
  ASSERT_TRUE(s.Leave("meadow", viewAt(10, 20), empty));
  EXPECT_TRUE(s.Bodies.empty());
  EXPECT_EQ(s.NextID, 0u);
  EXPECT_EQ(empty.Copper, 9u);

  items::Inventory inv = carried();
  const items::Inventory before = inv;
  ASSERT_TRUE(s.Leave("meadow", viewAt(10, 20), inv));
  ASSERT_EQ(s.Bodies.size(), 1u);
  const Body& b = s.Bodies[0];
  EXPECT_EQ(b.ID, 1u);
  EXPECT_EQ(s.NextID, 1u);
  EXPECT_EQ(b.Area, "meadow");
  EXPECT_EQ(b.X, 10);
  EXPECT_EQ(b.Y, 20);
  EXPECT_EQ(b.Facing, 3);
  EXPECT_EQ(b.Appearance, (appearance::State{1, 2, 3}));
  EXPECT_EQ(b.Outfit[1], "eee5cf");
  EXPECT_EQ(b.Inventory.Items, before.Items);
  EXPECT_EQ(b.Inventory.Equipped, 1u);
  EXPECT_EQ(b.Inventory.Clothing, before.Clothing);
  // The body holds no copper, while the player keeps all 12.
  EXPECT_EQ(b.Inventory.Copper, 0u);
  EXPECT_TRUE(inv.Items.empty());
  EXPECT_EQ(inv.Equipped, 0u);
  EXPECT_EQ(inv.Clothing, (std::array<std::uint64_t, 6>{}));
  EXPECT_EQ(inv.Copper, 12u);

  inv = carried();
  ASSERT_TRUE(s.Leave("meadow", viewAt(30, 20), inv));
  EXPECT_EQ(s.Bodies[1].ID, 2u);

  // With NextID at the largest value, Leave fails before writing anything, so the inventory still
  // equals carried().
  State full;
  full.NextID = std::numeric_limits<std::uint64_t>::max();
  inv = carried();
  auto r = full.Leave("meadow", viewAt(10, 20), inv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Cannot create another body; your items remain with you.");
  EXPECT_EQ(inv, carried());
  EXPECT_TRUE(full.Bodies.empty());
}

TEST(Remains, RecoverNeedsReachAndAClearLine) {
  // The wall at x 1030 stands between the first body at x 1060 and the player at x 1000 in the
  // "wall between" case.
  const world::Map map = world::testing::mapOf(
      world::testing::meadow(4096, 4096, {world::testing::box("wall", 1030, 1000, {-2, -40, 2, 40})}));
  State s;
  items::Inventory inv = carried();
  ASSERT_TRUE(s.Leave("meadow", viewAt(1060, 1000), inv));
  inv = carried();
  ASSERT_TRUE(s.Leave("meadow", viewAt(2000, 2000), inv));
  // This copper belongs to the player; recovery must keep it, since the body holds none.
  inv.Copper = 5;

  struct Case {
    const char* name;
    double x, y;
    std::uint64_t id;
    const char* error;
  };
  // "too far" stands 70 units from body 2, beyond Reach 64. The NaN position passes the lookup and
  // fails at reach, so it gets the reach text rather than the unknown-body text.
  for (const Case& c : std::initializer_list<Case>{
           {"too far", 2070, 2000, 2, "Move within four feet of your body to recover your items."},
           {"wall between", 1000, 1000, 1, "Move within four feet of your body to recover your items."},
           {"unknown body", 2000, 2000, 9, "That body is not yours or its items were already recovered."},
           {"not a number", std::nan(""), 2000, 2, "Move within four feet of your body to recover your items."},
       }) {
    auto r = s.Recover(map, c.x, c.y, c.id, inv);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.error) << c.name;
  }
  // Every failure leaves both bodies in place and the pack still empty.
  EXPECT_EQ(s.Bodies.size(), 2u);
  EXPECT_TRUE(inv.Items.empty());

  // At 60 units across open ground the recovery succeeds and returns the items, the equipped
  // choice and the clothing, while the copper stays at 5.
  ASSERT_TRUE(s.Recover(map, 2060, 2000, 2, inv));
  ASSERT_EQ(s.Bodies.size(), 1u);
  EXPECT_EQ(s.Bodies[0].ID, 1u);
  EXPECT_EQ(inv.Items, carried().Items);
  EXPECT_EQ(inv.Equipped, 1u);
  EXPECT_EQ(inv.Clothing[1], 2u);
  EXPECT_EQ(inv.Copper, 5u);
  // Recovering the same id a second time fails as unknown, because the body was erased.
  auto again = s.Recover(map, 2060, 2000, 2, inv);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "That body is not yours or its items were already recovered.");

  // A body of another area cannot be recovered here, however close.
  State other;
  // This body is at the player's exact position but in "elsewhere", so the lookup on a meadow map
  // finds nothing.
  other.Bodies = {bodyAt(4, "elsewhere", 1000, 1500)};
  EXPECT_FALSE(other.Recover(map, 1000, 1500, 4, inv));
  EXPECT_EQ(other.Bodies.size(), 1u);
}

TEST(Remains, RecoverKeepsTheBodyWhenThePackCannotTakeIt) {
  const world::Map map = world::testing::mapOf(world::testing::meadow());
  State s;
  // The pack already holds a fish stack at the largest count, so the merge fails with the
  // inventory's own text and the body stays.
  s.Bodies = {bodyAt(1, "meadow", 1000, 1000)};
  items::Inventory inv;
  inv.Items = {items::Item{"", 1, "fish", std::numeric_limits<std::uint64_t>::max()}};
  auto r = s.Recover(map, 1000, 1000, 1, inv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "That item stack is full. Your body still holds your items.");
  EXPECT_EQ(s.Bodies.size(), 1u);
}

TEST(Remains, InReach) {
  const world::Map map = world::testing::mapOf(world::testing::meadow());
  EXPECT_TRUE(InReach(map, 1000, 1000, viewAt(1000, 1000)));
  // A distance of exactly 64 is in reach, and 64.01 is not.
  EXPECT_TRUE(InReach(map, 1000, 1000, viewAt(1064, 1000)));
  EXPECT_FALSE(InReach(map, 1000, 1000, viewAt(1064.01, 1000)));
  EXPECT_FALSE(InReach(map, 1000, 1000, viewAt(INFINITY, 1000)));
  // The player stands outside the area, so the very first sample is not walkable.
  EXPECT_FALSE(InReach(map, -10, 0, viewAt(20, 0)));  // outside the area
}

TEST(Remains, NearbyNearestFirstAtMost32) {
  const world::Map map = world::testing::mapOf(world::testing::meadow());
  State s;
  // Bodies 40 down to 1 are pushed in reverse order at distances 10 * k, so the sort must reorder
  // them. Body 50 lies in another area, and body 51 lies outside the interest rectangle.
  for (std::uint64_t k = 40; k >= 1; --k) s.Bodies.push_back(bodyAt(k, "meadow", 2000 + 10.0 * k, 2000));
  s.Bodies.push_back(bodyAt(50, "elsewhere", 2001, 2000));
  s.Bodies.push_back(bodyAt(51, "meadow", 3900, 2000));  // beyond the interest rectangle
  auto list = s.Nearby(map, 2000, 2000);
  ASSERT_EQ(list.size(), 32u);
  for (std::uint64_t k = 0; k < 32; ++k) EXPECT_EQ(list[k].ID, k + 1);

  State tie;
  // Both bodies are 5 units away; id 3 comes first even though it is stored second.
  tie.Bodies = {bodyAt(7, "meadow", 2005, 2000), bodyAt(3, "meadow", 1995, 2000)};
  list = tie.Nearby(map, 2000, 2000);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ID, 3u);
  EXPECT_EQ(list[1].ID, 7u);
  EXPECT_TRUE(tie.Nearby(map, std::nan(""), 2000).empty());
}

TEST(Remains, BodyMapBits) {
  struct Case {
    const char* name;
    double width, height, x, y;
    std::string area;
    int byte;  // -1: nothing marked
    int bit;
  };
  // Worked cases: 800 / 1600 * 160 = 80, index 80, byte 10 bit 0. Then 10 / 1200 * 120 = 1, index
  // 160, byte 20. Then 95 gives 9.5, so column 9, byte 1 bit 1. Finally 4096 on a 4096 area is
  // held to cell (159, 119), byte 2399 bit 7.
  for (const Case& c : std::initializer_list<Case>{
           {"top-left corner", 4096, 4096, 0, 0, "meadow", 0, 0},
           {"bottom-right corner", 4096, 4096, 4096, 4096, "meadow", 2399, 7},
           {"middle of the top edge", 1600, 1200, 800, 0, "meadow", 10, 0},
           {"second row", 1600, 1200, 0, 10, "meadow", 20, 0},
           {"cell 9 of row 0", 1600, 1200, 95, 0, "meadow", 1, 1},
           {"negative coordinate", 4096, 4096, -0.5, 10, "meadow", -1, 0},
           {"beyond the width", 4096, 4096, 4096.5, 10, "meadow", -1, 0},
           {"another area", 4096, 4096, 100, 100, "elsewhere", -1, 0},
           {"not a number", 4096, 4096, std::nan(""), 100, "meadow", -1, 0},
       }) {
    const world::Map map = world::testing::mapOf(world::testing::meadow(c.width, c.height));
    State s;
    s.Bodies = {bodyAt(1, c.area, c.x, c.y)};
    const auto bits = s.Map(map);
    // The map is always 2400 bytes, even when nothing is marked.
    ASSERT_EQ(bits.size(), 2400u) << c.name;
    for (int k = 0; k < 2400; ++k) {
      const std::uint8_t want = k == c.byte ? static_cast<std::uint8_t>(1u << c.bit) : 0;
      ASSERT_EQ(bits[static_cast<std::size_t>(k)], want) << c.name << " byte " << k;
    }
  }
  // Several bodies share a byte; an area without size marks nothing.
  const world::Map map = world::testing::mapOf(world::testing::meadow(1600, 1200));
  State s;
  // x 0 and x 5 give 0 and 0.5, both column 0, so they set bit 0. x 75 gives 7.5, column 7, so it
  // sets bit 7.
  s.Bodies = {bodyAt(1, "meadow", 0, 0), bodyAt(2, "meadow", 5, 0), bodyAt(3, "meadow", 75, 0)};
  EXPECT_EQ(s.Map(map)[0], 0b10000001);
  world::Map flat = map;
  // A zero width makes bodyMapCell return none, so nothing is marked.
  flat.Width = 0;
  EXPECT_EQ(s.Map(flat), std::vector<std::uint8_t>(2400, 0));
}

TEST(Remains, StateJSONAndClone) {
  State s;
  items::Inventory inv = carried();
  ASSERT_TRUE(s.Leave("meadow", viewAt(10.5, 20), inv));
  base::json::Writer w;
  writeValue(w, s);
  // In the written form the inventory's copper is 0 and the outfit repeats the shirt color.
  EXPECT_EQ(w.str(),
            R"({"next_id":1,"bodies":[{"id":1,"x":10.5,"y":20,"facing":3,"appearance":{"model":1,"skin":2,"hair":3},)"
            R"("outfit":["","eee5cf","","","",""],"area":"meadow","inventory":{"items":[)"
            R"({"id":1,"kind":"woodland-spear","count":1},{"color":"eee5cf","id":2,"kind":"linen-shirt","count":1},)"
            R"({"id":3,"kind":"fish","count":4}],"equipped":1,"copper":0,"clothing":[0,2,0,0,0,0]}}]})");
  auto tree = base::json::parse(w.str());
  ASSERT_TRUE(tree);
  State back;
  ASSERT_TRUE(readValue(*tree, back, "remains"));
  EXPECT_EQ(back, s);

  base::json::Writer empty;
  writeValue(empty, State{});
  EXPECT_EQ(empty.str(), R"({"next_id":0})");
  // The upper-case key still reads, the unknown key is ignored and the null list becomes empty.
  tree = base::json::parse(R"({"NEXT_ID":4,"bodies":null,"other":1})");
  ASSERT_TRUE(readValue(*tree, back, "remains"));
  EXPECT_EQ(back, (State{4, {}}));
  // A number given as a string fails the read.
  tree = base::json::parse(R"({"next_id":"4"})");
  EXPECT_FALSE(readValue(*tree, back, "remains"));

  // Changing the copy's count leaves the original at 1, so the clone shares no storage.
  State copy = s.Clone();
  copy.Bodies[0].Inventory.Items[0].Count = 9;
  EXPECT_EQ(s.Bodies[0].Inventory.Items[0].Count, 1u);
}

}  // namespace
}  // namespace remains
