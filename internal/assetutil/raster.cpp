#include "internal/assetutil/raster.h"

#include "internal/viewscale/view_scale.h"

namespace assetutil {

int CeilingPowerOfTwo(double v) {
  // Doubling stops at 2^30 so that no value, however large or infinite, runs the loop on
  // or overflows the side.
  int p = 1;
  while (v > p && p < maxPowerOfTwo) p *= 2;
  return p;
}

int RasterTier(double v) {
  const int p = CeilingPowerOfTwo(v);
  const int threeQuarters = p / 4 * 3;
  if (p >= 4 && v <= threeQuarters) return threeQuarters;
  return p;
}

double MaxScale() { return viewscale::ViewScale(3840, 2160); }

double MaximumActorScale(std::string_view actor) {
  if (actor == "boar") return MaxScale() * 1.3;
  if (actor == "rabbit") return MaxScale() * 1.2;
  return MaxScale();
}

}  // namespace assetutil
