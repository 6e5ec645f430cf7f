/*
 * Implements the pack operations. Loot goes through addStackItem, which bumps the first stack of a
 * kind or appends one with the highest ID plus one. Consume removes emptied stacks but leaves
 * Equipped and Clothing naming them, so Weapon, Outfit and Armor look each ID up again and ignore
 * any that no longer names a non-empty stack of the right kind. Recover and readValue fill a
 * separate Inventory and assign it only after every step succeeded, so a failure leaves the
 * receiver as it was.
 */
#include "game/items/inventory.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <map>

#include "game/items/internal.h"
#include "internal/base/json.h"

namespace items {

namespace {

// The ceiling for counts and identities: a stack at this count takes no more, and a pack whose
// highest ID is this can start no new stack.
constexpr std::uint64_t maxCount = std::numeric_limits<std::uint64_t>::max();

std::uint64_t highestID(const std::vector<Item>& stacks) {
  std::uint64_t highest = 0;
  for (const auto& it : stacks) highest = std::max(highest, it.ID);
  return highest;
}

// The colour by which recovered stacks are matched: the garment colour with its default
// for garments, the stored text for everything else.
std::string matchColor(const Item& item) { return Clothing(item.Kind) ? item.ClothingColor() : item.Color; }

}  // namespace

// ---- loot summaries ---------------------------------------------------------------------

std::string RabbitLoot::Summary() const {
  // Each part is worth 1c and CollectRabbit adds at most one of each, so the text names the parts
  // rather than counts.
  if (Meat > 0 && Skin > 0) return "Collected rabbit meat and skin (2c value).";
  if (Meat > 0) return "Collected rabbit meat (1c value).";
  if (Skin > 0) return "Collected rabbit skin (1c value).";
  return "No usable skin or meat.";
}

std::string BoarLoot::Summary() const {
  std::string parts;
  // With Meat 3 and Skin 1 this builds "boar meat ×3 and boar skin ×1", and the value below is 4.
  if (Meat > 0) parts = fmt::format("boar meat \u00d7{}", Meat);
  if (Skin > 0) {
    if (!parts.empty()) parts += " and ";
    parts += fmt::format("boar skin \u00d7{}", Skin);
  }
  if (parts.empty()) return "No room for boar loot.";
  const std::uint64_t value = checkedAdd(Meat, Skin).value_or(maxCount);
  return fmt::format("Collected {} ({}c value).", parts, value);
}

// ---- equipment ----------------------------------------------------------------------------

std::string_view Inventory::Weapon() const {
  if (Equipped == 0) return {};
  for (const auto& it : Items) {
    // Skips stale IDs, emptied stacks and kinds whose slot is not the held one, so a held garment
    // ID or an empty bow stack gives an empty weapon.
    if (it.ID != Equipped || it.Count == 0 || EquipmentSlot(it.Kind) != HeldSlot) continue;
    // Answer with the kind table's own text, so the view outlives changes to the pack.
    for (std::string_view held : {SpearKind, BowKind, RodKind}) {
      if (it.Kind == held) return held;
    }
  }
  return {};
}

bool Inventory::IsEquipped(std::uint64_t id) const {
  // 0 marks empty slots, so without this check IsEquipped(0) would be true whenever nothing is
  // held or a garment slot is empty.
  if (id == 0) return false;
  return id == Equipped || std::find(Clothing.begin(), Clothing.end(), id) != Clothing.end();
}

bool Inventory::SetEquipment(std::uint64_t id, std::string_view slot) {
  if (id == 0) {
    // Clearing: an empty or held slot name clears the held item, a garment slot name clears that
    // slot, any other name fails with nothing changed.
    if (slot.empty() || slot == HeldSlot) {
      Equipped = 0;
      return true;
    }
    if (auto k = garmentSlotIndex(slot)) {
      Clothing[*k] = 0;
      return true;
    }
    return false;
  }
  auto it = std::find_if(Items.begin(), Items.end(), [&](const Item& s) { return s.ID == id && s.Count > 0; });
  if (it == Items.end()) return false;
  const std::string_view own = EquipmentSlot(it->Kind);
  // Kinds with no slot, such as arrows, fail, and an explicit slot must equal the item's own, so a
  // shirt asked into "boots" fails.
  if (own.empty() || (!slot.empty() && slot != own)) return false;
  if (own == HeldSlot) {
    Equipped = id;
    return true;
  }
  if (auto k = garmentSlotIndex(own)) {
    Clothing[*k] = id;
    return true;
  }
  return false;
}

items::Outfit Inventory::Outfit() const {
  items::Outfit out;
  const auto rows = Garments();
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    if (Clothing[k] == 0) continue;
    for (const auto& it : Items) {
      // The kind must equal the row's kind, so a shirt ID in the boots slot or a spear in a
      // garment slot leaves that colour empty.
      if (it.ID == Clothing[k] && it.Kind == rows[k].Kind && it.Count > 0) {
        out.Colors[k] = it.ClothingColor();
        break;
      }
    }
  }
  return out;
}

