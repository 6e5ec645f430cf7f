// The loaded map's lookup structures and its small operations: object and ground-patch
// cells, vendor and berry-plant lists, place names and the disarmed-area weapon rule.

#include "game/world/map.h"

#include <algorithm>
#include <cmath>

#include "game/items/items.h"
#include "game/world/internal.h"
#include "internal/base/distance.h"

namespace world {

// Builds the map's base by copying every definition field through the Definition slice, then
// resolves the objects and keeps the file system. The visibility padding starts at 450, so
// indexObjects can only raise it.
Map mapBuilder::start(const Definition& d, FileSystemPtr files) {
  Map m;
  static_cast<Definition&>(m) = d;
  m.Objects = d.ResolveObjects();
  m.files_ = std::move(files);
  m.visibilityPadding_ = 450;
  return m;
}

// Each patch goes into the cell that holds its centre. Multiplying by 0.001953125 is dividing by
// 512, so a patch at (1000, 300) lands in cell (1, 0). Because a patch is filed only by its
// centre, patchPadding_ keeps half the largest size, and queries widen their cell range by that
// much.
void mapBuilder::indexGroundPatches(Map& m) {
  m.patchCells_.clear();
  m.patchPadding_ = 0;
  for (std::size_t i = 0; i < m.GroundPatches.size(); ++i) {
    const GroundPatch& p = m.GroundPatches[i];
    const CellKey k{truncIndex(p.X * 0.001953125).value_or(0), truncIndex(p.Y * 0.001953125).value_or(0)};
    m.patchCells_[k].push_back(static_cast<int>(i));
    m.patchPadding_ = std::max(m.patchPadding_, 0.5 * p.Size);
  }
}

// The lists, cells and radius are cleared first, so running this again on the same map adds no
// duplicates. ForageNetID is the plant's position in ForagePlants plus one, so the first plant
// gets 1.
void mapBuilder::indexObjects(Map& m) {
  m.Vendors.clear();
  m.ForagePlants.clear();
  m.cells_.clear();
  m.collisionRadius_ = 0;
  for (std::size_t i = 0; i < m.Objects.size(); ++i) {
    Object& o = m.Objects[i];
    if (!o.VendorID.empty()) m.Vendors.push_back(o);
    if (!o.ForageID.empty()) {
      o.ForageNetID = static_cast<std::uint32_t>(m.ForagePlants.size() + 1);
      m.ForagePlants.push_back(i);
    }
    // The coordinate is truncated first and then divided as an integer. objectCellOf in
    // movement.cpp must use the same formula, or sceneryClear will look in the wrong cells.
    const CellKey k{truncIndex(o.X).value_or(0) / 512, truncIndex(o.Y).value_or(0) / 512};
    m.cells_[k].push_back(static_cast<int>(i));
    m.collisionRadius_ = std::max(m.collisionRadius_, o.collisionExtent());
    double aspect = 0;
    if (auto it = m.SpriteAssets.find(o.Asset); it != m.SpriteAssets.end()) aspect = it->second.Metadata.Aspect();
    // The reach is Size × √½ × max(aspect, √2), which is never below Size. For Size 100, aspect 1
    // gives 100, and aspect 3 gives about 212. Only reaches above 450 change the padding.
    const double reach = o.Size * 0.7071067811865476 * std::max(aspect, 1.414213562373095);
    m.visibilityPadding_ = std::max(m.visibilityPadding_, reach);
  }
}

// start must run first, because indexObjects reads the Objects it resolved.
Map mapBuilder::assemble(const Definition& d, FileSystemPtr files) {
  Map m = start(d, std::move(files));
  indexGroundPatches(m);
  indexObjects(m);
  return m;
}

// Any material other than 1 or 2, including negative numbers, falls back to grass.
std::pair<FileSystemPtr, std::string> Map::TerrainAsset(int material) const {
  switch (material) {
    case 1:
      return {files_, Terrain.Dirt};
    case 2:
      return {files_, Terrain.Stone};
    default:
      return {files_, Terrain.Grass};
  }
}

// Returns the list unchanged when any widened bound has no cell index. Each candidate from the
// visited cells is then tested against the rectangle itself. A patch at X 1000 with Size 40 spans
// 980..1020, so it is kept for a rectangle whose MinX is 1015. Only the appended range is sorted,
// so entries already in the list keep their order.
std::vector<int>& Map::AppendGroundPatches(std::vector<int>& list, const Rect& r) const {
  const std::size_t first = list.size();
  const auto y0 = floorIndex((r.MinY - patchPadding_) * 0.001953125);
  const auto y1 = floorIndex((r.MaxY + patchPadding_) * 0.001953125);
  const auto x0 = floorIndex((r.MinX - patchPadding_) * 0.001953125);
  const auto x1 = floorIndex((r.MaxX + patchPadding_) * 0.001953125);
  if (!y0 || !y1 || !x0 || !x1) return list;
  forEachCell(patchCells_, *x0, *y0, *x1, *y1, [&](const CellKey& k) {
    auto it = patchCells_.find(k);
    if (it == patchCells_.end()) return;
    for (int i : it->second) {
      const GroundPatch& p = GroundPatches[static_cast<std::size_t>(i)];
      const double s = 0.5 * p.Size;
      if (p.X + s >= r.MinX && p.X - s <= r.MaxX && p.Y + s >= r.MinY && p.Y - s <= r.MaxY) list.push_back(i);
    }
  });
  std::sort(list.begin() + static_cast<std::ptrdiff_t>(first), list.end());
  return list;
}

// The comparison is strict, so a landmark exactly 1100 away still gives the area's name. When two
// landmarks are equally near, the earlier one is kept.
std::string Map::Location(double x, double y) const {
  double limit = 1100;
  const std::string* answer = &Name;
  for (const Landmark& l : Landmarks) {
    const double d = base::distance(x, y, l.X, l.Y);
    if (d < limit) {
      answer = &l.Name;
      limit = d;
    }
  }
  return *answer;
}

// Any other weapon name passes through unchanged, even in a disarmed area.
std::string Map::EffectiveWeapon(std::string_view weapon) const {
  if (ForceDisarmed && (weapon == items::SpearKind || weapon == items::BowKind)) return {};
  return std::string(weapon);
}

// x is k modulo 2, made non-negative, times 512. y is k divided by 2, rounded down, times 384. So
// k = 3 gives (512, 384), and k = −1 gives (512, −384).
std::pair<int, int> VariationOffset(int k) {
  const int x = ((k % 2) + 2) % 2 * 512;
  const int y = (k >= 0 ? k / 2 : (k - 1) / 2) * 384;
  return {x, y};
}

}  // namespace world
