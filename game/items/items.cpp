/*
 * Implements the fixed item tables (kinds, garments, default garment colours, vendor outfits,
 * inventory sections) and the lookups and colour rules built on them, plus the JSON reading and
 * writing of `Item` and `Outfit`. Every per-kind accessor, free or on `Item`, goes through the
 * linear `findKind` search, so an unknown kind gets empty or zero answers. The garment table,
 * `defaultColors` and `Outfit::Colors` are all indexed by the same slot order. JSON readers fill a
 * local value first and assign it to `out` only after the read succeeds.
 */
#include "game/items/items.h"

#include <algorithm>

#include "game/items/internal.h"
#include "internal/base/json.h"

namespace items {

namespace {

// One row of the kind table.
struct KindRow {
  std::string_view kind;
  std::string_view name;
  std::string_view type;
  // Points into one of the constexpr tag arrays below; they have static storage, so spans handed
  // out by `Define` and `Item::Tags` stay valid.
  std::span<const std::string_view> tags;
  // Copper a vendor pays per item; zero makes the kind unsellable in `Inventory::sellable`.
  std::uint64_t unitValue;
  // Equipment slot: a garment slot name, "held", or empty when the kind cannot be equipped.
  std::string_view slot;
};

// Tag arrays are shared between rows; for example `tagsBerry` serves all three berries.
constexpr std::string_view tagsFish[] = {"raw", "fish"};
constexpr std::string_view tagsArrow[] = {"arrow"};
constexpr std::string_view tagsBerry[] = {"fruit", "berry"};
constexpr std::string_view tagsMeat[] = {"raw", "meat"};
constexpr std::string_view tagsHide[] = {"hide"};
constexpr std::string_view tagsRod[] = {"fishing"};
constexpr std::string_view tagsSpear[] = {"melee", "spear"};
constexpr std::string_view tagsBow[] = {"ranged", "bow"};
constexpr std::string_view tagsBoots[] = {"leather", "boots"};
constexpr std::string_view tagsShirt[] = {"cloth", "linen", "shirt"};
constexpr std::string_view tagsPants[] = {"cloth", "pants"};
constexpr std::string_view tagsCowl[] = {"cloth", "wool", "cowl"};
constexpr std::string_view tagsGloves[] = {"leather", "fingerless", "gloves"};
constexpr std::string_view tagsBracers[] = {"leather", "bracers"};

// Searched linearly with exact, case-sensitive comparison, so "Fish" is unknown. The slots here
// must agree with the garment table, because `EquipmentSlot` reads this table and `Clothing` reads
// the other.
constexpr KindRow kinds[] = {
    {FishKind, "Fish", "food", tagsFish, 0, ""},
    {ArrowKind, "Arrows", "ammunition", tagsArrow, 0, ""},
    {"blueberry", "Blueberries", "food", tagsBerry, 1, ""},
    {"raspberry", "Raspberries", "food", tagsBerry, 1, ""},
    {"blackberry", "Blackberries", "food", tagsBerry, 1, ""},
    {"rabbit-meat", "Rabbit meat", "food", tagsMeat, 1, ""},
    {"boar-meat", "Boar meat", "food", tagsMeat, 1, ""},
    {"rabbit-skin", "Rabbit skin", "material", tagsHide, 1, ""},
    {"boar-skin", "Boar skin", "material", tagsHide, 1, ""},
    {RodKind, "Fishing rod", "tool", tagsRod, 0, "held"},
    {SpearKind, "Woodland spear", "weapon", tagsSpear, 0, "held"},
    {BowKind, "Woodland bow", "weapon", tagsBow, 0, "held"},
    {"leather-boots", "Leather boots", "clothing", tagsBoots, 0, "boots"},
    {"linen-shirt", "Linen shirt", "clothing", tagsShirt, 0, "shirt"},
    {"cloth-pants", "Cloth pants", "clothing", tagsPants, 0, "pants"},
    {"wool-cowl", "Wool cowl", "clothing", tagsCowl, 0, "cowl"},
    {"fingerless-gloves", "Fingerless gloves", "clothing", tagsGloves, 0, "gloves"},
    {"leather-bracers", "Leather bracers", "clothing", tagsBracers, 0, "bracers"},
};

// Row order is the slot order used by `defaultColors`, `Outfit::Colors` and `garmentSlotIndex`.
// The palette indices skip 5, so bracers map to 6.
constexpr Garment garments[GarmentSlots] = {
    {"leather-boots", "boots", 0, 1}, {"linen-shirt", "shirt", 1, 1},        {"cloth-pants", "pants", 2, 1},
    {"wool-cowl", "cowl", 3, 1},      {"fingerless-gloves", "gloves", 4, 1}, {"leather-bracers", "bracers", 6, 1},
};

// The outfitter's colours of the garments in slot order; also their default colours.
constexpr std::string_view defaultColors[GarmentSlots] = {"805537", "eee5cf", "62625e", "54734b", "b08b60", "906442"};

// Returns a pointer into the static table, or nullptr for any kind not listed, including the empty
// string.
const KindRow* findKind(std::string_view kind) {
  for (const auto& row : kinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// ASCII-only test; any byte of a multi-byte UTF-8 character fails it.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Matches slot names, not kinds. For example "cowl" gives 3, while "wool-cowl" gives none.
std::optional<std::size_t> garmentSlotIndex(std::string_view slot) {
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    if (garments[k].Slot == slot) return k;
  }
  return std::nullopt;
}

// Finds the garment's row index and returns the colour at the same index. For example "wool-cowl"
// is index 3, giving "54734b". The empty result for non-garments is what `Item::ClothingColor`
// uses to tell them apart.
std::string_view defaultColor(std::string_view kind) {
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    if (garments[k].Kind == kind) return defaultColors[k];
  }
  return {};
}

// Exact, case-sensitive match: "Food" and the empty type both fall through to "Other items".
std::string_view Type::Label() const {
  if (Name == "food") return "Food";
  if (Name == "tool") return "Tools";
  if (Name == "weapon") return "Weapons";
  if (Name == "clothing") return "Clothing & armor";
  if (Name == "material") return "Materials";
  if (Name == "ammunition") return "Ammunition";
  return "Other items";
}

KindInfo Define(std::string_view kind) {
  const KindRow* row = findKind(kind);
  // An unknown kind yields a default `KindInfo`, whose `Known` is false.
  if (row == nullptr) return {};
  return KindInfo{row->name, Type(row->type), row->tags, true};
}

std::string_view Name(std::string_view kind) {
  const KindRow* row = findKind(kind);
  return row == nullptr ? std::string_view() : row->name;
}

// Hard-coded rather than read from the tag table, so a new berry row must be added here as well.
bool IsBerry(std::string_view kind) { return kind == "blueberry" || kind == "raspberry" || kind == "blackberry"; }

std::string_view BerryForPlant(std::string_view plantAsset) {
  if (plantAsset == "berry-blueberry") return "blueberry";
  if (plantAsset == "berry-raspberry") return "raspberry";
  if (plantAsset == "berry-blackberry") return "blackberry";
  return {};
}

std::span<const Garment, GarmentSlots> Garments() { return garments; }

// Returns a copy of the garment row; the kind must match exactly.
std::optional<Garment> Clothing(std::string_view kind) {
  for (const auto& g : garments) {
    if (g.Kind == kind) return g;
  }
  return std::nullopt;
}

std::string_view EquipmentSlot(std::string_view kind) {
  const KindRow* row = findKind(kind);
  return row == nullptr ? std::string_view() : row->slot;
}

bool Equippable(std::string_view kind) { return !EquipmentSlot(kind).empty(); }

std::string NormalizeColor(std::string_view text) {
  // The length test counts bytes, so six bytes that hold fewer characters fail. "#12345" fails on
  // the '#', "a0b1c2d" on length.
  if (text.size() != 6 || !std::all_of(text.begin(), text.end(), isHex)) return {};
  std::string out(text);
  for (char& c : out) {
    // Lower-cases only A–F; the digits were already checked, so for example "B08B60" becomes
    // "b08b60".
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ColorName(std::string_view color) {
  // Normalizes first, so "B08B60" is named "Tan" and any invalid text is "Undyed". Both default
  // boot and bracer colours are "Brown"; an unlisted colour comes back as "#" plus its lower-case
  // digits.
  const std::string c = NormalizeColor(color);
  if (c.empty()) return "Undyed";
  if (c == "906442" || c == "805537") return "Brown";
  if (c == "b08b60") return "Tan";
  if (c == "eee5cf") return "Off-white";
  if (c == "54734b") return "Forest green";
  if (c == "62625e") return "Charcoal";
  return "#" + c;
}

Outfit Outfit::Normalized() const {
  Outfit out;
  // Invalid entries become empty, as in "zzzzzz" → "".
  for (std::size_t k = 0; k < GarmentSlots; ++k) out.Colors[k] = NormalizeColor(Colors[k]);
  return out;
}

bool Outfit::isZero() const {
  return std::all_of(Colors.begin(), Colors.end(), [](const std::string& c) { return c.empty(); });
}

// Any other merchant kind gets an all-empty outfit, for which `isZero` is true.
Outfit VendorOutfit(std::string_view merchantKind) {
  if (merchantKind == "produce") return {{"805537", "eee0b7", "726348", "668255", "b08b60", "997548"}};
  if (merchantKind == "outfitter") return {{"392f32", "6b3f79", "332b40", "e4d1a0", "c9b591", "b99752"}};
  if (merchantKind == "butcher-tanner") return {{"65452f", "e0cba6", "645951", "814a40", "ad875f", "76563b"}};
  return {};
}

std::span<const Type> InventoryTypes() {
  // Function-local static, so the returned span stays valid. The empty `Type()` comes last and
  // collects every category not listed.
  static const Type types[] = {Type("tool"), Type("weapon"), Type("ammunition"), Type("clothing"), Type("material"),
                               Type("food"), Type()};
  return types;
}

items::Type Item::Type() const {
  const KindRow* row = findKind(Kind);
  // `items::Type` is qualified because the member function `Type` hides the struct name inside
  // `Item`.
  return row == nullptr ? items::Type() : items::Type(row->type);
}

std::span<const std::string_view> Item::Tags() const {
  const KindRow* row = findKind(Kind);
  return row == nullptr ? std::span<const std::string_view>() : row->tags;
}

std::uint64_t Item::UnitValueCopper() const {
  const KindRow* row = findKind(Kind);
  return row == nullptr ? 0 : row->unitValue;
}

std::string Item::ClothingColor() const {
  const std::string_view fallback = defaultColor(Kind);
  // A non-garment returns empty whatever `Color` holds.
  if (fallback.empty()) return {};
  std::string c = NormalizeColor(Color);
  // An invalid stored colour falls back to the default; for example "bogus" on "leather-boots"
  // gives "805537".
  return c.empty() ? std::string(fallback) : c;
}

// ---- JSON ------------------------------------------------------------------------------

base::Status readValue(const base::json::Value& v, Item& out, std::string_view where) {
  // Starts from a default `Item` and reads into it, so a failed read leaves `out` unchanged.
  Item item;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("color", item.Color).field("id", item.ID).field("kind", item.Kind).field("count", item.Count);
  if (auto s = r.finish(); !s) return s;
  out = std::move(item);
  return {};
}

void writeValue(base::json::Writer& w, const Item& item) {
  w.beginObject();
  // An empty colour is left out; reading it back yields the empty default, so the round trip
  // preserves it.
  if (!item.Color.empty()) w.key("color").value(item.Color);
  w.key("id").value(item.ID);
  w.key("kind").value(item.Kind);
  w.key("count").value(item.Count);
  w.endObject();
}

base::Status readValue(const base::json::Value& v, Outfit& out, std::string_view where) {
  Outfit o;
  // Uses the generic fixed-array reader: a short array leaves the rest empty, and entries past the
  // sixth are skipped.
  if (auto s = base::json::readValue(v, o.Colors, where); !s) return s;
  out = std::move(o);
  return {};
}

void writeValue(base::json::Writer& w, const Outfit& outfit) {
  w.beginArray();
  // Always writes all six entries, empty ones included, so an empty outfit is
  // `["","","","","",""]`.
  for (const auto& c : outfit.Colors) w.value(c);
  w.endArray();
}

}  // namespace items
