#pragma once
// A fixture for runs of the real client over the sample release: the start-up screen
// driven as the loop drives it (one tick of scripted input, a frame whenever the picture is
// looked at), and the moves of a scripted player (carried to a place, aiming and clicking
// with the mouse, pressing keys).
//
// Runs that wait on something outside the loop (a server, the installer) tick until a
// condition holds, with a generous deadline, never for a fixed time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/window_testing.h"
#include "game/buildinfo/buildinfo.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/core/startup.h"
#include "game/client/render/render_scale.h"
#include "game/client/screens/ui_testing.h"
#include "tools/release-tool/sample.h"

namespace client::testsupport {

// The sample release of this build, written once per test program and removed at its end.
inline const fs::path& sampleReleaseFolder() {
  static const scratch dir("run-sample");
  static const bool written = [] {
    auto s = releasetool::sampleRelease(static_cast<std::uint64_t>(buildinfo::Release())).write(dir.dir.string());
    EXPECT_TRUE(s) << s.error().text();
    return true;
  }();
  (void)written;
  return dir.dir;
}

class clientRun : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    auto s = engine::Image::create(1280, 800);
    ASSERT_TRUE(s);
    screen = std::move(*s);
  }
  void TearDown() override {
    if (startup) startup->Close();
    startup.reset();
    screen.dispose();
    releaseToolkitImages();
    GpuTest::TearDown();
  }

  // A start-up screen for the options, its preferences in the test's folder, laid out on
  // the test's screen.
  std::unique_ptr<startupGame> open(Options o) {
    if (o.preferencesPath.empty()) o.preferencesPath = (tmp.dir / "preferences.json").string();
    auto s = startupGame::create(std::move(o));
    EXPECT_TRUE(s) << s.error().text();
    if (!s) return nullptr;
    (*s)->layout(screen.width(), screen.height());  // the window is the test's screen
    return std::move(*s);
  }
  // Starts the client and drives its start-up screen until the game is built.
  void startGame(Options o) {
    startup = open(std::move(o));
    ASSERT_TRUE(startup);
    ASSERT_TRUE(until([&] { return startup->game() != nullptr; }));
  }

  // One tick; while the start-up screen shows its notice, the notice is drawn too (its
  // work goes on only once a notice is on screen). The game's frames are drawn only when
  // looked at: drawing every tick of a long run costs minutes in a checked build.
  base::Status tick(startupGame& s) {
    auto r = s.update(src.tick());
    if (r && s.game() == nullptr) s.draw(screen);
    return r;
  }
  base::Status tick() { return tick(*startup); }
  void frame() {
    screen.clear();
    startup->draw(screen);
  }
  void shot(const std::string& name) {
    frame();
    saveShot(screen, tmp.dir, name);
  }
  // Ticks the screen until the condition holds, at most for the deadline; a tick's error
  // fails the test.
  bool until(startupGame& s, const std::function<bool()>& done,
             std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (auto r = tick(s); !r) {
        ADD_FAILURE() << r.error().text();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool until(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    return until(*startup, done, deadline);
  }

  Game& game() { return *startup->game(); }
  protocol::Entity& own() { return *game().ownEntity(); }
  const std::string& lastLine() { return game().lines.back(); }

  // Carries the player to a point and lets one tick settle the camera on it.
  void carry(double x, double y) {
    ASSERT_TRUE(game().area->Walkable(x, y)) << x << "," << y;
    own().X = x;
    own().Y = y;
    ASSERT_TRUE(tick());
  }
  // Puts the cursor over a world point.
  void aim(double wx, double wy) {
    const double s = game().renderScale();
    src.mouseMove({(wx - game().camera.X) * s + 0.5, (wy - game().camera.Y) * 0.7071067811865476 * s + 0.5});
  }
  void press(engine::Key k) {
    src.keyDown(k);
    ASSERT_TRUE(tick());
    src.keyUp(k);
    ASSERT_TRUE(tick());
  }
  // Clicks an item of a window with the left button, where the last frame drew it.
  void click(const vorn::ItemRef& item) {
    frame();  // lays the windows out
    const vorn::intRect r = item->DrawRect.getRectangle();
    ASSERT_LT(r.X0, r.X1) << "the item is not drawn";
    src.mouseMove({(r.X0 + r.X1) / 2.0, (r.Y0 + r.Y1) / 2.0});
    ASSERT_TRUE(tick());
    src.mouseButtonDown(engine::MouseButton::Left);
    ASSERT_TRUE(tick());
    src.mouseButtonUp(engine::MouseButton::Left);
    ASSERT_TRUE(tick());
  }
  // A walkable point `distance` from a point, the first of eight directions from the north.
  std::optional<world::Point> beside(double x, double y, double distance) {
    for (int j = 0; j < 8; ++j) {
      const double a = j * 0.7853981633974483;
      const world::Point q{x + std::sin(a) * distance, y - std::cos(a) * distance};
      if (game().area->Walkable(q.X, q.Y)) return q;
    }
    return std::nullopt;
  }
  // A walkable point within reach of a stand.
  world::Point besideStand(std::string_view id) {
    const world::Map& area = *game().area;
    for (double r = 40; r <= 120; r += 8) {
      for (int j = 0; j < 16; ++j) {
        const double a = j * 0.39269908169872414;
        for (const world::Object& v : area.Vendors) {
          if (v.VendorID != id) continue;
          const world::Point q{v.X + std::cos(a) * r, v.Y + std::sin(a) * r};
          if (area.Walkable(q.X, q.Y) && area.VendorInReach(id, q.X, q.Y)) return q;
        }
      }
    }
    ADD_FAILURE() << "no place beside " << id;
    return {};
  }
  // Hunts the level-2 rabbit of the western spawn of the sample woodlands with the spear,
  // approached (from the north where it can) and struck (a blow can miss; the player tries again). `hit` is
  // the chat line of the blow that landed, empty when none did.
  void huntRabbit(std::string& hit) {
    Game& g = game();
    ASSERT_NO_FATAL_FAILURE(carry(1000, 2440));
    for (int attempt = 0; attempt < 12 && hit.empty(); ++attempt) {
      const auto rabbit = std::ranges::find_if(g.online.entities, [](const protocol::Entity& e) {
        return e.Asset == "rabbit" && e.Level == 2 && e.Activity != "injured";
      });
      if (rabbit == g.online.entities.end()) {
        ASSERT_NO_FATAL_FAILURE(carry(1000, 2400));
        continue;
      }
      const world::Point at{rabbit->X, rabbit->Y};
      const std::optional<world::Point> by = beside(at.X, at.Y, 40);
      if (!by) {
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());  // the rabbit moves on
        continue;
      }
      ASSERT_NO_FATAL_FAILURE(carry(by->X, by->Y));
      aim(at.X, at.Y);
      src.mouseButtonDown(engine::MouseButton::Left);
      ASSERT_TRUE(tick());
      src.mouseButtonUp(engine::MouseButton::Left);
      for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());
      for (const std::string& line : g.lines) {
        if (line.starts_with("Rabbit hit.")) hit = line;
      }
    }
  }
  // With the rod in hand: fishes from the northern shore of the sample woodlands' pond,
  // facing south, until a fish bites, and reels it in.
  void catchAFish() {
    Game& g = game();
    const auto shore = [&](double x, double y) {
      return g.area->Walkable(x, y - 4) && g.area->Walkable(x, y) && g.area->FishingWater(x, y, 0);
    };
    double x = 2900, y = 1200;
    for (const double cx : {2900.0, 2850.0, 2950.0, 2800.0, 3000.0}) {
      for (y = 1200; y < 1700 && !shore(cx, y); y += 4) {
      }
      x = cx;
      if (y < 1700) break;
    }
    ASSERT_LT(y, 1700);
    ASSERT_NO_FATAL_FAILURE(carry(x, y - 4));  // a step north of it; a step south faces the water
    src.keyDown(engine::Key::S);
    ASSERT_TRUE(tick());
    src.keyUp(engine::Key::S);
    ASSERT_TRUE(tick());
    ASSERT_NEAR(own().Y, y, 1e-9);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
    EXPECT_TRUE(g.fishingInput.fishingAvailable);
    src.keyDown(engine::Key::E);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());
    src.keyUp(engine::Key::E);
    ASSERT_TRUE(tick());
    EXPECT_EQ(lastLine(), "Line cast. Watch the float for a bite.");
    for (int i = 0; i < 600 && !g.fishingInput.fishing.Biting(); ++i) ASSERT_TRUE(tick());
    ASSERT_TRUE(g.fishingInput.fishing.Biting());
    shot("bite.png");
    EXPECT_TRUE(tunicAt(own().X, own().Y));
    // The pond beside the float: dark water, bluer than it is red.
    const position water = project(g.fishingInput.fishing.X + 48, g.fishingInput.fishing.Y, 0, g.camera, g.renderScale());
    const engine::Color c = engine::testing::pixelAt(screen, static_cast<int>(water.X), static_cast<int>(water.Y));
    EXPECT_GT(c.b, c.r) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_LT(c.r, 60);
    const std::size_t fish = g.inventory.Count("fish");
    ASSERT_NO_FATAL_FAILURE(press(engine::Key::E));
    EXPECT_EQ(lastLine(), "Caught a fish!");
    EXPECT_EQ(g.inventory.Count("fish"), fish + 1);
  }
  // Whether the 3D ranger shows above the feet of a point of the last frame.
  bool tunicAt(double x, double y) {
    const position at = project(x, y, 0, game().camera, game().renderScale());
    const engine::Color c =
        engine::testing::pixelAt(screen, static_cast<int>(at.X), static_cast<int>(at.Y - 35 * game().renderScale()));
    return c.r > c.g && c.r > c.b + 20;  // the 3D ranger, warm against the green ground
  }

  scratch tmp{"client-run"};
  engine::InputSource src;
  engine::Image screen;
  std::unique_ptr<startupGame> startup;
};

}  // namespace client::testsupport
