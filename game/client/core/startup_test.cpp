#include "game/client/core/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "engine/png.h"
#include "engine/window_testing.h"
#include "game/assetpack/http_testing.h"
#include "game/assets/assets.h"
#include "game/buildinfo/buildinfo.h"
#include "game/client/client_testing.h"
#include "game/client/screens/notice.h"
#include "game/world/world_testing.h"
#include "tools/release-tool/assetserver.h"
#include "tools/release-tool/sample.h"
#include "game/client/screens/sample_run_testing.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using namespace client::testsupport;
using namespace std::chrono_literals;
using engine::Color;
using engine::Key;
using engine::testing::pixelAt;

constexpr Color background{17, 22, 22, 255};

// The sample release of this build, written once for this test program.
const std::string& sampleFolder() {
  static const std::string path = testsupport::sampleReleaseFolder().string();
  return path;
}

// Drives a start-up screen as the loop does: one tick of input, then a frame.
class StartupTest : public testsupport::clientRun {
 protected:
  void start(Options o) {
    o.preferencesPath = (tmp.dir / "preferences.json").string();
    auto s = startupGame::create(std::move(o));
    ASSERT_TRUE(s) << s.error().text();
    startup = std::move(*s);
  }
  // One tick of input; no frame (the tests draw when they look).
  base::Status tick() { return startup->update(src.tick()); }
  // Ticks until the condition holds (at most about ten seconds); the notice is on screen.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      if (auto s = tick(); !s) return false;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }
};

TEST(MainWindow, SizeAndTitle) {
  const struct {
    int width, height, wantWidth, wantHeight;
  } cases[] = {{1920, 1080, 1920, 1080}, {800, 600, 1280, 800}, {2560, 0, 2560, 800}, {-5, 900, 1280, 900}};
  for (const auto& c : cases) {
    const engine::WindowOptions w = mainWindowOptions({.WindowWidth = c.width, .WindowHeight = c.height});
    EXPECT_EQ(w.width, c.wantWidth);
    EXPECT_EQ(w.height, c.wantHeight);
    EXPECT_EQ(w.title, "Brackwold — Build 8");
    EXPECT_TRUE(w.resizable);
  }
}

TEST_F(StartupTest, FailureNoticeRetryAndEscape) {
  start({.AssetDirectory = "/nonexistent"});
  EXPECT_EQ(startup->layout(1000, 700), (engine::Size{1280, 800}));  // never below 1280 by 800
  // Nothing starts before the first notice is on screen.
  ASSERT_TRUE(tick());
  EXPECT_FALSE(startup->taskRunning());
  frame();
  EXPECT_EQ(pixelAt(screen, 0, 0), background);
  // With no status yet the notice reads "Loading artwork": a box just as wide as that text.
  const vorn::Face face = noticeFace(32);
  auto boxLeft = [&](const std::string& shown) {
    const auto [widest, lines] = vorn::WrapText(shown, face, 1280 - 120);
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    return static_cast<int>(std::floor((1280 - vorn::measureText(joined, face, 40).width) / 2 - 28));
  };
  auto outlineAt = [&](int y) {
    for (int x = 0; x < 1280; ++x) {
      if (pixelAt(screen, x, y) == Color{150, 131, 99, 255}) return x;
    }
    return -1;
  };
  EXPECT_EQ(startup->status(), "");
  EXPECT_NEAR(outlineAt(400), boxLeft("Loading artwork"), 1);
  EXPECT_GT(std::abs(boxLeft("Loading artwork") - boxLeft("Checking artwork")), 3);
  ASSERT_TRUE(tick());
  EXPECT_TRUE(startup->taskRunning());
  ASSERT_TRUE(until([&] { return startup->assetError().has_value(); }));
  EXPECT_FALSE(startup->taskRunning());

  // The failure notice: its text, and the picture.
  const std::string text = assetFailureText(*startup->assetError());
  EXPECT_EQ(text.rfind("Unable to prepare artwork\n", 0), 0u);
  EXPECT_TRUE(text.ends_with("\nPress Enter to retry or Escape to close"));
  EXPECT_NE(text.find("/nonexistent"), std::string::npos) << text;
  frame();
  saveShot(screen, tmp.dir, "startup-failure.png");
  // The box: a dark fill framed in brass, centred, holding light text.
  const auto [widest, lines] = vorn::WrapText(text, face, 1280 - 120);
  ASSERT_EQ(lines.size(), 3u);
  std::string joined = lines[0] + "\n" + lines[1] + "\n" + lines[2];
  const engine::TextSize size = vorn::measureText(joined, face, 40);
  const int top = static_cast<int>(std::floor((800 - size.height) / 2 - 18));
  const int left = boxLeft(text);
  int light = 0;
  EXPECT_NEAR(outlineAt(400), left, 1);
  EXPECT_EQ(pixelAt(screen, 640, top - 3), background);
  EXPECT_EQ(pixelAt(screen, 640, top + 4), background);  // the box's own fill is the same colour
  for (int x = left; x < 1280 - left; ++x) {
    if (pixelAt(screen, x, 398).r > 200) ++light;  // a row through the middle line's letters
  }
  EXPECT_GT(light, 20);

  // Enter restarts the task in the same tick.
  src.keyDown(Key::Enter);
  ASSERT_TRUE(tick());
  src.keyUp(Key::Enter);
  EXPECT_FALSE(startup->assetError());
  EXPECT_TRUE(startup->taskRunning());
  EXPECT_EQ(startup->status(), "Checking artwork");
  ASSERT_TRUE(until([&] { return startup->assetError().has_value(); }));

  // Escape ends the loop normally.
  src.keyDown(Key::Escape);
  auto end = tick();
  ASSERT_FALSE(end);
  EXPECT_TRUE(engine::isTermination(end.error()));
}

