/*
 * Tests the forage garden on a small map with three berry plants in a row and a rock just south of
 * the first. Helpers build a plant, read a plant's timer by its forage id and sort network-number
 * lists so comparisons ignore order. The cases cover a new garden ripening every plant, each
 * harvest refusal with its message and with nothing changed, regrowth through good and bad frame
 * times, and the picked plants reported inside a rectangle as they ripen in turn.
 */
#include "game/forage/forage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/world/world_testing.h"

namespace forage {
namespace {

world::Object plant(std::string id, std::string asset, double x, double y) {
  world::Object o;
  o.ForageID = std::move(id);
  o.Asset = std::move(asset);
  o.X = x;
  o.Y = y;
  o.Size = 48;
  return o;
}

// Three plants in a row and a rock beside the first.
std::shared_ptr<world::Map> orchard() {
  return std::make_shared<world::Map>(world::testing::mapOf(world::testing::meadow(
      4096, 4096,
      {plant("blue", "berry-blueberry", 1000, 1000), world::testing::circle("rock", 1000, 1035, 8),
       plant("red", "berry-raspberry", 1200, 1000), plant("black", "berry-blackberry", 1400, 1000)})));
}

double remaining(const world::Map& m, std::string_view id) {
  for (const auto& o : m.Objects) {
    if (o.ForageID == id) return o.ForageRemaining;
  }
  // -1 for an id not on the map, a value the garden's timers, which run from 0 to 60, do not take.
  return -1;
}

std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Covers the whole 4096 by 4096 meadow, so every plant lies inside it.
const world::Rect kEverywhere{0, 0, 4096, 4096};

TEST(Forage, NewGardenIsRipe) {
  auto m = orchard();
  // Timers are set before New so the test shows that New clears them.
  for (const std::size_t k : m->ForagePlants) m->Objects[k].ForageRemaining = 12;
  Garden g = New(m);
  EXPECT_EQ(remaining(*m, "blue"), 0);
  EXPECT_EQ(remaining(*m, "black"), 0);
  EXPECT_TRUE(g.Nearby(kEverywhere).empty());
  // An absent map makes a garden that refuses everything quietly.
  Garden none = New(nullptr);
  items::Inventory inv;
  EXPECT_FALSE(none.Harvest("blue", 1000, 1000, &inv));
  none.Update(1);
  EXPECT_TRUE(none.Nearby(kEverywhere).empty());
}

TEST(Forage, HarvestErrors) {
  auto m = orchard();
  Garden g = New(m);
  items::Inventory inv;
  items::Inventory full;
  // Holds a raspberry entry with the largest uint64 count; the full pack case expects the red
  // plant's raspberry to be refused.
  full.Items = {items::Item{"", 1, "raspberry", std::numeric_limits<std::uint64_t>::max()}};
  struct Case {
    const char* name;
    std::string_view plant;
    double x, y;
    items::Inventory* inventory;
    const char* error;
  };
  // The player at (1000, 960) is 40 units north of the blue plant at (1000, 1000); (1000, 935) is
  // 65 units away, and (1000, 1055) puts the rock at (1000, 1035) between player and plant.
  for (const Case& c : std::initializer_list<Case>{
           {"no plant named", "", 1000, 960, &inv, "Choose a berry plant nearby."},
           {"no inventory", "blue", 1000, 960, nullptr, "Choose a berry plant nearby."},
           {"too far", "blue", 1000, 935, &inv, "Move within four feet of the berry plant."},
           {"unknown plant", "green", 1000, 960, &inv, "Move within four feet of the berry plant."},
           {"another plant in reach", "red", 1000, 960, &inv, "Move within four feet of the berry plant."},
           {"behind the rock", "blue", 1000, 1055, &inv, "Move within four feet of the berry plant."},
           {"full pack", "red", 1200, 960, &full, "Your pack cannot hold more berries."},
       }) {
    auto r = g.Harvest(c.plant, c.x, c.y, c.inventory);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.error) << c.name;
  }
  // After all seven refusals nothing was collected and no plant is regrowing.
  EXPECT_TRUE(inv.Items.empty());
  EXPECT_EQ(remaining(*m, "red"), 0);
  EXPECT_TRUE(g.Nearby(kEverywhere).empty());
}

TEST(Forage, HarvestAndRegrow) {
  auto m = orchard();
  Garden g = New(m);
  items::Inventory inv;
  auto kind = g.Harvest("blue", 1000, 960, &inv);
  ASSERT_TRUE(kind) << kind.error().text();
  EXPECT_EQ(*kind, "blueberry");
  EXPECT_EQ(inv.Count("blueberry"), 1u);
  EXPECT_EQ(remaining(*m, "blue"), 60);
  auto again = g.Harvest("blue", 1000, 960, &inv);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "Those berries are still regrowing.");
  EXPECT_EQ(inv.Count("blueberry"), 1u);

