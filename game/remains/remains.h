#pragma once
// Remains: the bodies a defeated player leaves behind holding the items they carried, and
// the body map that marks them on the area map.
//
// A body is left (`Leave`) when a defeated player returns to safety; it lies in one area
// and is seen (`Nearby`), reached (`InReach`), recovered (`Recover`) and marked (`Map`)
// only from that area. Identities only grow and are never reused. Failures a player can
// cause come back as errors whose text is a sentence shown to the player as it stands, and
// leave everything unchanged. Online the server keeps this state and the client only shows
// what it reports; the offline modes keep a `State` themselves.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/items/inventory.h"
#include "game/remains/body_view.h"
#include "game/world/map.h"
#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace remains {

// The body map: 160 columns by 120 rows of one bit each, 2400 bytes.
inline constexpr int BodyMapColumns = 160;
inline constexpr int BodyMapRows = 120;
inline constexpr std::size_t BodyMapSize = BodyMapColumns * BodyMapRows / 8;
// How many bodies `Nearby` reports at most, and how far a body can be reached from.
inline constexpr std::size_t NearbyLimit = 32;
inline constexpr double Reach = 64;

// A body left at defeat: how it looks, the area it lies in, and everything the player
// carried except copper.
struct Body : View {
  std::string Area;
  items::Inventory Inventory;

  friend bool operator==(const Body&, const Body&) = default;
};

// The bodies of one player.
struct State {
  std::uint64_t NextID = 0;  // the identity of the last body created, 0 before the first
  std::vector<Body> Bodies;  // in creation order

  // Leaves a body holding the player's items (copper stays with the player); an inventory
  // without items leaves none.
  base::Status Leave(std::string_view area, const View& view, items::Inventory& inventory);
  // Gives a body's items back to the player standing at (x, y).
  base::Status Recover(const world::Map& map, double x, double y, std::uint64_t id, items::Inventory& inventory);
  // The bodies of this area around a point, nearest first (equal distances by identity),
  // at most 32.
  std::vector<View> Nearby(const world::Map& map, double x, double y) const;
  // The body map of this area: always 2400 bytes.
  std::vector<std::uint8_t> Map(const world::Map& map) const;
  // A copy that shares nothing with this state.
  State Clone() const { return *this; }

  friend bool operator==(const State&, const State&) = default;
};

// True when a player at (x, y) can reach the body: within 64 units with every point of the
// line between walkable at radius 0.
bool InReach(const world::Map& map, double x, double y, const View& view);

// The cell (column, row) of the body map that a point of an area of width by height falls
// into; none outside the area or for an area without size.
std::optional<std::pair<int, int>> bodyMapCell(double width, double height, double x, double y);

// JSON: a body is its view's keys followed by "area" and "inventory"; a state is
// {"next_id", "bodies"}, the list left out when empty. Readers are lenient.
base::Status readValue(const base::json::Value& v, Body& out, std::string_view where);
void writeValue(base::json::Writer& w, const Body& b);
base::Status readValue(const base::json::Value& v, State& out, std::string_view where);
void writeValue(base::json::Writer& w, const State& s);

}  // namespace remains
