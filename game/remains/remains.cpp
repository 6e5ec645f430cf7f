// Bodies left at defeat: leaving, reaching, recovering, listing and the body map.

#include "game/remains/remains.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/base/distance.h"
#include "internal/base/json.h"

namespace remains {

namespace {

// These sentences reach the player as they stand, and the tests compare them word for word.
constexpr std::string_view kTooManyBodies = "Cannot create another body; your items remain with you.";
constexpr std::string_view kNoSuchBody = "That body is not yours or its items were already recovered.";
constexpr std::string_view kOutOfReach = "Move within four feet of your body to recover your items.";

}  // namespace

// Both early returns happen before any write, so a failure changes neither the state nor the
// inventory. The limit check compares NextID with the largest value because the new identity is
// NextID + 1, which would wrap to 0.
base::Status State::Leave(std::string_view area, const View& view, items::Inventory& inventory) {
  // An inventory that holds only copper leaves no body and uses up no identity.
  if (inventory.Items.empty()) return {};
  if (NextID == std::numeric_limits<std::uint64_t>::max()) return base::fail(base::Error(std::string(kTooManyBodies)));
  Body body;
  body.ID = NextID + 1;
  body.X = view.X;
  body.Y = view.Y;
  body.Facing = view.Facing;
  body.Appearance = view.Appearance;
  // The outfit comes from the inventory being left, not from view.Outfit, so the body wears what
  // was actually carried.
  body.Outfit = inventory.Outfit();
  body.Area = std::string(area);
  // The body takes a full copy of the inventory and then zeroes its copper, so the copper stays
  // only with the player.
  body.Inventory = inventory;
  body.Inventory.Copper = 0;
  Bodies.push_back(std::move(body));
  // NextID advances only after the push, so it always equals the identity of the last body
  // created.
  NextID += 1;
  inventory.Items.clear();
  inventory.Equipped = 0;
  inventory.Clothing = {};
  return {};
}

// First rejects a distance that is not finite or is over Reach. Then it takes n + 1 samples, i =
// 0..n, along the line from the player toward the body, and fails at the first sample that is not
// walkable at radius 0.
bool InReach(const world::Map& map, double x, double y, const View& view) {
  const double d = base::distance(view.X, view.Y, x, y);
  // A NaN coordinate makes d NaN, and the comparison d > Reach alone would let it through;
  // isfinite is what rejects it.
  if (!std::isfinite(d) || d > Reach) return false;
  const std::int64_t n = world::ceilCount(d, 1, 1 << 16);
  for (std::int64_t i = 0; i <= n; ++i) {
    const world::Point p = world::LineSample(x, y, view.X - x, view.Y - y, i, n);
    if (!map.WalkableRadius(p.X, p.Y, 0)) return false;
  }
  return true;
}

// Looks up the body by identity only within this map's area, then checks reach, then merges its
// inventory. The body is erased only after inventory.Recover succeeds, so any failure keeps it.
base::Status State::Recover(const world::Map& map, double x, double y, std::uint64_t id, items::Inventory& inventory) {
  const auto it =
      std::find_if(Bodies.begin(), Bodies.end(), [&](const Body& b) { return b.ID == id && b.Area == map.ID; });
  // A body lying in another area gets the same text as an unknown or already recovered one.
  if (it == Bodies.end()) return base::fail(base::Error(std::string(kNoSuchBody)));
  if (!InReach(map, x, y, *it)) return base::fail(base::Error(std::string(kOutOfReach)));
  // The inventory's own error, such as a full stack, is passed on as it is.
  if (auto s = inventory.Recover(it->Inventory); !s) return s;
  Bodies.erase(it);
  return {};
}

// Keeps the bodies of this area inside the map's interest rectangle and sorts them by distance,
// breaking ties by ascending ID so the order does not depend on storage. It then returns at most
// NearbyLimit of them.
std::vector<View> State::Nearby(const world::Map& map, double x, double y) const {
  const world::Rect r = map.InterestRect(x, y);
  std::vector<std::pair<double, const Body*>> found;
  for (const Body& b : Bodies) {
    if (b.Area == map.ID && r.Contains(b.X, b.Y)) found.emplace_back(base::distance(b.X, b.Y, x, y), &b);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->ID < b.second->ID;
  });
  std::vector<View> list;
  // Copying *found[k].second into a View keeps only the view part of each Body, dropping its area
  // and inventory.
  for (std::size_t k = 0; k < found.size() && k < NearbyLimit; ++k) list.push_back(*found[k].second);
  return list;
}

