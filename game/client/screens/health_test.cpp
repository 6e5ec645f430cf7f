// The player's health: the server's reports, the preview's blows and regeneration, and
// which creatures show a health bar.

#include <gtest/gtest.h>

#include "game/client/render/draw_items.h"
#include "game/client/screens/screens.h"
#include "game/client/screens/screens_testing.h"

namespace client {
namespace {

using screens_testing::harness;
using screens_testing::preview;

TEST(Health, ReportsAreClampedToAHundred) {
  struct row {
    health::State report;
    std::int64_t current;
  } rows[] = {
      {{250, 300}, 100},
      {{0, 0}, 100},  // no health reported counts as whole
      {{-5, 100}, 0},
      {{42, 100}, 42},
  };
  for (const row& r : rows) {
    harness h;
    h.g.online.thrust.Active = true;
    h.g.acceptHealth(r.report);
    EXPECT_EQ(h.g.health.Current, r.current) << r.report.Current;
    EXPECT_EQ(h.g.health.Maximum, 100);
    EXPECT_EQ(h.g.online.thrust.Active, r.current != 0) << "going down stops the player";
    EXPECT_EQ(h.g.ui.healthBar->Value, static_cast<float>(r.current));
  }
  // A repeated report refreshes nothing.
  harness h;
  h.g.acceptHealth({42, 100});
  h.g.ui.healthLabel->Text = "untouched";
  h.g.acceptHealth({42, 100});
  EXPECT_EQ(h.g.ui.healthLabel->Text, "untouched");
}

TEST(Health, PreviewBlowsAfterArmour) {
  preview p;
  Game& g = p.g;
  // Every garment worn.
  std::uint64_t id = 100;
  for (std::size_t k = 0; k < items::GarmentSlots; ++k) {
    g.inventory.Items.push_back({"", ++id, std::string(items::Garments()[k].Kind), 1});
    g.inventory.Clothing[k] = id;
  }
  const auto armour = static_cast<std::int64_t>(g.inventory.Armor());
  ASSERT_GE(armour, 1);
  struct row {
    std::int64_t blow, taken;
  } rows[] = {
      {armour, 1},           // armour at least the blow still costs 1
      {armour + 6, 6},       // the rest goes through
      {0, 0},                // nothing, and no line
      {-3, 0},
  };
  for (const row& r : rows) {
    g.health = health::NewPlayer({80, 100});
    const std::size_t lines = g.lines.size();
    g.offlineBlow(r.blow);
    EXPECT_EQ(g.health.Current, 80 - r.taken) << r.blow;
    EXPECT_EQ(g.health.Quiet(), 0);
    if (r.taken > 0) {
      EXPECT_EQ(g.lines.back(), "Boar hit you for " + std::to_string(r.taken) + " damage.");
    } else {
      EXPECT_EQ(g.lines.size(), lines);
    }
  }
  // A blow larger than the health left takes only what is left, and says so.
  g.health = health::NewPlayer({10, 100});
  g.offlineBlow(armour + 25);
  EXPECT_EQ(g.health.Current, 0);
  EXPECT_EQ(g.lines.back(), "Boar hit you for 10 damage.");
}

TEST(Health, PreviewRegeneratesAfterTenQuietSeconds) {
  preview p;
  Game& g = p.g;
  g.health = health::NewPlayer({50, 100});
  const double dt = 1.0 / 60;
  // A thrust under way keeps the timers at zero.
  g.online.thrust.Active = true;
  for (int i = 0; i < 60 * 12; ++i) g.updateOfflineHealth(dt);
  EXPECT_EQ(g.health.Current, 50);
  g.online.thrust.Active = false;
  for (int i = 0; i < 60 * 10; ++i) g.updateOfflineHealth(dt);
  EXPECT_EQ(g.health.Current, 50);
  for (int i = 0; i < 60 * 2 + 1; ++i) g.updateOfflineHealth(dt);
  EXPECT_EQ(g.health.Current, 54);  // 2 a second
  EXPECT_EQ(p.own().Health.Current, 54);
  EXPECT_EQ(g.ui.healthLabel->Text, "Health 54 / 100");

  // Down: the seconds down count, and nothing returns.
  g.health = health::NewPlayer({0, 100});
  g.downSeconds = 0;
  for (int i = 0; i < 60 * 12; ++i) g.updateOfflineHealth(dt);
  EXPECT_EQ(g.health.Current, 0);
  EXPECT_NEAR(g.downSeconds, 12, 1e-9);
}

TEST(Health, WhichCreaturesShowABar) {
  const auto item = [](std::string asset, std::int64_t current, std::int64_t maximum, bool self = false) {
    drawEntity e;
    e.asset = std::move(asset);
    e.health = {current, maximum};
    e.self = self;
    return e;
  };
  struct row {
    const char* name;
    drawEntity e;
    double opacity;
    bool shown;
  } rows[] = {
      {"a hurt rabbit", item("rabbit", 3, 10), 1, true},
      {"a rabbit at full health", item("rabbit", 10, 10), 1, false},
      {"a dead rabbit", item("rabbit", 0, 10), 1, false},
      {"no health known", item("rabbit", 0, 0), 1, false},
      {"the local player", item("ranger", 40, 100, true), 1, false},
      {"another hurt player", item("ranger", 40, 100), 1, true},
      {"a boar fading in", item("boar", 20, 40), 0.98, false},
      {"a boar faded in", item("boar", 20, 40), 0.99, true},
  };
  for (const row& r : rows) EXPECT_EQ(showsHealthBar(r.e, r.opacity), r.shown) << r.name;
}

}  // namespace
}  // namespace client
