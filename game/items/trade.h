#pragma once
// The vendors: what each kind of merchant buys and, for the outfitter, sells.
//
// A `Merchant` is a vendor kind as an area object names it ("produce", "butcher-tanner"
// or "outfitter"). The trade rules themselves (`Sell`, `SaleOffer`, `SellAll`, `Buy`) are
// operations of the pack in inventory.h; every item a vendor buys is worth one copper.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace items {

inline constexpr std::uint64_t MaxPurchase = 100;  // most items one purchase may buy

// One row of a vendor's catalogue.
struct ShopItem {
  std::string_view Kind;
  std::uint64_t Copper = 0;  // price per item
  std::string_view Color;    // the colour given to what is bought; empty for kinds without

  friend bool operator==(const ShopItem&, const ShopItem&) = default;
};

// A vendor kind.
struct Merchant {
  std::string Kind;

  Merchant() = default;
  Merchant(std::string_view kind) : Kind(kind) {}
  Merchant(const char* kind) : Kind(kind) {}
  Merchant(const std::string& kind) : Kind(kind) {}

  // True for the three vendor kinds.
  bool Valid() const;
  // "Produce Merchant", "Butcher & Tanner", "Woodland Outfitter", or "Vendor".
  std::string_view Name() const;
  // True when this vendor buys items of the kind.
  bool Accepts(std::string_view itemKind) const;
  // The vendor's catalogue: the outfitter's nine rows, empty for everyone else.
  std::vector<ShopItem> Catalog() const;

  friend bool operator==(const Merchant&, const Merchant&) = default;
};

// One line of a reviewed sale: a stack and how many it holds.
struct SaleStack {
  std::uint64_t ID = 0;
  std::uint64_t Count = 0;

  friend bool operator==(const SaleStack&, const SaleStack&) = default;
};

// A reviewed sale of everything a vendor takes: the lines and the copper they fetch.
struct SaleOfferResult {
  std::vector<SaleStack> Stacks;
  std::uint64_t Total = 0;
};

// JSON of a sale line: {"item_id", "count"}, both always written.
base::Status readValue(const base::json::Value& v, SaleStack& out, std::string_view where);
void writeValue(base::json::Writer& w, const SaleStack& s);

}  // namespace items
