/*
 * Exercises the JSON forms of `Inventory`, `SaleStack` and `Outfit` through two helpers: one
 * writes a value to text, and one parses text and reads it with the path prefix "inventory". Cases
 * check exact round trips, case-insensitive and last-wins key handling, short and long
 * fixed-length arrays, and rejection of malformed input. Every failed read must leave the target
 * record unchanged. A final sweep substitutes many value kinds into every pack field.
 */
#include <gtest/gtest.h>

#include "game/items/inventory.h"
#include "game/items/items.h"
#include "game/items/trade.h"
#include "internal/base/json.h"

namespace items {
namespace {

template <class T>
std::string write(const T& value) {
  base::json::Writer w;
  writeValue(w, value);
  // Returns the text the writer built for the single value.
  return w.take();
}

template <class T>
base::Status read(std::string_view text, T& out) {
  auto v = base::json::parse(text);
  // A parse error is passed through as a failed status, so callers see one result type.
  if (!v) return base::fail(v.error());
  // "inventory" is the root of the error paths, as in "inventory.items.count".
  return readValue(*v, out, "inventory");
}

TEST(ItemsJSON, RoundTrips) {
  struct Case {
    const char* name;
    Inventory inv;
    std::string json;
  } cases[] = {
      {"empty pack", {}, R"({"items":[],"equipped":0,"copper":0})"},
      {"starter", Starter(), R"({"items":[{"id":1,"kind":"woodland-spear","count":1}],"equipped":1,"copper":0})"},
      {"coloured and worn",
       {{{"805537", 2, "leather-boots", 1}, {"", 3, "arrow", 18446744073709551615u}}, 0, 12, {2, 0, 0, 0, 0, 0}},
       R"({"items":[{"color":"805537","id":2,"kind":"leather-boots","count":1},)"
       R"({"id":3,"kind":"arrow","count":18446744073709551615}],"equipped":0,"copper":12,)"
       R"("clothing":[2,0,0,0,0,0]})"},
      {"unknown kinds are kept",
       {{{"", 4, "lantern", 2}}, 0, 0, {}},
       R"({"items":[{"id":4,"kind":"lantern","count":2}],"equipped":0,"copper":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write(c.inv), c.json);
    // Reading into a non-empty `Starter()` pack checks that a read replaces every field.
    Inventory back = Starter();
    ASSERT_TRUE(read(c.json, back));
    EXPECT_EQ(back, c.inv);
  }

  EXPECT_EQ(write(SaleStack{7, 3}), R"({"item_id":7,"count":3})");
  SaleStack s;
  // Keys match regardless of case.
  ASSERT_TRUE(read(R"({"Item_ID":7,"COUNT":3})", s));
  EXPECT_EQ(s, (SaleStack{7, 3}));

  Outfit o = VendorOutfit("produce");
  EXPECT_EQ(write(o), R"(["805537","eee0b7","726348","668255","b08b60","997548"])");
  Outfit back;
  ASSERT_TRUE(read(write(o), back));
  EXPECT_EQ(back, o);
  EXPECT_EQ(write(Outfit{}), R"(["","","","","",""])");
  EXPECT_TRUE(Outfit{}.isZero());
  EXPECT_FALSE(o.isZero());
  Outfit shortOne;
  ASSERT_TRUE(read(R"(["a","b"])", shortOne));
  // Missing outfit entries read as empty strings.
  EXPECT_EQ(shortOne, (Outfit{{"a", "b", "", "", "", ""}}));
  Outfit longOne;  // entries past the sixth are skipped, as with every fixed-length list
  ASSERT_TRUE(read(R"(["a","b","c","d","e","f","g"])", longOne));
  EXPECT_EQ(longOne, (Outfit{{"a", "b", "c", "d", "e", "f"}}));
  Inventory seven;
  // The pack's clothing array is also fixed at six, so its seventh entry is dropped.
  ASSERT_TRUE(read(R"({"clothing":[1,2,3,4,5,6,7]})", seven));
  EXPECT_EQ(seven.Clothing, (std::array<std::uint64_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(ItemsJSON, LenientReading) {
  Inventory inv;
  // "ITEMS" and then "items" name the same member, as do "Copper" and "copper"; unknown keys such
  // as "weight" and a top-level "color" are ignored.
  ASSERT_TRUE(read(R"({"ITEMS":[{"Kind":"fish","ID":1,"count":2,"weight":3}],"items":null,)"
                   R"("Copper":5,"copper":6,"clothing":[0,1],"color":"x"})",
                   inv));
  EXPECT_TRUE(inv.Items.empty());  // the later null member wins and leaves the list empty
  // Of the two copper members, the later value 6 is kept.
  EXPECT_EQ(inv.Copper, 6u);
  // A two-entry clothing list fills the first two slots and zeroes the rest.
  EXPECT_EQ(inv.Clothing, (std::array<std::uint64_t, 6>{0, 1, 0, 0, 0, 0}));

  Inventory nul = Starter();
  // A JSON null reads as an empty pack, replacing the starter contents.
  ASSERT_TRUE(read("null", nul));
  EXPECT_EQ(nul, Inventory{});
}

TEST(ItemsJSON, MalformedIsRejected) {
  struct Case {
    const char* name;
    const char* json;
    const char* error;  // a part of the error text
  } cases[] = {
      {"negative count", R"({"items":[{"id":1,"kind":"fish","count":-2}]})", "inventory.items.count"},
      {"fractional count", R"({"items":[{"id":1,"kind":"fish","count":1.5}]})", "unsigned integer"},
      {"count too large", R"({"items":[{"id":1,"kind":"fish","count":18446744073709551616}]})", "count"},
      {"kind not a string", R"({"items":[{"id":1,"kind":7,"count":1}]})", "inventory.items.kind"},
      {"colour not a string", R"({"items":[{"color":[],"id":1,"kind":"fish","count":1}]})", "color"},
      {"item not an object", R"({"items":[3]})", "object"},
      {"items not a list", R"({"items":{"id":1}})", "array"},
      {"negative copper", R"({"copper":-1})", "inventory.copper"},
      {"copper as text", R"({"copper":"12"})", "inventory.copper"},
      {"equipped as bool", R"({"equipped":true})", "inventory.equipped"},
      {"clothing not a list", R"({"clothing":3})", "clothing"},
      {"negative clothing id", R"({"clothing":[0,-1]})", "clothing"},
      {"pack not an object", R"("pack")", "inventory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inv = Starter();
    auto st = read(c.json, inv);
    ASSERT_FALSE(st);
    // Each error text must contain the path or type named in the case.
    EXPECT_NE(st.error().text().find(c.error), std::string::npos) << st.error().text();
    EXPECT_EQ(inv, Starter());  // a failed read leaves the record as it was
  }

  // A negative ID, a text count and an array instead of an object all fail, and the stack is left
  // as {1, 1}.
  for (const char* bad : {R"({"item_id":-1})", R"({"count":"3"})", R"([])"}) {
    SaleStack s{1, 1};
    EXPECT_FALSE(read(bad, s)) << bad;
    EXPECT_EQ(s, (SaleStack{1, 1}));
  }
  // An outfit rejects a number entry, an object, and null or false entries.
  for (const char* bad : {R"([1])", R"({"boots":"a"})", R"(["a",null,false])"}) {
    Outfit o;
    EXPECT_FALSE(read(bad, o)) << bad;
  }
}

}  // namespace
}  // namespace items

namespace items {
namespace {

// Every field of a pack given a value of every other kind: each read either succeeds or
// fails with an error, and a failed read leaves the record as it was.
TEST(ItemsJSON, EveryFieldWithEveryKindOfValue) {
  // Each value is substituted for the '@' in every template; the list includes one value that may
  // not parse at all.
  const std::string_view values[] = {R"("x")", "-1", "1.5", "[]", "{}", "true", "null", "1e400", "[-1]", R"([{}])"};
  const std::string_view templates[] = {
      R"({"items":@,"equipped":1,"copper":2})",
      R"({"items":[@],"equipped":1})",
      R"({"items":[{"color":@,"id":1,"kind":"fish","count":1}]})",
      R"({"items":[{"id":@,"kind":"fish","count":1}]})",
      R"({"items":[{"id":1,"kind":@,"count":1}]})",
      R"({"items":[{"id":1,"kind":"fish","count":@}]})",
      R"({"equipped":@})",
      R"({"copper":@})",
      R"({"clothing":@})",
      R"({"clothing":[1,@]})",
  };
  int accepted = 0;
  for (std::string_view t : templates) {
    for (std::string_view value : values) {
      std::string text(t);
      // Only the first '@' is replaced; each template holds exactly one.
      text.replace(text.find('@'), 1, value);
      SCOPED_TRACE(text);
      auto v = base::json::parse(text);
      // Texts the parser rejects are skipped, since only `readValue` is under test.
      if (!v) continue;
      Inventory inv = Starter();
      auto st = readValue(*v, inv, "inventory");
      if (st) {
        ++accepted;
      } else {
        // A failure must carry a non-empty message and leave the starter pack intact.
        EXPECT_FALSE(st.error().text().empty());
        EXPECT_EQ(inv, Starter());
      }
    }
  }
  EXPECT_GT(accepted, 0);  // null and the right kinds still read
}

}  // namespace
}  // namespace items
