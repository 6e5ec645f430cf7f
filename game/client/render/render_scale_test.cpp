/*
 * Pins the scene scale, camera clamping, projection and raster tiers to worked numbers. Each scale
 * row gives the expected scale and the world units shown across and in depth, where a zero skips
 * that check. The camera rows clamp the view inside a wide area and a narrow one. The tier rows
 * cover both the power-of-two sides and their three-quarter steps.
 */
#include "game/client/render/render_scale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/world/world_testing.h"

namespace client {
namespace {

// At the smallest window, 1280 / 0.8478 = 1509.81 units across and 800 / (0.8478 x 0.7071) =
// 1334.50 deep. The 5:4 row shows the same depth, so the height decides there. Empty or negative
// sizes give 1.
TEST(RenderScale, Scenes) {
  struct Case {
    const char* name;
    double width, height;
    double scale;
    double viewWidth, viewDepth;  // world units shown, 0 to skip
  } cases[] = {
      {"smallest window", 1280, 800, 0.847788764138152, 1509.81, 1334.50},
      {"full HD", 1920, 1080, 1.2064245612191267, 0, 0},
      {"ultra-wide", 2560, 1080, 1.4040715865499767, 0, 0},
      {"4k: the cap", 3840, 2160, 2.4128491224382533, 0, 0},
      {"5:4, the height decides", 1280, 1024, 1.0851696180968344, 1179.54, 1334.50},
      {"wider than 7:3 keeps its width", 5120, 1440, 0, 1823.27, 725.20},
      {"no width", 0, 800, 1, 0, 0},
      {"no height", 1280, 0, 1, 0, 0},
      {"negative", -1280, 800, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const double s = viewportScale(c.width, c.height);
    if (c.scale != 0) {
      EXPECT_DOUBLE_EQ(s, c.scale) << c.name;
    }
    if (c.viewWidth != 0) {
      EXPECT_NEAR(c.width / s, c.viewWidth, 0.005) << c.name;
    }
    if (c.viewDepth != 0) {
      EXPECT_NEAR(c.height / (s * groundScale), c.viewDepth, 0.005) << c.name;
    }
  }
  // The 4k scene scale is the artwork cap itself.
  EXPECT_EQ(viewportScale(3840, 2160), maxTextureScale());
}

// A centred camera sits half the view back: 640 across and 565.685 deep. It is clamped to 0 and to
// the area's size minus the view (4096 - 1280 and 3072 - 1131.37). An area 1000 wide, narrower
// than the view, keeps x at 0.
TEST(RenderScale, CameraStaysInsideTheArea) {
  const world::Map area = world::testing::mapOf(world::testing::meadow(4096, 3072));
  const world::Map narrow = world::testing::mapOf(world::testing::meadow(1000, 3072));
  const double s = 1;  // view 1280 by 800 / 0.7071 = 1131.37
  struct Case {
    const char* name;
    const world::Map& area;
    position focus, camera;
  } cases[] = {
      {"centred", area, {2000, 1500}, {2000 - 640, 1500 - 565.685424949238}},
      {"top-left corner", area, {10, 20}, {0, 0}},
      {"bottom-right edge", area, {4090, 3070}, {4096 - 1280, 3072 - 1131.370849898476}},
      {"narrower than the view", narrow, {900, 1500}, {0, 1500 - 565.685424949238}},
  };
  for (const auto& c : cases) {
    const position got = cameraFor(c.area, c.focus, 1280, 800, s);
    EXPECT_NEAR(got.X, c.camera.X, 1e-9) << c.name;
    EXPECT_NEAR(got.Y, c.camera.Y, 1e-9) << c.name;
  }
}

TEST(RenderScale, Projection) {
  // Heights rise on screen by their foreshortened length, as world y does.
  const position p = project(110, 220, 16, {100, 200}, 2);
  EXPECT_DOUBLE_EQ(p.X, 20);
  // The result is (20 - 16) x 0.7071 x 2, about 5.657.
  EXPECT_DOUBLE_EQ(p.Y, (20 * groundScale - 16 * groundScale) * 2);
}

TEST(RenderScale, RasterTiers) {
  // Three quarters of the next power of two is used whenever it suffices: 2.5 gives 3, 5 gives 6,
  // 90 gives 96, 617.7 gives 768. Otherwise the full power is used: 3.5 gives 4 and 100 gives 128.
  const std::pair<double, int> tiers[] = {{0.5, 1},   {2.5, 3},     {3, 3},       {3.5, 4},     {5, 6},
                                          {90, 96},   {100, 128},   {617.7, 768}, {1235.3, 1536}};
  for (auto [size, want] : tiers) EXPECT_EQ(textureRasterTier(size), want) << size;
}

TEST(RenderScale, SpriteAndTerrainRasterSizes) {
  // A width of 590 fits within three quarters of 1024, giving 768, and 100 tiers to 128.
  EXPECT_EQ(spriteRasterSize(600, 300, 590, 100), (std::pair{768, 128}));
  EXPECT_EQ(spriteRasterSize(64, 64, 500, 500), (std::pair{64, 64}));  // never more than the master's pixels
  // A NaN wanted width passes through the minimum and tiers to 1. A height of 10 tiers to 12.
  EXPECT_EQ(spriteRasterSize(64, 64, NAN, 10), (std::pair{1, 12}));

  // At scale 1.2064, base 256 is 308.8 units, tier 384, and base 512 is 617.7, tier 768. Scale 5
  // is capped at 2.4128 and so matches the 4k rows. At 0.8478, base 256 is 217, tier 256.
  struct Case {
    double base, scale;
    int side;
  } cases[] = {
      {256, 0.847788764138152, 256}, {512, 0.847788764138152, 512}, {256, 1, 256},     {512, 1, 512},
      {256, 1.2064245612191267, 384}, {512, 1.2064245612191267, 768}, {256, 2.4128491224382533, 768},
      {512, 2.4128491224382533, 1536}, {256, 5, 768},                 {512, 5, 1536},
  };
  for (const auto& c : cases) EXPECT_EQ(terrainRasterSize(c.base, c.scale), c.side) << c.base << " at " << c.scale;
}

}  // namespace
}  // namespace client