TEST_F(StartupTest, HandOverBuildsTheGame) {
  scopedEnv audio("SDL_AUDIODRIVER", "dummy");
  scopedEnv xdg("XDG_CONFIG_HOME", (tmp.dir / "config").string());
  const std::string& release = sampleFolder();
  start({.AssetDirectory = release});
  EXPECT_EQ(startup->layout(1400, 700), (engine::Size{1400, 800}));
  frame();
  ASSERT_TRUE(until([&] { return startup->status() == "Loading artwork"; }));
  EXPECT_FALSE(startup->game());  // built in the next tick
  // The release is installed as the two file systems.
  EXPECT_TRUE(assets::AssetFiles().Open("ui/login-woodland.png"));

  auto handed = tick();  // builds the game and runs its first tick
  ASSERT_TRUE(handed) << handed.error().text();
  client::Game* g = startup->game();
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->area);
  EXPECT_EQ(g->area->ID, "lantern-woodlands");
  EXPECT_EQ(g->width, 1400);
  EXPECT_EQ(g->focus, (position{g->area->Spawn.X, g->area->Spawn.Y}));
  EXPECT_TRUE(g->audio);                                             // not muted
  EXPECT_EQ(startup->layout(1000, 700), (engine::Size{1280, 800}));  // forwarded
  EXPECT_EQ(g->height, 800);

  // The game's frame: the login picture covering the screen, and the login form whole
  // after the size change reset the layout (no scroll bar along its bottom).
  frame();
  saveShot(screen, tmp.dir, "login-background.png");
  ASSERT_TRUE(g->ui.login);
  EXPECT_EQ(g->ui.login->RequiresScroll(), (std::pair{false, false}));
  const vorn::point at = g->ui.login->GetPos(), size = g->ui.login->GetSize();
  EXPECT_EQ(at.X, (1280 - size.X) / 2);
  EXPECT_NEAR(pixelAt(screen, static_cast<int>(at.X + size.X / 2), static_cast<int>(at.Y + size.Y) - 6).r, 0x23, 12);
  auto file = assets::AssetFiles().Open("ui/login-woodland.png");
  auto picture = assets::DecodeImage(**file);
  ASSERT_TRUE(picture);
  ASSERT_EQ((*picture)->Bounds().dx(), 640);
  // At 1280 by 800 the 640 by 400 picture is drawn at twice its size, from the corner
  // (points clear of the login window and the tab bar).
  for (auto [px, py] : {std::pair{320, 40}, std::pair{40, 390}, std::pair{600, 250}}) {
    const base::Color want = (*picture)->At(px, py).convert(base::Model::RGBA);
    EXPECT_TRUE(
        engine::testing::near(pixelAt(screen, 2 * px + 1, 2 * py + 1), Color{want.r, want.g, want.b, want.a}, 4))
        << px << "," << py;
  }
  startup->Close();
  EXPECT_FALSE(g->loginBackground);
}

