/*
 * Checks buildTextureMipmaps and mipCoverageScale. It covers level sizes and their rectangles in
 * one stacked atlas, averaging in linear light with premultiplied storage, cutout levels that keep
 * their alpha coverage, and the one-time build inside actorMaterial::prepare. Source textures are
 * filled texel by texel from a colour function. The helpers read levels back through the flat
 * rects array, which holds four floats per level (x, y, width, height), level 1 first.
 */
#include "game/character3d/mipmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace character3d {
namespace {

// Writes the r, g, b and a bytes that colour returns for each texel, in that order, straight into
// the pixel buffer at PixOffset.
base::NRGBA texture(int w, int h, auto colour) {
  base::NRGBA img(base::Rectangle{0, 0, w, h});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const base::Color c = colour(x, y);
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return img;
}

// The premultiplied texel of a level.
base::Color texel(const textureMipmaps& m, int level, int x, int y) {
  // Only the level's y offset is read, because every level in the atlas starts at x 0 (all
  // expected rects below have x 0), so x needs no shift.
  const int ry = static_cast<int>(m.rects[static_cast<std::size_t>(level - 1) * 4 + 1]);
  return m.image->At(x, ry + y);
}

// The share of a level's texels with alpha 128 or more.
double coverage(const textureMipmaps& m, int level) {
  // Level k's rectangle fills rects[4(k-1)] to rects[4(k-1)+3], and width and height are the last
  // two of these.
  const std::size_t r = static_cast<std::size_t>(level - 1) * 4;
  const int w = static_cast<int>(m.rects[r + 2]), h = static_cast<int>(m.rects[r + 3]);
  int n = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) n += texel(m, level, x, y).a >= 128 ? 1 : 0;
  }
  return static_cast<double>(n) / (w * h);
}

TEST(Mipmaps, LevelSizesAndAtlas) {
  // A width of 1 halves to 0, so no level exists and no atlas image is made.
  EXPECT_EQ(buildTextureMipmaps(base::NRGBA(base::Rectangle{0, 0, 1, 64}), false).count, 0);
  EXPECT_EQ(buildTextureMipmaps(base::NRGBA(base::Rectangle{0, 0, 1, 64}), false).image, nullptr);

  // 256 by 64 halves to 128 by 32 and on down to 4 by 1; the next halving would give height 0, so
  // there are six levels. The atlas is as wide as level 1 and as tall as the heights summed,
  // 32+16+8+4+2+1 = 63, with each level stacked below the last.
  const textureMipmaps m = buildTextureMipmaps(base::NRGBA(base::Rectangle{0, 0, 256, 64}), false);
  ASSERT_EQ(m.count, 6);
  EXPECT_EQ(m.image->Bounds(), (base::Rectangle{0, 0, 128, 63}));
  const float want[6][4] = {{0, 0, 128, 32}, {0, 32, 64, 16}, {0, 48, 32, 8},
                            {0, 56, 16, 4},  {0, 60, 8, 2},   {0, 62, 4, 1}};
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.rects[static_cast<std::size_t>(k * 4 + j)], want[k][j]) << k << "," << j;
  }

  // 2048 by 2048: eleven levels in an atlas of 1024 by 2047.
  const textureMipmaps big = buildTextureMipmaps(base::NRGBA(base::Rectangle{0, 0, 2048, 2048}), false);
  EXPECT_EQ(big.count, 11);
  EXPECT_EQ(big.image->Bounds(), (base::Rectangle{0, 0, 1024, 2047}));
}

