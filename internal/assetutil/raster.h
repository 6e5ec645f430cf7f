#pragma once
// Raster size tiers and scale caps for artwork rebuilt at the current render scale.
//
// Rebuilt rasters take only a few sides (a power of two or three quarters of one), so that a
// small change of render scale does not rebuild every raster, and no raster is built for a
// scale above what a 3840 by 2160 scene needs.

#include <string_view>

namespace assetutil {

// The largest side CeilingPowerOfTwo gives: 2^30.
inline constexpr int maxPowerOfTwo = 1 << 30;

// The smallest power of two at least v: 1 for any v <= 1 (and for NaN); values above 2^30,
// infinity among them, give 2^30.
int CeilingPowerOfTwo(double v);

// The raster side tier for a wanted side v: p = CeilingPowerOfTwo(v), or 3p/4 when p is at
// least 4 and v fits in it. The tiers run 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96 ...
int RasterTier(double v);

// The render scale of a 3840 by 2160 scene, 2.4128491224382533: the cap of every artwork
// raster scale.
double MaxScale();

// The raster scale cap of an actor's artwork: MaxScale times 1.3 for "boar", 1.2 for
// "rabbit" and 1 for every other name.
double MaximumActorScale(std::string_view actor);

}  // namespace assetutil
