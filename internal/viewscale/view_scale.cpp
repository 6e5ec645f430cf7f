#include "internal/viewscale/view_scale.h"

#include <algorithm>
#include <cmath>

namespace viewscale {

namespace {
// The world area, in square units, that one scene spans.
constexpr double sceneArea = 1424704;
constexpr double minAspect = 1.6;
constexpr double maxAspect = 2.3333333333333335;
}  // namespace

double ViewScale(double width, double height) {
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return 1;
  const double w = width;
  const double h = height;
  const double aspect = std::clamp(w / h, minAspect, maxAspect);
  return std::max(w / std::sqrt(sceneArea * aspect), h / std::sqrt(sceneArea / aspect));
}

}  // namespace viewscale
