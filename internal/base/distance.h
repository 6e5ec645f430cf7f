#pragma once
// Distances as the game server computes them.
//
// Every rule that measures a distance or the length of a vector (reach, leashes, arrival,
// the glide's jump, footprints) uses `hypot` or `distance` from here. The server computes
// them as p·√(1 + (q/p)²), p the larger and q the smaller magnitude; `std::hypot` rounds
// differently in about a third of cases, and a different last bit moves a decision that
// lies exactly at a boundary, so the client would predict what the server then corrects.

#include <cmath>
#include <limits>
#include <utility>

namespace base {

// The length of (p, q): +inf when either is infinite, NaN when either is NaN (and neither is
// infinite), 0 when both are 0, otherwise p·√(1 + (q/p)²) over the magnitudes, p ≥ q.
inline double hypot(double p, double q) {
  p = std::fabs(p);
  q = std::fabs(q);
  if (std::isinf(p) || std::isinf(q)) return std::numeric_limits<double>::infinity();
  if (std::isnan(p) || std::isnan(q)) return std::numeric_limits<double>::quiet_NaN();
  if (p < q) std::swap(p, q);
  if (p == 0) return 0;
  q = q / p;
  return p * std::sqrt(1 + q * q);
}

// The Euclidean distance between (ax, ay) and (bx, by).
inline double distance(double ax, double ay, double bx, double by) { return hypot(ax - bx, ay - by); }

}  // namespace base
