// Walkability, movement with sliding, sweeps against moving bodies and the objects near a
// view.

#include <algorithm>
#include <cmath>

#include "game/world/map.h"

namespace world {

namespace {

// Moves longer than this are cut to it: farther than across the largest area, and it keeps
// the step count bounded.
constexpr double kMaxMoveDistance = 8.0 * (1 << 18);

// Uses the same cell formula as indexObjects. The two must agree.
CellKey objectCellOf(double x, double y) { return {truncIndex(x).value_or(0) / 512, truncIndex(y).value_or(0) / 512}; }

}  // namespace

// The position is mapped into pixel space with a −0.5 shift, so pixel centres sit at (k + 0.5) ×
// Width / 1024. The result is clamped to 0..1023, and NaN reads as 0. With Width 4096, x = 4 gives
// u = 0.5, which weights pixels 0 and 1 equally. An empty or too-small image reads 0.
double Map::Mask(const base::Gray& img, double x, double y) const {
  auto clampUnit = [](double v) {
    if (std::isnan(v)) return 0.0;
    return std::max(0.0, std::min(1023.0, v));
  };
  const double u = clampUnit(x / Width * 1024 - 0.5);
  const double v = clampUnit(y / Height * 1024 - 0.5);
  const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
  // At the far edge both neighbours are pixel 1023, so the blend stays inside the image.
  const int x1 = std::min(x0 + 1, 1023), y1 = std::min(y0 + 1, 1023);
  const double fx = u - x0, fy = v - y0;
  auto p = [&](int px, int py) -> double {
    if (!img.Rect.contains(px, py) || img.Pix.empty()) return 0;
    return img.Pix[img.PixOffset(px, py)];
  };
  return ((1 - fy) * (p(x1, y0) * fx + p(x0, y0) * (1 - fx)) + fy * (p(x1, y1) * fx + p(x0, y1) * (1 - fx))) / 255;
}

// The checks run from cheapest to dearest: finiteness, the sign of r, whole-circle bounds (edges
// included), then water, then scenery. Water is sampled only at the centre and the four compass
// points of the rim.
bool Map::WalkableRadius(double x, double y, double r) const {
  if (!finite(x) || !finite(y) || !finite(r)) return false;
  if (r < 0) return false;
  if (!(x >= r && y >= r && x <= Width - r && y <= Height - r)) return false;
  const double points[5][2] = {{x, y}, {x - r, y}, {x + r, y}, {x, y - r}, {x, y + r}};
  for (const auto& pt : points) {
    if (Mask(Water, pt[0], pt[1]) >= 0.5) return false;
  }
  return sceneryClear(x, y, r);
}

// Searches n cells around the centre's cell, where n = ceil((collisionRadius_ + r) / 512), kept
// between 1 and kCellLimit / 4. For example, a largest extent of 30 and r = 18 give n = 1, a 3 by
// 3 block. Objects with no positive radius and no collision bounds are skipped. The comparison is
// strict, so a circle that exactly touches a footprint is still clear.
bool Map::sceneryClear(double x, double y, double r) const {
  if (cells_.empty()) return true;
  if (std::isnan(x) || std::isnan(y) || std::isnan(r)) return false;
  const CellKey c = objectCellOf(x, y);
  const std::int64_t n = ceilCount((collisionRadius_ + r) / 512, 1, kCellLimit / 4);
  bool clear = true;
  forEachCell(cells_, c.X - n, c.Y - n, c.X + n, c.Y + n, [&](const CellKey& k) {
    // forEachCell cannot be stopped early, so once the circle is blocked the flag makes every
    // remaining cell return at once.
    if (!clear) return;
    auto it = cells_.find(k);
    if (it == cells_.end()) return;
    for (int i : it->second) {
      const Object& o = Objects[static_cast<std::size_t>(i)];
      if (!(o.Radius > 0) && !o.hasCollisionBounds()) continue;
      if (r > o.FootprintDistance(x, y)) {
        clear = false;
        return;
      }
    }
  });
  return clear;
}

// The move is split into n equal steps of at most 8 units. A distance of 20 gives n = 3 steps of
// about 6.67. When a step is blocked, x is tried alone and then y from the possibly updated x,
// which slides the mover along walls. Non-finite coordinates or directions make every candidate
// unwalkable, so the mover stays put.
Point Map::Move(double x, double y, double dx, double dy, double distance) const {
  if (!finite(distance)) return {x, y};
  // kMaxMoveDistance / 8 is 2^18, so after clamping the step count never hits its cap.
  distance = std::clamp(distance, -kMaxMoveDistance, kMaxMoveDistance);
  const std::int64_t n = ceilCount(std::fabs(distance) / 8, 1, std::int64_t{1} << 18);
  const double step = distance / static_cast<double>(n);
  for (std::int64_t i = 0; i < n; ++i) {
    const double cx = x + dx * step;
    const double cy = y + dy * step;
    if (Walkable(cx, cy)) {
      x = cx;
      y = cy;
      continue;
    }
    if (Walkable(cx, y)) x = cx;
    if (Walkable(x, cy)) y = cy;
  }
  return {x, y};
}

// Solves |r0 + tD|² = (b.Radius + r)² for the earliest t in 0..1. Here C is the squared gap, B is
// half the linear term and a = |D|². Head on, from 0 toward a body at 100 with combined radius 28:
// C = 9216, B = −20000, a = 40000, the discriminant is 3.136e7 and t = 0.36, so the mover stops at
// x = 72.
Sweep SweepBodies(std::span<const Body> bodies, double x0, double y0, double x1, double y1, double r) {
  const double Dx = x1 - x0, Dy = y1 - y0;
  const double a = Dx * Dx + Dy * Dy;
  if (!(a != 0) || !finite(a)) return {Body{}, x1, y1};
  double best = 1;
  Body hit;
  for (const Body& b : bodies) {
    const double rx = x0 - b.X, ry = y0 - b.Y;
    const double sum = b.Radius + r;
    const double C = rx * rx + ry * ry - sum * sum;
    const double B = rx * Dx + ry * Dy;
    if (std::isnan(C) || std::isnan(B)) continue;
    double t = 0;
    // A mover already touching and not closing in is ignored, so it can leave. One overlapping and
    // moving inward stops at t = 0. One outside but moving away (B ≥ 0) cannot meet the body.
    if (C <= 1e-8 && B >= 0) continue;
    if (C <= 0) {
      t = 0;
    } else {
      if (B >= 0) continue;
      const double disc = B * B - a * C;
      if (!(disc >= 0)) continue;
      t = (-B - std::sqrt(disc)) / a;
    }
    if (std::isnan(t) || t < 0 || t > best) continue;
    // When two times are equal, the lower ID wins whatever the order in the span.
    if (t == best && hit.ID != 0 && !(b.ID < hit.ID)) continue;
    best = t;
    hit = b;
  }
  if (hit.ID == 0) return {Body{}, x1, y1};  // ID 0 means no body
  return {hit, x0 + Dx * best, y0 + Dy * best};
}

// Each step of at most 8 first moves against scenery, then sweeps that segment against the bodies.
// A hit stops the mover mid-step at the contact point and returns at once.
Sweep Map::MoveWithBodies(double x, double y, double dx, double dy, double distance,
                          std::span<const Body> bodies) const {
  if (!finite(distance)) return {Body{}, x, y};
  distance = std::clamp(distance, -kMaxMoveDistance, kMaxMoveDistance);
  const std::int64_t n = ceilCount(std::fabs(distance) / 8, 1, std::int64_t{1} << 18);
  const double step = distance / static_cast<double>(n);
  for (std::int64_t i = 0; i < n; ++i) {
    const Point m = Move(x, y, dx, dy, step);
    const Sweep s = SweepBodies(bodies, x, y, m.X, m.Y, PlayerRadius);
    x = s.X;
    y = s.Y;
    if (s.Hit.ID != 0) return {s.Hit, x, y};
  }
  return {Body{}, x, y};
}

// The view is widened by visibilityPadding_, because objects are filed by position while their
// sprites reach beyond it. The low bounds are floored and the high bounds truncated. Cell contents
// are appended as forEachCell visits the cells, with no sorting and no dedupe. For a 100 by 100
// view at the origin, the column range is −1..1.
std::vector<int>& Map::AppendVisible(std::vector<int>& list, double x, double y, double w, double h) const {
  const double p = visibilityPadding_;
  const auto r0 = floorIndex((y - p) / 512), r1 = truncIndex((y + h + p) / 512);
  const auto c0 = floorIndex((x - p) / 512), c1 = truncIndex((x + w + p) / 512);
  if (!r0 || !r1 || !c0 || !c1) return list;
  forEachCell(cells_, *c0, *r0, *c1, *r1, [&](const CellKey& k) {
    auto it = cells_.find(k);
    if (it != cells_.end()) list.insert(list.end(), it->second.begin(), it->second.end());
  });
  return list;
}

// Starts from an empty list, so only this view's indices come back.
std::vector<int> Map::Visible(double x, double y, double w, double h) const {
  std::vector<int> list;
  AppendVisible(list, x, y, w, h);
  return list;
}

}  // namespace world
