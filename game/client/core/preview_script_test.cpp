// A scripted run of the offline preview over the sample release, drawn frame by frame: the
// player picks berries, goes down and returns to the green, walks back and recovers the
// items from the body; the chat shows each outcome as the player reads it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/window_testing.h"
#include "game/buildinfo/buildinfo.h"
#include "game/client/client_testing.h"
#include "game/client/core/startup.h"
#include "game/client/render/render_scale.h"
#include "game/client/screens/sample_run_testing.h"
#include "game/client/screens/ui_testing.h"
#include "tools/release-tool/sample.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using engine::Key;
using testsupport::saveShot;
using testsupport::scratch;

class PreviewScript : public testsupport::clientRun {
 protected:
  void SetUp() override {
    clientRun::SetUp();
    if (IsSkipped()) return;
    Options o;
    o.AssetDirectory = testsupport::sampleReleaseFolder().string();
    o.Preview = true;
    o.Mute = true;
    startGame(std::move(o));
  }
  // Runs n ticks, drawing the last frame (or every frame).
  void run(int n, bool everyFrame = false) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(startup->update(src.tick()));
      if (everyFrame || i == n - 1) frame();
    }
  }
  void press(Key k) {
    src.keyDown(k);
    run(1);
    src.keyUp(k);
    run(1);
  }
  // Puts the own entity at a place, as a walk there would leave it.
  void stand(Game& g, double x, double y) {
    protocol::Entity& own = *g.ownEntity();
    own.X = x;
    own.Y = y;
    run(2);
  }
  // The screen box over a world point: half a width to each side, a height above it.
  struct box {
    int x0, y0, x1, y1;
  };
  box over(Game& g, double x, double y, int halfWidth, int height) {
    const position at = project(x, y, 0, g.camera, g.renderScale());
    return {static_cast<int>(at.X) - halfWidth, static_cast<int>(at.Y) - height, static_cast<int>(at.X) + halfWidth,
            static_cast<int>(at.Y) + 4};
  }
  // Pixels of the berries' blue within a box.
  int berryPixels(box b) {
    int n = 0;
    for (int py = b.y0; py < b.y1; ++py) {
      for (int px = b.x0; px < b.x1; ++px) {
        const engine::Color c = engine::testing::pixelAt(screen, px, py);
        if (c.b > c.r + 50 && c.b > c.g + 40) ++n;
      }
    }
    return n;
  }
  // The box's pixels.
  std::vector<engine::Color> pixels(box b) {
    std::vector<engine::Color> out;
    for (int py = b.y0; py < b.y1; ++py) {
      for (int px = b.x0; px < b.x1; ++px) out.push_back(engine::testing::pixelAt(screen, px, py));
    }
    return out;
  }
};

TEST_F(PreviewScript, PicksBerriesGoesDownReturnsAndRecoversTheBody) {
  Game& g = *startup->game();
  ASSERT_TRUE(g.ownEntity());
  const world::Point spawn = g.area->Spawn;
  std::vector<std::string> said;
  auto newLines = [&, seen = g.lines.size()]() mutable {
    std::vector<std::string> fresh(g.lines.begin() + static_cast<std::ptrdiff_t>(seen), g.lines.end());
    seen = g.lines.size();
    return fresh;
  };

  // At the first blueberry bush by the path: its label, then a pick.
  constexpr double bushX = 2060, bushY = 2000;
  stand(g, bushX + 50, bushY + 25);  // beside the bush, not in front of it
  EXPECT_EQ(g.requests.nearbyPlantID, "blueberry-1");
  saveShot(screen, tmp.dir, "script-bush-ripe.png");
  const box bush = over(g, bushX, bushY, 30, 50);
  const int ripe = berryPixels(bush);
  EXPECT_GT(ripe, 40);
  press(Key::E);
  EXPECT_EQ(newLines(), std::vector<std::string>{"Picked Blueberries \u00d71 (1c value)."});
  saveShot(screen, tmp.dir, "script-bush-picked.png");
  EXPECT_LT(berryPixels(bush), ripe / 10);  // drawn with its picked look
  press(Key::E);
  EXPECT_EQ(newLines(), std::vector<std::string>{"Those berries are still regrowing."});

  // Down: the player stops where they fell, and the down panel's return asks first.
  g.acceptHealth({0, 100});
  const protocol::Entity fell = *g.ownEntity();
  src.keyDown(Key::D);
  run(30);
  src.keyUp(Key::D);
  EXPECT_EQ(g.ownEntity()->X, fell.X);
  EXPECT_EQ(g.ownEntity()->Activity, "death");
  g.requestReturn();
  EXPECT_TRUE(g.returning.returnConfirm);
  EXPECT_TRUE(newLines().empty());
  g.requestReturn();
  run(2);
  EXPECT_EQ(newLines(),
            std::vector<std::string>{"Returned to Lantern Green. Lost 0 XP. Your items remain on your body."});
  EXPECT_EQ(g.ownEntity()->X, spawn.X);
  EXPECT_EQ(g.ownEntity()->Y, spawn.Y);
  EXPECT_TRUE(g.inventory.Items.empty());
  std::vector<drawEntity> bodies;
  g.appendBodyDrawItems(bodies);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].name, "Your body");  // far from the green: no hint
  EXPECT_EQ(bodies[0].x, fell.X);
  EXPECT_EQ(bodies[0].y, fell.Y);

  // Back at the body, beside it: it is listed with its hint, and interact recovers the items.
  stand(g, fell.X + 55, fell.Y + 20);
  bodies.clear();
  g.appendBodyDrawItems(bodies);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].name, "Your body [E]");
  saveShot(screen, tmp.dir, "script-body.png");
  // A box over the body whether it is drawn standing or lying, clear of the player beside it.
  const box body = over(g, fell.X, fell.Y, 26, 50);
  const std::vector<engine::Color> withBody = pixels(body);
  press(Key::E);
  EXPECT_EQ(newLines(), std::vector<std::string>{"Recovered your items."});
  EXPECT_TRUE(g.online.bodies.empty());
  std::size_t berries = 0;
  for (const items::Item& item : g.inventory.Items) berries += item.Kind == "blueberry" ? item.Count : 0;
  EXPECT_EQ(berries, 1u);
  EXPECT_EQ(g.inventory.Weapon(), "woodland-spear");
  // The body fades out over three seconds.
  ASSERT_EQ(g.bodyFades.size(), 1u);
  run(90);
  saveShot(screen, tmp.dir, "script-body-fading.png");
  run(90);
  EXPECT_TRUE(g.bodyFades.empty());
  saveShot(screen, tmp.dir, "script-body-gone.png");
  // Where the body lay, the ground shows again.
  const std::vector<engine::Color> gone = pixels(body);
  int changed = 0;
  for (std::size_t k = 0; k < gone.size(); ++k) {
    const engine::Color a = withBody[k], b = gone[k];
    changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60 ? 1 : 0;
  }
  EXPECT_GT(changed, static_cast<int>(gone.size()) / 8);
}

}  // namespace
}  // namespace client
