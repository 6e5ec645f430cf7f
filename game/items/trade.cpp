/*
 * Implements the three merchant kinds and the pack's trade operations: selling one stack, building
 * and confirming a sell-all offer, and buying from the outfitter's catalog. Selling credits copper
 * per item and removes emptied stacks; buying debits copper and either grows a matching stack or
 * appends a new one with the next free ID. Each operation checks every failure case before it
 * changes the pack, so a failed trade leaves `Items` and `Copper` as they were. `SellAll`
 * recomputes the offer from `SaleOffer` and accepts only a confirmation that lists the same
 * stacks.
 */
#include <algorithm>
#include <limits>
#include <set>

#include "game/items/internal.h"
#include "game/items/inventory.h"
#include "game/items/trade.h"
#include "internal/base/json.h"

namespace items {

namespace {

// Largest item ID or count; an ID at this value leaves no room for a new one.
constexpr std::uint64_t maxCount = std::numeric_limits<std::uint64_t>::max();

// The garment rows carry their default colours, so bought garments match undyed stacks of the same
// kind. Prices are copper per item.
constexpr ShopItem outfitterCatalog[] = {
    {"leather-boots", 5, "805537"}, {"linen-shirt", 5, "eee5cf"},       {"cloth-pants", 5, "62625e"},
    {"wool-cowl", 5, "54734b"},     {"fingerless-gloves", 5, "b08b60"}, {"leather-bracers", 5, "906442"},
    {RodKind, 10, ""},              {BowKind, 15, ""},                  {ArrowKind, 1, ""},
};

base::Error tradeError(std::string text) { return base::Error(std::move(text)); }

}  // namespace

// ---- merchants ----------------------------------------------------------------------------

bool Merchant::Valid() const { return Kind == "produce" || Kind == "butcher-tanner" || Kind == "outfitter"; }

std::string_view Merchant::Name() const {
  if (Kind == "produce") return "Produce Merchant";
  if (Kind == "butcher-tanner") return "Butcher & Tanner";
  if (Kind == "outfitter") return "Woodland Outfitter";
  return "Vendor";
}

// Every other merchant kind, the outfitter included, accepts nothing.
bool Merchant::Accepts(std::string_view itemKind) const {
  if (Kind == "produce") return IsBerry(itemKind);
  if (Kind == "butcher-tanner") {
    return itemKind == "rabbit-meat" || itemKind == "rabbit-skin" || itemKind == "boar-meat" || itemKind == "boar-skin";
  }
  return false;
}

std::vector<ShopItem> Merchant::Catalog() const {
  // Only the outfitter sells; each call returns a fresh copy of the catalog.
  if (Kind != "outfitter") return {};
  return {std::begin(outfitterCatalog), std::end(outfitterCatalog)};
}

// ---- selling --------------------------------------------------------------------------------

bool Inventory::sellable(const Item& item, const Merchant& merchant) const {
  // The equipped item is never sold, even when its kind would be accepted.
  return item.UnitValueCopper() > 0 && item.ID != Equipped && merchant.Accepts(item.Kind);
}

base::Result<std::uint64_t> Inventory::Sell(const Merchant& merchant, std::uint64_t id, std::uint64_t count) {
  if (count == 0) return base::fail(tradeError("Choose a stack to sell."));
  auto it = std::find_if(Items.begin(), Items.end(), [&](const Item& s) { return s.ID == id; });
  if (it == Items.end()) return base::fail(tradeError("That item is no longer in your pack."));
  if (!sellable(*it, merchant))
    return base::fail(tradeError(fmt::format("{} does not buy that item.", merchant.Name())));
  // All checks come before any change: missing ID, refusal, short count, then purse overflow.
  if (it->Count < count) return base::fail(tradeError("You no longer have that many to sell."));
  auto copper = checkedAdd(Copper, count);
  if (!copper) return base::fail(tradeError("Your coin purse is full."));
  // Credits one copper per item sold. An emptied stack is erased; `it` is not used after the
  // erase.
  it->Count -= count;
  if (it->Count == 0) Items.erase(it);
  Copper = *copper;
  return count;
}

base::Result<SaleOfferResult> Inventory::SaleOffer(const Merchant& merchant) const {
  SaleOfferResult offer;
  for (const auto& it : Items) {
    // Zero-count stacks are left out of the offer, and `SellAll`'s erase skips them too.
    if (it.Count == 0 || !sellable(it, merchant)) continue;
    // The total can overflow before the purse is checked, as with two stacks each of the largest
    // count.
    auto total = checkedAdd(offer.Total, it.Count);
    if (!total) return base::fail(tradeError("This sale would overflow your coin purse."));
    offer.Total = *total;
    offer.Stacks.push_back(SaleStack{it.ID, it.Count});
  }
  if (offer.Stacks.empty()) return base::fail(tradeError("You have nothing to sell."));
  // Refuses an offer whose total would overflow the current purse; `SellAll` relies on this check.
  if (!checkedAdd(Copper, offer.Total)) return base::fail(tradeError("Your coin purse is full."));
  return offer;
}

base::Result<std::uint64_t> Inventory::SellAll(const Merchant& merchant, std::span<const SaleStack> stacks) {
  auto offer = SaleOffer(merchant);
  if (!offer) return base::fail(offer.error());
  // The sale proceeds only when the client's list matches the fresh offer exactly, so stacks
  // gained, lost or recounted since the offer was shown fail here.
  if (stacks.size() != offer->Stacks.size())
    return base::fail(tradeError("Your items changed. Review Sell all again."));
  std::set<std::uint64_t> seen;
  for (const auto& line : stacks) {
    // Needed because size and membership alone would pass a repeat: for an offer {(1,2),(3,4)},
    // the list {(1,2),(1,2)} has the right size and each line is in the offer.
    if (!seen.insert(line.ID).second) return base::fail(tradeError("Duplicate item in sale."));
    if (std::find(offer->Stacks.begin(), offer->Stacks.end(), line) == offer->Stacks.end()) {
      return base::fail(tradeError("Your items changed. Review Sell all again."));
    }
  }
  std::erase_if(Items, [&](const Item& it) { return it.Count > 0 && sellable(it, merchant); });
  Copper += offer->Total;  // checked by SaleOffer
  return offer->Total;
}

// ---- buying ---------------------------------------------------------------------------------

base::Result<std::uint64_t> Inventory::Buy(const Merchant& merchant, std::string_view kind, std::uint64_t count) {
  const std::vector<ShopItem> catalog = merchant.Catalog();
  auto row = std::find_if(catalog.begin(), catalog.end(), [&](const ShopItem& r) { return r.Kind == kind; });
  if (row == catalog.end()) return base::fail(tradeError("This merchant does not sell that item."));
  std::uint64_t cost = 0;
  // The multiply builtin stores the product in `cost` and reports overflow. Count limits and
  // overflow share one message, and that message states 1 and 100 as the bounds.
  if (count < 1 || count > MaxPurchase || __builtin_mul_overflow(row->Copper, count, &cost)) {
    return base::fail(tradeError("Choose between 1 and 100 items."));
  }
  if (Copper < cost) return base::fail(tradeError(fmt::format("Not enough copper. You need {}c.", cost)));
  std::uint64_t highest = 0;
  Item* stack = nullptr;
  for (auto& it : Items) {
    highest = std::max(highest, it.ID);
    // `ClothingColor` falls back to the default, so an undyed "leather-boots" stack matches the
    // catalog colour "805537". Kinds without a catalog colour match any stack of that kind. When
    // several stacks match, the last one wins.
    if (it.Kind == kind && (row->Color.empty() || it.ClothingColor() == row->Color)) stack = &it;
  }
  if (stack != nullptr) {
    auto sum = checkedAdd(stack->Count, count);
    if (!sum) return base::fail(tradeError("That item stack is full."));
    stack->Count = *sum;
    // Stores the catalog colour explicitly, so an undyed stack becomes coloured.
    stack->Color = std::string(row->Color);
  } else {
    if (highest == maxCount) return base::fail(tradeError("Your inventory cannot hold another item."));
    // The new ID is one above the highest in the pack: an empty pack gives 1, and IDs 2 and 5 give
    // 6.
    Items.push_back(Item{std::string(row->Color), highest + 1, std::string(kind), count});
  }
  // Copper was checked against the cost above, so this cannot underflow.
  Copper -= cost;
  return cost;
}

// ---- JSON -----------------------------------------------------------------------------------

base::Status readValue(const base::json::Value& v, SaleStack& out, std::string_view where) {
  SaleStack s;
  // Lenient mode reads keys case-insensitively, as the JSON tests show with "Item_ID"; a failed
  // read leaves `out` unchanged.
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("item_id", s.ID).field("count", s.Count);
  if (auto st = r.finish(); !st) return st;
  out = s;
  return {};
}

void writeValue(base::json::Writer& w, const SaleStack& s) {
  w.beginObject();
  w.key("item_id").value(s.ID);
  w.key("count").value(s.Count);
  w.endObject();
}

}  // namespace items
