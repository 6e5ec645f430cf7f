#pragma once
// Forage: the berry plants of an area, picked and regrowing.
//
// A berry plant is an object of the area listed in the map's `ForagePlants`; its
// `ForageRemaining` is the time until it can be picked again (0 when ripe). A `Garden`
// (made by `New`) ripens every plant of its map, picks them (`Harvest`), keeps the picked
// ones in a list and regrows them over 60 seconds of `Update` time, so an update visits
// only the plants still regrowing. The garden changes its map's plant timers and nothing
// else. Failures a player can cause are errors whose text is a sentence shown to the
// player as it stands, with everything left unchanged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/items/inventory.h"
#include "game/world/geometry.h"
#include "game/world/map.h"
#include "internal/base/error.h"

namespace forage {

// Seconds a picked plant takes to regrow.
inline constexpr double RegrowSeconds = 60;

class Garden;

// The garden of a map with every plant ripe; an absent map gives an empty garden.
Garden New(std::shared_ptr<world::Map> map);

// The berry plants of one area and the ones regrowing.
class Garden {
 public:
  // Picks the plant within reach of (x, y): the berry kind added to the inventory.
  base::Result<std::string> Harvest(std::string_view plant, double x, double y, items::Inventory* inventory);
  // Regrows the picked plants by a frame time.
  void Update(double dt);
  // The network numbers of the picked plants inside the rectangle.
  std::vector<std::uint32_t> Nearby(const world::Rect& r) const;

 private:
  friend Garden New(std::shared_ptr<world::Map> map);

  std::shared_ptr<world::Map> area;
  std::vector<std::size_t> regrowing;  // indices into the map's objects
};

}  // namespace forage
