// Runs the brackwold program itself: exit statuses, what it prints, what it leaves on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/assets/assets.h"
#include "game/buildinfo/buildinfo.h"
#include "game/client/client_testing.h"
#include "game/client/core/startup.h"
#include "tools/release-tool/sample.h"

extern char** environ;

namespace {

using namespace client::testsupport;

struct outcome {
  int status = -1;  // the exit status, -1 when the program did not exit normally
  bool stopped = false;  // still running when asked to close
  std::string out, err;
};

// Whether a run is left to end by itself or asked to close once its start-up has settled.
enum class ending { byItself, closeWhenSettled };

// Runs the program in the folder `cwd` with the arguments, the test's environment changed
// by `env` (an empty value removes the variable).
// With `closeWhenSettled`, the program is asked to close (SIGTERM, which the window library
// turns into the window's close request) once it reports its start-up settled (the game's
// first frame or the failure notice drawn) by creating the file its ready-file variable
// names. A run that never gets there is ended after `giveUp` and counts as not stopped.
outcome run(const std::vector<std::string>& args, const fs::path& cwd, const std::map<std::string, std::string>& env,
            ending end = ending::byItself) {
  const fs::path readyFile = cwd.parent_path() / (cwd.filename().string() + ".ready");
  fs::remove(readyFile);
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) {
      vars.erase(k);
    } else {
      vars[k] = v;
    }
  }
  if (end == ending::closeWhenSettled) vars[client::readyFileVariable] = readyFile.string();
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = BRACKWOLD_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> argCopy = args;
  for (auto& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  const fs::path outFile = cwd.parent_path() / (cwd.filename().string() + ".out");
  const fs::path errFile = cwd.parent_path() / (cwd.filename().string() + ".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  outcome o;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (end == ending::closeWhenSettled) {
      // Not a pace: only a bound on a run that hangs before its window is up.
      constexpr auto giveUp = std::chrono::minutes(10);
      const auto due = std::chrono::steady_clock::now() + giveUp;
      while (::waitpid(pid, &status, WNOHANG) == 0) {
        const bool settled = fs::exists(readyFile);
        if (settled || std::chrono::steady_clock::now() >= due) {
          o.stopped = settled;
          ::kill(pid, settled ? SIGTERM : SIGKILL);
          ::waitpid(pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else {
      ::waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  o.out = slurp(outFile);
  o.err = slurp(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  fs::remove(readyFile);
  return o;
}

// An empty home and working folder, with no configuration or data folders named.
struct emptyHome {
  scratch home{"home"};
  scratch cwd{"cwd"};
  std::map<std::string, std::string> env{
      {"HOME", home.dir.string()}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}};
  bool untouched() const { return fs::is_empty(home.dir) && fs::is_empty(cwd.dir); }
};

TEST(Brackwold, VersionTouchesNothing) {
  emptyHome h;
  outcome o = run({"-version"}, h.cwd.dir, h.env);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Brackwold — Build 8\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(h.untouched());
}

// The toolkit starts when the client first needs it: printing the version reads no palette
// of the working folder, so a broken one there is not reported.
TEST(Brackwold, VersionReadsNoThemes) {
  emptyHome h;
  spit(h.cwd.dir / "themes/palettes/AccentDark.json", "{\"Colors\": ");
  spit(h.cwd.dir / "themes/styles/Default.json", "not a style");
  outcome o = run({"-version"}, h.cwd.dir, h.env);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Brackwold — Build 8\n");
  EXPECT_EQ(o.err, "");
}

TEST(Brackwold, HelpAndBadCommandLines) {
  emptyHome h;
  outcome help = run({"-h"}, h.cwd.dir, h.env);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage of brackwold:\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("  -assets-dir string\n"), std::string::npos);

  outcome unknown = run({"--frob"}, h.cwd.dir, h.env);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err.rfind("flag provided but not defined: -frob\nUsage of brackwold:\n", 0), 0u) << unknown.err;
  EXPECT_TRUE(unknown.err.ends_with(" flag provided but not defined: -frob\n")) << unknown.err;  // and logged

  outcome mask = run({"-mask", "grass"}, h.cwd.dir, h.env);
  EXPECT_EQ(mask.status, 1);
  EXPECT_TRUE(mask.err.ends_with(" unknown mask \"grass\"\n")) << mask.err;
  EXPECT_TRUE(h.untouched());
}

// True when the run failed for want of a window with an OpenGL context (headless machines
// without a GPU driver): the tests that need one skip.
bool noWindow(const outcome& o) {
  for (const char* reason : {"engine: starting video", "engine: opening the window", "engine: no OpenGL",
                             "engine: OpenGL 3.3 core is needed"}) {
    if (o.status == 1 && o.err.find(reason) != std::string::npos) return true;
  }
  return false;
}

// The sample release written once for this program.
const fs::path& sample() {
  static scratch dir("sample");
  static const bool written = [] {
    auto s = releasetool::sampleRelease(static_cast<std::uint64_t>(buildinfo::Release())).write(dir.dir.string());
    EXPECT_TRUE(s) << s.error().text();
    return true;
  }();
  (void)written;
  return dir.dir;
}

// A release folder that does not exist: the start-up screen shows the failure and waits for
// Enter or Escape (nothing is retried by itself); closing the window ends the run normally.
TEST(Brackwold, MissingReleaseWaitsOnItsNotice) {
  emptyHome h;
  outcome o = run({"-assets-dir", "/nonexistent", "-mute"}, h.cwd.dir, h.env, ending::closeWhenSettled);
  if (noWindow(o)) GTEST_SKIP() << o.err;
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(h.untouched());
}

TEST(Brackwold, SampleReleaseRunsUntilClosed) {
  emptyHome h;
  outcome o = run({"-assets-dir", sample().string(), "-mute"}, h.cwd.dir, h.env, ending::closeWhenSettled);
  if (noWindow(o)) GTEST_SKIP() << o.err;
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(o.status, 0) << o.err;
  // Nothing is saved until a preference or a name changes.
  EXPECT_TRUE(h.untouched());
}

// The colour at (x, y) of a decoded picture, as 8-bit RGBA.
base::Color colorAt(const base::Image& img, int x, int y) { return img.At(x, y).convert(base::Model::RGBA); }

// The picture a screenshot run wrote, decoded.
base::Result<std::unique_ptr<base::Image>> readShot(const fs::path& shot) {
  base::fs::MemoryFS files({{"out.png", slurp(shot)}});
  auto file = files.Open("out.png");
  if (!file) return std::unexpected(file.error());
  return assets::DecodeImage(**file);
}

TEST(Brackwold, PreviewScreenshotOfTheSampleWoodlands) {
  emptyHome h;
  scratch out("shot");
  const fs::path shot = out.dir / "out.png";
  outcome o = run({"-assets-dir", sample().string(), "-preview", "-screenshot", shot.string()}, h.cwd.dir, h.env);
  if (noWindow(o)) GTEST_SKIP() << o.err;
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(h.untouched());  // a screenshot run reads and writes no user files

  auto picture = readShot(shot);
  ASSERT_TRUE(picture) << picture.error().text();
  const base::Image& img = **picture;
  ASSERT_EQ(img.Bounds().dx(), 1920);
  ASSERT_EQ(img.Bounds().dy(), 1080);
  // The player stands in the middle of the woodlands, the camera on them: the 3D ranger
  // above the feet at the centre, warm (skin, linen and leather) against the green ground.
  for (int y : {480, 495, 505, 515}) {
    const base::Color body = colorAt(img, 960, y);
    EXPECT_GT(body.r, body.g) << y;
    EXPECT_GT(body.r, body.b + 20) << y;
  }
  const base::Color ground = colorAt(img, 200, 900);
  EXPECT_EQ(ground.a, 255);
  EXPECT_GT(ground.g, ground.r);
  EXPECT_GT(ground.g, ground.b);
}

// A screenshot run has nobody to answer the failure notice: the notice is the frame it
// writes, and the run ends with the failure.
TEST(Brackwold, ScreenshotRunWritesTheFailureNoticeAndFails) {
  emptyHome h;
  scratch out("failure-shot");
  const fs::path shot = out.dir / "out.png";
  outcome o = run({"-assets-dir", "/nonexistent", "-screenshot", shot.string()}, h.cwd.dir, h.env);
  if (noWindow(o)) GTEST_SKIP() << o.err;
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(" Unable to prepare artwork: "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("/nonexistent/"), std::string::npos) << o.err;
  EXPECT_TRUE(h.untouched());

  auto picture = readShot(shot);
  ASSERT_TRUE(picture) << picture.error().text();
  const base::Image& img = **picture;
  ASSERT_EQ(img.Bounds().dx(), 1920);
  ASSERT_EQ(img.Bounds().dy(), 1080);
  const base::Color background = base::Color::rgba(17, 22, 22, 255), outline = base::Color::rgba(150, 131, 99, 255);
  for (auto [x, y] : {std::pair{5, 5}, std::pair{1914, 5}, std::pair{960, 200}, std::pair{5, 1074}}) {
    EXPECT_EQ(colorAt(img, x, y), background) << x << "," << y;
  }
  // The framed box in the middle: its left and right edges on the middle row, the same
  // distance from the sides, and light text between them.
  int left = -1, right = -1;
  for (int x = 0; x < 1920; ++x) {
    if (colorAt(img, x, 540) != outline) continue;
    if (left < 0) left = x;
    right = x;
  }
  ASSERT_GT(left, 0);
  EXPECT_LT(left, 600);
  EXPECT_NEAR(1919 - right, left, 1);
  int light = 0;
  for (int y = 500; y < 580; ++y) {
    for (int x = left; x <= right; ++x) light += colorAt(img, x, y).r > 200 ? 1 : 0;
  }
  EXPECT_GT(light, 500);
}

TEST(Brackwold, AudioFailureIsFatalAndNamesMute) {
  emptyHome h;
  h.env["SDL_AUDIODRIVER"] = "no-such-driver";
  outcome o = run({"-assets-dir", sample().string()}, h.cwd.dir, h.env);
  if (noWindow(o)) GTEST_SKIP() << o.err;
  EXPECT_EQ(o.status, 1);
  // The error is "load game sounds: " and its cause, nothing more; the way to start anyway
  // is a log line of its own.
  const std::size_t at = o.err.find("load game sounds: ");
  ASSERT_NE(at, std::string::npos) << o.err;
  const std::string line = o.err.substr(at, o.err.find('\n', at) - at);
  EXPECT_GT(line.size(), std::string_view("load game sounds: ").size()) << line;
  EXPECT_EQ(line.find("-mute"), std::string::npos) << line;
  EXPECT_NE(o.err.find("start with -mute to play without sound"), std::string::npos) << o.err;

  outcome muted = run({"-assets-dir", sample().string(), "-mute"}, h.cwd.dir, h.env, ending::closeWhenSettled);
  EXPECT_TRUE(muted.stopped);
  EXPECT_EQ(muted.status, 0) << muted.err;
}

}  // namespace
