// The game's windows on the GPU: the preview of the sample woodlands with its HUD, tab bar,
// chat and speech bubbles, checked at chosen pixels.

#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/screens/ui_testing.h"
#include "tools/release-tool/sample_install.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using engine::Color;
using testsupport::scratch;

// The preview of the sample woodlands at 1280 by 800, a frame at a time.
class PreviewScreens : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    releasetool::installSample();
    auto g = Game::New({.preferencesPath = (tmp.dir / "preferences.json").string(),
                        .Preview = true,
                        .Mute = true,
                        .WindowWidth = 1280,
                        .WindowHeight = 800});
    ASSERT_TRUE(g) << g.error().text();
    game = std::move(*g);
    screen = engine::testing::makeImage(1280, 800);
  }
  void TearDown() override {
    if (game) game->Close();
    game.reset();
    screen.dispose();
    testsupport::releaseToolkitImages();
    GpuTest::TearDown();
  }
  void frame() {
    ASSERT_TRUE(game->Update(src.tick()));
    game->Layout(1280, 800);
    screen.clear();
    game->Draw(screen);
  }

  scratch tmp{"preview-screens"};
  engine::InputSource src;
  engine::Image screen;
  std::unique_ptr<Game> game;
};

TEST_F(PreviewScreens, ChatAndSpeechBubbles) {
  Game& g = *game;
  for (int i = 0; i < 3; ++i) frame();
  // The own player speaks twice (the second line replaces the first), the chat is expanded.
  g.chat->Text = "Hello!";
  g.openChat();
  g.sendChat();
  g.sayPlayer(1, "Fresh berries by the old oak, and a boar in the ferns beyond the stalls.");
  g.openChat();
  for (int i = 0; i < 2; ++i) frame();
  testsupport::saveShot(screen, tmp.dir, "preview-chat-speech.png");
  ASSERT_EQ(g.speech.size(), 1u);
  const speechBubble& b = g.speech[0];
  ASSERT_FALSE(b.lines.empty());
  EXPECT_NE(b.lines.find('\n'), std::string::npos) << "a long line wraps";

  // The bubble sits centred over the player, its tail tip 24 px above the head.
  const position at = *g.speechPosition(b);
  const double s = g.renderScale();
  const double px = (at.X - g.camera.X) * s;
  const double py = (at.Y - g.camera.Y) * s * 0.7071067811865476 - 67.88225099390857 * s - 24;
  const double left = px - b.width / 2, top = py - b.height - 10;
  // Inside the body, clear of its text: the dark fill (23, 29, 29) at alpha 245 over the world.
  const Color body = engine::testing::pixelAt(screen, static_cast<int>(left + 4), static_cast<int>(top + b.height - 4));
  EXPECT_NEAR(body.r, 23, 8);
  EXPECT_NEAR(body.g, 29, 8);
  EXPECT_NEAR(body.b, 29, 8);
  // Its top edge is the outline's grey-green.
  const Color edge = engine::testing::pixelAt(screen, static_cast<int>(px), static_cast<int>(top));
  EXPECT_GT(edge.g, 90);
  // The tail reaches down to the tip, filled, between body and tip.
  const Color tail = engine::testing::pixelAt(screen, static_cast<int>(px), static_cast<int>(py - 4));
  EXPECT_NEAR(tail.r, 23, 12);
  // Some of the text is drawn light on the dark body.
  int light = 0;
  for (int x = static_cast<int>(left + 10); x < static_cast<int>(left + b.width - 10); ++x) {
    const Color c = engine::testing::pixelAt(screen, x, static_cast<int>(top + 16));
    if (c.r > 150) ++light;
  }
  EXPECT_GT(light, 5);

  // The expanded chat: 640 by 176 at the left, above the HUD bar, over a darker backdrop;
  // its tab is lit.
  EXPECT_EQ(g.ui.chatWindow->GetSize(), (vorn::point{640, 176}));
  EXPECT_TRUE(g.ui.panelTabs.at(g.ui.chatWindow)->SelectionIndicator);
  const vorn::point chatAt = g.ui.chatWindow->GetPos();
  int text = 0;
  for (int x = static_cast<int>(chatAt.X) + 4; x < static_cast<int>(chatAt.X) + 300; ++x) {
    for (int y = static_cast<int>(chatAt.Y) + 4; y < static_cast<int>(chatAt.Y) + 140; y += 2) {
      const Color c = engine::testing::pixelAt(screen, x, y);
      if (c.r > 180 && c.g > 170) ++text;
    }
  }
  EXPECT_GT(text, 50) << "the log's lines are legible";
  // The HUD bar's health bar in the health colour, full.
  const vorn::point hud = g.ui.xpWindow->GetPos();
  const Color health = engine::testing::pixelAt(screen, static_cast<int>(hud.X + 200), static_cast<int>(hud.Y + 5 + 18 + 4));
  EXPECT_NEAR(health.r, 155, 25);
  EXPECT_NEAR(health.g, 65, 25);
  EXPECT_NEAR(health.b, 58, 25);
}

TEST_F(PreviewScreens, ClosingReleasesEveryIconOnce) {
  Game& g = *game;
  auto shared = std::make_shared<engine::Image>(engine::testing::makeImage(16, 16));
  auto coin = std::make_shared<engine::Image>(engine::testing::makeImage(16, 16));
  g.ui.itemIcons.set("rabbit-meat", shared);
  g.ui.itemIcons.set("boar-meat", shared);
  g.ui.itemIcons.set("coin", coin);
  g.closeUI();
  EXPECT_FALSE(*shared);
  EXPECT_FALSE(*coin);
  EXPECT_TRUE(vorn::ctx().windows.empty());
}

}  // namespace
}  // namespace client
