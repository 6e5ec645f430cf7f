// The equipment window: the character sheet with its turnable portrait, and one row per
// slot with a drop-down that puts an owned item into the slot or takes it off.

#include "game/client/screens/equipment.h"

#include <fmt/format.h>

#include <cmath>

#include "game/items/attack.h"

namespace client {

namespace {

constexpr std::string_view slotNames[] = {"held", "boots", "shirt", "pants", "cowl", "gloves", "bracers"};

// The figures the info texts quote.
constexpr int weaponDamage = 10;
constexpr double bowShortestFeet = 4, bowFullFeet = 40;

// The worn identity of a slot: the held item, or the garment of that slot.
std::uint64_t wornIn(const items::Inventory& inv, std::string_view slot) {
  if (slot == items::HeldSlot) return inv.Equipped;
  const auto rows = items::Garments();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].Slot == slot) return inv.Clothing[k];
  }
  return 0;
}

}  // namespace

std::span<const std::string_view> equipmentSlotNames() { return slotNames; }

std::string equipmentSlotTitle(std::string_view slot) {
  if (slot == items::HeldSlot) return "Held item";
  std::string title(slot);
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

std::string equipmentItemTooltip(const items::Item& item) {
  const std::string_view name = items::Name(item.Kind);
  if (auto garment = items::Clothing(item.Kind)) {
    return fmt::format("{} · {}\nArmor: +{} while equipped", name, items::ColorName(item.ClothingColor()),
                       garment->Armor);
  }
  if (item.Kind == items::BowKind) {
    return fmt::format(
        "Woodland bow\nDamage: {}\nRange: {:.0f}–{:.0f} feet\nHold left-click to draw; release early to shoot closer. "
        "Full draw: {:.2f} seconds.\nMoving cancels. Each shot consumes one arrow.",
        weaponDamage, bowShortestFeet, bowFullFeet, items::BowMaxDraw);
  }
  if (item.Kind == items::SpearKind) {
    return fmt::format("{}\nDamage: 10\nReach: 4 feet\nThrust: {:.1f} seconds\nOne hit downs a rabbit.", name,
                       items::ThrustSeconds);
  }
  if (item.Kind == items::RodKind) {
    return "Fishing rod\nHold E near water, then release to cast farther.\nPress E when the float bites to catch a "
           "fish.";
  }
  return std::string(name);
}

equipmentSlotChoices equipmentChoicesFor(const items::Inventory& inv, std::string_view slot) {
  const bool held = slot == items::HeldSlot;
  equipmentSlotChoices c;
  c.options = {held ? "Empty" : "Undyed cloth"};
  c.ids = {0};
  c.info = held ? "Empty held-item slot" : "Undyed cloth\nArmor: 0";
  const std::uint64_t worn = wornIn(inv, slot);
  for (std::size_t k = 0; k < inv.Items.size(); ++k) {
    const items::Item& item = inv.Items[k];
    if (item.Count == 0 || items::EquipmentSlot(item.Kind) != slot) continue;
    std::string text(items::Name(item.Kind));
    if (items::Clothing(item.Kind)) text += " · " + items::ColorName(item.ClothingColor());
    c.options.push_back(std::move(text));
    c.ids.push_back(item.ID);
    // The first owned stack with the worn identity is the one shown as worn.
    if (worn != 0 && item.ID == worn && !c.worn) {
      c.selected = static_cast<std::int64_t>(c.options.size() - 1);
      c.worn = k;
      c.info = equipmentItemTooltip(item);
    }
  }
  return c;
}

void portraitTurn::start(double x) {
  dragging = true;
  dragX = std::isfinite(x) ? std::round(x) : 0;
  remainder = 0;
}

void portraitTurn::step(double x, double scale) {
  if (!dragging) return;
  if (!std::isfinite(x) || !std::isfinite(scale) || scale <= 0) return;  // nothing to measure this tick
  const double d = (x - dragX) / scale + remainder;
  dragX = x;
  const double steps = std::trunc(d / portraitDragStep);
  remainder = d - portraitDragStep * steps;
  const int turn = static_cast<int>(std::fmod(steps, 8.0));
  direction = ((direction + turn) % 8 + 8) % 8;
}

}  // namespace client
