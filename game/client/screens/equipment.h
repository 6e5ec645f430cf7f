#pragma once
// The equipment window's rules: the seven slots in window order, what each slot's
// drop-down offers and shows as worn, the info text of a worn item, and the portrait's
// turning by horizontal drag. The window itself is built and refreshed by operations of
// the game object (equipment.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/items/inventory.h"

namespace client {

// The slot names in window order: "held", then the six garment slots.
std::span<const std::string_view> equipmentSlotNames();
// A slot's row title ("Held item", "Boots", ...).
std::string equipmentSlotTitle(std::string_view slot);
// The info text of an item when worn.
std::string equipmentItemTooltip(const items::Item& item);

// What a slot's drop-down offers: the empty option first, then every owned stack (count not
// 0) of that slot in pack order.
struct equipmentSlotChoices {
  std::vector<std::string> options;
  std::vector<std::uint64_t> ids;    // the identity behind each option; 0 for the empty one
  std::int64_t selected = 0;         // the worn stack's option, else the empty one
  std::optional<std::size_t> worn;   // the worn stack's place in the pack, none when empty
  std::string info;                  // the worn item's info text, else the slot's empty text
};
equipmentSlotChoices equipmentChoicesFor(const items::Inventory& inv, std::string_view slot);

// The unscaled drag distance that turns the portrait by one facing.
inline constexpr double portraitDragStep = 24;

// The portrait's facing and the drag that turns it.
struct portraitTurn {
  int direction = 1;        // the facing shown, 0..7
  bool dragging = false;
  double dragX = 0;         // pointer x at the last step, pixels
  double remainder = 0;     // unscaled pixels not yet turned into a step

  // Starts a drag at pointer x.
  void start(double x);
  // One tick of a drag to pointer x at the toolkit's scale: each 24 unscaled pixels turn
  // the portrait by one facing, to the right increasing it.
  void step(double x, double scale);
};

}  // namespace client
