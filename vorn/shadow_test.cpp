/*
 * Tests the shadow masks and drop shadows. Mask pixels are compared against exact golden values.
 * The tests check that drawDropShadow clamps its parameters into the cache key, caches nothing for
 * degenerate input, and empties the cache once 16 masks are held. The drawn shadow must leave the
 * middle clear, fade outwards, be the same above and below, and scale with opacity.
 */
#include <gtest/gtest.h>

#include "vorn/draw_testing.h"

namespace vorn {
namespace {

using test::px;

// Every byte of a mask is its coverage (white, premultiplied): compare one channel.
std::vector<int> alphaOf(const std::vector<std::uint8_t>& rgba) {
  // The mask writes one coverage byte into all four channels, so red, green and blue must each
  // equal alpha; one value is kept per pixel.
  std::vector<int> out;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    EXPECT_TRUE(rgba[i] == rgba[i + 3] && rgba[i + 1] == rgba[i + 3] && rgba[i + 2] == rgba[i + 3]);
    out.push_back(rgba[i + 3]);
  }
  return out;
}

TEST(ShadowMask, GoldenBytes) {
  // Spread 2, corner radius 1, falloff 2: a 7 x 7 ring around a 3 x 3 core, symmetric.
  EXPECT_EQ(alphaOf(shadowMaskPixels(2, 1, 2)), (std::vector<int>{
                                                    0,  0,   13,  16,  13,  0,   0,   //
                                                    0,  49,  128, 143, 128, 49,  0,   //
                                                    13, 128, 0,   0,   0,   128, 13,  //
                                                    16, 143, 0,   0,   0,   143, 16,  //
                                                    13, 128, 0,   0,   0,   128, 13,  //
                                                    0,  49,  128, 143, 128, 49,  0,   //
                                                    0,  0,   13,  16,  13,  0,   0,
                                                }));
  // Spread 3, square corners, linear falloff: only the centre pixel is core.
  EXPECT_EQ(alphaOf(shadowMaskPixels(3, 0, 1)), (std::vector<int>{
                                                    0,  7,   38,  42,  38,  7,   0,   //
                                                    7,  75,  121, 128, 121, 75,  7,   //
                                                    38, 121, 195, 213, 195, 121, 38,  //
                                                    42, 128, 213, 0,   213, 128, 42,  //
                                                    38, 121, 195, 213, 195, 121, 38,  //
                                                    7,  75,  121, 128, 121, 75,  7,   //
                                                    0,  7,   38,  42,  38,  7,   0,
                                                }));
}

class Shadows : public test::DrawFixture {};

// Keys are compared through the bits of the float falloff, so each expected key must equal the
// clamped value exactly.
TEST_F(Shadows, KeysAreClampedAndTheCacheEmptiesWhenFull) {
  engine::Image t = target(64, 64);
  const Color shade{0, 0, 0, 160};
  struct Case {
    shadowRect r;
    float size, falloff;
    int spread, radius;
    float key;
  };
  // Size 200 becomes 128 through maxSpread. Radius 30 becomes 20 (half of height 40). Size 15.2
  // becomes 16 through ceil. Falloff 0 fails falloff > 0 and becomes 2. Falloff 20 is clamped to 8
  // and 0.1 to 0.25.
  const Case cases[] = {
      {{100, 60, 10, 10, 4}, 200, 2, 128, 4, 2},    // spread capped at 128
      {{100, 40, 10, 10, 30}, 16, 2, 16, 20, 2},    // corner radius at most half the height
      {{100, 40, 10, 10, 6}, 15.2f, 0, 16, 6, 2},   // spread rounded up; falloff 0 draws as 2
      {{100, 40, 10, 10, 6}, 8, 20, 8, 6, 8},       // falloff at most 8
      {{100, 40, 10, 10, 6}, 8, 0.1f, 8, 6, 0.25f}, // and at least 0.25
  };
  for (const Case& c : cases) {
    drawDropShadow(t, c.r, shade, c.size, c.falloff, 1);
    EXPECT_TRUE(shadowMaskCached(c.spread, c.radius, c.key)) << c.spread << " " << c.radius << " " << c.key;
  }
  // Nothing for no spread, a clear colour, no opacity or no area.
  const std::size_t before = shadowMaskCount();
  // Each of these four calls returns before the cache lookup: size 0, alpha 0, opacity 0 and width
  // 0, in that order.
  drawDropShadow(t, {100, 40, 0, 0, 0}, shade, 0, 2, 1);
  drawDropShadow(t, {100, 40, 0, 0, 0}, Color{0, 0, 0, 0}, 9, 2, 1);
  drawDropShadow(t, {100, 40, 0, 0, 0}, shade, 9, 2, 0);
  drawDropShadow(t, {0, 40, 0, 0, 0}, shade, 9, 2, 1);
  EXPECT_EQ(shadowMaskCount(), before);

  clearShadowMasks();
  // Sixteen distinct spreads fill the cache to maxMasks. The seventeenth key finds the cache full,
  // clears it, and then inserts itself, which leaves one mask.
  for (int spread = 1; spread <= 16; ++spread) drawDropShadow(t, {20, 20, 0, 0, 0}, shade, spread, 2, 1);
  EXPECT_EQ(shadowMaskCount(), 16u);
  drawDropShadow(t, {20, 20, 0, 0, 0}, shade, 17, 2, 1);
  EXPECT_EQ(shadowMaskCount(), 1u) << "a full cache is emptied before a new mask is made";
}

TEST_F(Shadows, SurroundsTheRectangleAndFades) {
  engine::Image full = target(120, 100), half = target(120, 100);
  // The rectangle covers x 30..90 and y 30..70, and the shadow reaches 16 pixels beyond it, from x
  // = 14 outwards.
  drawDropShadow(full, {60, 40, 30, 30, 0}, Color{0, 0, 0, 255}, 16, 2, 1);
  drawDropShadow(half, {60, 40, 30, 30, 0}, Color{0, 0, 0, 255}, 16, 2, 0.5f);
  EXPECT_EQ(px(full, 60, 50), engine::Color{}) << "the middle is left to the window";
  EXPECT_GT(px(full, 28, 50).a, 200) << "dark next to the edge";
  EXPECT_LT(px(full, 18, 50).a, px(full, 24, 50).a) << "fading outwards";
  // Pixel 5 lies left of x = 14, so no cell covers it.
  EXPECT_EQ(px(full, 5, 50).a, 0) << "nothing past the spread";
  // Pixel row 22 has its centre 7.5 above the top edge and row 77 has its centre 7.5 below the
  // bottom edge, so the two distances are equal.
  EXPECT_EQ(px(full, 60, 22).a, px(full, 60, 77).a) << "top and bottom alike";
  // Opacity 0.5 halves the tint's alpha through scaleAlpha; the tolerance of 1 allows for
  // rounding.
  EXPECT_NEAR(px(half, 28, 50).a, px(full, 28, 50).a / 2, 1);
}

}  // namespace
}  // namespace vorn
