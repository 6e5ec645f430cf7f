// Faults the client survives, each in a run of the real client: an installed release that
// was damaged on disk and is repaired from the asset server, a second client started while
// the first installs, and the game server going away in the middle of a session and coming
// back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/ranges.h>

#include "game/assetpack/http_testing.h"
#include "game/assetpack/release.h"
#include "game/assets/assets.h"
#include "game/client/net/session.h"
#include "game/client/screens/sample_run_testing.h"
#include "tools/release-tool/assetserver.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using engine::Key;
namespace fs = std::filesystem;
using testsupport::listing;
using testsupport::sampleReleaseFolder;

class Faults : public testsupport::clientRun {
 protected:
  // An asset server for the sample release of this build, and an empty asset cache.
  void serveSample() {
    fs::create_directories(www / build);
    ASSERT_TRUE(releasetool::writeServerFiles((www / build).string(), sampleReleaseFolder().string(), {}));
    fs::create_directories(cache);
    server = std::make_unique<assetpack::test::HTTPServer>(www.string());
  }
  Options cacheOptions() const { return {.AssetCache = cache.string(), .AssetURL = server->url(), .Mute = true}; }
  // Ticks the screen until the condition holds, noting each status line it shows.
  bool watch(startupGame& s, const std::function<bool()>& done) {
    return until(s, [&] {
      const std::string line = s.status();
      if (seen.empty() || seen.back() != line) seen.push_back(line);
      return done();
    });
  }
  // Whether the lines seen include these, in this order.
  bool sawInOrder(const std::vector<std::string>& want) const {
    auto at = seen.begin();
    for (const std::string& w : want) {
      at = std::find_if(at, seen.end(), [&](const std::string& s) { return s.starts_with(w); });
      if (at == seen.end()) return false;
    }
    return true;
  }
  // The release installed in the cache opens and passes the full check.
  void expectSoundInstall() {
    auto r = assetpack::OpenInstalled((cache / build).string(), buildinfo::Release());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(r->Verify());
    r->Close();
    EXPECT_EQ(listing(cache), (std::vector<std::string>{build, build + ".download.lock"}))
        << "no work folder is left, no second copy made";
  }

  const std::string build = buildinfo::Number();
  const fs::path www = tmp.dir / "www", cache = tmp.dir / "cache";
  std::unique_ptr<assetpack::test::HTTPServer> server;
  std::vector<std::string> seen;  // the status lines in the order shown
};

// The first listed pack of an installed release.
fs::path firstPack(const fs::path& release) {
  for (const auto& e : fs::directory_iterator(release)) {
    if (e.path().extension() == ".pak" && e.path().filename() != "catalog.pak") return e.path();
  }
  return {};
}

