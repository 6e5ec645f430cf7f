// The interact key and what it reaches: portals, the own body, vendors, residents, the
// fishing cast and berry plants, in that order of choice; the berry plants near the player
// (the "harvest" request online, the garden's rules offline) and the crossfade of a picked
// plant that has grown back.
//
// A plant's crossfade is kept on the plant itself: `ForageFadeRemaining` (at most 3 s)
// counts down only once the plant is ripe again, so a regrown plant takes 3 seconds to
// look ripe. `online.forageFades` lists the plants whose crossfade runs, each once.

#include <cmath>
#include <string>

#include "game/client/core/game.h"
#include "game/items/items.h"
#include "game/world/map.h"
#include "vorn/vorn.h"

namespace client {

// ---- the order of choice ---------------------------------------------------------------------

void Game::interact() {
  if (playerDown() || vorn::FocusedTextInput() != nullptr || isOpen(ui.login)) {
    return;
  }
  if (useNearbyPortal()) return;
  if (recoverNearbyBody()) return;
  if (nearbyVendor() || isOpen(ui.vendorWindow)) {
    toggleVendor();
    return;
  }
  if (talkToResident()) return;
  const bool rod = inventory.Weapon() == items::RodKind;
  if (rod && (currentFishing() || fishingInput.fishingAvailable)) {
    beginFishingCharge();
    return;
  }
  world::Object* plant = nearbyPlant();
  if (plant == nullptr) {
    if (rod) beginFishingCharge();
    return;
  }
  if (requests.harvestPending) return;
  if (plant->ForageRemaining > 0) {
    appendChatLine("Those berries are still regrowing.");
    return;
  }
  if (connection) {
    requests.harvestPending = true;
    protocol::Message m;
    m.Type = "harvest";
    m.PlantID = plant->ForageID;
    (void)connection->send(std::move(m));
    return;
  }
  if (!garden) return;
  protocol::Entity* own = online.entities.empty() ? nullptr : &online.entities.front();
  if (own == nullptr) return;
  auto picked = garden->Harvest(plant->ForageID, own->X, own->Y, &inventory);
  if (!picked) {
    appendChatLine(picked.error().text());
    showErrorDialog("Unable to complete action", picked.error());
    return;
  }
  trackForageFade(*plant);
  acceptLoot(inventory);
  const std::string kind = *picked;
  addItemLine("Picked " + std::string(items::Define(kind).Name) + " \u00d71 (1c value).", {kind});
}

// ---- berry plants ----------------------------------------------------------------------------

world::Object* Game::nearbyPlant(std::string_view forageID) {
  if (!area) return nullptr;
  if (connection) {
    if (!online.prediction.initialized) return nullptr;
    return area->ForageInReach(forageID, online.prediction.position.X, online.prediction.position.Y);
  }
  if (!options.Preview || online.entities.empty()) return nullptr;
  const protocol::Entity& own = online.entities.front();
  return area->ForageInReach(forageID, own.X, own.Y);
}

void Game::updateForage(double dt) {
  advanceForageFades(dt);
  if (!connection && options.Preview && garden) garden->Update(dt);
  const world::Object* plant = nearbyPlant();
  requests.nearbyPlantID = plant != nullptr ? plant->ForageID : std::string();
}

void Game::trackForageFade(const world::Object& plant) {
  if (!area) return;
  const auto index = static_cast<std::size_t>(&plant - area->Objects.data());
  for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) {
    if (area->ForagePlants[k] == index) {
      online.trackForageFade(k);
      return;
    }
  }
}

void Game::advanceForageFades(double dt) {
  if (!std::isfinite(dt) || !(dt > 0)) return;
  if (!area) {
    online.forageFades.clear();
    return;
  }
  std::vector<std::size_t>& fades = online.forageFades;
  std::size_t k = 0;
  while (k < fades.size()) {
    if (fades[k] >= area->ForagePlants.size()) {  // not a plant of this area: nothing to run
      fades[k] = fades.back();
      fades.pop_back();
      continue;
    }
    world::Object& plant = area->ForagePlant(fades[k]);
    if (plant.ForageRemaining > 0) {  // still regrowing: the clock waits
      ++k;
      continue;
    }
    plant.ForageFadeRemaining = std::max(plant.ForageFadeRemaining - dt, 0.0);
    if (plant.ForageFadeRemaining == 0) {  // the last entry takes its place and is examined next
      fades[k] = fades.back();
      fades.pop_back();
      continue;
    }
    ++k;
  }
}

void Game::resetForageFades() {
  if (area) {
    for (std::size_t k : online.forageFades) {
      if (k < area->ForagePlants.size()) area->ForagePlant(k).ForageFadeRemaining = 0;
    }
  }
  online.forageFades.clear();
}

// ---- residents -------------------------------------------------------------------------------

bool Game::talkToResident() {
  auto resident = nearbyResident();
  if (!resident) return false;
  sayResident(resident->ID, resident->Dialogue);
  appendChatLine(resident->Name + ": " + resident->Dialogue);
  return true;
}

}  // namespace client
