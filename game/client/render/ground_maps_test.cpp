/*
 * Checks each ground-map function on synthetic areas built by bareArea: which control-texture tile
 * each mask, variation map and depth value lands in, the depth codes around land, the minimap
 * colour for each terrain mix, the tree tint and the contact-shadow alpha. Every test builds its
 * own area, so the tests share no state.
 */
#include "game/client/render/ground_maps.h"

#include <gtest/gtest.h>

#include "game/world/map.h"

namespace client {
namespace {

// An outdoor area of the size with its three masks and variation maps, all zero (grass) or
// filled by the callers.
world::Map bareArea(double width, double height) {
  world::Map m;
  m.Width = width;
  m.Height = height;
  // Masks of 1024 square match the mask tile, so each mask pixel copies to the same control pixel.
  for (base::Gray* mask : {&m.Dirt, &m.Stone, &m.Water}) *mask = base::Gray(base::Rectangle{0, 0, 1024, 1024});
  for (base::RGBA& v : m.Variations) {
    v = base::RGBA(base::Rectangle{0, 0, 512, 384});
    // Every variation texel is 128, the neutral value, with alpha 255.
    for (std::size_t i = 0; i < v.Pix.size(); i += 4) v.Pix[i] = v.Pix[i + 1] = v.Pix[i + 2] = 128, v.Pix[i + 3] = 255;
  }
  return m;
}

// Writes columns x0 through x1 − 1 on every row, making vertical stripes.
void fillMask(base::Gray& mask, int x0, int x1, std::uint8_t value) {
  for (int y = 0; y < 1024; ++y) {
    for (int x = x0; x < x1; ++x) mask.Pix[mask.PixOffset(x, y)] = value;
  }
}

std::array<std::uint8_t, 4> at(const base::RGBA& img, int x, int y) {
  const std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
  return {p[0], p[1], p[2], p[3]};
}

// Reads the red byte of depth cell (i, j) in the tile at (512, 1408).
int depthCode(const base::RGBA& control, int i, int j) { return at(control, 512 + i, 1408 + j)[0]; }

TEST(ControlTexture, MasksVariationsAndDepthInTheirTiles) {
  world::Map m = bareArea(8192, 6144);
  m.Dirt.Pix[m.Dirt.PixOffset(5, 7)] = 10;
  m.Stone.Pix[m.Stone.PixOffset(5, 7)] = 20;
  m.Water.Pix[m.Water.PixOffset(5, 7)] = 30;
  for (int k = 0; k < 3; ++k) {
    // Gives texel (3, 2) of each map a different red value (40, 41, 42), so each tile can be told
    // apart in the output.
    std::uint8_t* p = &m.Variations[static_cast<std::size_t>(k)].Pix[m.Variations[static_cast<std::size_t>(k)].PixOffset(3, 2)];
    p[0] = static_cast<std::uint8_t>(40 + k), p[1] = 50, p[2] = 60;
  }
  const base::RGBA c = controlTexturePixels(m);
  ASSERT_EQ(c.Rect, (base::Rectangle{0, 0, 1024, 1792}));
  EXPECT_EQ(at(c, 5, 7), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  EXPECT_EQ(at(c, 6, 7), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  // Map 0 lands at (0, 1024), map 1 at (512, 1024) and map 2 at (0, 1408); the neighbouring texel
  // on the next line keeps 128.
  EXPECT_EQ(at(c, 3, 1024 + 2), (std::array<std::uint8_t, 4>{40, 50, 60, 255}));
  EXPECT_EQ(at(c, 512 + 3, 1024 + 2), (std::array<std::uint8_t, 4>{41, 50, 60, 255}));
  EXPECT_EQ(at(c, 3, 1408 + 2), (std::array<std::uint8_t, 4>{42, 50, 60, 255}));
  EXPECT_EQ(at(c, 4, 1408 + 2), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
  // No water: the depth tile is land everywhere.
  EXPECT_EQ(at(c, 512 + 3, 1408 + 2), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

  // The neutral texture reads 0 in the mask tile, 128 in a variation tile and 0 in the depth tile
  // at (512 + 188, 1408 + 92).
  const base::RGBA neutral = neutralControlPixels();
  EXPECT_EQ(at(neutral, 100, 100), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(at(neutral, 100, 1100), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
  EXPECT_EQ(at(neutral, 700, 1500), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(WaterDepth, DistanceToLandInCodes) {
  // 8192 wide: cells of 16 by 16 units. Land in the left quarter, water elsewhere.
  world::Map m = bareArea(8192, 6144);
  // A mask pixel is 8 units and a cell 16, so mask columns from 256 make cells from 128 onward
  // water; cell 127's centre at 2040 units is land.
  fillMask(m.Water, 256, 1024, 255);
  base::RGBA c = controlTexturePixels(m);
  EXPECT_EQ(depthCode(c, 127, 10), 0);    // land
  EXPECT_EQ(depthCode(c, 128, 10), 21);   // 16 units from land: 21.25
  EXPECT_EQ(depthCode(c, 129, 10), 43);   // 32 units: 42.5, halves away from zero
  // Cell 139 is 12 cells, or 192 units, from land cell 127: exactly the cap.
  EXPECT_EQ(depthCode(c, 139, 10), 255);  // 192 units: capped
  EXPECT_EQ(depthCode(c, 400, 200), 255);

  // Diagonals count their length: a single land cell in open water.
  world::Map island = bareArea(8192, 6144);
  fillMask(island.Water, 0, 1024, 255);
  base::RGBA d = controlTexturePixels(island);
  // With no land, each cell keeps its starting cap value.
  EXPECT_EQ(depthCode(d, 0, 0), 255);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) island.Water.Pix[island.Water.PixOffset(400 + x, 400 + y)] = 0;
  }
  // Water mask pixels 400..403 lie under cells 200 and 201 (two pixels per cell across,
  // 8/3 down); cell (199, 150) touches the land diagonally.
  d = controlTexturePixels(island);
  EXPECT_EQ(depthCode(d, 200, 150), 0);
  EXPECT_EQ(depthCode(d, 199, 150), 21);
  EXPECT_EQ(depthCode(d, 199, 149), 30);  // hypot(16, 16) x 255 / 192 = 30.05
}

TEST(Minimap, ColoursOfTheGround) {
  struct Case {
    const char* name;
    bool interior;
    std::uint8_t dirt, stone, water;
    std::array<std::uint8_t, 4> want;
  } cases[] = {
      {"grass", false, 0, 0, 0, {65, 83, 57, 255}},
      {"dirt", false, 255, 0, 0, {172, 137, 91, 255}},
      {"half dirt, truncated", false, 128, 0, 0, {118, 110, 74, 255}},
      {"stone over dirt", false, 255, 255, 0, {172, 170, 144, 255}},
      {"water over all", false, 255, 255, 255, {48, 106, 118, 255}},
      {"interior floor", true, 255, 255, 0, {125, 111, 88, 255}},
      {"interior water", true, 0, 0, 255, {17, 22, 22, 255}},
  };
  for (const Case& c : cases) {
    // Each mask is uniform, so any minimap pixel gives the same colour; pixel (100, 50) is
    // sampled.
    world::Map m = bareArea(1024, 768);
    m.Interior = c.interior;
    fillMask(m.Dirt, 0, 1024, c.dirt);
    fillMask(m.Stone, 0, 1024, c.stone);
    fillMask(m.Water, 0, 1024, c.water);
    const base::RGBA mini = minimapPixels(m);
    ASSERT_EQ(mini.Rect, (base::Rectangle{0, 0, 256, 192}));
    EXPECT_EQ(at(mini, 100, 50), c.want) << c.name;
  }
}

TEST(SceneryTint, TreesTakeTheGrassVariationOthersNone) {
  world::Map m = bareArea(4096, 3072);
  world::Object tree;
  tree.Asset = "tree-pine";
  tree.X = 1000, tree.Y = 1000;
  const engine::ColorScale identity{1, 1, 1, 1};
  auto same = [](engine::ColorScale a, engine::ColorScale b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  // With every variation texel at 128, each channel maps to 0, so k = 1 and every factor is 1.
  EXPECT_TRUE(same(sceneryTint(m, tree), identity)) << "variation 128 is neutral";

  for (std::size_t i = 0; i < m.Variations[0].Pix.size(); i += 4) {
    // 255, 128 and 1 map to r = 1, g = 0 and b = −1 after (x − 128) / 127.
    m.Variations[0].Pix[i] = 255, m.Variations[0].Pix[i + 1] = 128, m.Variations[0].Pix[i + 2] = 1;
  }
  // r = 1, g = 0, b = -1: k = 0.9; (0.9 x 1.1, 0.9, 0.9 x 0.88, 1).
  const engine::ColorScale t = sceneryTint(m, tree);
  EXPECT_FLOAT_EQ(t.r, 0.9f * 1.1f);
  EXPECT_FLOAT_EQ(t.g, 0.9f);
  EXPECT_FLOAT_EQ(t.b, 0.9f * 0.88f);
  EXPECT_EQ(t.a, 1.0f);

  world::Object rock = tree;
  rock.Asset = "rock";
  EXPECT_TRUE(same(sceneryTint(m, rock), identity));
  world::Object trees = tree;
  trees.Asset = "trees";  // begins with "tree"
  EXPECT_FALSE(same(sceneryTint(m, trees), identity));
}

TEST(ContactShadow, EllipseAlpha) {
  const base::RGBA s = contactShadowPixels();
  ASSERT_EQ(s.Rect, (base::Rectangle{0, 0, 128, 64}));
  // The four pixels around the centre share one e by symmetry, giving 68 × 0.9994 truncated to 67
  // in each.
  for (auto [x, y] : {std::pair{63, 31}, {64, 31}, {63, 32}, {64, 32}}) {
    EXPECT_EQ(at(s, x, y), (std::array<std::uint8_t, 4>{0, 0, 0, 67})) << x << "," << y;
  }
  // On or outside the unit ellipse: transparent; the corners and edge midpoints.
  for (auto [x, y] : {std::pair{0, 0}, {127, 63}, {0, 31}, {127, 32}, {64, 0}, {64, 63}}) {
    // At (64, 0), e ≈ 0.969 and 68 × 0.031² ≈ 0.07, which truncates to 0; the corners have e ≥ 1
    // and are skipped.
    EXPECT_EQ(at(s, x, y)[3], 0) << x << "," << y;
  }
  // Denser toward the middle along a row.
  EXPECT_LT(at(s, 20, 32)[3], at(s, 40, 32)[3]);
}

}  // namespace
}  // namespace client
