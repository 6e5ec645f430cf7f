/*
 * Checks a scenery atlas layout against the sprites' sizes. Sprites are visited in name order, and
 * each must have a region that lies inside the atlas, matches the sprite's size exactly and is
 * disjoint from every region accepted before it. Equal counts, plus one region per sprite, leave
 * no extra regions.
 */
#include "internal/sceneryatlas/sceneryatlas.h"

#include <cstdint>
#include <vector>

namespace sceneryatlas {

base::Status Layout::Validate(const std::map<std::string, std::array<std::int64_t, 2>>& sizes) const {
  const std::int64_t w = Size[0], h = Size[1];
  if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide || sizes.empty() || Regions.size() != sizes.size()) {
    return base::failf("invalid scenery atlas dimensions or region count");
  }
  std::vector<std::array<std::int64_t, 4>> accepted;
  accepted.reserve(sizes.size());
  for (const auto& [name, size] : sizes) {
    const auto it = Regions.find(name);
    if (it == Regions.end()) return base::failf("invalid scenery atlas region: {}", name);
    const auto& [x0, y0, x1, y1] = it->second;
    // Inside the atlas first, so that the widths below are small.
    const bool fits = x0 < x1 && y0 < y1 && x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h && x1 - x0 == size[0] &&
                      y1 - y0 == size[1];
    if (!fits) return base::failf("invalid scenery atlas region: {}", name);
    for (const auto& o : accepted) {
      // Half-open test: regions that share only an edge both pass.
      if (x0 < o[2] && o[0] < x1 && y0 < o[3] && o[1] < y1) {
        return base::failf("overlapping scenery atlas region: {}", name);
      }
    }
    accepted.push_back(it->second);
  }
  return {};
}

}  // namespace sceneryatlas
