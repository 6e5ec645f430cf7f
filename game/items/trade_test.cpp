/*
 * Checks the vendor kinds and the pack's trade operations with table-driven cases. Each case
 * copies a pack built by the helpers below, calls `Sell`, `SaleOffer`, `SellAll` or `Buy`, and
 * checks either the returned copper or the exact error text. It then compares the whole inventory
 * afterwards, so a refused trade must leave the pack exactly as it was. `SaleOffer` is also
 * checked to leave the pack untouched. `SellAll` is checked to accept only lines that match a
 * fresh offer, in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "game/items/inventory.h"
#include "game/items/trade.h"

namespace items {
namespace {

// Used for purse totals and stack counts at the very edge of 64-bit overflow.
constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// The arguments are reordered into the order `Item`'s aggregate initialisation takes them, colour
// first. An omitted colour stays empty, as an undyed stack's colour does.
Item stack(std::uint64_t id, std::string kind, std::uint64_t count, std::string color = "") {
  return Item{std::move(color), id, std::move(kind), count};
}

// Sets only the items, the purse and the equipped ID. The "the held item" and the offer cases pass
// a stack's ID as `equipped`; every other case leaves it at 0.
Inventory pack(std::vector<Item> items, std::uint64_t copper = 0, std::uint64_t equipped = 0) {
  Inventory inv;
  inv.Items = std::move(items);
  inv.Copper = copper;
  inv.Equipped = equipped;
  return inv;
}

// Kind names match exactly: "Produce" and the empty name are invalid, and every invalid kind falls
// back to the name "Vendor". Each kind is tried against all fifteen item kinds, so a vendor must
// accept its listed kinds and nothing else.
TEST(Merchant, Kinds) {
  struct Case {
    std::string_view kind, name;
    bool valid;
    std::vector<std::string_view> accepts;
    std::size_t catalog;
  } cases[] = {
      {"produce", "Produce Merchant", true, {"blueberry", "raspberry", "blackberry"}, 0},
      {"butcher-tanner", "Butcher & Tanner", true, {"rabbit-meat", "rabbit-skin", "boar-meat", "boar-skin"}, 0},
      {"outfitter", "Woodland Outfitter", true, {}, 9},
      {"blacksmith", "Vendor", false, {}, 0},
      {"", "Vendor", false, {}, 0},
      {"Produce", "Vendor", false, {}, 0},
  };
  // Includes the outfitter's wares, fish and arrows, none of which any vendor appears to accept in
  // the cases above, and the outfitter accepts nothing at all.
  const std::string_view everything[] = {"fish",          "arrow",       "blueberry",      "raspberry",
                                         "blackberry",    "rabbit-meat", "boar-meat",      "rabbit-skin",
                                         "boar-skin",     "fishing-rod", "woodland-spear", "woodland-bow",
                                         "leather-boots", "linen-shirt", "lantern"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Merchant m(c.kind);
    EXPECT_EQ(m.Valid(), c.valid);
    EXPECT_EQ(m.Name(), c.name);
    for (std::string_view kind : everything) {
      // An item kind is expected to be accepted only when it is in this case's accepts list.
      bool want = std::find(c.accepts.begin(), c.accepts.end(), kind) != c.accepts.end();
      EXPECT_EQ(m.Accepts(kind), want) << kind;
    }
    EXPECT_EQ(m.Catalog().size(), c.catalog);
  }
  // Compared row by row, so the order, the prices and the colours all matter. The six clothing
  // rows at 5 copper carry a colour; the rod, bow and arrow rows have none.
  EXPECT_EQ(Merchant("outfitter").Catalog(), (std::vector<ShopItem>{{"leather-boots", 5, "805537"},
                                                                    {"linen-shirt", 5, "eee5cf"},
                                                                    {"cloth-pants", 5, "62625e"},
                                                                    {"wool-cowl", 5, "54734b"},
                                                                    {"fingerless-gloves", 5, "b08b60"},
                                                                    {"leather-bracers", 5, "906442"},
                                                                    {"fishing-rod", 10, ""},
                                                                    {"woodland-bow", 15, ""},
                                                                    {"arrow", 1, ""}}));
}

// Worked example, "part of a stack": 3 boar skins and 10 copper, sell 2, leaves 1 skin and 12
// copper, one copper each. A count of 0 is refused before the ID is looked up. The equipped stack
// is refused with the vendor's "does not buy" text. A purse at max−2 cannot take 3 more copper. A
// purse at max−3 fills exactly to max, and the emptied stack disappears.
TEST(Trade, Sell) {
  struct Case {
    const char* name;
    Inventory before;
    std::string_view merchant;
    std::uint64_t id, count;
    const char* error;  // empty on success
    std::uint64_t copper;
    Inventory after;
  } cases[] = {
      {"a whole stack of blueberries", pack({stack(1, "blueberry", 3), stack(2, "fish", 1)}), "produce", 1, 3, "", 3,
       pack({stack(2, "fish", 1)}, 3)},
      {"part of a stack", pack({stack(1, "boar-skin", 3)}, 10), "butcher-tanner", 1, 2, "", 2,
       pack({stack(1, "boar-skin", 1)}, 12)},
      {"count 0 even for an unknown id", pack({stack(1, "blueberry", 3)}), "produce", 99, 0, "Choose a stack to sell.",
       0, pack({stack(1, "blueberry", 3)})},
      {"unknown id", pack({stack(1, "blueberry", 3)}), "produce", 99, 1, "That item is no longer in your pack.", 0,
       pack({stack(1, "blueberry", 3)})},
      {"berries to the butcher", pack({stack(1, "blueberry", 3)}), "butcher-tanner", 1, 3,
       "Butcher & Tanner does not buy that item.", 0, pack({stack(1, "blueberry", 3)})},
      {"anything to the outfitter", pack({stack(1, "boar-meat", 3)}), "outfitter", 1, 1,
       "Woodland Outfitter does not buy that item.", 0, pack({stack(1, "boar-meat", 3)})},
      {"an unknown vendor kind", pack({stack(1, "boar-meat", 3)}), "blacksmith", 1, 1, "Vendor does not buy that item.",
       0, pack({stack(1, "boar-meat", 3)})},
      {"the held item", pack({stack(1, "boar-meat", 3)}, 0, 1), "butcher-tanner", 1, 1,
       "Butcher & Tanner does not buy that item.", 0, pack({stack(1, "boar-meat", 3)}, 0, 1)},
      {"too many", pack({stack(1, "blueberry", 3)}), "produce", 1, 4, "You no longer have that many to sell.", 0,
       pack({stack(1, "blueberry", 3)})},
      {"full purse", pack({stack(1, "blueberry", 3)}, max64 - 2), "produce", 1, 3, "Your coin purse is full.", 0,
       pack({stack(1, "blueberry", 3)}, max64 - 2)},
      {"purse filled exactly", pack({stack(1, "blueberry", 3)}, max64 - 3), "produce", 1, 3, "", 3, pack({}, max64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so `c.before` stays intact; the copy is compared with `c.after` on failure too.
    Inventory inv = c.before;
    auto got = inv.Sell(c.merchant, c.id, c.count);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, c.copper);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), c.error);
    }
    // Checked in both branches: a refusal must not touch items, copper or the equipped ID.
    EXPECT_EQ(inv, c.after);
  }
}

// The offer follows pack order and skips stacks the vendor refuses, stacks with a count of 0, and
// the equipped stack. In the first case stack 5 is equipped, so the lines are stacks 1 and 3, for
// a total of 2 + 1 = 3. Overflow has two messages: the lines' own sum (max + 1) overflowing, and
// the purse (max−1 + 2) overflowing.
TEST(Trade, SaleOffer) {
  struct Case {
    const char* name;
    Inventory inv;
    std::string_view merchant;
    const char* error;
    std::vector<SaleStack> stacks;
    std::uint64_t total;
  } cases[] = {
      {"meat and skins in pack order",
       pack({stack(1, "boar-meat", 2), stack(2, "blueberry", 4), stack(3, "rabbit-skin", 1), stack(4, "boar-meat", 0),
             stack(5, "rabbit-meat", 3)},
            0, 5),
       "butcher-tanner",
       "",
       {{1, 2}, {3, 1}},
       3},
      {"produce with only meat", pack({stack(1, "boar-meat", 2)}), "produce", "You have nothing to sell.", {}, 0},
      {"empty pack", pack({}), "butcher-tanner", "You have nothing to sell.", {}, 0},
      {"the outfitter takes nothing",
       pack({stack(1, "boar-meat", 2)}),
       "outfitter",
       "You have nothing to sell.",
       {},
       0},
      {"the total overflows",
       pack({stack(1, "blueberry", max64), stack(2, "raspberry", 1)}),
       "produce",
       "This sale would overflow your coin purse.",
       {},
       0},
      {"the purse overflows",
       pack({stack(1, "blueberry", 2)}, max64 - 1),
       "produce",
       "Your coin purse is full.",
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `c` is a const reference here, so `SaleOffer` runs on a const pack; the snapshot proves
    // nothing changed all the same.
    const Inventory before = c.inv;
    auto got = c.inv.SaleOffer(c.merchant);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(got->Stacks, c.stacks);
      EXPECT_EQ(got->Total, c.total);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), c.error);
    }
    EXPECT_EQ(c.inv, before);
  }
}

// The butcher takes 2 + 1 + 5 = 8 copper from stacks 1, 3 and 4, so the purse goes from 7 to 15
// and only the blueberries remain. Lines are matched as a set: order is free, but a changed count,
// a missing line, an extra line or a line that was not offered is refused. A duplicate gets its
// own message, and an empty list is refused.
TEST(Trade, SellAll) {
  const Inventory start = pack(
      {stack(1, "boar-meat", 2), stack(2, "blueberry", 4), stack(3, "rabbit-skin", 1), stack(4, "boar-skin", 5)}, 7);
  struct Case {
    const char* name;
    std::vector<SaleStack> lines;
    const char* error;
  } cases[] = {
      {"as offered", {{1, 2}, {3, 1}, {4, 5}}, ""},
      {"in another order", {{4, 5}, {1, 2}, {3, 1}}, ""},
      {"a count changed", {{1, 2}, {3, 1}, {4, 4}}, "Your items changed. Review Sell all again."},
      {"a line left out", {{1, 2}, {3, 1}}, "Your items changed. Review Sell all again."},
      {"a line too many", {{1, 2}, {3, 1}, {4, 5}, {2, 4}}, "Your items changed. Review Sell all again."},
      {"a line not offered", {{1, 2}, {3, 1}, {2, 4}}, "Your items changed. Review Sell all again."},
      {"a duplicate line", {{1, 2}, {1, 2}, {4, 5}}, "Duplicate item in sale."},
      {"nothing", {}, "Your items changed. Review Sell all again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv = start;
    auto got = inv.SellAll("butcher-tanner", c.lines);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, 8u);
      EXPECT_EQ(inv, pack({stack(2, "blueberry", 4)}, 15));
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), c.error);
      EXPECT_EQ(inv, start);
    }
  }

  // The offer's own errors come back as they are.
  Inventory berries = pack({stack(1, "blueberry", 1)});
  // With nothing for the butcher, the offer's own error is returned rather than the mismatch
  // error, even though the line names a real stack.
  auto none = berries.SellAll("butcher-tanner", std::vector<SaleStack>{{1, 1}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "You have nothing to sell.");
  // A pack that changed after the review refuses the reviewed lines.
  Inventory changed = start;
  // The offer is taken first; collecting a boar afterwards adds meat, so the reviewed lines no
  // longer match a fresh offer.
  auto offer = changed.SaleOffer("butcher-tanner");
  ASSERT_TRUE(offer);
  ASSERT_TRUE(changed.CollectBoar(1).Meat == 1);
  auto stale = changed.SellAll("butcher-tanner", offer->Stacks);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text(), "Your items changed. Review Sell all again.");
}

// The cases show a new stack taking the ID one above the highest present (3 → 4, empty pack → 1),
// which is why a pack holding ID max refuses. An undyed stack of the bought kind takes the
// catalogue colour and merges. A stack with a different colour gets a new stack beside it. Arrows
// join the later of two stacks. Three boots cost 3 × 5 = 15 > 14, and the message states the full
// price. Counts outside 1..100 are refused.
TEST(Trade, Buy) {
  struct Case {
    const char* name;
    Inventory before;
    std::string_view merchant, kind;
    std::uint64_t count;
    const char* error;
    Inventory after;
  } cases[] = {
      {"boots into a new stack", pack({stack(3, "fish", 1)}, 20), "outfitter", "leather-boots", 1, "",
       pack({stack(3, "fish", 1), stack(4, "leather-boots", 1, "805537")}, 15)},
      {"undyed boots take the colour", pack({stack(1, "leather-boots", 1)}, 20), "outfitter", "leather-boots", 2, "",
       pack({stack(1, "leather-boots", 3, "805537")}, 10)},
      {"dyed boots get a new stack", pack({stack(1, "leather-boots", 1, "906442")}, 5), "outfitter", "leather-boots", 1,
       "", pack({stack(1, "leather-boots", 1, "906442"), stack(2, "leather-boots", 1, "805537")}, 0)},
      {"arrows join the later stack", pack({stack(1, "arrow", 4), stack(2, "arrow", 6)}, 30), "outfitter", "arrow", 20,
       "", pack({stack(1, "arrow", 4), stack(2, "arrow", 26)}, 10)},
      {"a bow", pack({}, 15), "outfitter", "woodland-bow", 1, "", pack({stack(1, "woodland-bow", 1)}, 0)},
      {"101 arrows", pack({}, 500), "outfitter", "arrow", 101, "Choose between 1 and 100 items.", pack({}, 500)},
      {"0 arrows", pack({}, 500), "outfitter", "arrow", 0, "Choose between 1 and 100 items.", pack({}, 500)},
      {"3 boots with 14 copper", pack({}, 14), "outfitter", "leather-boots", 3, "Not enough copper. You need 15c.",
       pack({}, 14)},
      {"from the produce merchant", pack({}, 14), "produce", "arrow", 1, "This merchant does not sell that item.",
       pack({}, 14)},
      {"a kind not in the catalogue", pack({}, 14), "outfitter", "woodland-spear", 1,
       "This merchant does not sell that item.", pack({}, 14)},
      {"a full stack", pack({stack(1, "arrow", max64)}, 14), "outfitter", "arrow", 1, "That item stack is full.",
       pack({stack(1, "arrow", max64)}, 14)},
      {"no identity left", pack({stack(max64, "fish", 1)}, 14), "outfitter", "arrow", 1,
       "Your inventory cannot hold another item.", pack({stack(max64, "fish", 1)}, 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv = c.before;
    auto got = inv.Buy(c.merchant, c.kind, c.count);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(got) << got.error().text();
      // The returned value is the copper spent, for example 20 − 15 = 5 for one pair of boots.
      EXPECT_EQ(*got, c.before.Copper - c.after.Copper);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), c.error);
    }
    EXPECT_EQ(inv, c.after);
  }
}

}  // namespace
}  // namespace items
