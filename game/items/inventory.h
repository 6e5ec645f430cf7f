#pragma once
// What a player carries: the stacks in pack order, the held item, copper and six worn
// garments; how loot enters the pack, how items are counted and consumed, equipped and
// worn; how a body's items are merged back (`Recover`); and the trade rules that move
// items against copper at a vendor.
//
// The client holds the pack as the server reports it and changes it itself only in the
// offline modes. Every operation changes only its receiver. New stacks take the highest
// identity in the pack plus one. Counts, copper and identities never wrap: an operation
// that would overflow refuses instead (loot silently, trade and recovery with a sentence
// meant for the player, and then with the pack unchanged).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/items/items.h"
#include "game/items/trade.h"
#include "internal/base/error.h"

namespace items {

// What a rabbit kill added to the pack.
struct RabbitLoot {
  std::uint64_t Meat = 0;
  std::uint64_t Skin = 0;
  // The chat line: "Collected rabbit meat and skin (2c value)." and the like.
  std::string Summary() const;
};

// What a boar kill added to the pack.
struct BoarLoot {
  std::uint64_t Meat = 0;
  std::uint64_t Skin = 0;
  // The chat line: "Collected boar meat ×3 and boar skin ×1 (4c value)." and the like.
  std::string Summary() const;
};

// A player's pack.
struct Inventory {
  std::vector<Item> Items;                                // stacks in pack order
  std::uint64_t Equipped = 0;                             // ID of the held item, 0 for none
  std::uint64_t Copper = 0;                               // the player's coins
  std::array<std::uint64_t, GarmentSlots> Clothing = {};  // worn garment ID per slot, 0 for none

  // ---- equipment ----
  // The kind of the held item when it is a held kind with a count, else empty (the text
  // is static: it stays valid when the pack changes).
  std::string_view Weapon() const;
  // True when the id is not 0 and is held or worn.
  bool IsEquipped(std::uint64_t id) const;
  // Holds or wears the stack with that id in a slot (empty: its own slot); id 0 clears
  // the slot. Answers whether it applied.
  bool SetEquipment(std::uint64_t id, std::string_view slot);
  // SetEquipment(id, "").
  bool Equip(std::uint64_t id) { return SetEquipment(id, ""); }
  // The colours of the garments worn in their own slots.
  items::Outfit Outfit() const;
  // The armour of the garments worn in their own slots, 0..6.
  std::uint64_t Armor() const;

  // ---- counting and consuming ----
  // The total count of a kind (a stack that would overflow the sum is left out).
  std::uint64_t Count(std::string_view kind) const;
  // Takes n items of a kind, the last stacks first; false with nothing changed when fewer
  // are held or n is 0.
  bool Consume(std::string_view kind, std::uint64_t n);

  // ---- loot ----
  // One berry of a berry kind; answers whether it was added.
  bool CollectBerry(std::string_view kind);
  // One fish; answers whether it was added.
  bool CollectFish();
  // The loot of a rabbit of a level: meat from level 2, skin from level 3.
  RabbitLoot CollectRabbit(std::uint32_t level);
  // The loot of a boar of a level: min(level, 3) meat and one skin; nothing for level 0.
  BoarLoot CollectBoar(std::uint32_t level);

  // ---- bodies ----
  // Merges the items of a body left at defeat into the pack, or fails with a sentence
  // for the player and the pack unchanged. The body's copper is not merged.
  base::Status Recover(const Inventory& body);

  // ---- trade ----
  // Sells count items of the stack id to a merchant; the copper received.
  base::Result<std::uint64_t> Sell(const Merchant& merchant, std::uint64_t id, std::uint64_t count);
  // Reviews selling everything the merchant takes; does not change the pack.
  base::Result<SaleOfferResult> SaleOffer(const Merchant& merchant) const;
  // Sells the reviewed lines, which must still match the pack exactly; the copper received.
  base::Result<std::uint64_t> SellAll(const Merchant& merchant, std::span<const SaleStack> stacks);
  // Buys count items of a kind from the merchant's catalogue; the copper paid.
  base::Result<std::uint64_t> Buy(const Merchant& merchant, std::string_view kind, std::uint64_t count);

  friend bool operator==(const Inventory&, const Inventory&) = default;

 private:
  // Adds one item of a kind to its first stack or a new stack; the number added (1 or 0).
  std::uint64_t addStackItem(std::string_view kind);
  // True when the stack is offered to the merchant in a sale.
  bool sellable(const Item& item, const Merchant& merchant) const;
};

// The starting pack of the offline modes: one held woodland spear.
Inventory Starter();

// JSON of a pack: {"items", "equipped", "copper", "clothing" (left out when all six are 0)}.
base::Status readValue(const base::json::Value& v, Inventory& out, std::string_view where);
void writeValue(base::json::Writer& w, const Inventory& inv);

}  // namespace items
