/*
 * Pins the power-of-two and tier sequences, their end for infinite and NaN input, and the exact
 * scale caps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/assetutil/raster.h"

namespace assetutil {
namespace {

// For 65, the power is 128 and three quarters of it is 96, which 65 fits, so the tier is 96; 97
// does not fit and takes 128.
TEST(Raster, Tiers) {
  struct Case {
    double v;
    int power, tier;
  } cases[] = {
      {-3, 1, 1},     {0, 1, 1},        {0.5, 1, 1},         {1, 1, 1},          {1.5, 2, 2},
      {2, 2, 2},      {2.5, 4, 3},      {3, 4, 3},           {3.5, 4, 4},        {4, 4, 4},
      {5, 8, 6},      {7, 8, 8},        {64, 64, 64},        {65, 128, 96},      {96, 128, 96},
      {97, 128, 128}, {600, 1024, 768}, {768.5, 1024, 1024}, {1024, 1024, 1024},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CeilingPowerOfTwo(c.v), c.power) << c.v;
    EXPECT_EQ(RasterTier(c.v), c.tier) << c.v;
  }
}

// NaN fails every comparison and stays at 1; 2^29 + 1 reaches the 2^30 cap and still fits its
// three quarters.
TEST(Raster, TiersEndForEveryInput) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v;
    int power, tier;
  } cases[] = {
      {nan, 1, 1},
      {-inf, 1, 1},
      {inf, maxPowerOfTwo, maxPowerOfTwo},
      {1e300, maxPowerOfTwo, maxPowerOfTwo},
      {std::ldexp(1.0, 30), maxPowerOfTwo, maxPowerOfTwo},
      {std::ldexp(1.0, 29) + 1, maxPowerOfTwo, maxPowerOfTwo / 4 * 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CeilingPowerOfTwo(c.v), c.power) << c.v;
    EXPECT_EQ(RasterTier(c.v), c.tier) << c.v;
  }
}

TEST(Raster, ScaleCaps) {
  // Caps compare as exact doubles, so any change in the factors or the view-scale formula shows
  // here.
  EXPECT_EQ(MaxScale(), 2.4128491224382533);
  EXPECT_EQ(MaximumActorScale("boar"), 3.1367038591697294);
  EXPECT_EQ(MaximumActorScale("rabbit"), 2.8954189469259037);
  EXPECT_EQ(MaximumActorScale("wanderer"), MaxScale());
  EXPECT_EQ(MaximumActorScale("Boar"), MaxScale());  // names compare exactly
}

}  // namespace
}  // namespace assetutil
