// A scripted run of the real client in the offline preview of the sample release: it hunts
// a rabbit with the spear, sells the meat at the butcher, buys a bow, arrows and a rod at
// the outfitter, equips the bow and shoots, then equips the rod and catches a fish at the
// pond, each step with the chat line the player reads. The player is carried between the
// places (the woods in between are not the point here) and aims with the mouse.

#include <gtest/gtest.h>

#include "game/client/screens/sample_run_testing.h"

namespace client {
namespace {

using engine::Key;
using engine::MouseButton;

class SampleRun : public testsupport::clientRun {
 protected:
  void SetUp() override {
    clientRun::SetUp();
    if (IsSkipped()) return;
    startGame({.AssetDirectory = testsupport::sampleReleaseFolder().string(), .Preview = true, .Mute = true});
  }
};

TEST_F(SampleRun, HuntSellBuyShootAndFish) {
  Game& g = game();
  ASSERT_TRUE(g.ownEntity());
  ASSERT_EQ(g.inventory.Weapon(), "woodland-spear");

  // 1. Hunt: the level-2 rabbit of the western spawn, struck with the spear.
  std::string hunted;
  huntRabbit(hunted);
  EXPECT_EQ(hunted, "Rabbit hit. +200 XP. Collected rabbit meat (1c value).");
  ASSERT_EQ(g.inventory.Count("rabbit-meat"), 1u);

  // 2. Sell the meat at the butcher: interact opens the stand, the row sells the stack.
  const world::Point butcher = besideStand("butcher-stand");
  carry(butcher.X, butcher.Y);
  press(Key::E);
  ASSERT_TRUE(g.vendorOpen());
  EXPECT_EQ(g.vendorView.title, "Butcher & Tanner");
  EXPECT_EQ(g.vendorView.sell[0].text, "Sell all rabbit meat (1) \u00b7 1c");
  g.sellToVendor("rabbit-meat");
  EXPECT_EQ(lastLine(), "Sold 1 for 1c.");
  EXPECT_EQ(g.inventory.Copper, 1u);
  press(Key::E);
  EXPECT_FALSE(g.vendorOpen());

  // 3. The outfitter: a purse of a player who has hunted for a while buys a bow, three
  // arrows and a rod.
  g.inventory.Copper = 40;
  const world::Point outfitter = besideStand("outfitter-stand");
  carry(outfitter.X, outfitter.Y);
  press(Key::E);
  ASSERT_TRUE(g.vendorOpen());
  EXPECT_EQ(g.vendorView.title, "Woodland Outfitter");
  g.buyFromVendor("woodland-bow");
  EXPECT_EQ(lastLine(), "Bought Woodland bow for 15c.");
  for (int i = 0; i < 3; ++i) g.buyFromVendor("arrow");
  EXPECT_EQ(lastLine(), "Bought Arrows for 1c.");
  g.buyFromVendor("fishing-rod");
  EXPECT_EQ(lastLine(), "Bought Fishing rod for 10c.");
  EXPECT_EQ(g.inventory.Copper, 12u);
  EXPECT_EQ(g.vendorView.lines[0].text, "Your coins: 12c");
  shot("outfitter.png");
  {
    // The catalogue is drawn: the rod's Buy caption is bright, the bow's (too dear now)
    // dimmed, and the window's body covers the woods behind it.
    const auto brightest = [&](const vorn::ItemRef& item) {
      const vorn::intRect r = item->DrawRect.getRectangle();
      int best = 0;
      for (int y = r.Y0; y < r.Y1; ++y) {
        for (int x = r.X0; x < r.X1; ++x) {
          const engine::Color c = engine::testing::pixelAt(screen, x, y);
          best = std::max(best, (c.r + c.g + c.b) / 3);
        }
      }
      return best;
    };
    const int rod = brightest(g.ui.buyButtons.at("fishing-rod"));
    const int bow = brightest(g.ui.buyButtons.at("woodland-bow"));
    EXPECT_GT(rod, 200);
    EXPECT_LT(bow, rod - 40) << rod << " " << bow;
    const vorn::intRect body = g.ui.vendorList->DrawRect.getRectangle();
    const engine::Color c = engine::testing::pixelAt(screen, body.X0 + 4, body.Y1 - 4);
    EXPECT_LT(std::max({c.r, c.g, c.b}), 70) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  press(Key::Escape);
  ASSERT_TRUE(tick());
  EXPECT_FALSE(g.vendorOpen());

  // 4. Equip the bow and shoot west over the green, drawn for a second.
  g.toggleBow();
  ASSERT_EQ(g.inventory.Weapon(), "woodland-bow");
  carry(g.area->Spawn.X, g.area->Spawn.Y);
  aim(own().X - 300, own().Y);
  src.mouseButtonDown(MouseButton::Left);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(tick());
  src.mouseButtonUp(MouseButton::Left);
  ASSERT_TRUE(tick());
  EXPECT_EQ(lastLine(), "Arrow missed.");
  EXPECT_EQ(g.inventory.Count("arrow"), 2u);
  ASSERT_EQ(g.online.arrows.flights.size(), 1u);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
  shot("shot.png");
  EXPECT_TRUE(tunicAt(own().X, own().Y));  // the player stands where the camera puts them

  // 5. Equip the rod and fish at the pond.
  g.toggleRod();
  ASSERT_EQ(g.inventory.Weapon(), "fishing-rod");
  catchAFish();
}

}  // namespace
}  // namespace client
