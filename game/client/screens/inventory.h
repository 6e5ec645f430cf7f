#pragma once
// The inventory window's list: the pack grouped by item category, a header above each
// group, one line per stack with its name, count and whether it is worn. The window itself
// is built and refreshed by operations of the game object (inventory.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "game/items/inventory.h"

namespace client {

// One line of the inventory list: a group header, or a stack of the pack.
struct inventoryLine {
  std::string text;
  bool header = false;
  std::optional<std::size_t> stack;  // the stack's place in the pack's items
  bool worn = false;                 // the stack is held or worn
};

// The list's lines: the stacks of each category in the window's order ("tool", "weapon",
// "ammunition", "clothing", "material", "food", then kinds of no known category), in pack
// order within it, each group under its header; weapons and ammunition share one header.
// An empty pack gives no lines.
std::vector<inventoryLine> inventoryLines(const items::Inventory& inv);

// The header of a category's group.
std::string inventoryGroupHeader(const items::Type& type);

}  // namespace client
