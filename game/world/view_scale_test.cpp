/*
 * Checks ViewScale as the square root of window area over 1424704: 1280 by 800 gives about
 * 0.84779, and 3840 by 2160 a fixed exact value. An empty, negative, NaN or infinite side gives 1.
 * Outside the aspect clamp the scale comes from the longer side alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/world/view_scale.h"

TEST(ViewScale, Scenes) {
  struct Case {
    const char* name;
    double width, height;
    double want;
  } cases[] = {
      {"smallest window", 1280, 800, std::sqrt(1024000.0 / 1424704.0)},
      {"4k", 3840, 2160, 2.4128491224382533},
      {"empty width", 0, 800, 1},
      {"empty height", 1280, 0, 1},
      {"negative", -5, 800, 1},
      {"not a number", NAN, 800, 1},
      {"infinite", 1280, INFINITY, 1},
      // Outside the aspect clamp the larger term wins.
      {"tall", 400, 1000, 1000 / std::sqrt(1424704 / 1.6)},
      {"wide", 3000, 1000, 3000 / std::sqrt(1424704 * 2.3333333333333335)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(world::ViewScale(c.width, c.height), c.want) << c.name;
  // The artwork raster cap is this exact value.
  EXPECT_EQ(world::ViewScale(3840, 2160), 2.4128491224382533);
  EXPECT_NEAR(world::ViewScale(1280, 800), 0.84779, 1e-5);
}
