/*
 * Checks the item tables case by case: each of the eighteen kinds through `Define`, `Name`, the
 * `Item` accessors, equipment slots and `IsBerry`, plus unknown and wrong-case kinds. Further
 * tests cover category labels and inventory section order, berry plant assets, the garment rows,
 * colour normalizing and naming, clothing colour fallback, and vendor outfits. Each table-driven
 * test uses `SCOPED_TRACE` or a streamed message so a failure names its case.
 */
#include "game/items/items.h"

#include <gtest/gtest.h>

#include <vector>

namespace items {
namespace {

// Copies a span into a vector so `EXPECT_EQ` can compare it with the expected tags and print both.
std::vector<std::string_view> tags(std::span<const std::string_view> s) { return {s.begin(), s.end()}; }

TEST(Kinds, Table) {
  struct Case {
    std::string_view kind, name, type;
    std::vector<std::string_view> tags;
    std::uint64_t value;
    std::string_view slot;
  } cases[] = {
      {"fish", "Fish", "food", {"raw", "fish"}, 0, ""},
      {"arrow", "Arrows", "ammunition", {"arrow"}, 0, ""},
      {"blueberry", "Blueberries", "food", {"fruit", "berry"}, 1, ""},
      {"raspberry", "Raspberries", "food", {"fruit", "berry"}, 1, ""},
      {"blackberry", "Blackberries", "food", {"fruit", "berry"}, 1, ""},
      {"rabbit-meat", "Rabbit meat", "food", {"raw", "meat"}, 1, ""},
      {"boar-meat", "Boar meat", "food", {"raw", "meat"}, 1, ""},
      {"rabbit-skin", "Rabbit skin", "material", {"hide"}, 1, ""},
      {"boar-skin", "Boar skin", "material", {"hide"}, 1, ""},
      {"fishing-rod", "Fishing rod", "tool", {"fishing"}, 0, "held"},
      {"woodland-spear", "Woodland spear", "weapon", {"melee", "spear"}, 0, "held"},
      {"woodland-bow", "Woodland bow", "weapon", {"ranged", "bow"}, 0, "held"},
      {"leather-boots", "Leather boots", "clothing", {"leather", "boots"}, 0, "boots"},
      {"linen-shirt", "Linen shirt", "clothing", {"cloth", "linen", "shirt"}, 0, "shirt"},
      {"cloth-pants", "Cloth pants", "clothing", {"cloth", "pants"}, 0, "pants"},
      {"wool-cowl", "Wool cowl", "clothing", {"cloth", "wool", "cowl"}, 0, "cowl"},
      {"fingerless-gloves", "Fingerless gloves", "clothing", {"leather", "fingerless", "gloves"}, 0, "gloves"},
      {"leather-bracers", "Leather bracers", "clothing", {"leather", "bracers"}, 0, "bracers"},
      // Unknown kinds: no name, no type, no tags, no value, no slot.
      {"lantern", "", "", {}, 0, ""},
      {"", "", "", {}, 0, ""},
      {"Fish", "", "", {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KindInfo info = Define(c.kind);
    // A kind counts as known exactly when the table gives it a non-empty display name.
    EXPECT_EQ(info.Known, !c.name.empty());
    EXPECT_EQ(info.Name, c.name);
    EXPECT_EQ(Name(c.kind), c.name);
    EXPECT_EQ(info.Category, c.type);
    EXPECT_EQ(tags(info.Tags), c.tags);
    // A one-item stack with ID 1, built only to exercise the `Item` member accessors for the kind.
    Item item{"", 1, std::string(c.kind), 1};
    EXPECT_EQ(item.Type(), c.type);
    EXPECT_EQ(tags(item.Tags()), c.tags);
    EXPECT_EQ(item.UnitValueCopper(), c.value);
    EXPECT_EQ(EquipmentSlot(c.kind), c.slot);
    EXPECT_EQ(Equippable(c.kind), !c.slot.empty());
    // The expected value is derived from the tags: only the berry rows have "berry" as their
    // second tag, so this ties `IsBerry`'s hard-coded list to the table.
    EXPECT_EQ(IsBerry(c.kind), c.tags.size() == 2 && c.tags[1] == "berry");
  }
}

TEST(Kinds, LabelsAndSections) {
  struct Case {
    std::string_view type, label;
  } cases[] = {{"food", "Food"},          {"tool", "Tools"},
               {"weapon", "Weapons"},     {"clothing", "Clothing & armor"},
               {"material", "Materials"}, {"ammunition", "Ammunition"},
               {"", "Other items"},       {"gem", "Other items"},
               {"Food", "Other items"}};
  for (const auto& c : cases) EXPECT_EQ(Type(c.type).Label(), c.label) << c.type;

  std::vector<std::string> sections;
  for (const auto& t : InventoryTypes()) sections.push_back(t.Name);
  // The empty name last stands for the catch-all section.
  EXPECT_EQ(sections, (std::vector<std::string>{"tool", "weapon", "ammunition", "clothing", "material", "food", ""}));
}

TEST(Kinds, BerryPlants) {
  struct Case {
    std::string_view plant, berry;
  } cases[] = {{"berry-blueberry", "blueberry"},
               {"berry-raspberry", "raspberry"},
               {"berry-blackberry", "blackberry"},
               {"berry-strawberry", ""},
               {"blueberry", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(BerryForPlant(c.plant), c.berry) << c.plant;
}

TEST(Kinds, Garments) {
  struct Case {
    std::string_view kind, slot;
    int palette;
  } want[] = {{"leather-boots", "boots", 0}, {"linen-shirt", "shirt", 1},        {"cloth-pants", "pants", 2},
              {"wool-cowl", "cowl", 3},      {"fingerless-gloves", "gloves", 4}, {"leather-bracers", "bracers", 6}};
  auto rows = Garments();
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    SCOPED_TRACE(want[k].kind);
    EXPECT_EQ(rows[k].Kind, want[k].kind);
    EXPECT_EQ(rows[k].Slot, want[k].slot);
    EXPECT_EQ(rows[k].PaletteIndex, want[k].palette);
    // Every garment row carries one point of armor.
    EXPECT_EQ(rows[k].Armor, 1u);
    auto g = Clothing(want[k].kind);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Slot, want[k].slot);
  }
  EXPECT_FALSE(Clothing("woodland-spear"));
  // "boots" is a slot name, not a kind, so `Clothing` must reject it.
  EXPECT_FALSE(Clothing("boots"));
}

TEST(Colors, NormalizeAndName) {
  struct Case {
    std::string_view in, normalized, name;
  } cases[] = {
      {"A0B1C2", "a0b1c2", "#a0b1c2"},   {"805537", "805537", "Brown"},
      {"906442", "906442", "Brown"},     {"B08B60", "b08b60", "Tan"},
      {"eee5cf", "eee5cf", "Off-white"}, {"54734b", "54734b", "Forest green"},
      {"62625e", "62625e", "Charcoal"},  {"", "", "Undyed"},
      {"#a0b1c", "", "Undyed"},          {"a0b1c2d", "", "Undyed"},
      {"a0b1c", "", "Undyed"},           {"g0b1c2", "", "Undyed"},
      {" a0b1c", "", "Undyed"},          {"a0b1\xc3\xa9", "", "Undyed"},  // six bytes, five characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeColor(c.in), c.normalized);
    EXPECT_EQ(ColorName(c.in), c.name);
  }
}

TEST(Colors, ClothingColor) {
  struct Case {
    std::string_view kind, color, want;
  } cases[] = {
      {"leather-boots", "", "805537"},
      {"linen-shirt", "", "eee5cf"},
      {"cloth-pants", "", "62625e"},
      {"wool-cowl", "", "54734b"},
      {"fingerless-gloves", "", "b08b60"},
      {"leather-bracers", "", "906442"},
      {"leather-boots", "A0B1C2", "a0b1c2"},
      {"leather-boots", "bogus", "805537"},
      {"fish", "", ""},
      {"fish", "a0b1c2", ""},
      {"lantern", "a0b1c2", ""},
  };
  for (const auto& c : cases) {
    Item item{std::string(c.color), 1, std::string(c.kind), 1};
    EXPECT_EQ(item.ClothingColor(), c.want) << c.kind << " " << c.color;
  }
}

TEST(Colors, Outfits) {
  struct Case {
    std::string_view merchant;
    Outfit want;
  } cases[] = {
      {"produce", {{"805537", "eee0b7", "726348", "668255", "b08b60", "997548"}}},
      {"outfitter", {{"392f32", "6b3f79", "332b40", "e4d1a0", "c9b591", "b99752"}}},
      {"butcher-tanner", {{"65452f", "e0cba6", "645951", "814a40", "ad875f", "76563b"}}},
      {"blacksmith", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(VendorOutfit(c.merchant), c.want) << c.merchant;

  // Mixed input: upper case is lowered, and the short, '#'-prefixed and non-hex entries become
  // empty.
  Outfit mixed{{"A0B1C2", "", "#12345", "123456", "zzzzzz", "FFFFFF"}};
  EXPECT_EQ(mixed.Normalized(), (Outfit{{"a0b1c2", "", "", "123456", "", "ffffff"}}));
}

}  // namespace
}  // namespace items
