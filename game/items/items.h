#pragma once
// What an item is: the fixed table of eighteen item kinds with their display names,
// categories and tags, the stack record `Item`, garments and their colours, outfits, and
// the small fixed tables used around the game (vendor clothes, inventory sections).
//
// The pack itself, loot, equipment and body recovery are in inventory.h; the vendors and
// the trade rules in trade.h; attack timing in attack.h. Everything here is a pure value
// rule: nothing keeps global state beyond constant tables, and nothing fails. Unknown
// kinds are allowed everywhere: they have no name, no category, no tags, no value and no
// slot. Colours are six lower-case hex digits, or empty for "undyed".

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace items {

// Held-item kinds the rules tell the held weapon by.
inline constexpr std::string_view SpearKind = "woodland-spear";
inline constexpr std::string_view BowKind = "woodland-bow";
inline constexpr std::string_view RodKind = "fishing-rod";
inline constexpr std::string_view ArrowKind = "arrow";
inline constexpr std::string_view FishKind = "fish";
// The equipment slot of held items (weapons and tools).
inline constexpr std::string_view HeldSlot = "held";

// The category of an item kind ("food", "tool", "weapon", "clothing", "material",
// "ammunition"); the empty type stands for any other category.
struct Type {
  std::string Name;

  Type() = default;
  explicit Type(std::string_view name) : Name(name) {}

  // The section label of the inventory window: "Food", "Tools", ... or "Other items".
  std::string_view Label() const;

  friend bool operator==(const Type&, const Type&) = default;
  friend auto operator<=>(const Type&, const Type&) = default;
  friend bool operator==(const Type& t, std::string_view name) { return t.Name == name; }
};

// What `Define` knows of a kind.
struct KindInfo {
  std::string_view Name;                   // display name, empty for an unknown kind
  Type Category;                           // empty for an unknown kind
  std::span<const std::string_view> Tags;  // none for an unknown kind
  bool Known = false;
};

// The display name, category and tags of a kind, and whether the kind is one of the 18.
KindInfo Define(std::string_view kind);
// The display name of a kind, empty for an unknown kind.
std::string_view Name(std::string_view kind);
// True for "blueberry", "raspberry" and "blackberry".
bool IsBerry(std::string_view kind);
// The berry kind a plant asset ("berry-blueberry" ...) bears, or empty.
std::string_view BerryForPlant(std::string_view plantAsset);

// One row of the garment table. The palette index is the garment's place in the
// character renderer's eight-colour clothing palette (boots, shirt, pants, cowl, gloves,
// skin, bracers, hair).
struct Garment {
  std::string_view Kind;
  std::string_view Slot;
  int PaletteIndex = 0;
  std::uint64_t Armor = 0;
};

inline constexpr std::size_t GarmentSlots = 6;  // boots, shirt, pants, cowl, gloves, bracers

// The six garment rows in slot order.
std::span<const Garment, GarmentSlots> Garments();
// The garment row of a kind, or none when the kind is not a garment.
std::optional<Garment> Clothing(std::string_view kind);
// The equipment slot of a kind: a garment slot, "held" for spear, bow and rod, else empty.
std::string_view EquipmentSlot(std::string_view kind);
// True when the kind has an equipment slot.
bool Equippable(std::string_view kind);

// Six hex digits in lower case, or empty when the text is not exactly six hex digits.
std::string NormalizeColor(std::string_view text);
// The display name of a colour: a named colour, "#" and the digits, or "Undyed".
std::string ColorName(std::string_view color);

// The garment colours of a figure in slot order boots, shirt, pants, cowl, gloves,
// bracers; each six lower-case hex digits or empty. JSON: an array of six strings.
struct Outfit {
  std::array<std::string, GarmentSlots> Colors;

  std::string& operator[](std::size_t slot) { return Colors[slot]; }
  const std::string& operator[](std::size_t slot) const { return Colors[slot]; }

  // Every entry passed through NormalizeColor.
  Outfit Normalized() const;
  // True when all six entries are empty (messages then leave the outfit out).
  bool isZero() const;

  friend bool operator==(const Outfit&, const Outfit&) = default;
  friend auto operator<=>(const Outfit&, const Outfit&) = default;
};

// The clothes a vendor of a merchant kind wears; an empty outfit for unknown kinds.
Outfit VendorOutfit(std::string_view merchantKind);
// The inventory window's section order: tool, weapon, ammunition, clothing, material,
// food, and last the empty type that collects every other category.
std::span<const Type> InventoryTypes();

// One stack of items in a pack.
struct Item {
  std::string Color;     // garment colour, or empty (other kinds, or the default colour)
  std::uint64_t ID = 0;  // identity within the pack, 1 and up
  std::string Kind;      // one of the item kinds
  std::uint64_t Count = 0;

  // The kind's category (empty for an unknown kind).
  items::Type Type() const;
  // The kind's tags (none for an unknown kind).
  std::span<const std::string_view> Tags() const;
  // What a vendor pays per item: 1 for berries, meat and skins, else 0.
  std::uint64_t UnitValueCopper() const;
  // For a garment its normalised colour or the default colour; empty for other kinds.
  std::string ClothingColor() const;

  friend bool operator==(const Item&, const Item&) = default;
};

// JSON of an item: {"color" (left out when empty), "id", "kind", "count"}.
base::Status readValue(const base::json::Value& v, Item& out, std::string_view where);
void writeValue(base::json::Writer& w, const Item& item);
// JSON of an outfit: an array of six strings (missing entries are empty, extra ones skipped).
base::Status readValue(const base::json::Value& v, Outfit& out, std::string_view where);
void writeValue(base::json::Writer& w, const Outfit& outfit);

}  // namespace items