TEST_F(StartupTest, MutedAndScreenshotRunsHaveNoAudio) {
  const std::string& release = sampleFolder();
  for (Options o : {Options{.AssetDirectory = release, .Mute = true}, Options{.AssetDirectory = release,
                                                                      .Screenshot = (tmp.dir / "x.png").string(),
                                                                      .WindowWidth = 1500,
                                                                      .WindowHeight = 900}}) {
    start(o);
    if (!o.Screenshot.empty()) {
      EXPECT_EQ(startup->layout(1000, 700), (engine::Size{1500, 900}));  // the option size
    }
    frame();
    ASSERT_TRUE(until([&] { return startup->status() == "Loading artwork"; }));
    ASSERT_TRUE(tick());
    ASSERT_TRUE(startup->game());
    EXPECT_FALSE(startup->game()->audio);
    if (!o.Screenshot.empty()) {
      // The run ends with the first settled frame written.
      base::Status s;
      for (int i = 0; i < 600 && s; ++i) {
        frame();
        s = tick();
        std::this_thread::sleep_for(2ms);
      }
      ASSERT_FALSE(s);
      EXPECT_TRUE(engine::isTermination(s.error())) << s.error().text();
      EXPECT_TRUE(fs::exists(o.Screenshot));
    }
    startup->Close();
    startup.reset();
  }
}

TEST_F(StartupTest, CloseCancelsADownload) {
  const std::string& release = sampleFolder();
  const fs::path www = tmp.dir / "www";
  fs::create_directories(www / buildinfo::Number());
  ASSERT_TRUE(releasetool::writeServerFiles((www / buildinfo::Number()).string(), release, {}));
  assetpack::test::HTTPServer server(www.string());
  server.holdAfter(buildinfo::Number() + "/assets.zip", 4096);
  start({.AssetCache = (tmp.dir / "cache").string(), .AssetURL = server.url()});
  frame();
  ASSERT_TRUE(until([&] { return startup->status().starts_with("Downloading assets.zip"); })) << startup->status();
  const auto before = std::chrono::steady_clock::now();
  startup->Close();  // cancels the held download and waits for the task
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(startup->taskRunning());
  EXPECT_FALSE(startup->game());
  EXPECT_FALSE(fs::exists(tmp.dir / "cache" / buildinfo::Number()));
  server.stop();
}

// Release entries whose digests match but whose content their loaders refuse: the game is
// not built, the notice names the entry, Enter opens the release again and Escape closes.
TEST_F(StartupTest, DamagedArtworkEndsOnTheNoticeNamingItsEntry) {
  const struct {
    const char* entry;     // in the release
    const char* document;  // its damaged content
    const char* area;
    const char* named;     // the name the notice shows
    const char* says;      // a part of the loader's own error
  } cases[] = {
      {"assets/characters/ranger/mesh.json", R"({"version":2,"units":"feet","vertices":"none"})", "lantern-woodlands",
       "characters/ranger/mesh.json", "mesh.vertices"},
      {"assets/characters/boar/mesh.json", R"({"version":3,"units":"feet"})", "lantern-woodlands",
       "characters/boar/mesh.json", "expected a version 1 or 2 mesh"},
      {"assets/characters/ranger/animation.json", R"({"version":2,"frame_size":64})", "lantern-woodlands",
       "characters/ranger/animation.json", "invalid character animation scale or camera"},
      {"assets/reflections/ranger/reflection.json", R"({"version":1,"clips":[]})", "cottage",
       "reflections/ranger/reflection.json", "clips"},
  };
  bool retried = false;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    releasetool::SampleRelease damaged = releasetool::sampleRelease(static_cast<std::uint64_t>(buildinfo::Release()));
    ASSERT_TRUE(damaged.replaceJSON(c.entry, c.document));
    const fs::path folder = tmp.dir / ("damaged-" + std::to_string(++n));
    fs::create_directories(folder);
    ASSERT_TRUE(damaged.write(folder.string()));
    start({.AssetDirectory = folder.string(), .Area = c.area, .Preview = true, .Mute = true});
    startup->layout(screen.width(), screen.height());
    frame();
    ASSERT_TRUE(clientRun::until(*startup, [&] { return startup->assetError().has_value(); }));
    EXPECT_FALSE(startup->game());
    const std::string text = assetFailureText(*startup->assetError());
    EXPECT_EQ(text.rfind(std::string("Unable to prepare artwork\n") + c.named + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    frame();
    saveShot(screen, tmp.dir, "damaged-" + std::to_string(n) + ".png");
    EXPECT_EQ(pixelAt(screen, 0, 0), background);
    int light = 0;
    for (int y = 300; y < 500; y += 4) {
      for (int x = 0; x < screen.width(); ++x) {
        if (pixelAt(screen, x, y).r > 200) ++light;  // the notice's text, not the world
      }
    }
    EXPECT_GT(light, 200);

    if (!retried) {
      retried = true;
      src.keyDown(Key::Enter);
      ASSERT_TRUE(tick());
      src.keyUp(Key::Enter);
      EXPECT_FALSE(startup->assetError());
      EXPECT_EQ(startup->status(), "Checking artwork");
      ASSERT_TRUE(clientRun::until(*startup, [&] { return startup->assetError().has_value(); }));
      EXPECT_NE(startup->assetError()->text().find(c.named), std::string::npos);
    }
    src.keyDown(Key::Escape);
    auto end = tick();
    src.keyUp(Key::Escape);
    ASSERT_FALSE(end);
    EXPECT_TRUE(engine::isTermination(end.error()));
    startup->Close();
    startup.reset();
  }
}

// A screenshot run writes the first frame after tick 5 (50 with the preview boar) that has
// no artwork resize pending.
TEST_F(StartupTest, ScreenshotWaitsForItsTickAndSettledArtwork) {
  const fs::path shot = tmp.dir / "settled.png";
  Game g({.preferencesPath = (tmp.dir / "p.json").string(), .Screenshot = shot.string(), .Preview = true});
  world::Definition d = world::testing::meadow();
  d.Spawn = {2048, 2048};
  g.area = std::make_shared<world::Map>(world::testing::mapOf(d));
  g.enterPreview();
  g.tick = 5;
  g.Draw(screen);
  EXPECT_FALSE(g.screenshotDone);
  g.tick = 6;
  g.artworkResize.sizeChanged(artworkClock::now());  // a resize due in 500 ms holds it
  g.Draw(screen);
  EXPECT_FALSE(g.screenshotDone);
  EXPECT_FALSE(fs::exists(shot));
  g.artworkResize.areaLoaded();
  g.Draw(screen);
  ASSERT_TRUE(g.screenshotDone);
  EXPECT_FALSE(g.renderErr);
  EXPECT_TRUE(fs::exists(shot));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(shot).permissions()), 0666 & ~mask);
  auto ended = g.Update(src.tick());
  ASSERT_FALSE(ended);
  EXPECT_TRUE(engine::isTermination(ended.error()));

  // A screenshot that cannot be written ends the run with its error.
  Game bad({.preferencesPath = (tmp.dir / "p.json").string(),
            .Screenshot = (tmp.dir / "no-such-folder" / "x.png").string(),
            .Preview = true});
  bad.area = g.area;
  bad.enterPreview();
  bad.tick = 6;
  bad.Draw(screen);
  ASSERT_TRUE(bad.renderErr);
  EXPECT_FALSE(bad.Update(src.tick()));
  g.Close();
  bad.Close();
}

