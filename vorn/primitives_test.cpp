/*
 * Tests that each shape takes the cached mask path only where the cache can hold it, and that
 * cached, nine-sliced and stretched masks match their vector forms to within one step per channel.
 * Other tests cover pixel snapping of fills and strokes, and that non-finite coordinates draw
 * nothing. The rest cover least-recently-used eviction by count and by bytes, tab-shape defaults
 * and inside-border bands. Each test draws into fresh targets from the fixture and reads them back
 * with px or allPixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorn/draw_testing.h"

namespace vorn {
namespace {

using test::px;

constexpr engine::Color white{255, 255, 255, 255};

class Primitives : public test::DrawFixture {};

// Builds a key of kind 0, the kind the round-rect cases use, and leaves every other field at its
// default.
primitiveKey rectKey(int w, int h, float radius, int stroke, bool filled) {
  primitiveKey k;
  k.kind = 0;
  k.width = w, k.height = h, k.radius = radius, k.stroke = stroke, k.filled = filled;
  return k;
}

TEST_F(Primitives, ShapesPickTheirMasks) {
  engine::Image t = target(600, 300);
  struct Case {
    const char* what;
    std::function<bool()> draw;  // the cached form's answer
    bool cached;
    std::optional<primitiveKey> key;  // the mask it must have made
  };
  primitiveKey line;
  line.kind = 1, line.width = 10, line.height = 5, line.stroke = 1, line.aa = true;
  line.points = {2, 2, 7, 2, 0, 0};  // a 5-pixel piece, moved by k + 1 = 2
  const Case cases[] = {
      {"40 x 30 filled, radius 6: one whole mask",
       [&] { return drawCachedRoundRect(t, {40, 30, 10, 10, 6, 0, true, white}); }, true, rectKey(40, 30, 6, 0, true)},
      {"200 x 30 filled, radius 6: a 15 x 15 nine-slice mask",
       [&] { return drawCachedRoundRect(t, {200, 30, 10, 50, 6, 0, true, white}); }, true, rectKey(15, 15, 6, 0, true)},
      {"200 x 30 outlined 2, radius 6: the outline's own mask",
       [&] { return drawCachedRoundRect(t, {200, 30, 10, 90, 6, 2, false, white}); }, true,
       rectKey(15, 15, 6, 2, false)},
      {"radius about 127: too large to slice",
       [&] { return drawCachedRoundRect(t, {300, 290, 0, 0, 127, 0, true, white}); }, false, std::nullopt},
      {"a horizontal line 500 long: a 10 x 5 mask stretched along its middle",
       [&] { return drawCachedLine(t, white, true, 50.5f, 200.5f, 550.5f, 200.5f, 1); }, true, line},
      {"a slanted line over 100 x 20", [&] { return drawCachedLine(t, white, true, 10, 10, 110, 30, 1); }, false,
       std::nullopt},
      {"a line 33 wide", [&] { return drawCachedLine(t, white, true, 10, 10, 20, 10, 33); }, false, std::nullopt},
      {"a check mark wider than 64 with its margins",
       [&] { return drawCachedCheckmark(t, white, 0, 0, 30, 30, 61, 0, 2); }, false, std::nullopt},
      {"a triangle of 64", [&] { return drawCachedTriangle(t, white, 10, 10, 64); }, true, std::nullopt},
      {"a triangle of 65", [&] { return drawCachedTriangle(t, white, 10, 10, 65); }, false, std::nullopt},
      {"a pixel frame at (10.5, 10)", [&] { return drawPixelFrame(t, white, 10.5f, 10, 20, 20, 1); }, false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each draw returns whether the cached path took the shape. A key is checked only where a mask
    // must now exist, so refused shapes and the 64 triangle are judged by the return value alone.
    EXPECT_EQ(c.draw(), c.cached);
    if (c.key) {
      EXPECT_TRUE(primitiveCached(*c.key));
    }
  }
  // The mask's allocation is one pixel larger than the shape on each side: 40 x 30 becomes 42 x
  // 32.
  EXPECT_EQ(allocationSize(rectKey(40, 30, 6, 0, true)), (std::pair{42, 32}));
}

TEST_F(Primitives, NineSlicedRoundRectMatchesItsVectorForm) {
  const roundRectOptions shapes[] = {
      {200, 30, 5, 5, 6, 0, true, white},      // nine-sliced fill
      {40, 30, 5.4f, 5, 6, 0, true, white},    // one whole mask
      {180, 90, 5, 5, 12, 2, false, white},    // nine-sliced outline
      {120, 70, 5, 5, 8, 1, false, white},     // odd outline width
  };
  for (const auto& o : shapes) {
    SCOPED_TRACE(::testing::Message() << o.width << " x " << o.height << " r" << o.radius << " s" << o.strokeWidth);
    engine::Image cached = target(220, 110), vector = target(220, 110);
    ASSERT_TRUE(drawCachedRoundRect(cached, o));
    drawRoundRectVector(vector, o);
    // near with tolerance 1 absorbs rounding between the two paths, and every pixel must fall
    // within it.
    const auto a = engine::testing::allPixels(cached), b = engine::testing::allPixels(vector);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!engine::testing::near(a[i], b[i], 1)) ++differing;
    }
    EXPECT_EQ(differing, 0);
    // Probes the middle of the top edge, e.g. x = 5 + 200 / 2 = 105 for the first shape, so two
    // blank images cannot pass as equal.
    EXPECT_EQ(px(cached, 5 + static_cast<int>(o.width) / 2, 5).a, 255) << "the top edge is drawn";
  }
}

TEST_F(Primitives, OutlinesThatRoundToNothingDrawNothing) {
  engine::Image t = target(64, 64);
  // A 0.4 outline still reports the cached path but draws nothing and builds no mask.
  EXPECT_TRUE(drawCachedRoundRect(t, {40, 30, 5, 5, 6, 0.4f, false, white}));
  EXPECT_EQ(primitiveCacheState().masks, 0u);
  // Radius 0, stroke 1 at whole pixels: four one-pixel bands, no mask.
  EXPECT_TRUE(drawCachedRoundRect(t, {20, 10, 5, 5, 0, 1, false, white}));
  EXPECT_EQ(primitiveCacheState().masks, 0u);
  // (5, 5) and (24, 14) are opposite corners of the 20 x 10 frame: 5 + 20 - 1 = 24 and 5 + 10 - 1
  // = 14.
  EXPECT_EQ(px(t, 5, 5), white);
  EXPECT_EQ(px(t, 24, 14), white);
  EXPECT_EQ(px(t, 6, 6), engine::Color{}) << "the inside stays empty";
  // (25, 5) is one pixel right of the frame's right band.
  EXPECT_EQ(px(t, 25, 5), engine::Color{});
  // Whole-pixel bands are never anti-aliased, so every pixel is either fully on or fully off.
  for (const auto& c : engine::testing::allPixels(t)) EXPECT_TRUE(c.a == 0 || c.a == 255);
}

TEST_F(Primitives, FilledRectangleCoversExactlyItsPixels) {
  engine::Image t = target(16, 16);
  const Color red{200, 0, 0, 255};
  drawFilledRect(t, red, true, 2.4f, 3.6f, 5.5f, 4.4f);  // rounds to (2, 4) + 6 x 4, never anti-aliased
  // Each call with NaN or infinity below must draw nothing, so the check that follows sees only
  // the first fill.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  drawFilledRect(t, red, true, nan, 0, 4, 4);
  drawFilledRect(t, red, true, 0, 0, inf, 4);
  strokeRect(t, red, true, 0, nan, 4, 4, 1);
  strokeLine(t, red, true, 0, 0, inf, 0, 1);
  drawRoundRect(t, {nan, 4, 0, 0, 2, 0, true, white});
  drawDropShadow(t, {4, 4, 0, 0, nan}, Color{0, 0, 0, 255}, inf, 2, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 8 && y >= 4 && y < 8;
      // The fill is compared through libraryColor, while untouched pixels equal the default engine
      // colour.
      ASSERT_EQ(px(t, x, y), inside ? libraryColor(red) : engine::Color{}) << x << ", " << y;
    }
  }
}

TEST_F(Primitives, StrokesSnapToPixels) {
  // A 1-pixel line from (10.4, 5) to (20.6, 5) runs from (10.5, 5.5) to (21.5, 5.5): half
  // pixels at both ends, whole ones between, on row 5 only.
  engine::Image t = target(32, 12);
  strokeLine(t, Color{255, 255, 255, 255}, true, 10.4f, 5, 20.6f, 5, 1);
  EXPECT_EQ(px(t, 15, 5).a, 255);
  // The end pixels are half covered, so their alpha sits near 128 of 255.
  EXPECT_NEAR(px(t, 10, 5).a, 128, 2);
  EXPECT_NEAR(px(t, 21, 5).a, 128, 2);
  EXPECT_EQ(px(t, 9, 5).a, 0);
  EXPECT_EQ(px(t, 22, 5).a, 0);
  EXPECT_EQ(px(t, 15, 4).a, 0);
  EXPECT_EQ(px(t, 15, 6).a, 0);
  // A 2-pixel line on whole coordinates covers rows 4 and 5 exactly.
  engine::Image u = target(32, 12);
  strokeLine(u, Color{255, 255, 255, 255}, true, 10, 5, 20, 5, 2);
  // A 2-pixel line centred on y = 5 spans y 4 to 6, so rows 4 and 5 are full and rows 3 and 6 stay
  // empty.
  for (int y = 3; y <= 6; ++y) EXPECT_EQ(px(u, 15, y).a, y == 4 || y == 5 ? 255 : 0) << y;
  EXPECT_EQ(px(u, 10, 4).a, 255);
  EXPECT_EQ(px(u, 9, 4).a, 0);
  // The line covers x 10 through 19, so x = 20 is just past its end.
  EXPECT_EQ(px(u, 20, 4).a, 0);
}

TEST_F(Primitives, LongStraightLinesMatchTheirVectorForm) {
  for (const bool vertical : {false, true}) {
    engine::Image cached = target(600, 600), vector = target(600, 600);
    // Only the end point changes with direction: each line runs 480 pixels from (100.5, 100.5).
    const float x1 = vertical ? 100.5f : 580.5f, y1 = vertical ? 580.5f : 100.5f;
    ASSERT_TRUE(drawCachedLine(cached, white, true, 100.5f, 100.5f, x1, y1, 3));
    ctx().strokeLineFallback(vector, white, true, 100.5f, 100.5f, x1, y1, 3);
    const auto a = engine::testing::allPixels(cached), b = engine::testing::allPixels(vector);
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!engine::testing::near(a[i], b[i], 1)) ++differing;
    }
    EXPECT_EQ(differing, 0) << (vertical ? "vertical" : "horizontal");
  }
}

TEST_F(Primitives, MaskCacheEvictsTheLeastRecentlyUsed) {
  // Fills the cache with 256 masks that differ only in width, which is the count limit this test
  // expects.
  for (int i = 1; i <= 256; ++i) primitiveMask(rectKey(i, 1, 0.5f, 0, true));
  EXPECT_EQ(primitiveCacheState().masks, 256u);
  primitiveMask(rectKey(1, 1, 0.5f, 0, true));  // used again: now the newest
  // Touching width 1 left width 2 as the oldest, so this new mask must evict width 2.
  primitiveMask(rectKey(300, 1, 0.5f, 0, true));
  EXPECT_EQ(primitiveCacheState().masks, 256u);
  EXPECT_TRUE(primitiveCached(rectKey(1, 1, 0.5f, 0, true)));
  EXPECT_FALSE(primitiveCached(rectKey(2, 1, 0.5f, 0, true))) << "the least recently used mask went";

  // By bytes: 250 x 250 masks take 252 x 252 x 4 = 254,016 bytes; the ninth would pass
  // 2 MiB, so the oldest of the big ones goes.
  clearPrimitiveCache();
  // The radius differs per key so the eight 250 x 250 masks are distinct. They total 8 x 254,016 =
  // 2,032,128 bytes; a ninth would reach 2,286,144.
  for (int i = 0; i < 8; ++i) primitiveMask(rectKey(250, 250, static_cast<float>(i + 1), 0, true));
  EXPECT_EQ(primitiveCacheState().masks, 8u);
  primitiveMask(rectKey(250, 250, 9, 0, true));
  EXPECT_EQ(primitiveCacheState().masks, 8u);
  EXPECT_LE(primitiveCacheState().bytes, 2097152);
  EXPECT_FALSE(primitiveCached(rectKey(250, 250, 1, 0, true)));
}

TEST_F(Primitives, TabShapeDefaultsAreSharp) {
  // Radius and inset 0 on a 24-pixel tab: inset 6, radius 3, no anti-aliasing.
  engine::Image t = target(64, 32);
  drawTabShape(t, white, 4, 4, 40, 24, 0, 0);
  for (const auto& c : engine::testing::allPixels(t)) EXPECT_TRUE(c.a == 0 || c.a == 255);
  EXPECT_EQ(px(t, 4 + 6 - 1, 20).a, 0) << "left of the inset side";
  EXPECT_EQ(px(t, 4 + 6, 20).a, 255);
  EXPECT_EQ(px(t, 4 + 40 - 6, 20).a, 0) << "right of the inset side";
  EXPECT_EQ(px(t, 24, 4).a, 255) << "the top edge";
  // The rounded corner must leave (10, 4) on the top row empty.
  EXPECT_EQ(px(t, 4 + 6, 4).a, 0) << "the rounded corner";
}

TEST_F(Primitives, InsideBorderBandsCoverTheCornersTwice) {
  // Top and bottom bands span the full width and the side bands the full height, so each 3 x 3
  // corner lies in two bands.
  const auto r = insideRectBorderRects(10, 20, 100, 50, 3);
  EXPECT_EQ(r[0], (rect{10, 20, 110, 23}));
  EXPECT_EQ(r[1], (rect{10, 67, 110, 70}));
  EXPECT_EQ(r[2], (rect{10, 20, 13, 70}));
  EXPECT_EQ(r[3], (rect{107, 20, 110, 70}));
  engine::Image t = target(128, 80);
  drawInsideRectBorder(t, engine::Color{0, 0, 0, 128}, 10, 20, 100, 50, 3);
  // (11, 21) lies in both the top and left bands, while (50, 21) lies in the top band only.
  EXPECT_GT(px(t, 11, 21).a, px(t, 50, 21).a) << "a translucent colour is darker in the corners";
}

}  // namespace
}  // namespace vorn
