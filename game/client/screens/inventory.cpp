// The inventory window: the pack as a list grouped by category, with a copper header, an
// icon and a tooltip per stack and Equip buttons on what can be held or worn.

#include "game/client/screens/inventory.h"

#include <fmt/format.h>

#include "game/client/core/game.h"

namespace client {

std::string inventoryGroupHeader(const items::Type& type) {
  if (type == "tool") return "Equipment · Tools";
  if (type == "weapon" || type == "ammunition") return "Equipment · Weapons";
  if (type == "clothing") return "Equipment · Clothing";
  if (type.Name.empty()) return "Other";
  return std::string(type.Label());
}

std::vector<inventoryLine> inventoryLines(const items::Inventory& inv) {
  std::vector<inventoryLine> lines;
  std::string previous;
  for (const items::Type& type : items::InventoryTypes()) {
    for (std::size_t k = 0; k < inv.Items.size(); ++k) {
      const items::Item& item = inv.Items[k];
      if (item.Type() != type) continue;
      const std::string header = inventoryGroupHeader(type);
      if (lines.empty() || header != previous) lines.push_back({.text = header, .header = true});
      previous = header;

      const std::string_view known = items::Name(item.Kind);
      const std::string_view name = known.empty() ? std::string_view(item.Kind) : known;
      const bool worn = inv.IsEquipped(item.ID);
      std::string text;
      if (!items::Equippable(item.Kind)) {
        text = fmt::format("{} ×{}", name, item.Count);
      } else if (items::EquipmentSlot(item.Kind) == items::HeldSlot) {
        text = fmt::format("{}\n{}", name, worn ? "Equipped" : "In pack");
      } else {
        text = fmt::format("{} ×{}\n{} · {}", name, item.Count, items::ColorName(item.ClothingColor()),
                           worn ? "Equipped" : "In pack");
      }
      lines.push_back({.text = std::move(text), .stack = k, .worn = worn});
    }
  }
  return lines;
}

void Game::refreshInventory() {}

}  // namespace client
