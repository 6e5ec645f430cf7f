// A scripted run of the real client in the offline preview of the sample release: it hunts
// a rabbit with the spear, sells the meat at the butcher, buys a bow, arrows and a rod at
// the outfitter, equips the bow and shoots, then equips the rod and catches a fish at the
// pond, each step with the chat line the player reads. The player is carried between the
// places (the woods in between are not the point here) and aims with the mouse.

#include <gtest/gtest.h>

#include "game/client/render/renderer.h"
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

// The first frame the player sees is drawn from the same state as every later one: where
// nothing moves, the first frame, the second and one drawn once all loading has settled show
// the same pixels: the minimap with its view box round the player, and the ground between
// the player and the stands, where a figure's shadow must not lie as a long streak.
TEST_F(SampleRun, TheFirstFrameShowsWhatLaterOnesShow) {
  Game& g = game();
  std::vector<engine::Image> frames;
  const auto keep = [&](const std::string& name) {
    frame();
    testsupport::saveShot(screen, tmp.dir, name);
    frames.push_back(engine::Image::create(screen.width(), screen.height()).value());
    frames.back().drawImage(screen, {});
  };
  keep("first-frame.png");
  ASSERT_TRUE(tick());
  keep("second-frame.png");
  // The artwork upkeep runs in the draw: frames are drawn until it has nothing left to do.
  const auto settled = [&] { return g.tick >= 12 && !g.artworkResize.busy() && !g.terrain->variants.busy(); };
  for (int i = 0; i < 600 && !settled(); ++i) {
    ASSERT_TRUE(tick());
    frame();
  }
  ASSERT_TRUE(settled());
  keep("settled-frame.png");

  ASSERT_TRUE(g.panels.mapItem);
  const vorn::intRect map = g.panels.mapItem->DrawRect.getRectangle();
  ASSERT_EQ(map.X1 - map.X0, minimapImageWidth);
  ASSERT_EQ(map.Y1 - map.Y0, minimapImageHeight);
  // The view box round the player: its top edge, not at the map's corner.
  const double s = g.renderScale();
  const int boxX = map.X0 + static_cast<int>(g.camera.X / g.area->Width * minimapImageWidth);
  const int boxY = map.Y0 + static_cast<int>(g.camera.Y / g.area->Height * minimapImageHeight);
  const int boxW = static_cast<int>(g.sceneWidth / s / g.area->Width * minimapImageWidth);
  ASSERT_GT(boxX, map.X0 + 4) << "the player is not at the map's corner";
  const engine::Color viewBox{225, 224, 198, 255};
  // The ground east of the player up to the Woodland Outfitter's stand, clear of figures.
  const vorn::intRect ground{660, 292, 820, 340};
  for (std::size_t k = 0; k < 2; ++k) {
    const engine::Image& early = frames[k];
    const engine::Image& settled = frames[2];
    SCOPED_TRACE(k == 0 ? "first frame" : "second frame");
    EXPECT_EQ(engine::testing::pixelAt(early, boxX + boxW / 2, boxY), viewBox);
    int mapDiffers = 0, groundDiffers = 0;
    for (int y = map.Y0; y < map.Y1; ++y)
      for (int x = map.X0; x < map.X1; ++x) {
        if (engine::testing::pixelAt(early, x, y) != engine::testing::pixelAt(settled, x, y)) ++mapDiffers;
      }
    for (int y = ground.Y0; y < ground.Y1; ++y)
      for (int x = ground.X0; x < ground.X1; ++x) {
        if (!engine::testing::near(engine::testing::pixelAt(early, x, y), engine::testing::pixelAt(settled, x, y), 12)) {
          ++groundDiffers;
        }
      }
    EXPECT_EQ(mapDiffers, 0);
    EXPECT_EQ(groundDiffers, 0);
  }
  for (engine::Image& f : frames) f.dispose();
}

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
