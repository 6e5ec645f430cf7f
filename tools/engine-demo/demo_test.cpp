/*
 * Runs the built demo program as a child process and checks what it produces. The first test has
 * it write one screenshot and compares each listed probe pixel with its expected colour. The
 * second feeds it bad or help command lines and checks the exit status and the start of each
 * output stream.
 */
#include "tools/engine-demo/demo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "engine/png_testing.h"

#include "internal/subprocess/subprocess.h"

namespace engine_demo {
namespace {

using engine::testing::Picture;
using engine::testing::readPng;

TEST(EngineDemo, ScreenshotShowsTheExpectedPicture) {
  const std::string out = ::testing::TempDir() + "engine_demo_screenshot.png";
  // Deletes any file left by an earlier run, so an old picture cannot pass the checks in place of
  // a new one.
  std::remove(out.c_str());
  // The -flag=value form, as every tool takes it.
  const std::string cmd = std::string("'") + ENGINE_DEMO_PROGRAM + "' --screenshot='" + out + "'";
  // std::system returns a wait status rather than the exit code, so WIFEXITED and WEXITSTATUS
  // decode it below.
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << cmd << " ended with " << status;
  // A machine without an OpenGL context skips the test instead of failing it.
  if (WEXITSTATUS(status) == noWindowStatus) GTEST_SKIP() << "the demo could not get an OpenGL context";
  ASSERT_EQ(WEXITSTATUS(status), 0) << cmd;
  const Picture pic = readPng(out);
  ASSERT_EQ(pic.width, screenWidth);
  ASSERT_EQ(pic.height, screenHeight);
  for (const Probe& p : probes()) {
    // Pixels are 4 bytes each, in row-major order. For example, the probe (10, 2) starts at byte
    // (2*480 + 10)*4 = 3880.
    const std::size_t i = (static_cast<std::size_t>(p.y) * screenWidth + static_cast<std::size_t>(p.x)) * 4;
    const engine::Color got{pic.rgba[i], pic.rgba[i + 1], pic.rgba[i + 2], pic.rgba[i + 3]};
    // The bytes are promoted to int, so this is the absolute difference with no unsigned
    // wrap-around.
    auto off = [](int a, int b) { return a > b ? a - b : b - a; };
    // One step of rounding is allowed where blending or filtering is involved.
    EXPECT_TRUE(off(got.r, p.color.r) <= 1 && off(got.g, p.color.g) <= 1 && off(got.b, p.color.b) <= 1 &&
                off(got.a, p.color.a) <= 1)
        << p.what << " at (" << p.x << ", " << p.y << "): got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
        << "," << int(got.a);
  }
  std::remove(out.c_str());
}

// Each case starts the program with its arguments and a 30-second limit. Only the start of each
// output stream is compared, so the longer help text can continue past what is checked.
TEST(EngineDemo, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // the start of standard output and of standard error
  } cases[] = {
      {{"--nonsense"}, usageStatus, "", "engine-demo: flag provided but not defined: -nonsense\n"},
      {{"-screenshot"}, usageStatus, "", "engine-demo: flag needs an argument: -screenshot\n"},
      {{"x.png"}, usageStatus, "", "engine-demo: unexpected argument x.png\n"},
      {{"-h"}, 0, "usage: engine-demo [-screenshot FILE]\n\nDraws a test scene through the features of the engine", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {ENGINE_DEMO_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A failed result means the child could not be run at all, which is different from a nonzero
    // exit status.
    auto r = subprocess::run(args, std::chrono::seconds(30));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, c.status) << c.args[0];
    EXPECT_TRUE(r->out.starts_with(c.out)) << r->out;
    EXPECT_TRUE(r->err.starts_with(c.err)) << r->err;
  }
}

}  // namespace
}  // namespace engine_demo
