/*
 * Table-driven checks of progression. They cover the derived level, in-level progress and return
 * cost, the rounding and floor of rewards, the saturation of awards near the 64-bit maximum, and
 * JSON reading and writing, including lenient and rejected inputs.
 */
#include "game/progression/progression.h"

#include <gtest/gtest.h>

#include <limits>

#include "internal/base/json.h"

namespace progression {
namespace {

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

TEST(Progression, LevelsAndReturnCosts) {
  struct Case {
    // afterPay is total minus cost. For 3050, the 50 points into level 4 cost 50, leaving exactly
    // 3000, still level 4. For max64, 615 points into the level are capped to a cost of 100.
    std::uint64_t total, level, into, cost, afterPay;
  } cases[] = {
      {0, 1, 0, 0, 0},           {999, 1, 999, 100, 899}, {1000, 2, 0, 0, 1000},
      {2999, 3, 999, 100, 2899}, {3050, 4, 50, 50, 3000}, {max64, max64 / 1000 + 1, max64 % 1000, 100, max64 - 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    State s{c.total};
    EXPECT_EQ(s.Level(), c.level);
    EXPECT_EQ(s.IntoLevel(), c.into);
    EXPECT_EQ(s.ReturnCost(), c.cost);
    EXPECT_EQ(s.PayReturnCost(), c.cost);
    EXPECT_EQ(s.TotalXP, c.afterPay);
    EXPECT_EQ(s.Level(), c.level);  // paying never lowers the level
  }
}

TEST(Progression, Rewards) {
  struct Case {
    std::uint32_t animal;
    // The uint32 maximum times 100 gives 429496729500 for a level-1 player, so the product fits in
    // 64 bits. For a player at max64, (100 + max64 / 2) / max64 is 0, and the floor of 1 applies.
    std::uint64_t player, want;
  } cases[] = {
      {1, 1, 100},   {1, 2, 50},
      {1, 3, 33},    {3, 2, 150},
      {0, 0, 100},  // levels of 0 count as 1
      {1, 200, 1},  // never below 1
      {2, 3, 67},   // 200/3 rounded half up
      {1, 4, 25},    {std::numeric_limits<std::uint32_t>::max(), 1, 429496729500},
      {1, max64, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Reward(c.animal, c.player), c.want) << c.animal << " " << c.player;
}

TEST(Progression, AwardsSaturate) {
  struct Case {
    const char* name;
    std::uint64_t total;
    bool boar;
    std::uint32_t level;
    // added is what the award actually took. At max64 - 1, a boar's reward of 200 is cut to the
    // single point of room left.
    std::uint64_t added, after;
  } cases[] = {
      {"rabbit at level 1", 0, false, 1, 100, 100},           {"boar at level 1", 0, true, 1, 200, 200},
      {"boar level 3 for level 2", 1500, true, 3, 300, 1800}, {"rabbit at the top", max64, false, 1, 0, max64},
      {"boar at the top", max64, true, 1, 0, max64},          {"rabbit one below", max64 - 1, false, 1, 1, max64},
      {"boar one below", max64 - 1, true, 1, 1, max64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State s{c.total};
    EXPECT_EQ(c.boar ? s.AwardBoar(c.level) : s.Award(c.level), c.added);
    EXPECT_EQ(s.TotalXP, c.after);
  }
}

// The reader accepts a differently cased key, and it reads a null value, an empty object and a
// bare null as 0. It fails on a negative number, a string, a value one above the 64-bit maximum
// and a non-object.
TEST(Progression, JSON) {
  base::json::Writer w;
  writeValue(w, State{2999});
  EXPECT_EQ(w.str(), R"({"total_xp":2999})");
  struct Case {
    const char* json;
    bool ok;
    std::uint64_t want;
  } cases[] = {
      {R"({"total_xp":2999})", true, 2999},
      {R"({"Total_XP":18446744073709551615})", true, max64},
      {R"({"total_xp":null})", true, 0},
      {R"({})", true, 0},
      {R"(null)", true, 0},
      {R"({"total_xp":-1})", false, 0},
      {R"({"total_xp":"5"})", false, 0},
      {R"({"total_xp":18446744073709551616})", false, 0},
      {R"("x")", false, 0},
  };
  for (const auto& c : cases) {
    auto v = base::json::parse(c.json);
    // Every input is valid JSON, so any failure expected here comes from readValue itself.
    ASSERT_TRUE(v) << c.json;
    State s;
    auto st = readValue(*v, s, "progression");
    EXPECT_EQ(bool(st), c.ok) << c.json;
    // Failed reads are checked only by their status, not by what s holds afterwards.
    if (c.ok) {
      EXPECT_EQ(s.TotalXP, c.want) << c.json;
    }
  }
}

}  // namespace
}  // namespace progression
