/*
 * Table-driven gtest checks of the pack: each case builds an Inventory, runs one operation and
 * compares the whole result, with SCOPED_TRACE naming the failing case. The stack helper and the
 * dressed fixture supply the inputs, and max64 builds full stacks and exhausted identities.
 */
#include "game/items/inventory.h"

#include <gtest/gtest.h>

#include <limits>

namespace items {
namespace {

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// Takes the ID first and the colour last with an empty default, while Item's braces start with the
// colour.
Item stack(std::uint64_t id, std::string kind, std::uint64_t count, std::string color = "") {
  return Item{std::move(color), id, std::move(kind), count};
}

// The starter pack holds one spear with ID 1 and holds it, so Weapon reports its kind.
TEST(Inventory, Starter) {
  Inventory s = Starter();
  EXPECT_EQ(s.Items, (std::vector<Item>{stack(1, "woodland-spear", 1)}));
  EXPECT_EQ(s.Equipped, 1u);
  EXPECT_EQ(s.Copper, 0u);
  EXPECT_EQ(s.Clothing, (std::array<std::uint64_t, 6>{}));
  EXPECT_EQ(s.Weapon(), "woodland-spear");
}

// The second case shows the first stack taking the fish despite its colour; the third gives the
// new stack ID 8, the highest 7 plus one, not one past the last ID 3; the fourth refuses although
// a later stack has room.
TEST(Loot, Stacking) {
  struct Case {
    const char* name;
    std::vector<Item> before;
    bool added;
    std::vector<Item> after;
  } cases[] = {
      {"new stack in an empty pack", {}, true, {stack(1, "fish", 1)}},
      {"joins the first stack of the kind, whatever its colour",
       {stack(4, "fish", 2, "abcdef"), stack(2, "fish", 1)},
       true,
       {stack(4, "fish", 3, "abcdef"), stack(2, "fish", 1)}},
      {"new stack after the highest id",
       {stack(7, "arrow", 1), stack(3, "arrow", 1)},
       true,
       {stack(7, "arrow", 1), stack(3, "arrow", 1), stack(8, "fish", 1)}},
      {"a full first stack refuses",
       {stack(1, "fish", max64), stack(2, "fish", 1)},
       false,
       {stack(1, "fish", max64), stack(2, "fish", 1)}},
      {"no identity left refuses", {stack(max64, "arrow", 1)}, false, {stack(max64, "arrow", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv;
    inv.Items = c.before;
    EXPECT_EQ(inv.CollectFish(), c.added);
    EXPECT_EQ(inv.Items, c.after);
  }

  Inventory inv;
  // Only berry kinds are accepted and a refusal adds nothing, so exactly one raspberry stack
  // remains.
  EXPECT_TRUE(inv.CollectBerry("raspberry"));
  EXPECT_FALSE(inv.CollectBerry("boar-meat"));
  EXPECT_FALSE(inv.CollectBerry("berry-raspberry"));
  EXPECT_EQ(inv.Items, (std::vector<Item>{stack(1, "raspberry", 1)}));
}

// Meat from level 2, skin from level 3, at most one of each however high the level.
TEST(Loot, Rabbits) {
  struct Case {
    std::uint32_t level;
    std::uint64_t meat, skin;
    const char* summary;
  } cases[] = {
      {0, 0, 0, "No usable skin or meat."},
      {1, 0, 0, "No usable skin or meat."},
      {2, 1, 0, "Collected rabbit meat (1c value)."},
      {3, 1, 1, "Collected rabbit meat and skin (2c value)."},
      {9, 1, 1, "Collected rabbit meat and skin (2c value)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Inventory inv;
    RabbitLoot loot = inv.CollectRabbit(c.level);
    EXPECT_EQ(loot.Meat, c.meat);
    EXPECT_EQ(loot.Skin, c.skin);
    EXPECT_EQ(loot.Summary(), c.summary);
    // Count confirms that the loot fields match what was really added.
    EXPECT_EQ(inv.Count("rabbit-meat"), c.meat);
    EXPECT_EQ(inv.Count("rabbit-skin"), c.skin);
  }
  // Built directly to reach the skin-only sentence.
  EXPECT_EQ((RabbitLoot{0, 1}).Summary(), "Collected rabbit skin (1c value).");
  // A full meat stack still lets the skin in.
  Inventory full;
  // With the meat stack at max64 the meat is refused but the skin starts a new stack.
  full.Items = {stack(1, "rabbit-meat", max64)};
  RabbitLoot loot = full.CollectRabbit(3);
  EXPECT_EQ(loot.Meat, 0u);
  EXPECT_EQ(loot.Skin, 1u);
  EXPECT_EQ(loot.Summary(), "Collected rabbit skin (1c value).");
}

// In "meat stack nearly full" the stack at max64 minus 1 takes the first of two meats and refuses
// the second, so Meat is 1; in "no room at all" the arrow holding ID max64 blocks every new stack,
// so even the skin fails.
TEST(Loot, Boars) {
  struct Case {
    const char* name;
    std::vector<Item> before;
    std::uint32_t level;
    std::uint64_t meat, skin;
    const char* summary;
    std::vector<Item> after;
  } cases[] = {
      {"level 5 on an empty pack",
       {},
       5,
       3,
       1,
       "Collected boar meat \u00d73 and boar skin \u00d71 (4c value).",
       {stack(1, "boar-meat", 3), stack(2, "boar-skin", 1)}},
      {"level 1",
       {},
       1,
       1,
       1,
       "Collected boar meat \u00d71 and boar skin \u00d71 (2c value).",
       {stack(1, "boar-meat", 1), stack(2, "boar-skin", 1)}},
      {"level 0 gives nothing", {}, 0, 0, 0, "No room for boar loot.", {}},
      {"meat stack nearly full",
       {stack(1, "boar-meat", max64 - 1)},
       2,
       1,
       1,
       "Collected boar meat \u00d71 and boar skin \u00d71 (2c value).",
       {stack(1, "boar-meat", max64), stack(2, "boar-skin", 1)}},
      {"only the skin fits",
       {stack(1, "boar-meat", max64)},
       3,
       0,
       1,
       "Collected boar skin \u00d71 (1c value).",
       {stack(1, "boar-meat", max64), stack(2, "boar-skin", 1)}},
      {"no room at all", {stack(max64, "arrow", 1)}, 3, 0, 0, "No room for boar loot.", {stack(max64, "arrow", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv;
    inv.Items = c.before;
    BoarLoot loot = inv.CollectBoar(c.level);
    EXPECT_EQ(loot.Meat, c.meat);
    EXPECT_EQ(loot.Skin, c.skin);
    EXPECT_EQ(loot.Summary(), c.summary);
    EXPECT_EQ(inv.Items, c.after);
  }
  // Two meats and no skin: the sentence has no "and" and the value is 2c.
  EXPECT_EQ((BoarLoot{2, 0}).Summary(), "Collected boar meat \u00d72 (2c value).");
}

// In "huge stacks" Count skips the second max64 and reports max64, which equals n, so the take
// goes ahead and removes the emptied last stack.
TEST(Inventory, CountAndConsume) {
  struct Case {
    const char* name;
    std::vector<Item> before;
    std::string kind;
    std::uint64_t n;
    bool done;
    std::vector<Item> after;
  } cases[] = {
      {"later stack emptied and removed first",
       {stack(1, "arrow", 2), stack(2, "fish", 1), stack(3, "arrow", 2)},
       "arrow",
       3,
       true,
       {stack(1, "arrow", 1), stack(2, "fish", 1)}},
      {"not enough changes nothing",
       {stack(1, "arrow", 2), stack(2, "arrow", 2)},
       "arrow",
       5,
       false,
       {stack(1, "arrow", 2), stack(2, "arrow", 2)}},
      {"zero changes nothing", {stack(1, "arrow", 2)}, "arrow", 0, false, {stack(1, "arrow", 2)}},
      {"exactly all", {stack(1, "arrow", 2), stack(2, "arrow", 2)}, "arrow", 4, true, {}},
      {"none of the kind", {stack(1, "fish", 2)}, "arrow", 1, false, {stack(1, "fish", 2)}},
      {"huge stacks",
       {stack(1, "arrow", max64), stack(2, "arrow", max64)},
       "arrow",
       max64,
       true,
       {stack(1, "arrow", max64)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv;
    inv.Items = c.before;
    // References point at IDs some cases remove, so the checks below show that Consume does not
    // clear them.
    inv.Equipped = 1;
    inv.Clothing[0] = 3;
    EXPECT_EQ(inv.Consume(c.kind, c.n), c.done);
    EXPECT_EQ(inv.Items, c.after);
    EXPECT_EQ(inv.Equipped, 1u);  // references are not touched
    EXPECT_EQ(inv.Clothing[0], 3u);
  }

  Inventory inv;
  // The 5 and the 2 after the full arrow stack would each overflow, so the total stays max64; fish
  // is another kind and is skipped.
  inv.Items = {stack(1, "arrow", max64), stack(2, "arrow", 5), stack(3, "fish", 1), stack(4, "arrow", 2)};
  EXPECT_EQ(inv.Count("arrow"), max64);  // a stack that would overflow the sum is left out
  // Here 5 is counted, the full stack would overflow and is skipped, and 2 brings the total to 7.
  inv.Items = {stack(1, "arrow", 5), stack(2, "arrow", max64), stack(3, "arrow", 2)};
  EXPECT_EQ(inv.Count("arrow"), 7u);
  EXPECT_EQ(inv.Count("fish"), 0u);
}

Inventory dressed() {
  Inventory inv;
  // A bow stack of count 0 and arrows with no slot supply the refusal cases; the shirt carries a
  // stored colour.
  inv.Items = {stack(1, "woodland-spear", 1), stack(2, "linen-shirt", 1, "A0B1C2"),
               stack(3, "leather-boots", 1),  stack(4, "woodland-bow", 0),
               stack(5, "arrow", 10),         stack(6, "wool-cowl", 1)};
  return inv;
}

TEST(Equipment, SetEquipment) {
  struct Case {
    const char* name;
    std::uint64_t id;
    std::string_view slot;
    bool done;
    std::uint64_t equipped;
    std::array<std::uint64_t, 6> clothing;
  } cases[] = {
      {"spear held", 1, "held", true, 1, {9, 0, 0, 0, 0, 0}},
      {"spear in its own slot", 1, "", true, 1, {9, 0, 0, 0, 0, 0}},
      {"shirt cannot be held", 2, "held", false, 8, {9, 0, 0, 0, 0, 0}},
      {"shirt worn by Equip", 2, "", true, 8, {9, 2, 0, 0, 0, 0}},
      {"shirt in the shirt slot", 2, "shirt", true, 8, {9, 2, 0, 0, 0, 0}},
      {"shirt in the boots slot", 2, "boots", false, 8, {9, 0, 0, 0, 0, 0}},
      {"boots replace what was worn", 3, "boots", true, 8, {3, 0, 0, 0, 0, 0}},
      {"empty bow stack", 4, "", false, 8, {9, 0, 0, 0, 0, 0}},
      {"arrows have no slot", 5, "", false, 8, {9, 0, 0, 0, 0, 0}},
      {"unknown id", 77, "", false, 8, {9, 0, 0, 0, 0, 0}},
      {"0 clears the held item", 0, "held", true, 0, {9, 0, 0, 0, 0, 0}},
      {"0 with no slot clears the held item", 0, "", true, 0, {9, 0, 0, 0, 0, 0}},
      {"0 clears a garment slot", 0, "boots", true, 8, {0, 0, 0, 0, 0, 0}},
      {"0 with an unknown slot", 0, "hat", false, 8, {9, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv = dressed();
    // Equipped 8 and the 9 in slot 0 name no stack, so any change by a case shows and a refused
    // case leaves both.
    inv.Equipped = 8;
    inv.Clothing = {9, 0, 0, 0, 0, 0};
    EXPECT_EQ(inv.SetEquipment(c.id, c.slot), c.done);
    EXPECT_EQ(inv.Equipped, c.equipped);
    // The expected arrays put boots in slot 0 and the shirt in slot 1.
    EXPECT_EQ(inv.Clothing, c.clothing);
  }
  Inventory inv = dressed();
  // Equip passes an empty slot, so the shirt goes to its own slot 1.
  EXPECT_TRUE(inv.Equip(2));
  EXPECT_EQ(inv.Clothing[1], 2u);
}

TEST(Equipment, WeaponAndIsEquipped) {
  struct Case {
    const char* name;
    std::uint64_t equipped;
    std::string_view weapon;
  } cases[] = {
      {"spear", 1, "woodland-spear"}, {"garment", 2, ""},   {"empty bow stack", 4, ""}, {"arrows", 5, ""},
      {"nothing held", 0, ""},        {"stale id", 42, ""},
  };
  // ID 42 names no stack, so Weapon answers empty just as with nothing held.
  for (const auto& c : cases) {
    Inventory inv = dressed();
    inv.Equipped = c.equipped;
    EXPECT_EQ(inv.Weapon(), c.weapon) << c.name;
  }
  Inventory inv = dressed();
  inv.Equipped = 1;
  inv.Clothing = {0, 2, 0, 0, 0, 0};
  // IDs 1 (held) and 2 (worn) are equipped; 3 is in the pack but neither.
  EXPECT_FALSE(inv.IsEquipped(0));
  EXPECT_TRUE(inv.IsEquipped(1));
  EXPECT_TRUE(inv.IsEquipped(2));
  EXPECT_FALSE(inv.IsEquipped(3));
  // Nothing held: id 0 is still not equipped.
  inv.Equipped = 0;
  EXPECT_FALSE(inv.IsEquipped(0));
}

// In the third case the shirt sits in the boots slot and the boots in the shirt slot, so only the
// cowl in slot 3 counts, for one armour; undyed boots report their default colour.
TEST(Equipment, OutfitAndArmor) {
  struct Case {
    const char* name;
    std::array<std::uint64_t, 6> clothing;
    Outfit outfit;
    std::uint64_t armor;
  } cases[] = {
      {"nothing worn", {}, {}, 0},
      {"shirt and boots", {3, 2, 0, 0, 0, 0}, {{"805537", "a0b1c2", "", "", "", ""}}, 2},
      {"a garment counts only in its own slot", {2, 3, 0, 6, 0, 0}, {{"", "", "", "54734b", "", ""}}, 1},
      {"a spear in a garment slot", {1, 0, 0, 0, 0, 0}, {}, 0},
      {"a stale id", {0, 0, 0, 0, 0, 99}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv = dressed();
    inv.Clothing = c.clothing;
    EXPECT_EQ(inv.Outfit(), c.outfit);
    EXPECT_EQ(inv.Armor(), c.armor);
  }
  // A worn stack of count 0 is not worn.
  Inventory inv = dressed();
  inv.Clothing = {3, 0, 0, 0, 0, 0};
  // Items[2] is the worn boots with ID 3.
  inv.Items[2].Count = 0;
  EXPECT_EQ(inv.Armor(), 0u);

  // All six garments give six armour.
  Inventory full;
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    // Each slot k wears its own row's kind under ID k plus 1.
    full.Items.push_back(stack(k + 1, std::string(Garments()[k].Kind), 1));
    full.Clothing[k] = k + 1;
  }
  EXPECT_EQ(full.Armor(), 6u);
  // Every garment worn in its own slot gives the full outfit of default colours, since none of
  // these stacks has a stored colour.
  EXPECT_EQ(full.Outfit(), (Outfit{{"805537", "eee5cf", "62625e", "54734b", "b08b60", "906442"}}));
}

// In "worn garments fill empty slots only" the body's boots and shirt become new stacks 2 and 3;
// only the empty boots slot takes 2, the worn shirt 1 stays, and the body's 50 copper is not
// merged.
TEST(Recover, Merges) {
  // Inventory braces list Items, Equipped, Copper and Clothing in that order.
  struct Case {
    const char* name;
    // In "held spear taken" body ID 7 merges as new stack 2 and is held, since the pack held
    // nothing; in the last case the body's spear has count 0, so it is skipped, its ID 3 maps to 0
    // and nothing is held.
    Inventory pack, body, want;
  } cases[] = {
      {"same coloured boots join the stack",
       {{stack(1, "leather-boots", 1, "805537")}, 0, 0, {}},
       {{stack(5, "leather-boots", 2)}, 0, 0, {}},  // undyed counts as the default colour
       {{stack(1, "leather-boots", 3, "805537")}, 0, 0, {}}},
      {"boots of another colour become a new stack",
       {{stack(1, "leather-boots", 1)}, 0, 0, {}},
       {{stack(5, "leather-boots", 1, "906442")}, 0, 0, {}},
       {{stack(1, "leather-boots", 1), stack(2, "leather-boots", 1, "906442")}, 0, 0, {}}},
      {"other kinds compare the exact colour text",
       {{stack(1, "arrow", 1), stack(2, "arrow", 1, "x")}, 0, 0, {}},
       {{stack(5, "arrow", 4)}, 0, 0, {}},
       {{stack(1, "arrow", 5), stack(2, "arrow", 1, "x")}, 0, 0, {}}},
      {"the last matching stack takes the count",
       {{stack(1, "fish", 1), stack(2, "fish", 1)}, 0, 0, {}},
       {{stack(5, "fish", 3)}, 0, 0, {}},
       {{stack(1, "fish", 1), stack(2, "fish", 4)}, 0, 0, {}}},
      {"held spear taken when the pack holds nothing",
       {{stack(1, "arrow", 1)}, 0, 0, {}},
       {{stack(7, "woodland-spear", 1)}, 7, 0, {}},
       {{stack(1, "arrow", 1), stack(2, "woodland-spear", 1)}, 2, 0, {}}},
      {"held spear not taken when the pack holds something",
       {{stack(1, "woodland-bow", 1)}, 1, 0, {}},
       {{stack(7, "woodland-spear", 1)}, 7, 0, {}},
       {{stack(1, "woodland-bow", 1), stack(2, "woodland-spear", 1)}, 1, 0, {}}},
      {"worn garments fill empty slots only",
       {{stack(1, "linen-shirt", 1, "123456")}, 0, 0, {0, 1, 0, 0, 0, 0}},
       {{stack(3, "leather-boots", 1), stack(4, "linen-shirt", 1)}, 0, 50, {3, 4, 0, 0, 0, 0}},
       {{stack(1, "linen-shirt", 1, "123456"), stack(2, "leather-boots", 1), stack(3, "linen-shirt", 1)},
        0,
        0,
        {2, 1, 0, 0, 0, 0}}},
      {"empty body stacks are skipped and unmapped",
       {{}, 0, 0, {}},
       {{stack(3, "woodland-spear", 0), stack(4, "fish", 2)}, 3, 0, {}},
       {{stack(1, "fish", 2)}, 0, 0, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory pack = c.pack;
    ASSERT_TRUE(pack.Recover(c.body));
    EXPECT_EQ(pack, c.want);
  }
}

// In "stack overflow" the fish merges into the copy before the arrow overflows, so the unchanged
// pack shows that earlier merges are dropped; in "no identity left" the arrow matches nothing and
// the pack's ID max64 blocks a new stack.
TEST(Recover, FailuresLeaveBothSidesUnchanged) {
  struct Case {
    const char* name;
    Inventory pack, body;
    const char* error;
  } cases[] = {
      {"stack overflow",
       {{stack(1, "fish", 1), stack(2, "arrow", max64)}, 0, 0, {}},
       {{stack(1, "fish", 1), stack(2, "arrow", 1)}, 0, 0, {}},
       "That item stack is full. Your body still holds your items."},
      {"no identity left",
       {{stack(max64, "fish", 1)}, 0, 0, {}},
       {{stack(1, "arrow", 1)}, 0, 0, {}},
       "Your inventory cannot hold another item."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory pack = c.pack;
    const Inventory body = c.body;
    auto st = pack.Recover(body);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), c.error);
    EXPECT_EQ(pack, c.pack);
    EXPECT_EQ(body, c.body);
  }
}

}  // namespace
}  // namespace items
