#pragma once
// Test support: a hidden window for GPU tests, and pixel helpers. GPU tests skip (with the
// reason) only when no OpenGL context can be made at all; every other failure fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace engine::testing {

// One hidden window shared by the GPU tests of a test program: opening a context costs far
// more than a test, so it is opened on first use and closed when the program ends (or by a
// test that needs to open its own, through `closeSharedWindow`).
inline Window& sharedWindow() {
  static Window window;
  return window;
}

inline void closeSharedWindow() { sharedWindow().close(); }

struct SharedWindowEnvironment : ::testing::Environment {
  void TearDown() override {
    if (!sharedWindow().isOpen()) return;
    closeSharedWindow();
    EXPECT_EQ(gpuStats().glObjects, 0) << "closing the window releases every GL object";
  }
};
inline ::testing::Environment* const sharedWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

// A test with the shared window open; it fails when the test leaves GPU objects alive.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sharedWindow().isOpen()) {
      auto w = Window::open(
          WindowOptions{.title = "engine test", .width = 64, .height = 64, .vsync = false, .hidden = true});
      if (!w) GTEST_SKIP() << "no OpenGL context: " << w.error().text();
      sharedWindow() = std::move(*w);
    }
  }
  void TearDown() override {
    if (!sharedWindow().isOpen()) return;
    EXPECT_EQ(liveGpuObjects(), 0) << "the test left images, views or shaders alive";
  }
  Window& window_ = sharedWindow();
};

// A new image or the test fails.
inline Image makeImage(int w, int h, ImageKind kind = ImageKind::Managed) {
  auto img = Image::create(w, h, kind);
  EXPECT_TRUE(img.has_value()) << (img ? "" : img.error().text());
  return img ? std::move(*img) : Image();
}

// A new image holding one colour.
inline Image solid(int w, int h, Color c, ImageKind kind = ImageKind::Managed) {
  Image img = makeImage(w, h, kind);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = c.r;
    px[i + 1] = c.g;
    px[i + 2] = c.b;
    px[i + 3] = c.a;
  }
  EXPECT_TRUE(img.writePixels(px).has_value());
  return img;
}

// The pixel at (x, y) of a whole read-back of the image.
inline Color pixelAt(const Image& img, int x, int y) {
  const Rect b = img.bounds();
  auto px = img.readPixels(Rect{b.x0 + x, b.y0 + y, b.x0 + x + 1, b.y0 + y + 1});
  EXPECT_TRUE(px.has_value()) << (px ? "" : px.error().text());
  if (!px) return Color{};
  return Color{(*px)[0], (*px)[1], (*px)[2], (*px)[3]};
}

inline std::vector<Color> allPixels(const Image& img) {
  auto px = img.readPixels();
  EXPECT_TRUE(px.has_value());
  std::vector<Color> out;
  if (!px) return out;
  for (std::size_t i = 0; i < px->size(); i += 4)
    out.push_back(Color{(*px)[i], (*px)[i + 1], (*px)[i + 2], (*px)[i + 3]});
  return out;
}

inline bool near(Color a, Color b, int tolerance = 1) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance && d(a.a, b.a) <= tolerance;
}

}  // namespace engine::testing

namespace engine {
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace engine