TEST_F(Faults, DamagedInstallIsRepairedFromTheAssetServer) {
  serveSample();
  const struct {
    const char* name;
    std::function<void(const fs::path&)> damage;
  } damages[] = {
      {"a flipped byte in a pack",
       [](const fs::path& dir) {
         const fs::path pack = firstPack(dir);
         std::fstream f(pack, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(static_cast<std::streamoff>(fs::file_size(pack) / 2));
         const char c = static_cast<char>(f.get());
         f.seekp(static_cast<std::streamoff>(fs::file_size(pack) / 2));
         f.put(static_cast<char>(c ^ 0x20));
       }},
      {"a truncated catalogue",
       [](const fs::path& dir) { fs::resize_file(dir / "catalog.pak", fs::file_size(dir / "catalog.pak") / 2); }},
  };
  bool first = true;
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    fs::remove_all(cache);
    fs::create_directories(cache);
    fs::copy(sampleReleaseFolder(), cache / build, fs::copy_options::recursive);
    d.damage(cache / build);
    ASSERT_FALSE(assetpack::OpenInstalled((cache / build).string(), buildinfo::Release()));
    seen.clear();
    server->reset();
    startup = open(cacheOptions());
    ASSERT_TRUE(startup);
    if (first) {
      // The asset server is not serving yet: the screen says so and waits for the player.
      server->missing(build + "/manifest.json");
      ASSERT_TRUE(watch(*startup, [&] { return startup->assetError().has_value(); }));
      EXPECT_EQ(assetFailureText(*startup->assetError()),
                "Unable to prepare artwork\nasset manifest: HTTP 404\nPress Enter to retry or Escape to close");
      EXPECT_TRUE(fs::exists(cache / build / "catalog.pak")) << "the damaged copy stays until it is replaced";
      shot("repair-failed.png");
      server->reset();
      src.keyDown(Key::Enter);
      ASSERT_TRUE(tick());
      src.keyUp(Key::Enter);
    }
    // The repair downloads the whole release; the notice shows its progress.
    server->holdAfter(build + "/assets.zip", 4096);
    ASSERT_TRUE(watch(*startup, [&] { return startup->status().starts_with("Downloading assets.zip — "); }));
    if (first) {
      shot("repair-downloading.png");
      // The notice: a box in the middle of the dark screen, its text light.
      EXPECT_EQ(engine::testing::pixelAt(screen, 20, 20), (engine::Color{17, 22, 22, 255}));
      int light = 0;
      for (int x = 300; x < 980; ++x) light += engine::testing::pixelAt(screen, x, 400).r > 200 ? 1 : 0;
      EXPECT_GT(light, 20);
    }
    server->release();
    ASSERT_TRUE(watch(*startup, [&] { return startup->status() == loadingArtworkText; }));
    EXPECT_FALSE(startup->assetError());
    EXPECT_TRUE(sawInOrder({"Downloading assets.zip — ", "Loading artwork"}))
        << fmt::format("{}", fmt::join(seen, " | "));
    // The repaired release is the one the process reads.
    EXPECT_TRUE(assets::AssetFiles().Open("ui/login-woodland.png"));
    startup->Close();
    startup.reset();
    expectSoundInstall();
    first = false;
  }
}

TEST_F(Faults, SecondClientWhileTheFirstInstalls) {
  serveSample();
  server->holdAfter(build + "/assets.zip", 4096);
  startup = open(cacheOptions());
  ASSERT_TRUE(startup);
  ASSERT_TRUE(until([&] { return startup->status().starts_with("Downloading assets.zip — "); }));

  // The second client finds the cache locked: it says so at once and waits for the player.
  std::unique_ptr<startupGame> second = open(cacheOptions());
  ASSERT_TRUE(second);
  ASSERT_TRUE(until(*second, [&] { return second->assetError().has_value(); }));
  const std::string text = assetFailureText(*second->assetError());
  EXPECT_TRUE(
      text.starts_with("Unable to prepare artwork\nanother client is updating assets; wait for it to finish, "
                       "then retry: "))
      << text;
  screen.clear();
  second->draw(screen);
  testsupport::saveShot(screen, tmp.dir, "second-client.png");
  int workFolders = 0;
  for (const std::string& name : listing(cache)) workFolders += name.starts_with(".download-") ? 1 : 0;
  EXPECT_EQ(workFolders, 1) << "only the first client works in the cache";
  EXPECT_FALSE(fs::exists(cache / build));

  // The first finishes; the second's retry opens what the first installed.
  server->release();
  ASSERT_TRUE(until([&] { return startup->status() == loadingArtworkText; }));
  EXPECT_FALSE(startup->assetError());
  src.keyDown(Key::Enter);
  ASSERT_TRUE(tick(*second));
  src.keyUp(Key::Enter);
  EXPECT_EQ(second->status(), checkingArtworkText);
  ASSERT_TRUE(until(*second, [&] { return second->status() == loadingArtworkText || second->assetError(); }));
  EXPECT_FALSE(second->assetError()) << second->assetError()->text();
  EXPECT_EQ(server->count(build + "/assets.zip"), 1) << "the release was downloaded once";
  second->Close();
  startup->Close();
  expectSoundInstall();
}

