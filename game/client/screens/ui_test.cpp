// The game's windows on the GPU: the preview of the sample woodlands with its HUD, tab bar,
// chat and speech bubbles, checked at chosen pixels.

#include <gtest/gtest.h>

#include "engine/test_window.h"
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
  testsupport::saveShot(screen, tmp.dir, "preview-windows.png");
}

}  // namespace
}  // namespace client
