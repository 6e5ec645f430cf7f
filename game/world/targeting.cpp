// Targeting and reach: what a spear thrust or an arrow hits, where a fishing line can go
// in, and which berry plant, portal, resident or vendor a player can use. Every query is
// built from line checks: evenly spaced samples along a segment, both ends included, each
// walkable at a small radius, so a line fails across water, through scenery and past the
// area's edge. Ties on distance go to the lower body ID; ties in area lists by list order.

#include <cmath>
#include <limits>
#include <numbers>

#include "game/world/map.h"
#include "internal/base/distance.h"

namespace world {

namespace {

// Spear reach in units, and the base from which the approach reach shrinks for a body moving away.
constexpr double kSpearReach = 64;
// Reach cap for SpearApproachTarget. It sits below 64 − 2, so a still or approaching body keeps
// the full 48.
constexpr double kApproachReach = 48;
// Scales a body's outward speed into lost reach: at outward speed 100, the reach is 64 − 18.75 − 2
// = 43.25.
constexpr double kWindup = 0.1875;
// Added to a body's radius in the sideways test, so an arrow that passes within 2 units of a
// body's edge still hits it.
constexpr double kArrowHalfWidth = 2;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Sample counts above this are cut: a line that long leaves any area within its first
// samples and fails there.
constexpr std::int64_t kMaxSamples = std::int64_t{1} << 40;

// Unit facing vector: s is the x part and c the y part. Facing 0 gives (0, 1), along +y, and
// facing 2 gives (1, 0), along +x; each step turns 45°.
struct Direction {
  double s = 0, c = 0;
};

bool validFacing(std::int64_t facing) { return facing >= 0 && facing <= 7; }

Direction facingDirection(std::int64_t facing) {
  const double a = static_cast<double>(facing) * std::numbers::pi / 4;
  return {std::sin(a), std::cos(a)};
}

bool finiteBody(const Body& b) { return finite(b.X) && finite(b.Y) && finite(b.Radius); }

// Number of sample intervals for a line of the given length at about `spacing` apart, taken from
// ceilCount bounded by 1 and kMaxSamples; 200 at spacing 8 gives 25.
std::int64_t samples(double length, double spacing) { return ceilCount(length / spacing, 1, kMaxSamples); }

}  // namespace

// Samples (x + gx·i/n, y + gy·i/n) for i = 0..n, each walkable at radius r.
bool Map::lineClear(double x, double y, double gx, double gy, std::int64_t n, double r) const {
  // There are n + 1 samples, so both the start and the end are checked, and the first unwalkable
  // one ends the scan.
  for (std::int64_t i = 0; i <= n; ++i) {
    const Point p = LineSample(x, y, gx, gy, i, n);
    if (!WalkableRadius(p.X, p.Y, r)) return false;
  }
  return true;
}

// Picks the nearest body inside a 45° cone (22.5° each side, widened by the body's radius) within
// reach plus radius, with a clear line to its centre. It returns Body{} when no body qualifies.
Body Map::spearTarget(double x, double y, int facing, std::span<const Body> bodies, bool approach, double reach) const {
  if (!finite(x) || !finite(y) || !validFacing(facing)) return {};
  const auto [s, c] = facingDirection(facing);
  const double cone = std::tan(std::numbers::pi / 8);
  double bestD = kInf;
  Body best;
  for (const Body& b : bodies) {
    if (!finiteBody(b)) continue;
    const double gx = b.X - x, gy = b.Y - y;
    // The direction test needs no distance and turns most bodies away.
    const double along = gx * s + gy * c;
    // along is the distance ahead along the facing, and lateral is the sideways distance from the
    // facing line. Facing south from (1000, 1000), a body at (1030, 1040) has along 40 and lateral
    // 30.
    const double lateral = std::fabs(gx * c - gy * s);
    // The test is negated so NaN fails. tan(π/8)·40 + 15 ≈ 31.6 ≥ 30 admits a radius-15 body at
    // that spot, while (1040, 1040) with radius 5 gives 21.6 < 40.
    if (!(along >= 0 && lateral <= cone * along + b.Radius)) continue;
    const double d = base::hypot(gx, gy);
    double L = reach;
    // vr is the body's speed away from the thrower. Only outward motion shortens the reach; a
    // non-finite velocity or d == 0 keeps the plain reach.
    if (approach && d > 0 && finite(b.VX) && finite(b.VY)) {
      const double vr = (b.VX * gx + b.VY * gy) / d;
      L = std::min(reach, kSpearReach - kWindup * std::max(vr, 0.0) - 2);
    }
    // Negated so a NaN distance never passes. With the plain reach, a body of radius 10 counts out
    // to 74.
    if (!(d <= L + b.Radius)) continue;
    // Checked before lineClear so the costly line walk runs only for a body that would become the
    // new best. At equal distance, the lower ID is kept.
    if (d > bestD || (d == bestD && best.ID < b.ID)) continue;
    // Samples every 2 units at radius 2 from the thrower to the body's centre, so scenery in
    // between hides the body.
    if (!lineClear(x, y, gx, gy, samples(d, 2), 2)) continue;
    best = b;
    bestD = d;
  }
  return best;
}

Body Map::SpearTarget(double x, double y, int facing, std::span<const Body> bodies) const {
  return spearTarget(x, y, facing, bodies, false, kSpearReach);
}

Body Map::SpearApproachTarget(double x, double y, int facing, std::span<const Body> bodies) const {
  return spearTarget(x, y, facing, bodies, true, kApproachReach);
}

// Picks the body the arrow enters first along the facing, measured to its entry point rather than
// its centre, up to `range`. It returns Body{} for bad input or no hit; BowImpact reads ID 0 as a
// miss.
Body Map::BowTarget(double x, double y, int facing, std::span<const Body> bodies, double range) const {
  if (!finite(x) || !finite(y) || !finite(range) || range <= 0 || !validFacing(facing)) return {};
  const auto [s, c] = facingDirection(facing);
  double bestD = kInf;
  Body best;
  for (const Body& b : bodies) {
    if (!finiteBody(b)) continue;
    const double gx = b.X - x, gy = b.Y - y;
    const double t = gx * s + gy * c;
    // Cheap bound: a body whose centre projects beyond range plus radius cannot be entered within
    // range.
    if (t < 0 || t > b.Radius + range) continue;
    const double lateral = std::fabs(gx * c - gy * s);
    if (lateral > kArrowHalfWidth + b.Radius) continue;
    // Entry distance is the centre's projection minus the half chord sqrt(r² − lateral²). It is
    // clamped, so a grazing hit (lateral > r) enters at t and a shooter inside a body gets 0. For
    // example, radius 10 at t 120 with lateral 5 gives 120 − √75.
    const double e = std::max(t - std::sqrt(std::max(b.Radius * b.Radius - lateral * lateral, 0.0)), 0.0);
    if (e > range || e > bestD || (e == bestD && best.ID < b.ID)) continue;
    // Only the flight up to the entry point is walked, every 8 units at radius 2, so scenery
    // beyond the entry point does not matter.
    if (!lineClear(x, y, s * e, c * e, samples(e, 8), 2)) continue;
    best = b;
    bestD = e;
  }
  return best;
}

// Finds where the arrow stops: at the entry point of BowTarget's body, else at the first blocked
// point of the flight, else at the end of the range. Bad input returns Impact{}.
Impact Map::BowImpact(double x, double y, int facing, std::span<const Body> bodies, double range) const {
  if (!finite(x) || !finite(y) || !finite(range) || range <= 0 || !validFacing(facing)) return {};
  const auto [s, c] = facingDirection(facing);
  const Body hit = BowTarget(x, y, facing, bodies, range);
  if (hit.ID != 0) {
    const double gx = hit.X - x, gy = hit.Y - y;
    const double along = gx * s + gy * c;
    const double lateral = std::fabs(gx * c - gy * s);
    // Recomputes BowTarget's entry distance with the same formula, so the impact point lies on the
    // flight line where the hit was judged.
    const double m = std::max(along - std::sqrt(std::max(hit.Radius * hit.Radius - lateral * lateral, 0.0)), 0.0);
    return {hit, {x + s * m, y + c * m}};
  }
  // Marches range/n apart, the spacing of BowTarget's line walk; range 200 gives 26 points 8
  // apart.
  const std::int64_t n = samples(range, 8);
  const double dn = static_cast<double>(n);
  double clear = 0;
  for (std::int64_t i = 0; i <= n; ++i) {
    const double dist = static_cast<double>(i) * range / dn;
    if (WalkableRadius(x + s * dist, y + c * dist, 2)) {
      clear = dist;
      continue;
    }
    // Eight halvings between the last clear sample and the first blocked one narrow the edge to
    // range/(n·256), about 0.03 for range 200. The clear end is returned, so the point never lies
    // past the obstacle, and a blocked start returns the start itself.
    double blocked = dist;
    for (int k = 0; k < 8; ++k) {
      const double mid = (clear + blocked) / 2;
      if (WalkableRadius(x + s * mid, y + c * mid, 2)) {
        clear = mid;
      } else {
        blocked = mid;
      }
    }
    return {Body{}, {x + s * clear, y + c * clear}};
  }
  return {Body{}, {x + s * range, y + c * range}};
}

// Walks 24 steps of 8 units ahead of a walkable start. Any scenery, or leaving the area, fails the
// search. Dry samples before the first water (mask ≥ 0.5) must be walkable, that water must be
// within 96, and no dry sample may follow it. The first sample with mask ≥ 0.9 that lies at least
// 128 out and 64 past the shore is returned.
std::optional<Point> Map::FishingWater(double x, double y, std::int64_t facing) const {
  if (!validFacing(facing) || !Walkable(x, y)) return std::nullopt;
  const auto [s, c] = facingDirection(facing);
  double shore = 0;
  for (int step = 1; step <= 24; ++step) {
    const double f = 8.0 * step;
    const double px = x + s * f, py = y + c * f;
    if (px < 0 || py < 0 || px >= Width || py >= Height || !sceneryClear(px, py, 0)) return std::nullopt;
    const double m = Mask(Water, px, py);
    if (m < 0.5) {
      if (shore > 0) return std::nullopt;
      if (!WalkableRadius(px, py, 0)) return std::nullopt;
    }
    if (m >= 0.5 && shore == 0) {
      if (f > 96) return std::nullopt;
      shore = f;
    }
    // With a shore at 40 and deep water from 96, the point needs f ≥ max(128, 104), giving 128
    // ahead; a shore at 96 pushes it to 160.
    if (m >= 0.9 && f >= std::max(128.0, shore + 64)) return Point{px, py};
  }
  return std::nullopt;
}

// Aims between the fishing point (power 0) and 384 units (power 1) along the facing. With no
// fishing water the base is 128 and the cast is invalid but still aimed; power 0.5 from a base of
// 128 lands 256 ahead.
Cast Map::FishingWaterForCast(double x, double y, std::int64_t facing, double power) const {
  if (!finite(power)) power = 0;
  const double p = std::clamp(power, 0.0, 1.0);
  const auto water = FishingWater(x, y, facing);
  const double base = water ? base::distance(water->X, water->Y, x, y) : 128;
  const auto [s, c] = facingDirection(facing);
  const double D = base + (384 - base) * p;
  const Point target{x + s * D, y + c * D};
  if (!water) return {target, false};
  // Unlike FishingWater, points exactly on Width or Height count as inside the area.
  auto deep = [&](double px, double py) {
    return finite(px) && finite(py) && px >= 0 && px <= Width && py >= 0 && py <= Height &&
           Mask(Water, px, py) >= 0.9 && sceneryClear(px, py, 0);
  };
  // Every 8 units from the base up to the target must be deep and free of scenery, and so must the
  // target itself. Power 0 skips the loop and checks only the target.
  for (double dist = base; dist < D; dist += 8) {
    if (!deep(x + s * dist, y + c * dist)) return {target, false};
  }
  return {target, deep(target.X, target.Y)};
}

// One body serves both VisitForage overloads: Self carries the constness, so fn gets Object& or
// const Object&. Cells are 512 units wide, and a corner that floorIndex gives no index for ends
// the visit before any cell.
template <class Self, class Fn>
void Map::visitForage(Self& self, const Rect& r, Fn&& fn) {
  const auto x0 = floorIndex(r.MinX / 512), y0 = floorIndex(r.MinY / 512);
  const auto x1 = floorIndex(r.MaxX / 512), y1 = floorIndex(r.MaxY / 512);
  if (!x0 || !y0 || !x1 || !y1) return;
  forEachCell(self.cells_, *x0, *y0, *x1, *y1, [&](const CellKey& k) {
    auto it = self.cells_.find(k);
    if (it == self.cells_.end()) return;
    for (int i : it->second) {
      auto& o = self.Objects[static_cast<std::size_t>(i)];
      // Cells overhang the rectangle, so each object is checked against it again; only objects
      // with a ForageID are visited.
      if (!o.ForageID.empty() && r.Contains(o.X, o.Y)) fn(o);
    }
  });
}

void Map::VisitForage(const Rect& r, const std::function<void(Object&)>& visit) { visitForage(*this, r, visit); }

void Map::VisitForage(const Rect& r, const std::function<void(const Object&)>& visit) const {
  visitForage(*this, r, visit);
}

// Finds the nearest plant within 64 with a line clear every unit at radius 0, where an empty
// forageID matches any plant. The strict comparison keeps the first visited plant on a tie.
const Object* Map::ForageInReach(std::string_view forageID, double x, double y) const {
  if (!finite(x) || !finite(y)) return nullptr;
  const Object* best = nullptr;
  double bestD = kInf;
  visitForage(*this, Rect{x - 64, y - 64, x + 64, y + 64}, [&](const Object& plant) {
    if (!forageID.empty() && plant.ForageID != forageID) return;
    const double gx = plant.X - x, gy = plant.Y - y;
    const double d = base::hypot(gx, gy);
    if (d > 64 || d >= bestD) return;
    if (!lineClear(x, y, gx, gy, samples(d, 1), 0)) return;
    best = &plant;
    bestD = d;
  });
  return best;
}

Object* Map::ForageInReach(std::string_view forageID, double x, double y) {
  // Reuses the const search; the returned pointer refers into this map's own Objects.
  return const_cast<Object*>(std::as_const(*this).ForageInReach(forageID, x, y));
}

// bestD starts at the 64 reach, and `d <= bestD` lets a later portal at equal distance replace an
// earlier one. NaN distances fail, and lines are sampled every 4 units.
std::optional<Portal> Map::PortalInReach(std::string_view portalID, double x, double y) const {
  if (!finite(x) || !finite(y)) return std::nullopt;
  const Portal* best = nullptr;
  double bestD = 64;
  for (const Portal& p : Portals) {
    if (!portalID.empty() && p.ID != portalID) continue;
    const double gx = p.X - x, gy = p.Y - y;
    const double d = base::hypot(gx, gy);
    if (!(d <= bestD)) continue;
    if (!lineClear(x, y, gx, gy, samples(d, 4), 0)) continue;
    best = &p;
    bestD = d;
  }
  if (best == nullptr || best->ID.empty()) return std::nullopt;
  return *best;
}

// Takes the first portal in list order whose auto-enter accepts the motion (dx, dy) and whose
// Bounds [minX, minY, maxX, maxY] hold the position, edges included. It is returned only if
// PortalInReach finds a portal with that ID in reach.
std::optional<Portal> Map::AutoPortalAt(double x, double y, double dx, double dy) const {
  if (!finite(x) || !finite(y) || !finite(dx) || !finite(dy)) return std::nullopt;
  for (const Portal& p : Portals) {
    if (!p.AutoEnter || !p.AutoEnter->toward(dx, dy)) continue;
    const auto& b = p.AutoEnter->Bounds;
    if (!(b[0] <= x && x <= b[2] && b[1] <= y && y <= b[3])) continue;
    if (auto found = PortalInReach(p.ID, x, y)) return found;
  }
  return std::nullopt;
}

std::optional<Resident> Map::ResidentInReach(double x, double y) const {
  if (!finite(x) || !finite(y)) return std::nullopt;
  const Resident* best = nullptr;
  double bestD = kInf;
  // Each resident with dialogue is tried at its body (reach 82) and, if it has one, at its talk
  // point (reach 64). The nearest try wins, and earlier tries keep ties.
  auto attempt = [&](const Resident& r, double px, double py, bool body) {
    const double d = base::distance(px, py, x, y);
    const double limit = body ? 82 : 64;
    if (d > limit || d >= bestD) return;
    // Toward the body, the line stops PlayerRadius + 1 short so the body's own footprint does not
    // block it. frac spreads the n samples over that shorter length, and at d = 0 every sample is
    // the player's own position.
    const double length = body ? std::max(d - PlayerRadius - 1, 0.0) : d;
    const std::int64_t n = samples(length, 1);
    const double dn = static_cast<double>(n);
    for (std::int64_t j = 0; j <= n; ++j) {
      const double frac = d == 0 ? 0 : length / d * static_cast<double>(j) / dn;
      if (!WalkableRadius(x + (px - x) * frac, y + (py - y) * frac, 0)) return;
    }
    best = &r;
    bestD = d;
  };
  for (const Resident& r : Residents) {
    if (r.Dialogue.empty()) continue;
    attempt(r, r.X, r.Y, true);
    if (r.TalkPoint) attempt(r, r.TalkPoint->X, r.TalkPoint->Y, false);
  }
  if (best == nullptr || best->ID.empty()) return std::nullopt;
  return *best;
}

// Picks the nearest vendor by FootprintDistance within 64, with no line check. The strict < keeps
// the earlier vendor on a tie, and a result with an empty VendorID yields nothing.
std::optional<Object> Map::VendorInReach(std::string_view vendorID, double x, double y) const {
  if (!finite(x) || !finite(y)) return std::nullopt;
  const Object* best = nullptr;
  double bestD = kInf;
  for (const Object& v : Vendors) {
    if (!vendorID.empty() && v.VendorID != vendorID) continue;
    const double d = v.FootprintDistance(x, y);
    if (d <= 64 && d < bestD) {
      best = &v;
      bestD = d;
    }
  }
  if (best == nullptr || best->VendorID.empty()) return std::nullopt;
  return *best;
}

}  // namespace world
