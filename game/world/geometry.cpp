/*
 * Scalar helpers of the world: min and max that pass NaN through, view placement built on them,
 * speeds and wildlife sizes by level, and float-to-integer conversions that clamp to ±kCellLimit
 * before casting, so later index arithmetic stays in range.
 */
#include "game/world/geometry.h"

#include <algorithm>

namespace world {

double nanMin(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  // Equal values include +0 and -0; nanMin returns the one with the sign bit set, so nanMin(+0,
  // -0) is -0 in either order.
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

double nanMax(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

Rect viewRect(double W, double H, double cx, double cy, double w, double h) {
  // Example: W 4096, w 1824 and cx 100 give min(2272, -812) = -812, then max(0, -812) = 0; if w
  // exceeds W, W - w is negative and the view also starts at 0.
  const double left = nanMax(0, nanMin(W - w, cx - w / 2));
  const double top = nanMax(0, nanMin(H - h, cy - h / 2));
  return {left, top, left + w, top + h};
}

double MovementSpeed(bool walk, bool crouch) {
  if (crouch) return 48;
  if (walk) return 96;
  return 240;
}

namespace {
double clampLevel(std::uint64_t level) { return static_cast<double>(std::clamp<std::uint64_t>(level, 1, 3)); }
}  // namespace

// Level 3 gives 1.2 for rabbits and 1.3 for boars, so radii of 6.72 and 14.56.
double RabbitScale(std::uint64_t level) { return 1 + 0.1 * (clampLevel(level) - 1); }
double BoarScale(std::uint64_t level) { return 1 + 0.15 * (clampLevel(level) - 1); }
double RabbitCollisionRadius(std::uint64_t level) { return 5.6 * RabbitScale(level); }
double BoarCollisionRadius(std::uint64_t level) { return 11.2 * BoarScale(level); }

namespace {
std::int64_t clampToLimit(double v) {
  constexpr double limit = static_cast<double>(kCellLimit);
  // Out-of-range values, infinities included, are caught before the cast, which would be undefined
  // for them.
  if (v <= -limit) return -kCellLimit;
  if (v >= limit) return kCellLimit;
  return static_cast<std::int64_t>(v);
}
}  // namespace

std::optional<std::int64_t> floorIndex(double v) {
  if (std::isnan(v)) return std::nullopt;
  return clampToLimit(std::floor(v));
}

std::optional<std::int64_t> truncIndex(double v) {
  if (std::isnan(v)) return std::nullopt;
  return clampToLimit(std::trunc(v));
}

std::int64_t ceilCount(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;  // NaN too
  if (v >= static_cast<double>(hi)) return hi;
  return std::max(lo, static_cast<std::int64_t>(std::ceil(v)));
}

}  // namespace world