  // Regrowth: ripe again once 60 s of updates have passed.
  struct Step {
    double dt;
    double want;
  };
  // Zero, negative, NaN and infinite steps leave 60; then 30 leaves 30, 29.5 leaves 0.5, and the
  // last 0.5 ripens the plant.
  for (const Step& s : std::initializer_list<Step>{
           {0, 60}, {-5, 60}, {std::nan(""), 60}, {HUGE_VAL, 60}, {30, 30}, {29.5, 0.5}, {0.5, 0}}) {
    g.Update(s.dt);
    EXPECT_EQ(remaining(*m, "blue"), s.want) << s.dt;
  }
  // An empty answer shows the ripe plant has also left the regrowing list.
  EXPECT_TRUE(g.Nearby(kEverywhere).empty());
  EXPECT_EQ(*g.Harvest("blue", 1000, 960, &inv), "blueberry");
  EXPECT_EQ(inv.Count("blueberry"), 2u);
  // A remainder below 1e-8 counts as ripe.
  g.Update(60 - 1e-9);
  EXPECT_EQ(remaining(*m, "blue"), 0);
}

TEST(Forage, PickedPlantsNearby) {
  auto m = orchard();
  Garden g = New(m);
  items::Inventory inv;
  ASSERT_TRUE(g.Harvest("blue", 1000, 960, &inv));
  // Blue is picked at 0 s, red at 20 s and black at 40 s, so each later update of 20 s ripens one
  // more plant.
  g.Update(20);
  ASSERT_TRUE(g.Harvest("red", 1200, 960, &inv));
  g.Update(20);
  ASSERT_TRUE(g.Harvest("black", 1400, 960, &inv));
  EXPECT_EQ(inv.Count("raspberry"), 1u);
  EXPECT_EQ(inv.Count("blackberry"), 1u);
  const std::uint32_t blue = m->ForagePlant(0).ForageNetID, red = m->ForagePlant(1).ForageNetID,
                      black = m->ForagePlant(2).ForageNetID;
  EXPECT_EQ(sorted(g.Nearby(kEverywhere)), sorted({blue, red, black}));
  // This rectangle holds only the red plant at (1200, 1000).
  EXPECT_EQ(g.Nearby(world::Rect{1100, 900, 1300, 1100}), (std::vector<std::uint32_t>{red}));
  // The first picked plant ripens first; the others keep regrowing in their turn.
  g.Update(20);
  EXPECT_EQ(sorted(g.Nearby(kEverywhere)), sorted({red, black}));
  g.Update(20);
  EXPECT_EQ(g.Nearby(kEverywhere), (std::vector<std::uint32_t>{black}));
  // Black was picked at 40 s and it is now 80 s, so 20 s remain.
  EXPECT_EQ(remaining(*m, "black"), 20);
  g.Update(20);
  EXPECT_TRUE(g.Nearby(kEverywhere).empty());
}

}  // namespace
}  // namespace forage
