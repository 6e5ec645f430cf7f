#include "game/client/render/static_shadows.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/client/render/render_testing.h"
#include "game/client/render/scenery.h"

namespace client {
namespace {

scenery card(double aspect, double ax, double ay) {
  scenery s;
  s.aspect = aspect;
  s.anchor = {ax, ay};
  return s;
}

std::uint8_t at(const base::Gray& g, int x, int y) { return g.Pix[g.PixOffset(x, y)]; }

// The raster pixel whose centre is nearest the ground point (X, Y) of a shadow's bounds.
std::pair<int, int> pixelOf(const shadowRaster& r, double X, double Y) {
  return {static_cast<int>(std::floor((X - r.bounds.MinX) * shadowPixelsPerUnit)),
          static_cast<int>(std::floor((Y - r.bounds.MinY) * shadowPixelsPerUnit))};
}

TEST(StaticShadow, WhichAssetsCastOne) {
  struct Case {
    const char* name;
    bool shadow, plant;
  } cases[] = {{"tree", true, false},        {"tree-", true, false},          {"trees", false, false},
               {"tree-pine", true, false},   {"shrub", true, true},           {"fern-2", true, true},
               {"berry-blueberry", true, true}, {"waystone", true, false},    {"outfitter-stand", true, false},
               {"rock", false, false},       {"fernery", false, false},       {"", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(hasStaticShadow(c.name), c.shadow) << c.name;
    EXPECT_EQ(isSmallPlantShadow(c.name), c.plant) << c.name;
  }
}

TEST(StaticShadow, CastBeforeTheBlur) {
  // An opaque card, anchored at the middle of its bottom row.
  const base::NRGBA opaque = testing::flat(64, 64, 10, 20, 30);
  const scenery sprite = card(1, 0.5, 1);
  const shadowRaster r = castStaticShadow(opaque, sprite);
  const double width = 0.7071067811865476;
  // Bounds hold the laid card plus a margin of at least 12 pixels.
  const auto [tx, ty] = shadowPoint(0, 1);  // the card's top above the anchor
  EXPECT_LE(r.bounds.MinX, tx - 12 / shadowPixelsPerUnit + 1e-12);
  EXPECT_GE(r.bounds.MaxY, ty + 12 / shadowPixelsPerUnit - 1e-12);
  EXPECT_LE(r.bounds.MinX, std::min(shadowPoint(-0.5 * width, 1).first, shadowPoint(-0.5 * width, 0).first));
  EXPECT_EQ(r.alpha.Rect.dx(), static_cast<int>(std::lround((r.bounds.MaxX - r.bounds.MinX) * shadowPixelsPerUnit)));

  // Just above the anchor line: 0.22 of the alpha (255 x 0.22 = 56.1); near the card's top:
  // 0.22 x 0.55 of it (30.855).
  const auto [ax, ay] = pixelOf(r, shadowPoint(0, 0.002).first, shadowPoint(0, 0.002).second);
  EXPECT_NEAR(at(r.alpha, ax, ay), 56, 0.5);
  const auto [bx, by] = pixelOf(r, shadowPoint(0, 0.998).first, shadowPoint(0, 0.998).second);
  EXPECT_NEAR(at(r.alpha, bx, by), 30, 0.5);
  // Behind the anchor (below ground) and beyond the card's top: nothing.
  const auto [cx, cy] = pixelOf(r, shadowPoint(0, -0.05).first, shadowPoint(0, -0.05).second);
  EXPECT_EQ(at(r.alpha, cx, cy), 0);
  EXPECT_EQ(at(r.alpha, 0, 0), 0);

  // Anchored at the top row: no pixel can be cast, but the raster keeps its margins.
  const shadowRaster none = castStaticShadow(opaque, card(1, 0.5, 0));
  EXPECT_GE(none.alpha.Rect.dx(), 24);
  EXPECT_GE(none.alpha.Rect.dy(), 24);
  for (std::uint8_t v : none.alpha.Pix) ASSERT_EQ(v, 0);
  const shadowRaster blurred = makeStaticShadow(opaque, card(1, 0.5, 0));
  for (std::uint8_t v : blurred.alpha.Pix) ASSERT_EQ(v, 0);
}

TEST(StaticShadow, BlurFadesAtTheEdgesAsIfSurroundedByZeros) {
  base::Gray g(base::Rectangle{0, 0, 9, 5});
  for (auto& v : g.Pix) v = 200;
  const base::Gray b = blurStaticShadow(g, 2);
  // Interior: the full window (200). Corner: 3 of 5 on each axis: 200 x 3 / 5 = 120, then
  // 120 x 3 / 5 = 72. Edge middle of the top row: 200, then 200 x 3 / 5 = 120.
  EXPECT_EQ(at(b, 4, 2), 200);
  EXPECT_EQ(at(b, 0, 0), 72);
  EXPECT_EQ(at(b, 4, 0), 120);
  EXPECT_EQ(at(b, 1, 2), 160);  // 4 of 5 across
  // One lit pixel spreads as 1 / 5 per pass, truncated: 255 / 5 = 51, then 51 / 5 = 10.
  base::Gray dot(base::Rectangle{0, 0, 7, 7});
  dot.Pix[dot.PixOffset(3, 3)] = 255;
  const base::Gray d = blurStaticShadow(dot, 2);
  EXPECT_EQ(at(d, 3, 3), 10);
  EXPECT_EQ(at(d, 1, 5), 10);
  EXPECT_EQ(at(d, 0, 3), 0);
}

TEST(StaticShadow, GeneratedShadowIsSharperAtTheFoot) {
  const base::NRGBA opaque = testing::flat(64, 64, 0, 0, 0);
  const scenery sprite = card(1, 0.5, 1);
  const shadowRaster cast = castStaticShadow(opaque, sprite);
  const shadowRaster made = makeStaticShadow(opaque, sprite);
  ASSERT_EQ(made.bounds.MinX, cast.bounds.MinX);
  ASSERT_EQ(made.alpha.Rect, cast.alpha.Rect);
  // At the foot the radius-2 blur holds the inside value; high up the radius-6 blur does.
  const auto [fx, fy] = pixelOf(cast, shadowPoint(0, 0.05).first, shadowPoint(0, 0.05).second);
  EXPECT_NEAR(at(made.alpha, fx, fy), at(blurStaticShadow(cast.alpha, 2), fx, fy), 3);
  const auto [hx, hy] = pixelOf(cast, shadowPoint(0, 0.9).first, shadowPoint(0, 0.9).second);
  EXPECT_NEAR(at(made.alpha, hx, hy), at(blurStaticShadow(cast.alpha, 6), hx, hy), 3);
}

TEST(AuthoredShadow, RedIsOpacityOverTheBoundsInFeet) {
  const auto files = testing::filesOf({{"shadows/oak.png", testing::pngOf(testing::flat(8, 4, 255, 0, 0))},
                                       {"shadows/half.png", testing::pngOf(testing::flat(2, 2, 128, 255, 255))}});
  auto full = loadAuthoredShadow(*files, 200, "shadows/oak.png", {-6, -2, 6, 2});
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(full->alpha.Rect, (base::Rectangle{0, 0, 8, 4}));
  for (std::uint8_t v : full->alpha.Pix) EXPECT_EQ(v, 255);
  EXPECT_DOUBLE_EQ(full->bounds.MinX, -6 * 16.0 / 200);
  EXPECT_DOUBLE_EQ(full->bounds.MaxY, 2 * 16.0 / 200);
  auto half = loadAuthoredShadow(*files, 100, "shadows/half.png", {0, 0, 1, 1});
  ASSERT_TRUE(half);
  EXPECT_EQ(at(half->alpha, 1, 1), 128);
  auto missing = loadAuthoredShadow(*files, 100, "shadows/none.png", {0, 0, 1, 1});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
}

TEST(PlantShadow, RasterSizeFollowsTheScaleUpToHalfTheMaster) {
  const world::Rect b{-0.5, -0.25, 0.5, 0.25};
  // 1 unit x 60 x 1 = 60 -> tier 64; 0.5 x 60 x 0.7071 = 21.2 -> tier 24.
  EXPECT_EQ(plantShadowRasterSize(400, 300, b, 60, 1), (std::pair{64, 24}));
  // A large scale is capped at the texture scale, then at half the master.
  EXPECT_EQ(plantShadowRasterSize(400, 300, b, 60, 10), (std::pair{192, 64}));
  EXPECT_EQ(plantShadowRasterSize(101, 41, b, 600, 10), (std::pair{51, 21}));
}

}  // namespace
}  // namespace client
