#pragma once
// Test support of the toolkit's drawing: a fixture with fresh package state (as
// vorn_testing.h, whose `openWindow` lists windows), the shared hidden window of the engine's
// GPU tests, and pixel reading. Every toolkit image, cache and idle pool image is released at
// the end of each test, which then must leave no GPU object alive.
//
// Layout tests keep the fixed-metric fonts; tests that look at text pixels install the
// compiled-in fonts with `useRealFonts`.

#include <gtest/gtest.h>

#include "engine/fonts.h"
#include "engine/window_testing.h"
#include "vorn/draw_internal.h"
#include "vorn/vorn_testing.h"

namespace vorn::test {

class DrawFixture : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    if (!engine::testing::sharedWindow().isOpen()) {
      auto w = engine::Window::open(
          engine::WindowOptions{.title = "vorn test", .width = 64, .height = 64, .vsync = false, .hidden = true});
      if (!w) GTEST_SKIP() << "no OpenGL context: " << w.error().text();
      engine::testing::sharedWindow() = std::move(*w);
    }
  }

  void TearDown() override {
    for (const auto& w : ctx().windows) deallocate(w.get());
    for (const auto& item : extraItems_) deallocate(item.get());
    extraItems_.clear();
    ctx().frameDropdowns.clear();
    clearPrimitiveCache();
    clearTextCache();
    clearShadowMasks();
    uiRenderPool().ReleaseIdle();
    engine::clearGlyphCache();
    Fixture::TearDown();
    if (engine::testing::sharedWindow().isOpen()) {
      EXPECT_EQ(engine::liveGpuObjects(), 0) << "the test left images, views or shaders alive";
    }
  }

  // The compiled-in regular and bold fonts, for tests that look at text.
  void useRealFonts() {
    auto regular = engine::FaceSource::parse(engine::regularFontData());
    auto bold = engine::FaceSource::parse(engine::boldFontData());
    ASSERT_TRUE(regular && bold);
    installFontSources(libraryFont(*regular), libraryFont(*bold));
  }

  // An item whose images the fixture releases at the end (one drawn outside a window).
  void track(const ItemRef& item) { extraItems_.push_back(item); }

  static engine::Image target(int w, int h, engine::Color fill = {}) {
    engine::Image img = engine::testing::makeImage(w, h, engine::ImageKind::Unmanaged);
    if (fill != engine::Color{}) img.fill(fill);
    return img;
  }

  std::vector<ItemRef> extraItems_;
};

inline engine::Color px(const engine::Image& img, int x, int y) { return engine::testing::pixelAt(img, x, y); }

}  // namespace vorn::test
