// Scenery variants: which member of its family of look-alike sprites each placed object
// shows. Fixed members come from `variation`; the others start from a position hash and
// are improved over a few passes so that neighbours look different. Deterministic.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "game/world/blockmap.h"
#include "game/world/definition.h"
#include "game/world/internal.h"

namespace world {

// Returns the family members, in order, when `asset` is the family's first name, and is empty
// otherwise. An object already showing a later member therefore gets no family.
std::vector<std::string> sceneryVariants(std::string_view asset) {
  static constexpr std::string_view kFamilies[][3] = {
      {"fern", "fern-2", "fern-3"},
      {"tree", "tree-oak-2", "tree-oak-3"},
      {"shrub", "shrub-2", "shrub-3"},
      {"tree-pine", "tree-pine-2", "tree-pine-3"},
      {"tree-birch", "tree-birch-2", "tree-birch-3"},
  };
  for (const auto& f : kFamilies) {
    if (f[0] == asset) return {std::string(f[0]), std::string(f[1]), std::string(f[2])};
  }
  return {};
}

// Position hash in [0, 1]. The 32-bit multiplies wrap, xor-shifts mix the bits, and dividing by
// 2^32 − 1 lets the top value reach exactly 1.0.
double hash(std::int64_t x, std::int64_t y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + 1447u;
  h ^= h >> 13;
  h *= 1274126177u;
  h ^= h >> 16;
  return static_cast<double>(h) / 4294967295.0;
}

namespace {

// Doubles ordered with NaN below every number and equal to another NaN.
int compareNumber(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Sorts by Y, then X, then the remaining fields, so the processing order, and with it the result,
// does not depend on list order except between exact duplicates.
bool sortsBefore(const Object& a, const Object& b) {
  if (int c = compareNumber(a.Y, b.Y)) return c < 0;
  if (int c = compareNumber(a.X, b.X)) return c < 0;
  if (int c = a.Asset.compare(b.Asset)) return c < 0;
  if (a.Variation != b.Variation) return a.Variation < b.Variation;
  if (int c = compareNumber(a.Size, b.Size)) return c < 0;
  return compareNumber(a.Radius, b.Radius) < 0;
}

// Cells are 512 units wide (0.001953125 is 1/512), and a coordinate that truncIndex gives no index
// for falls in cell 0.
CellKey objectCell(const Object& o) {
  return {truncIndex(o.X * 0.001953125).value_or(0), truncIndex(o.Y * 0.001953125).value_or(0)};
}

// A nearby object and its weight 256/max(d², 256): 1 within 16 units, 0.25 at 32 units.
struct neighbor {
  std::int64_t index = 0;
  double weight = 0;
};

}  // namespace

std::vector<Object> Definition::ResolveObjects() const {
  std::vector<Object> objects = Objects;
  const std::size_t n = objects.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sortsBefore(objects[a], objects[b]); });

  std::vector<std::vector<std::string>> candidates(n);
  std::vector<std::vector<neighbor>> neighbors(n);
  std::vector<std::size_t> pending;
  std::unordered_map<CellKey, std::vector<std::size_t>, CellKeyHash> cells;

  for (std::size_t i : order) {
    Object& o = objects[i];
    const std::vector<std::string> family = sceneryVariants(o.Asset);
    // Variation n ≥ 1 fixes member n, and a variation past the family's size leaves the asset as
    // it is.
    if (o.Variation >= 1) {
      if (static_cast<std::uint64_t>(o.Variation) <= family.size()) {
        o.Asset = family[static_cast<std::size_t>(o.Variation - 1)];
      }
    } else if (!family.empty()) {
      for (const auto& member : family) {
        if (Sprites.contains(member)) candidates[i].push_back(member);
      }
      // Only families with two or more members that have sprites are chosen here. Clearing Asset
      // marks the object unassigned, so it matches no candidate name until it is given one.
      if (candidates[i].size() > 1) {
        pending.push_back(i);
        o.Asset.clear();
      }
    }
    cells[objectCell(o)].push_back(i);
  }

  // Neighbours come from the 5×5 block of cells around the object (±1024 units) and within 1024
  // units, fixed objects included.
  for (std::size_t i : pending) {
    const Object& o = objects[i];
    const CellKey c = objectCell(o);
    for (std::int64_t cy = c.Y - 2; cy <= c.Y + 2; ++cy) {
      for (std::int64_t cx = c.X - 2; cx <= c.X + 2; ++cx) {
        auto it = cells.find(CellKey{cx, cy});
        if (it == cells.end()) continue;
        for (std::size_t e : it->second) {
          if (e == i) continue;
          const double dx = o.X - objects[e].X;
          const double dy = o.Y - objects[e].Y;
          const double d2 = dx * dx + dy * dy;
          if (d2 < 1048576) neighbors[i].push_back({static_cast<std::int64_t>(e), 256 / std::max(d2, 256.0)});
        }
      }
    }
  }

  // Up to 8 passes in sort order. Each object takes its cheapest candidate given its neighbours'
  // current assets, later objects see changes at once, and a pass with no change ends the loop.
  for (int pass = 0; pass < 8; ++pass) {
    bool changed = false;
    for (std::size_t i : pending) {
      Object& o = objects[i];
      const auto& cand = candidates[i];
      std::string current = o.Asset;
      if (current.empty()) {
        // Unassigned objects start from the hash pick, where % k covers h = 1 and h·k = k; h 0.5
        // with 3 candidates picks the second.
        const double h = hash(truncIndex(o.X).value_or(0), truncIndex(o.Y).value_or(0));
        const auto k = static_cast<std::int64_t>(cand.size());
        const std::int64_t pick = truncIndex(h * static_cast<double>(k)).value_or(0) % k;
        current = cand[static_cast<std::size_t>(pick)];
      }
      auto cost = [&](const std::string& name) {
        double sum = 0;
        for (const auto& nb : neighbors[i]) {
          if (objects[static_cast<std::size_t>(nb.index)].Asset == name) sum += nb.weight;
        }
        return sum;
      };
      std::string best = current;
      double bestCost = cost(best);
      for (const auto& c : cand) {
        const double cc = cost(c);
        // The strict > keeps the current asset on a tie, so a start holds unless some candidate is
        // strictly cheaper.
        if (bestCost > cc) {
          best = c;
          bestCost = cc;
        }
      }
      if (best != o.Asset) {
        o.Asset = best;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return objects;
}

}  // namespace world
