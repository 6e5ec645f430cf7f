#include "tools/engine-demo/demo.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine_demo {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight
};

Picture readPng(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bytes = ss.str();
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  Picture out;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return out;
  img.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) return Picture{};
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  return out;
}

TEST(EngineDemo, ScreenshotShowsTheExpectedPicture) {
  const std::string out = ::testing::TempDir() + "engine_demo_screenshot.png";
  std::remove(out.c_str());
  const std::string cmd = std::string("'") + ENGINE_DEMO_PROGRAM + "' --screenshot '" + out + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << cmd << " ended with " << status;
  if (WEXITSTATUS(status) == noWindowStatus) GTEST_SKIP() << "the demo could not get an OpenGL context";
  ASSERT_EQ(WEXITSTATUS(status), 0) << cmd;
  const Picture pic = readPng(out);
  ASSERT_EQ(pic.width, screenWidth);
  ASSERT_EQ(pic.height, screenHeight);
  for (const Probe& p : probes()) {
    const std::size_t i = (static_cast<std::size_t>(p.y) * screenWidth + static_cast<std::size_t>(p.x)) * 4;
    const engine::Color got{pic.rgba[i], pic.rgba[i + 1], pic.rgba[i + 2], pic.rgba[i + 3]};
    auto off = [](int a, int b) { return a > b ? a - b : b - a; };
    // One step of rounding is allowed where blending or filtering is involved.
    EXPECT_TRUE(off(got.r, p.color.r) <= 1 && off(got.g, p.color.g) <= 1 && off(got.b, p.color.b) <= 1 &&
                off(got.a, p.color.a) <= 1)
        << p.what << " at (" << p.x << ", " << p.y << "): got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
        << "," << int(got.a);
  }
  std::remove(out.c_str());
}

TEST(EngineDemo, RejectsUnknownArguments) {
  const std::string cmd = std::string("'") + ENGINE_DEMO_PROGRAM + "' --nonsense 2>/dev/null";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == usageStatus);
}

}  // namespace
}  // namespace engine_demo
