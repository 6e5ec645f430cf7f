#pragma once
// BlockMap: a uniform grid of 512-unit cells keeping moving things (rabbits, boars) by their
// last position, for rectangle queries. A zero BlockMap is empty and usable; it is not safe
// for concurrent use.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "game/world/geometry.h"

namespace world {

// The key of a 512-unit cell, x first.
struct CellKey {
  std::int64_t X = 0, Y = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
  friend auto operator<=>(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.X) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(k.Y) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

// (floor(x / 512), floor(y / 512)); NaN takes the lowest cell index, which no rectangle of
// finite coordinates reaches.
inline CellKey blockKey(double x, double y) {
  return {floorIndex(x / 512).value_or(-kCellLimit), floorIndex(y / 512).value_or(-kCellLimit)};
}

// Calls fn(key) for every cell of the inclusive range, rows (y) outer and columns inner.
// When the range holds more cells than the index, only the index's cells inside the range
// are visited, in the same order, so huge or infinite ranges stay cheap.
template <class Map, class Fn>
void forEachCell(const Map& cells, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Fn&& fn) {
  if (x0 > x1 || y0 > y1 || cells.empty()) return;
  const auto w = static_cast<unsigned __int128>(x1 - x0) + 1;
  const auto h = static_cast<unsigned __int128>(y1 - y0) + 1;
  if (w * h > cells.size()) {
    std::vector<CellKey> keys;
    for (const auto& [k, v] : cells) {
      if (k.X >= x0 && k.X <= x1 && k.Y >= y0 && k.Y <= y1) keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end(),
              [](const CellKey& a, const CellKey& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    for (const auto& k : keys) fn(k);
    return;
  }
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) fn(CellKey{x, y});
  }
}

template <class T, class Hash = std::hash<T>>
class BlockMap {
 public:
  // Records the item at (x, y). Nothing happens when its stored position is exactly (x, y).
  void Update(const T& item, double x, double y) {
    auto it = locations_.find(item);
    const CellKey k = blockKey(x, y);
    if (it != locations_.end()) {
      if (it->second.position.X == x && it->second.position.Y == y) return;
      if (it->second.cell != k) {
        eraseFromCell(it->second.cell, item);
        locations_.erase(it);
      }
    }
    const Point p{x, y};
    cells_[k][item] = p;
    locations_[item] = blockLocation{k, p};
  }

  // Forgets the item; an unknown item is ignored.
  void Remove(const T& item) {
    auto it = locations_.find(item);
    if (it == locations_.end()) return;
    eraseFromCell(it->second.cell, item);
    locations_.erase(it);
  }

  // Appends every item whose stored position the rectangle contains. The order within a
  // cell carries no meaning.
  std::vector<T>& AppendQuery(std::vector<T>& list, const Rect& r) const {
    const CellKey lo = blockKey(r.MinX, r.MinY);
    const CellKey hi = blockKey(r.MaxX, r.MaxY);
    if (std::isnan(r.MinX) || std::isnan(r.MinY) || std::isnan(r.MaxX) || std::isnan(r.MaxY)) return list;
    forEachCell(cells_, lo.X, lo.Y, hi.X, hi.Y, [&](const CellKey& k) {
      auto it = cells_.find(k);
      if (it == cells_.end()) return;
      for (const auto& [item, p] : it->second) {
        if (r.Contains(p.X, p.Y)) list.push_back(item);
      }
    });
    return list;
  }

  std::vector<T> Query(const Rect& r) const {
    std::vector<T> list;
    AppendQuery(list, r);
    return list;
  }

  std::size_t size() const { return locations_.size(); }
  std::size_t cellCount() const { return cells_.size(); }

 private:
  struct blockLocation {
    CellKey cell;
    Point position;
  };

  void eraseFromCell(const CellKey& k, const T& item) {
    auto c = cells_.find(k);
    if (c == cells_.end()) return;
    c->second.erase(item);
    if (c->second.empty()) cells_.erase(c);
  }

  std::unordered_map<CellKey, std::unordered_map<T, Point, Hash>, CellKeyHash> cells_;
  std::unordered_map<T, blockLocation, Hash> locations_;
};

}  // namespace world
