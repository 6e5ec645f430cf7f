// Installing a new pack and changing equipment. Every screen hands the game a new
// inventory in one of two ways: `setInventory` installs a whole inventory (the server's
// reply to an equip request, a recovery, the preview's start, the return to the login
// screen) and resets what depended on the old one; `acceptLoot` only stores one that came
// with loot, a trade, a catch or a harvest. Equipment changes by kind, by identity or by
// slot; online as an "equip" request whose "inventory" reply installs the result, in the
// offline preview at once by the same rule the server applies.

#include <algorithm>

#include "game/client/core/game.h"

namespace client {

void Game::resetAttackState() {
  online.thrust.Active = false;
  online.prediction.attackPending = false;
  online.prediction.attackHeld = false;
  bow = {};
}

void Game::setInventory(const items::Inventory& inv) {
  // A cast being charged stops and a line in the water ends.
  fishingInput.fishingCharging = false;
  fishingInput.fishing.Cancel();
  fishingInput.fishingHide = true;
  inventory = inv;
  equipPending = false;
  resetAttackState();
  // The own entity shows the change before the next snapshot; a force-disarmed area shows
  // no spear or bow.
  for (protocol::Entity& e : online.entities) {
    if (!isSelf(e.ID)) continue;
    e.Weapon = area ? area->EffectiveWeapon(inventory.Weapon()) : std::string(inventory.Weapon());
    e.Outfit = inventory.Outfit();
    break;
  }
  refreshInventory();
  refreshXP();
}

void Game::acceptLoot(const items::Inventory& inv) {
  inventory = inv;
  refreshInventory();
  refreshXP();
}

void Game::toggleEquipment(std::string_view kind) {
  if (playerDown() || equipPending) return;
  auto it = std::ranges::find_if(inventory.Items,
                                 [&](const items::Item& item) { return item.Kind == kind && item.Count != 0; });
  if (it != inventory.Items.end() && it->ID != 0) toggleEquipmentID(it->ID);
}

void Game::toggleEquipmentID(std::uint64_t id) {
  if (playerDown() || equipPending) return;
  auto it =
      std::ranges::find_if(inventory.Items, [&](const items::Item& item) { return item.ID == id && item.Count != 0; });
  if (it == inventory.Items.end()) return;
  const std::string_view slot = items::EquipmentSlot(it->Kind);
  if (slot.empty()) return;
  equipItemInSlot(inventory.IsEquipped(id) ? 0 : id, slot);
}

void Game::equipItemInSlot(std::uint64_t id, std::string_view slot) {
  if (playerDown() || equipPending) return;
  items::Inventory next = inventory;
  if (!next.SetEquipment(id, slot)) return;
  if (next.Equipped == inventory.Equipped && next.Clothing == inventory.Clothing) return;
  fishingInput.fishingHide = true;
  if (connection) {
    equipPending = true;
    resetAttackState();
    protocol::Message m;
    m.Type = "equip";
    m.ItemID = id;
    m.Slot = std::string(slot);
    (void)connection->send(std::move(m));  // a refusal or a full outbox is the session's to report
    refreshInventory();
  } else if (options.Preview) {
    setInventory(next);
  }
}

void Game::toggleSpear() { toggleEquipment(items::SpearKind); }
void Game::toggleRod() { toggleEquipment(items::RodKind); }
void Game::toggleBow() { toggleEquipment(items::BowKind); }

}  // namespace client
