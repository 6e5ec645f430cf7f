#include "game/client/screens/equipment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace client {
namespace {

// A pack with the spear held, two brown boots stacks (the second worn), a red shirt, a
// bow with a count of 0 and berries.
items::Inventory pack() {
  items::Inventory inv;
  inv.Items = {{.ID = 1, .Kind = "woodland-spear", .Count = 1},
               {.ID = 2, .Kind = "leather-boots", .Count = 1},
               {.Color = "aa0000", .ID = 3, .Kind = "linen-shirt", .Count = 1},
               {.ID = 4, .Kind = "leather-boots", .Count = 1},
               {.ID = 5, .Kind = "woodland-bow", .Count = 0},
               {.ID = 6, .Kind = "blueberry", .Count = 4}};
  inv.Equipped = 1;
  inv.Clothing[0] = 4;
  return inv;
}

TEST(EquipmentSlots, OrderAndTitles) {
  std::vector<std::string> titles;
  for (std::string_view slot : equipmentSlotNames()) titles.push_back(equipmentSlotTitle(slot));
  EXPECT_EQ(titles, (std::vector<std::string>{"Held item", "Boots", "Shirt", "Pants", "Cowl", "Gloves", "Bracers"}));
}

TEST(EquipmentSlots, ChoicesPerSlot) {
  const items::Inventory inv = pack();
  // Held: the spear worn; a bow with a count of 0 is not offered.
  auto held = equipmentChoicesFor(inv, "held");
  EXPECT_EQ(held.options, (std::vector<std::string>{"Empty", "Woodland spear"}));
  EXPECT_EQ(held.ids, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(held.selected, 1);
  EXPECT_EQ(held.worn, 0u);
  EXPECT_EQ(held.info, "Woodland spear\nDamage: 10\nReach: 4 feet\nThrust: 0.5 seconds\nOne hit downs a rabbit.");

  // Two stacks of one kind and colour are two options; the worn one is selected.
  auto boots = equipmentChoicesFor(inv, "boots");
  EXPECT_EQ(boots.options, (std::vector<std::string>{"Undyed cloth", "Leather boots · Brown", "Leather boots · Brown"}));
  EXPECT_EQ(boots.ids, (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(boots.selected, 2);
  EXPECT_EQ(boots.worn, 3u);
  EXPECT_EQ(boots.info, "Leather boots · Brown\nArmor: +1 while equipped");

  // Owned but not worn: the empty option selected, the empty info.
  auto shirt = equipmentChoicesFor(inv, "shirt");
  EXPECT_EQ(shirt.options, (std::vector<std::string>{"Undyed cloth", "Linen shirt · #aa0000"}));
  EXPECT_EQ(shirt.selected, 0);
  EXPECT_FALSE(shirt.worn);
  EXPECT_EQ(shirt.info, "Undyed cloth\nArmor: 0");

  // Nothing owned: only the empty option.
  auto cowl = equipmentChoicesFor(inv, "cowl");
  EXPECT_EQ(cowl.options, (std::vector<std::string>{"Undyed cloth"}));
  EXPECT_EQ(cowl.ids, (std::vector<std::uint64_t>{0}));
}

TEST(EquipmentSlots, OrphanWornIdentityShowsTheEmptySlot) {
  items::Inventory inv = pack();
  inv.Equipped = 99;     // no such stack
  inv.Clothing[1] = 5;   // the bow's identity in the shirt slot, with a count of 0 anyway
  for (std::string_view slot : {"held", "shirt"}) {
    auto c = equipmentChoicesFor(inv, slot);
    EXPECT_EQ(c.selected, 0) << slot;
    EXPECT_FALSE(c.worn) << slot;
  }
  EXPECT_EQ(equipmentChoicesFor(inv, "held").info, "Empty held-item slot");
}

TEST(EquipmentSlots, InfoTexts) {
  EXPECT_EQ(equipmentItemTooltip({.Kind = "woodland-bow"}),
            "Woodland bow\nDamage: 10\nRange: 4–40 feet\nHold left-click to draw; release early to shoot closer. Full "
            "draw: 1.25 seconds.\nMoving cancels. Each shot consumes one arrow.");
  EXPECT_EQ(equipmentItemTooltip({.Kind = "fishing-rod"}),
            "Fishing rod\nHold E near water, then release to cast farther.\nPress E when the float bites to catch a "
            "fish.");
  EXPECT_EQ(equipmentItemTooltip({.Color = "54734B", .Kind = "wool-cowl"}),
            "Wool cowl · Forest green\nArmor: +1 while equipped");
  EXPECT_EQ(equipmentItemTooltip({.Kind = "fish"}), "Fish");
}

TEST(PortraitTurn, TwentyFourUnscaledPixelsPerFacing) {
  portraitTurn t;
  EXPECT_EQ(t.direction, 1);
  t.step(500, 1);  // no drag yet
  EXPECT_EQ(t.direction, 1);
  t.start(100);
  t.step(123, 1);
  EXPECT_EQ(t.direction, 1) << "23 pixels do not turn it";
  t.step(124, 1);
  EXPECT_EQ(t.direction, 2) << "the 24th does";
  EXPECT_EQ(t.remainder, 0);
  // Left from facing 0 wraps to 7; the remainder keeps its sign.
  t.direction = 0;
  t.step(124 - 30, 1);
  EXPECT_EQ(t.direction, 7);
  EXPECT_EQ(t.remainder, -6);
  // At scale 2, 48 screen pixels are one step.
  t.remainder = 0;
  t.step(94 + 48, 2);
  EXPECT_EQ(t.direction, 0);
  // A long drag in one tick turns by whole turns; a pointer that is no number turns nothing.
  t.step(94 + 48 + 2 * 24 * 8 * 3 + 2 * 24 * 3, 2);
  EXPECT_EQ(t.direction, 3);
  t.step(std::nan(""), 1);
  EXPECT_EQ(t.direction, 3);
  t.step(1e300, 1);
  EXPECT_GE(t.direction, 0);
  EXPECT_LT(t.direction, 8);
}

}  // namespace
}  // namespace client
