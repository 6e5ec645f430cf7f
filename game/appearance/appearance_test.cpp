/*
 * Tests appearance values: validity and fallbacks, the colour tables at both ends, the JSON round
 * trip, and what the lenient reader accepts and rejects.
 */
#include "game/appearance/appearance.h"

#include <gtest/gtest.h>

#include "internal/base/json.h"

namespace appearance {
namespace {

TEST(Appearance, ValidityAndFallbacks) {
  struct Case {
    const char* name;
    State in;
    bool valid;
    State normalized;
    std::string_view asset, actor;
  } cases[] = {
      {"zero", {0, 0, 0}, true, {0, 0, 0}, "wanderer", "ranger"},
      {"wizard", {1, 7, 7}, true, {1, 7, 7}, "wizard", "wizard"},
      {"rogue", {2, 3, 4}, true, {2, 3, 4}, "rogue", "rogue"},
      {"model out of range", {3, 0, 0}, false, {0, 0, 0}, "wanderer", "ranger"},
      {"skin out of range", {1, 8, 0}, false, {0, 0, 0}, "wizard", "wizard"},
      {"hair out of range", {2, 0, 255}, false, {0, 0, 0}, "rogue", "rogue"},
  };
  // An out-of-range skin or hair keeps its model's asset, because Asset looks only at Model.
  // Normalized, by contrast, resets the whole state to zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.in.Valid(), c.valid);
    EXPECT_EQ(c.in.Normalized(), c.normalized);
    EXPECT_EQ(c.in.Asset(), c.asset);
    EXPECT_EQ(c.in.Actor(), c.actor);
  }
}

TEST(Appearance, ColourTables) {
  ASSERT_EQ(SkinColors().size(), 8u);
  EXPECT_EQ(SkinColors()[0].Name, "Warm light");
  EXPECT_EQ(SkinColors()[0].Color, "ffdeb8");
  EXPECT_EQ(SkinColors()[7].Name, "Dark");
  EXPECT_EQ(SkinColors()[7].Color, "503322");
  EXPECT_EQ(HairColors()[0].Name, "Copper");
  EXPECT_EQ(HairColors()[6].Name, "Gray");
  EXPECT_EQ(HairColors()[7].Color, "eee9dd");
}

std::string write(const State& s) {
  base::json::Writer w;
  writeValue(w, s);
  return w.take();
}

TEST(Appearance, JSONRoundTrip) {
  struct Case {
    State in;
    std::string json;
  } cases[] = {
      {{0, 0, 0}, R"({"skin":0,"hair":0})"},
      {{0, 3, 5}, R"({"skin":3,"hair":5})"},
      {{2, 7, 1}, R"({"model":2,"skin":7,"hair":1})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write(c.in), c.json);
    auto v = base::json::parse(c.json);
    ASSERT_TRUE(v);
    // Starting from 9s shows that readValue sets every field, including an omitted model, which
    // must read as 0.
    State back{9, 9, 9};
    ASSERT_TRUE(readValue(*v, back, "appearance"));
    EXPECT_EQ(back, c.in) << c.json;
  }
  EXPECT_TRUE(State{}.isZero());
  EXPECT_FALSE((State{0, 1, 0}).isZero());
}

TEST(Appearance, JSONReadingRules) {
  // As the expected state shows, keys match regardless of case, a null hair reads as 0, and the
  // unknown key is ignored.
  auto v = base::json::parse(R"({"MODEL": 1, "Skin": 2, "hair": null, "extra": true})");
  ASSERT_TRUE(v);
  State s;
  ASSERT_TRUE(readValue(*v, s, "appearance"));
  EXPECT_EQ(s, (State{1, 2, 0}));

  // Rejected in turn: a string, a value above 255, a negative number, a fraction, and an array in
  // place of an object.
  const char* bad[] = {R"({"skin": "2"})", R"({"hair": 256})", R"({"model": -1})", R"({"skin": 1.5})", R"([1,2,3])"};
  for (const char* text : bad) {
    auto b = base::json::parse(text);
    ASSERT_TRUE(b);
    State out{1, 1, 1};
    auto st = readValue(*b, out, "appearance");
    EXPECT_FALSE(st) << text;
    // A failed read must leave the caller's state unchanged.
    EXPECT_EQ(out, (State{1, 1, 1})) << text;
  }
}

}  // namespace
}  // namespace appearance
