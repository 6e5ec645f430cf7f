// Berry plants: ripening a garden, picking, regrowth and the picked plants near a place.

#include "game/forage/forage.h"

#include <cmath>
#include <utility>

#include "game/items/items.h"

namespace forage {

// Resets the timer of every plant listed in ForagePlants to 0, so the new garden, whose regrowing
// list starts empty, begins with its plants ripe; a null map skips this and gives a garden whose
// methods all refuse or do nothing.
Garden New(std::shared_ptr<world::Map> map) {
  Garden g;
  g.area = std::move(map);
  if (!g.area) return g;
  for (std::size_t k = 0; k < g.area->ForagePlants.size(); ++k) g.area->ForagePlant(k).ForageRemaining = 0;
  return g;
}

base::Result<std::string> Garden::Harvest(std::string_view plant, double x, double y, items::Inventory* inventory) {
  if (!area || plant.empty() || inventory == nullptr) return base::fail(base::Error("Choose a berry plant nearby."));
  world::Object* found = area->ForageInReach(plant, x, y);
  if (found == nullptr) return base::fail(base::Error("Move within four feet of the berry plant."));
  // Every check comes before any change, so a refusal leaves the inventory and all timers as they
  // were; the timer starts only after the pack has taken the berry.
  if (found->ForageRemaining > 0) return base::fail(base::Error("Those berries are still regrowing."));
  const std::string kind(items::BerryForPlant(found->Asset));
  if (!inventory->CollectBerry(kind)) return base::fail(base::Error("Your pack cannot hold more berries."));
  found->ForageRemaining = RegrowSeconds;
  // found points into the map's Objects, so its distance from the start of that array is the index
  // Update later uses to reach the plant.
  regrowing.push_back(static_cast<std::size_t>(found - area->Objects.data()));
  return kind;
}

void Garden::Update(double dt) {
  if (!area || !std::isfinite(dt) || !(dt > 0)) return;
  std::size_t k = 0;
  // A ripe plant is removed by moving the last entry into slot k without advancing k, so the list
  // does not keep picking order.
  while (k < regrowing.size()) {
    world::Object& plant = area->Objects[regrowing[k]];
    plant.ForageRemaining -= dt;
    // A leftover below 1e-8 counts as ripe: after a 60 s timer, an update of 60 - 1e-9 leaves 1e-9
    // and the plant ripens.
    if (plant.ForageRemaining < 1e-8) {
      plant.ForageRemaining = 0;
      regrowing[k] = regrowing.back();  // the last plant takes its place and is examined next
      regrowing.pop_back();
      continue;
    }
    ++k;
  }
}

std::vector<std::uint32_t> Garden::Nearby(const world::Rect& r) const {
  std::vector<std::uint32_t> picked;
  if (!area) return picked;
  // Only plants with a positive timer, the picked ones, add their network number; ripe plants
  // inside r are skipped.
  std::as_const(*area).VisitForage(r, [&](const world::Object& plant) {
    if (plant.ForageRemaining > 0) picked.push_back(plant.ForageNetID);
  });
  return picked;
}

}  // namespace forage