// The offline preview of the sample woodlands, walked north with W.
TEST_F(StartupTest, PreviewWalksNorthWithW) {
  const std::string& release = sampleFolder();
  start({.AssetDirectory = release, .Preview = true, .Mute = true});
  frame();
  ASSERT_TRUE(until([&] { return startup->game() != nullptr; }));
  Game& g = *startup->game();
  ASSERT_TRUE(g.ownEntity());
  ASSERT_TRUE(tick());
  frame();
  const protocol::Entity start = *g.ownEntity();
  EXPECT_EQ(g.focus, (position{start.X, start.Y}));
  saveShot(screen, tmp.dir, "preview-before.png");

  // The walk: thirty ticks, one frame drawn mid-stride (drawing each tick would only repeat
  // it, at the cost of seconds a frame on a software renderer in a checked build).
  src.keyDown(Key::W);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(tick());
    if (i == 15) frame();
  }
  src.keyUp(Key::W);
  ASSERT_TRUE(tick());
  frame();
  saveShot(screen, tmp.dir, "preview-after.png");
  const protocol::Entity& now = *g.ownEntity();
  EXPECT_EQ(now.X, start.X);
  EXPECT_NEAR(now.Y, start.Y - 120, 1e-6);  // half a second at 240 units a second
  EXPECT_EQ(now.Facing, 4);                 // north
  EXPECT_EQ(g.focus, (position{now.X, now.Y}));
  EXPECT_FALSE(g.shown.motions.at(1).moving);  // stopped in the last tick
  // The player is drawn where the camera puts them: the 3D ranger above the feet, warm
  // (skin, linen and leather) against the green ground.
  const position at = project(now.X, now.Y, 0, g.camera, g.renderScale());
  const Color c = pixelAt(screen, static_cast<int>(at.X), static_cast<int>(at.Y - 35 * g.renderScale()));
  EXPECT_GT(c.r, c.g);
  EXPECT_GT(c.r, c.b + 20);
}

}  // namespace
}  // namespace client