// Scales the point into 160 by 120 cells, and a point on the far edge falls into the last column
// or row. For example, width 1600 and x 95 give 95 / 1600 * 160 = 9.5, which is column 9. An x
// equal to the width gives 160, which is held to 159.
std::optional<std::pair<int, int>> bodyMapCell(double width, double height, double x, double y) {
  // The conditions are written as negated comparisons so that a NaN width or height also fails.
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  // The negated form also rejects NaN coordinates, since every comparison with NaN is false.
  if (!(x >= 0 && x <= width && y >= 0 && y <= height)) return std::nullopt;
  // Both quotients lie in 0..1 here, so the products are 0..160 and 0..120.
  const int cx = std::min(static_cast<int>(x / width * BodyMapColumns), BodyMapColumns - 1);
  const int cy = std::min(static_cast<int>(y / height * BodyMapRows), BodyMapRows - 1);
  return std::pair{cx, cy};
}

// Sets one bit per occupied cell at index row * 160 + column, packed low bit first, and bodies
// sharing a cell set the same bit. For example, cell (9, 0) is index 9, which is byte 1, bit 1.
// Cell (159, 119) is index 19199, which is byte 2399, bit 7.
std::vector<std::uint8_t> State::Map(const world::Map& map) const {
  std::vector<std::uint8_t> bits(BodyMapSize, 0);
  for (const Body& b : Bodies) {
    if (b.Area != map.ID) continue;
    const auto cell = bodyMapCell(map.Width, map.Height, b.X, b.Y);
    if (!cell) continue;
    const int i = cell->second * BodyMapColumns + cell->first;
    bits[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
  return bits;
}

// ---- JSON -----------------------------------------------------------------------------

base::Status readValue(const base::json::Value& v, Body& out, std::string_view where) {
  // A null value reads as no change and succeeds.
  if (v.isNull()) return {};
  Body body;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("id", body.ID)
      .field("x", body.X)
      .field("y", body.Y)
      .field("facing", body.Facing)
      .field("appearance", body.Appearance)
      .field("outfit", body.Outfit)
      .field("area", body.Area)
      .field("inventory", body.Inventory);
  if (auto s = r.finish(); !s) return s;
  out = std::move(body);
  return {};
}

void writeValue(base::json::Writer& w, const Body& b) {
  w.beginObject();
  w.key("id").value(b.ID);
  w.key("x").value(b.X);
  w.key("y").value(b.Y);
  w.key("facing").value(b.Facing);
  w.key("appearance");
  appearance::writeValue(w, b.Appearance);
  w.key("outfit");
  items::writeValue(w, b.Outfit);
  w.key("area").value(b.Area);
  w.key("inventory");
  items::writeValue(w, b.Inventory);
  w.endObject();
}

// As the tests show, this reader accepts "NEXT_ID" for "next_id", ignores unknown keys, and treats
// "bodies": null as an empty list.
base::Status readValue(const base::json::Value& v, State& out, std::string_view where) {
  if (v.isNull()) return {};
  State state;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("next_id", state.NextID).field("bodies", state.Bodies);
  if (auto s = r.finish(); !s) return s;
  out = std::move(state);
  return {};
}

void writeValue(base::json::Writer& w, const State& s) {
  w.beginObject();
  w.key("next_id").value(s.NextID);
  // An empty list is left out, so an empty state writes {"next_id":0}.
  if (!s.Bodies.empty()) {
    w.key("bodies").beginArray();
    for (const Body& b : s.Bodies) writeValue(w, b);
    w.endArray();
  }
  w.endObject();
}

}  // namespace remains
