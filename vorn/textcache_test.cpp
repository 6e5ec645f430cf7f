/*
 * Checks drawCachedUIText against direct engine::drawText, using real fonts and a size-14 face
 * from the fixture. The tests cover which draws create a cache entry (text, fractional phase,
 * colour), pixel-exact agreement with direct drawing, the bypass for texts too long or too wide,
 * and eviction of the least recently drawn entry at the 256-entry limit. Each check reads the
 * entry and miss counts from textCacheState.
 */
#include <gtest/gtest.h>

#include <string>

#include "vorn/draw_testing.h"

namespace vorn {
namespace {

class TextCache : public test::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    // The base fixture may skip the test; fonts are loaded only when it runs.
    if (IsSkipped()) return;
    useRealFonts();
    face_ = textFace(14);
  }

  static engine::DrawTextOptions at(double x, double y, engine::Color c = {255, 255, 255, 255}) {
    engine::DrawTextOptions op;
    op.image.geo.translate(x, y);
    op.image.colorScale = engine::ColorScale::of(c);
    return op;
  }

  FacePtr face_;
};

TEST_F(TextCache, KeysOnPhaseColourAndText) {
  engine::Image t = target(400, 120);
  drawCachedUIText(t, "Lantern Green", *face_, at(10.25, 20));
  // Positions 10.25 and 11.25 share the phase 0.25, so this draw is a hit on the first entry.
  drawCachedUIText(t, "Lantern Green", *face_, at(11.25, 40));  // another whole pixel, same phase
  EXPECT_EQ(textCacheState().entries, 1u);
  drawCachedUIText(t, "Lantern Green", *face_, at(10.5, 60));  // another phase
  EXPECT_EQ(textCacheState().entries, 2u);
  drawCachedUIText(t, "Lantern Green", *face_, at(10.5, 80, {200, 0, 0, 255}));  // another colour
  EXPECT_EQ(textCacheState().entries, 3u);
  drawCachedUIText(t, "", *face_, at(0, 0));
  EXPECT_EQ(textCacheState().entries, 3u) << "an empty text draws nothing";
}

TEST_F(TextCache, CachedAndDirectTextAreIdentical) {
  const std::string text = "Wavy quill, 123 ÅÉ\nsecond line";
  // The three positions are a whole pixel, a fractional one, and a negative one. floor(-3.6) is
  // -4, so x has phase 0.4.
  for (const auto& [x, y] : {std::pair{10.0, 20.0}, std::pair{10.3, 20.7}, std::pair{-3.6, 5.2}}) {
    SCOPED_TRACE(::testing::Message() << "at " << x << ", " << y);
    auto op = at(x, y, {230, 180, 90, 255});
    op.layout.lineSpacing = 20;
    engine::Image scratch = target(300, 80), once = target(300, 80), direct = target(300, 80);
    drawCachedUIText(scratch, text, *face_, op);  // makes the entry
    // The miss count is taken after the entry exists, so the next draw must not raise it.
    const auto misses = textCacheState().misses;
    drawCachedUIText(once, text, *face_, op);  // drawn from the cache
    EXPECT_EQ(textCacheState().misses, misses);
    engine::drawText(direct, text, face_->Library(), op);
    EXPECT_EQ(engine::testing::allPixels(once), engine::testing::allPixels(direct));
    bool drawn = false;
    // Makes sure the comparison above did not pass with two blank images.
    for (const auto& c : engine::testing::allPixels(direct)) drawn = drawn || c.a > 0;
    EXPECT_TRUE(drawn);
  }
  // Over an opaque surface the two differ at most by the rounding of one blend.
  engine::Image cached = target(300, 40, {40, 34, 30, 255}), direct = target(300, 40, {40, 34, 30, 255});
  drawCachedUIText(cached, "Over a surface", *face_, at(4.4, 6));
  engine::drawText(direct, "Over a surface", face_->Library(), at(4.4, 6));
  const auto a = engine::testing::allPixels(cached), b = engine::testing::allPixels(direct);
  // Each channel may differ by at most 1.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(engine::testing::near(a[i], b[i], 1)) << i;
}

TEST_F(TextCache, LargeTextsAreDrawnDirectly) {
  engine::Image t = target(1200, 40);
  // 4097 bytes is one more than the longest text the cache accepts.
  const std::string long4097(4097, 'a');
  drawCachedUIText(t, long4097, *face_, at(0, 0));
  EXPECT_EQ(textCacheState().entries, 0u);
  std::string wide;
  while (face_->Advance(wide) <= 1030) wide += "mW";
  drawCachedUIText(t, wide, *face_, at(0, 10));
  drawCachedUIText(t, wide, *face_, at(0, 10));
  EXPECT_EQ(textCacheState().entries, 0u);
  EXPECT_EQ(textCacheState().misses, 0u);
  // Pixels just past x 1010 on row 20 can only be set if the wide text was drawn.
  EXPECT_GT(test::px(t, 1010, 20).a + test::px(t, 1011, 20).a + test::px(t, 1012, 20).a + test::px(t, 1013, 20).a, 0)
      << "the wide text is still drawn";
}

TEST_F(TextCache, EvictsTheLeastRecentlyDrawn) {
  engine::Image t = target(64, 64);
  // Fills the cache to its limit with "0" to "255", each at the same position.
  for (int i = 0; i < 256; ++i) drawCachedUIText(t, std::to_string(i), *face_, at(0, 0));
  EXPECT_EQ(textCacheState().entries, 256u);
  // The hit refreshes the use time of "0", so "1" becomes the oldest entry.
  drawCachedUIText(t, "0", *face_, at(0, 0));  // drawn again: now the newest
  const auto misses = textCacheState().misses;
  // A miss at the limit evicts exactly one entry.
  drawCachedUIText(t, "new", *face_, at(0, 0));
  EXPECT_EQ(textCacheState().entries, 256u);
  drawCachedUIText(t, "0", *face_, at(0, 0));
  EXPECT_EQ(textCacheState().misses, misses + 1) << "\"0\" stayed";
  drawCachedUIText(t, "1", *face_, at(0, 0));
  EXPECT_EQ(textCacheState().misses, misses + 2) << "\"1\" was the least recently drawn and went";
}

}  // namespace
}  // namespace vorn