TEST(Mipmaps, BoxesAverageInLinearLightWithoutDarkening) {
  // 2 by 2: one level of one texel averaging all four.
  const auto grey = texture(2, 2, [](int x, int y) {
    return x == y ? base::Color::nrgba(255, 255, 255, 255) : base::Color::nrgba(0, 0, 0, 255);
  });
  const textureMipmaps one = buildTextureMipmaps(grey, false);
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(texel(one, 1, 0, 0), base::Color::rgba(188, 188, 188, 255)) << "half white in linear light is 188";

  // 5 by 4: the left column of the level averages columns 0 and 1, the right one 2 to 4.
  const auto stripes = texture(5, 4, [](int x, int) {
    return x < 2 ? base::Color::nrgba(255, 0, 0, 255) : base::Color::nrgba(0, 0, 255, 255);
  });
  // Width 5 and height 4 halve to 2 by 2 rounding down, so the odd source column falls to the
  // right texel.
  const textureMipmaps five = buildTextureMipmaps(stripes, false);
  EXPECT_EQ(five.rects[2], 2);
  EXPECT_EQ(five.rects[3], 2);
  EXPECT_EQ(texel(five, 1, 0, 1), base::Color::rgba(255, 0, 0, 255));
  EXPECT_EQ(texel(five, 1, 1, 1), base::Color::rgba(0, 0, 255, 255));

  // Opaque red beside as much transparent black: alpha 128, straight colour still red.
  const auto half = texture(2, 2, [](int x, int) {
    return x == 0 ? base::Color::nrgba(255, 0, 0, 255) : base::Color::nrgba(0, 0, 0, 0);
  });
  const base::Color c = texel(buildTextureMipmaps(half, false), 1, 0, 0);
  EXPECT_EQ(c.a, 128);
  EXPECT_EQ(c.r, 128) << "straight red 255 stored premultiplied";
  EXPECT_EQ(c.g, 0);
}

TEST(Mipmaps, CutoutKeepsCoverage) {
  // 30 % of the texels opaque in scattered dots; the rest fully transparent.
  std::uint32_t seed = 12345;
  // The fixed seed makes the linear congruential sequence, and so the dot pattern, the same on
  // every run; (seed >> 8) % 1000 < 300 switches on about 30 % of texels.
  const auto dots = texture(128, 128, [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    const bool on = (seed >> 8) % 1000 < 300;
    return base::Color::nrgba(90, 60, 30, on ? 255 : 0);
  });
  // 128 by 128 gives seven levels, 64 by 64 down to 1 by 1; levels 1 to 5, down to 4 by 4, are
  // held to 0.3 within 0.06.
  const textureMipmaps cut = buildTextureMipmaps(dots, true);
  const textureMipmaps plain = buildTextureMipmaps(dots, false);
  ASSERT_EQ(cut.count, 7);
  for (int level = 1; level <= 5; ++level) {
    EXPECT_NEAR(coverage(cut, level), 0.3, 0.06) << "cutout level " << level;
  }
  // Plain averaging at 16 by 16 gives alphas near 0.3 × 255 ≈ 77, below the 128 that coverage
  // counts, so almost no texel is covered.
  EXPECT_LT(coverage(plain, 3), 0.1) << "plain averaging loses the thin parts";
  // A plain level keeps the plain average alpha.
  int sum = 0;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) sum += dots.Pix[dots.PixOffset(x, y) + 3];
  }
  EXPECT_EQ(texel(plain, 1, 0, 0).a, static_cast<std::uint8_t>(std::lround(sum / 4.0)));
}

TEST(Mipmaps, CoverageScaleSearch) {
  // For target 0.5 the scale s must lift the two largest of the four alphas to at least 0.5 while
  // 0.2 stays below it, so exactly half the texels pass.
  const float alphas[] = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(mipCoverageScale(alphas, 4, 0), 1) << "fully transparent";
  EXPECT_EQ(mipCoverageScale(alphas, 4, 1), 1) << "fully opaque";
  const float s = mipCoverageScale(alphas, 4, 0.5f);
  EXPECT_GE(0.3f * s, 0.5f);
  EXPECT_LT(0.2f * s, 0.5f);
  const float none[] = {0, 0};
  // With every alpha 0 no scale changes coverage, and the search returns the top of its range, 8.
  EXPECT_EQ(mipCoverageScale(none, 2, 0.5f), 8) << "nothing to scale up: the upper end";
}

TEST(Mipmaps, MaterialBuildsOnce) {
  actorMaterial m;
  m.texture = std::make_shared<base::NRGBA>(base::Rectangle{0, 0, 4, 4});
  m.prepare();
  const auto first = m.mips.image;
  ASSERT_NE(first, nullptr);
  // A second prepare must keep the same atlas pointer, so the levels are built once; 4 by 4 yields
  // 2 by 2 and 1 by 1, two levels.
  m.prepare();
  EXPECT_EQ(m.mips.image, first);
  EXPECT_EQ(m.mips.count, 2);
}

}  // namespace
}  // namespace character3d
