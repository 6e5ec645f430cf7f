#pragma once
// Plain geometry of the world: rectangles, points, moving circles, view rectangles and the
// player's speeds. World units are 16 to a foot; +x is east and +y south.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace world {

// Neither NaN nor infinite.
inline bool finite(double v) { return std::isfinite(v); }

// An axis-aligned world rectangle from its top-left to its bottom-right corner.
struct Rect {
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;

  // Edges included; a NaN coordinate is never contained.
  bool Contains(double x, double y) const { return MinX <= x && x <= MaxX && MinY <= y && y <= MaxY; }
  Rect Expanded(double d) const { return {MinX - d, MinY - d, MaxX + d, MaxY + d}; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// A world position.
struct Point {
  double X = 0, Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A moving circle used as collider and as target; ID 0 means "no body".
struct Body {
  std::uint64_t ID = 0;
  double X = 0, Y = 0;
  double Radius = 0;
  double VX = 0, VY = 0;  // units per second
  friend bool operator==(const Body&, const Body&) = default;
};

// Sample i of n along a line from (x, y) by (gx, gy): (x + gx·i/n, y + gy·i/n), each product
// taken before its division as the rules write it. Folding i/n first changes the last bit of
// about a quarter of the samples, and walkability decisions at a boundary with it.
inline Point LineSample(double x, double y, double gx, double gy, std::int64_t i, std::int64_t n) {
  const double di = static_cast<double>(i), dn = static_cast<double>(n);
  return {x + gx * di / dn, y + gy * di / dn};
}

// The radius of a player's collision circle.
inline constexpr double PlayerRadius = 18;

// The fixed camera view in world units: every area must contain it.
inline constexpr double ViewWidth = 1824;
inline constexpr double ViewHeight = 1335;

// min and max that answer NaN when either operand is NaN (and order -0 below +0).
double nanMin(double a, double b);
double nanMax(double a, double b);

// The view of size w by h centred on (cx, cy), kept inside an area of W by H; a view larger
// than the area starts at 0.
Rect viewRect(double W, double H, double cx, double cy, double w, double h);

// 48 units per second crouching, else 96 walking, else 240.
double MovementSpeed(bool walk, bool crouch);

// Size of rabbits and boars by level (clamped to 1..3; 0 counts as 1).
double RabbitScale(std::uint64_t level);
double BoarScale(std::uint64_t level);
double RabbitCollisionRadius(std::uint64_t level);
double BoarCollisionRadius(std::uint64_t level);

// ---- guarded float-to-integer conversions ---------------------------------------------

// Cell indices are kept inside this range, far beyond any area, so that arithmetic on them
// (neighbouring cells, ranges) cannot overflow.
inline constexpr std::int64_t kCellLimit = std::int64_t{1} << 52;

// floor(v) as an integer clamped to ±kCellLimit; nothing for NaN.
std::optional<std::int64_t> floorIndex(double v);
// trunc(v) as an integer clamped to ±kCellLimit; nothing for NaN.
std::optional<std::int64_t> truncIndex(double v);
// ceil(v) for a count of samples or steps: at least `lo`, at most `hi`; `lo` for NaN.
std::int64_t ceilCount(double v, std::int64_t lo, std::int64_t hi);

}  // namespace world