TEST_F(Faults, ServerKilledMidSessionAndBack) {
  const std::string ca = (tmp.dir / "ca.pem").string();
  auto first = testserver::Server::Start({.port = 0, .caOut = ca});
  ASSERT_TRUE(first) << first.error().text();
  const std::uint16_t port = (*first)->port();
  startGame(
      {.AssetDirectory = sampleReleaseFolder().string(), .TLSCA = ca, .Address = (*first)->address(), .Mute = true});
  Game& g = game();
  ASSERT_TRUE(g.loginOpen());
  // The player dismisses a report over the login window, fills it in and logs in.
  const auto logIn = [&] {
    if (g.ui.errorWindow) {
      click(g.ui.errorWindow->DefaultButton);
      ASSERT_FALSE(g.ui.errorWindow);
    }
    g.setFieldText(g.username, "Wren_1");
    g.setFieldText(g.password, "correct horse battery");
    click(g.connectButton);
  };
  // Logged in, with the player in the world the server reports.
  const auto connected = [&] {
    return g.connection != nullptr && g.online.hasSnapshot &&
           std::ranges::any_of(g.online.entities, [&](const protocol::Entity& e) { return g.isSelf(e.ID); });
  };

  logIn();
  ASSERT_TRUE(until(connected)) << g.statusText() << " / " << testsupport::dialogText(g);
  EXPECT_EQ(g.statusText(), "Connected");
  src.keyDown(Key::D);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(tick());
  src.keyUp(Key::D);

  // The server goes away: the player is told in the dialog and the chat, back at the login.
  first->reset();
  ASSERT_TRUE(until([&] { return g.connection == nullptr; }));
  EXPECT_EQ(testsupport::dialogTitle(g), "Disconnected");
  const std::string told = testsupport::dialogText(g);
  // Which text depends on what the session notices first: the control connection's end
  // or the refused datagrams.
  EXPECT_TRUE(told == lostDisconnectedText || told == lostConnectionText) << told;
  EXPECT_EQ(lastLine(), told);
  EXPECT_EQ(g.statusText(), "Disconnected");
  EXPECT_TRUE(g.loginOpen());
  EXPECT_TRUE(g.online.entities.empty());
  EXPECT_TRUE(g.shown.positions.empty()) << "nothing of the lost world is displayed";
  EXPECT_TRUE(g.shown.motions.empty());
  EXPECT_EQ(g.connectButton->Text, "Log in");
  shot("disconnected.png");
  {
    // The report is drawn over the login window: its text light on the dialog's dark body.
    const vorn::intRect r = g.ui.errorText->DrawRect.getRectangle();
    int light = 0, dark = 0;
    for (int y = r.Y0; y < r.Y1; ++y) {
      for (int x = r.X0; x < r.X1; ++x) {
        const engine::Color c = engine::testing::pixelAt(screen, x, y);
        light += c.r > 200 && c.g > 200 ? 1 : 0;
        dark += std::max({c.r, c.g, c.b}) < 60 ? 1 : 0;
      }
    }
    EXPECT_GT(light, 100);
    EXPECT_GT(dark, (r.X1 - r.X0) * (r.Y1 - r.Y0) / 2);
  }
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());  // the game goes on without a session

  // While it is away a login fails with the reason, and the window stays ready.
  logIn();
  ASSERT_TRUE(until([&] { return !g.connecting; }));
  EXPECT_FALSE(g.connection);
  EXPECT_EQ(testsupport::dialogTitle(g), "Unable to connect");
  EXPECT_EQ(g.statusText(), "Connection failed. Please try again.");

  // Back on the same port, with a new authority written where the client reads it.
  auto second = testserver::Server::Start({.port = port, .caOut = ca});
  ASSERT_TRUE(second) << second.error().text();
  logIn();
  ASSERT_TRUE(until(connected)) << g.statusText() << " / " << testsupport::dialogText(g);
  EXPECT_EQ(g.statusText(), "Connected");
  EXPECT_EQ(testsupport::dialogTitle(g), "");
  EXPECT_FALSE(g.loginOpen());
  EXPECT_EQ((*second)->connected(), 1);
  EXPECT_EQ((*second)->hellos().back().Username, "Wren_1");
  shot("back.png");
}

}  // namespace
}  // namespace client
