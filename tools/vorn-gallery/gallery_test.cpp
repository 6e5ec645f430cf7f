#include "tools/vorn-gallery/gallery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "engine/test_png.h"

namespace vorn_gallery {
namespace {

using engine::testing::Picture;
using engine::testing::readPng;

TEST(VornGallery, ScreenshotShowsEveryWindow) {
  const std::string out = ::testing::TempDir() + "vorn_gallery_screenshot.png";
  std::remove(out.c_str());
  const std::string cmd = std::string("'") + VORN_GALLERY_PROGRAM + "' --screenshot '" + out + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << cmd << " ended with " << status;
  if (WEXITSTATUS(status) == noWindowStatus) GTEST_SKIP() << "the gallery could not get an OpenGL context";
  ASSERT_EQ(WEXITSTATUS(status), 0) << cmd;
  const Picture pic = readPng(out);
  ASSERT_EQ(pic.width, screenWidth);
  ASSERT_EQ(pic.height, screenHeight);
  for (const Probe& p : probes()) {
    const engine::Color got = pic.at(p.x, p.y);
    auto off = [](int a, int b) { return a > b ? a - b : b - a; };
    EXPECT_TRUE(off(got.r, p.color.r) <= p.tolerance && off(got.g, p.color.g) <= p.tolerance &&
                off(got.b, p.color.b) <= p.tolerance && got.a == 255)
        << p.what << " at (" << p.x << ", " << p.y << "): got " << int(got.r) << "," << int(got.g) << ","
        << int(got.b) << "," << int(got.a);
  }
  std::remove(out.c_str());
}

TEST(VornGallery, RejectsUnknownArguments) {
  const std::string cmd = std::string("'") + VORN_GALLERY_PROGRAM + "' --nonsense 2>/dev/null";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == usageStatus);
}

}  // namespace
}  // namespace vorn_gallery
