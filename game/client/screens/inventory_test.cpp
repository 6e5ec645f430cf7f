/*
 * Tests inventoryLines on its own, without the toolkit: the order of category groups, the single
 * header shared by weapons and ammunition, the three line formats, the stack indices and worn
 * flags, and the empty pack.
 */
#include "game/client/screens/inventory.h"

#include <gtest/gtest.h>

namespace client {
namespace {

// Prefixes each header with "# " so that one vector of strings can check headers and stack lines
// together.
std::vector<std::string> texts(const std::vector<inventoryLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back((l.header ? "# " : "") + l.text);
  return out;
}

TEST(InventoryLines, GroupedByCategoryInPackOrder) {
  items::Inventory inv;
  inv.Items = {{.ID = 1, .Kind = "blueberry", .Count = 3},
               {.ID = 2, .Kind = "arrow", .Count = 12},
               {.ID = 3, .Kind = "mystery", .Count = 2},
               {.Color = "aa0000", .ID = 4, .Kind = "linen-shirt", .Count = 1},
               {.ID = 5, .Kind = "woodland-bow", .Count = 1},
               {.ID = 6, .Kind = "rabbit-skin", .Count = 1},
               {.ID = 7, .Kind = "fishing-rod", .Count = 1},
               {.ID = 8, .Kind = "woodland-spear", .Count = 1},
               {.ID = 9, .Kind = "leather-boots", .Count = 2},
               {.ID = 10, .Kind = "boar-meat", .Count = 4}};
  // Both values are item IDs: the spear (ID 8) is held and the shirt (ID 4) is worn, as the
  // expected texts show.
  inv.Equipped = 8;
  inv.Clothing[1] = 4;
  const auto lines = inventoryLines(inv);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{
                              "# Equipment · Tools",
                              "Fishing rod\nIn pack",
                              "# Equipment · Weapons",  // one header over weapons and ammunition
                              "Woodland bow\nIn pack",
                              "Woodland spear\nEquipped",
                              "Arrows ×12",
                              "# Equipment · Clothing",
                              "Linen shirt ×1\n#aa0000 · Equipped",
                              "Leather boots ×2\nBrown · In pack",
                              "# Materials",
                              "Rabbit skin ×1",
                              "# Food",
                              "Blueberries ×3",
                              "Boar meat ×4",
                              "# Other",
                              "mystery ×2",  // an unknown kind under its own name
                          }));
  // Each stack line points at its stack and knows whether it is worn.
  EXPECT_EQ(lines[1].stack, 6u);
  EXPECT_EQ(lines[4].stack, 7u);
  EXPECT_TRUE(lines[4].worn);
  EXPECT_TRUE(lines[7].worn);
  EXPECT_FALSE(lines[8].worn);
  // A header line refers to no stack.
  EXPECT_FALSE(lines[0].stack);
}

// The "Your pack is empty." placeholder comes from refreshInventory, not from here.
TEST(InventoryLines, EmptyPackHasNoLines) { EXPECT_TRUE(inventoryLines({}).empty()); }

}  // namespace
}  // namespace client
