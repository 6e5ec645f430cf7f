// The login window and the preview's utility windows as a player sees them, on the sample
// release, checked at chosen pixels.

#include <gtest/gtest.h>

#include "engine/test_window.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "tools/release-tool/sample_install.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using engine::Color;
using engine::testing::pixelAt;
using namespace client::testsupport;

class ScreensShot : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    releasetool::installSample();
    auto s = engine::Image::create(1280, 800);
    ASSERT_TRUE(s);
    screen = std::move(*s);
  }
  void TearDown() override {
    if (game) game->Close();
    game.reset();
    releaseToolkitImages();  // the toolkit keeps nothing of the closed game
    screen.dispose();
    engine::clearGlyphCache();
    GpuTest::TearDown();
  }
  void start(Options o) {
    o.preferencesPath = (tmp.dir / "preferences.json").string();
    o.loginStatePath = (tmp.dir / "login.json").string();
    o.Mute = true;
    o.WindowWidth = 1280;
    o.WindowHeight = 800;
    auto g = Game::New(std::move(o));
    ASSERT_TRUE(g) << g.error().text();
    game = std::move(*g);
  }
  void frame() {
    ASSERT_TRUE(game->Update(src.tick()));
    screen.clear();
    game->Draw(screen);
    ASSERT_FALSE(game->renderErr) << game->renderErr->text();
  }
  // Whether some pixel of the rectangle differs from the colour by more than 40 in a channel.
  bool anyDiffers(int x0, int y0, int x1, int y1, Color c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Color p = pixelAt(screen, x, y);
        if (std::abs(p.r - c.r) > 40 || std::abs(p.g - c.g) > 40 || std::abs(p.b - c.b) > 40) return true;
      }
    }
    return false;
  }

  scratch tmp{"screens-shot"};
  engine::InputSource src;
  engine::Image screen;
  std::unique_ptr<Game> game;
};

TEST_F(ScreensShot, LoginWindowAndAccountCreation) {
  start({});
  Game& g = *game;
  ASSERT_TRUE(g.ui.login->Open);
  frame();
  saveShot(screen, tmp.dir, "login.png");
  const vorn::point pos = g.ui.login->GetPos(), size = g.ui.login->GetSize();
  ASSERT_GT(size.X, 300);
  // The window's body is its theme's background, not the painting behind it.
  const Color body = pixelAt(screen, static_cast<int>(pos.X + size.X / 2), static_cast<int>(pos.Y + size.Y - 8));
  const Color outside = pixelAt(screen, static_cast<int>(pos.X + size.X + 40), static_cast<int>(pos.Y + size.Y / 2));
  EXPECT_NE(body, outside);
  // The connect button's caption is drawn: its row holds more than one colour.
  const vorn::rect button = g.connectButton->DrawRect;
  EXPECT_TRUE(anyDiffers(static_cast<int>(button.X0) + 4, static_cast<int>(button.Y0) + 4,
                         static_cast<int>(button.X1) - 4, static_cast<int>(button.Y1) - 4,
                         pixelAt(screen, static_cast<int>(button.X0) + 3, static_cast<int>(button.Y0) + 3)));

  g.registerAccount();
  g.creationAppearance.Hair = 3;
  g.refreshLogin();
  frame();
  saveShot(screen, tmp.dir, "login-create.png");
  ASSERT_TRUE(g.panels.creationRendered);
  const vorn::rect portrait = g.panels.creationPortrait->DrawRect;
  ASSERT_GT(portrait.X1 - portrait.X0, 100);
  // The portrait's corner is its dark background, the figure stands in its middle.
  EXPECT_EQ(pixelAt(screen, static_cast<int>(portrait.X0) + 2, static_cast<int>(portrait.Y0) + 2),
            (Color{29, 34, 32, 255}));
  EXPECT_TRUE(anyDiffers(static_cast<int>(portrait.X0) + 80, static_cast<int>(portrait.Y0) + 120,
                         static_cast<int>(portrait.X0) + 112, static_cast<int>(portrait.Y0) + 200,
                         Color{29, 34, 32, 255}));
  // The third hair swatch is the table's colour.
  const vorn::rect swatch = g.hairSwatches[1]->DrawRect;
  const Color hair = pixelAt(screen, static_cast<int>(swatch.X0) + 6, static_cast<int>(swatch.Y0) + 6);
  const std::string_view hex = appearance::HairColors()[1].Color;
  const unsigned v = static_cast<unsigned>(std::stoul(std::string(hex), nullptr, 16));
  EXPECT_NEAR(hair.r, static_cast<int>(v >> 16), 12);
  EXPECT_NEAR(hair.g, static_cast<int>((v >> 8) & 255), 12);
  EXPECT_NEAR(hair.b, static_cast<int>(v & 255), 12);
}

TEST_F(ScreensShot, PreviewWithTheMinimapAndKeyBindings) {
  start({.Preview = true});
  Game& g = *game;
  // The minimap needs the area's picture from a world renderer.
  if (!g.terrain) {
    auto built = newTerrainWithShared(*g.area, false, nullptr, g.renderScale());
    ASSERT_TRUE(built) << built.error().text();
    g.terrain = std::move(*built);
  }
  ASSERT_FALSE(g.ui.login->Open);
  g.ui.mapWindow->MarkOpen();
  g.openKeybinds();
  g.beginKeybindCapture("map", 0);
  for (int i = 0; i < 7; ++i) frame();
  saveShot(screen, tmp.dir, "preview-map-keybinds.png");

  ASSERT_TRUE(g.ui.keybindsWindow->Open);
  // The binding being captured reads "Press key…", its neighbour keeps its key.
  const std::size_t mapRow = 12;
  EXPECT_EQ(g.panels.keybindButtons[mapRow][0]->Text, "Press key…");
  EXPECT_EQ(g.panels.keybindButtons[mapRow][1]->Text, "Unbound");
  EXPECT_EQ(g.panels.keybindButtons[0][1]->Text, "Up");

  // The minimap: the gold dot of the player at the focus, and the area's picture around it.
  const vorn::rect map = g.panels.mapItem->DrawRect;
  ASSERT_NEAR(map.X1 - map.X0, 160, 1);
  const double W = g.area->Width, H = g.area->Height;
  const int px = static_cast<int>(map.X0 + g.focus.X / W * 160), py = static_cast<int>(map.Y0 + g.focus.Y / H * 120);
  const Color dot = pixelAt(screen, px, py);
  EXPECT_GT(dot.r, 230);
  EXPECT_GT(dot.g, 190);
  EXPECT_LT(dot.b, 170);
  const Color ground = pixelAt(screen, static_cast<int>(map.X0) + 2, static_cast<int>(map.Y1) - 3);
  EXPECT_NE(ground, dot);
  EXPECT_GT(ground.a, 0);
}

}  // namespace
}  // namespace client