std::uint64_t Inventory::Armor() const {
  const items::Outfit worn = Outfit();
  const auto rows = Garments();
  std::uint64_t armor = 0;
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    if (!worn.Colors[k].empty()) armor += rows[k].Armor;
  }
  return armor;
}

// ---- counting and consuming ----------------------------------------------------------------

std::uint64_t Inventory::Count(std::string_view kind) const {
  std::uint64_t total = 0;
  for (const auto& it : Items) {
    if (it.Kind != kind) continue;
    // A stack whose addition would overflow is skipped, not saturated: for stacks 5, max, 2 the
    // total goes 5, stays 5, then becomes 7.
    if (auto sum = checkedAdd(total, it.Count)) total = *sum;
  }
  return total;
}

bool Inventory::Consume(std::string_view kind, std::uint64_t n) {
  // Checking the total first makes the take all or nothing; the stacks hold at least Count, so the
  // loop below can pay n in full.
  if (n == 0 || Count(kind) < n) return false;
  std::uint64_t owed = n;
  // Walks backwards so erasing at k never shifts a stack not yet visited, and the last stacks pay
  // first: arrows 2, fish 1, arrows 2 with n 3 empties and removes the third stack and leaves the
  // first at 1.
  for (std::size_t k = Items.size(); k-- > 0 && owed > 0;) {
    Item& it = Items[k];
    if (it.Kind != kind) continue;
    const std::uint64_t take = std::min(it.Count, owed);
    it.Count -= take;
    owed -= take;
    if (it.Count == 0) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return true;
}

// ---- loot -------------------------------------------------------------------------------------

std::uint64_t Inventory::addStackItem(std::string_view kind) {
  for (auto& it : Items) {
    // Only the first stack of the kind is tried, whatever its colour; if it is full the item is
    // refused rather than put into a later or new stack.
    if (it.Kind != kind) continue;
    if (it.Count == maxCount) return 0;
    ++it.Count;
    return 1;
  }
  const std::uint64_t highest = highestID(Items);
  // New IDs come from the highest, not the stack count, so gaps below it are not refilled; a pack
  // holding ID max refuses.
  if (highest == maxCount) return 0;
  Items.push_back(Item{"", highest + 1, std::string(kind), 1});
  return 1;
}

bool Inventory::CollectBerry(std::string_view kind) {
  if (!IsBerry(kind)) return false;
  return addStackItem(kind) == 1;
}

bool Inventory::CollectFish() { return addStackItem(FishKind) == 1; }

RabbitLoot Inventory::CollectRabbit(std::uint32_t level) {
  RabbitLoot loot;
  // Meat and skin are added independently, so a full meat stack still lets the skin in.
  if (level >= 2) loot.Meat = addStackItem("rabbit-meat");
  if (level >= 3) loot.Skin = addStackItem("rabbit-skin");
  return loot;
}

BoarLoot Inventory::CollectBoar(std::uint32_t level) {
  BoarLoot loot;
  if (level == 0) return loot;
  // Each meat is added separately, so a nearly full stack takes what fits: at max minus 1, level 2
  // adds one meat and then is refused.
  const std::uint32_t meat = std::min<std::uint32_t>(level, 3);
  for (std::uint32_t k = 0; k < meat; ++k) loot.Meat += addStackItem("boar-meat");
  loot.Skin = addStackItem("boar-skin");
  return loot;
}

// ---- bodies -----------------------------------------------------------------------------------

base::Status Inventory::Recover(const Inventory& body) {
  // Every change goes to this copy; each failure returns before the assignment at the end, so the
  // pack stays as it was.
  Inventory copy = *this;
  std::map<std::uint64_t, std::uint64_t> ids;  // body ID -> pack ID
  for (const auto& stack : body.Items) {
    if (stack.Count == 0) continue;
    // Garments compare with their default colour applied, so undyed body boots join pack boots
    // stored with the default.
    const std::string color = matchColor(stack);
    std::uint64_t highest = 0;
    Item* match = nullptr;
    // Rescans the whole copy per body stack, so highest counts stacks appended for earlier ones
    // and match ends as the last matching stack.
    for (auto& it : copy.Items) {
      highest = std::max(highest, it.ID);
      if (it.Kind == stack.Kind && matchColor(it) == color) match = &it;
    }
    if (match != nullptr) {
      auto sum = checkedAdd(match->Count, stack.Count);
      // One full stack aborts the whole recovery, dropping merges already made to the copy.
      if (!sum) return base::fail(base::Error("That item stack is full. Your body still holds your items."));
      match->Count = *sum;
      ids[stack.ID] = match->ID;
      continue;
    }
    if (highest == maxCount) return base::fail(base::Error("Your inventory cannot hold another item."));
    copy.Items.push_back(Item{stack.Color, highest + 1, stack.Kind, stack.Count});
    ids[stack.ID] = highest + 1;
  }
  auto mapped = [&](std::uint64_t bodyID) {
    auto it = ids.find(bodyID);
    // Unmapped IDs, from stale references or skipped empty stacks, become 0, which SetEquipment
    // treats as clearing a slot that is already empty.
    return it == ids.end() ? 0 : it->second;
  };
  // Only an empty held slot is filled; SetEquipment still checks the mapped stack's kind, and its
  // false answer is ignored.
  if (copy.Equipped == 0) copy.SetEquipment(mapped(body.Equipped), HeldSlot);
  const auto rows = Garments();
  for (std::size_t k = 0; k < GarmentSlots; ++k) {
    if (copy.Clothing[k] == 0) copy.SetEquipment(mapped(body.Clothing[k]), rows[k].Slot);
  }
  *this = std::move(copy);
  return {};
}

Inventory Starter() {
  Inventory inv;
  inv.Items.push_back(Item{"", 1, std::string(SpearKind), 1});
  inv.Equipped = 1;
  return inv;
}

// ---- JSON ---------------------------------------------------------------------------------------

base::Status readValue(const base::json::Value& v, Inventory& out, std::string_view where) {
  Inventory inv;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  // Like every fixed-length list of the protocol, clothing entries past the sixth are
  // skipped and missing ones are 0.
  r.field("items", inv.Items)
      .field("equipped", inv.Equipped)
      .field("copper", inv.Copper)
      .field("clothing", inv.Clothing);
  if (auto s = r.finish(); !s) return s;
  out = std::move(inv);
  return {};
}

void writeValue(base::json::Writer& w, const Inventory& inv) {
  w.beginObject();
  w.key("items").beginArray();
  for (const auto& it : inv.Items) writeValue(w, it);
  w.endArray();
  w.key("equipped").value(inv.Equipped);
  w.key("copper").value(inv.Copper);
  // Clothing is written only when some slot is worn; a missing list reads back as six zeros, so
  // the round trip keeps the pack.
  if (std::any_of(inv.Clothing.begin(), inv.Clothing.end(), [](std::uint64_t id) { return id != 0; })) {
    w.key("clothing").beginArray();
    for (std::uint64_t id : inv.Clothing) w.value(id);
    w.endArray();
  }
  w.endObject();
}

}  // namespace items
