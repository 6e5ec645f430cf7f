/*
 * Checks the skill curve at known points and that practice stops at the cap. It also checks the
 * hit-chance formula across speed, skill and level gap, including speeds that are not finite, and
 * the JSON form with the inputs it rejects.
 */
#include "game/skills/skills.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/base/json.h"

namespace skills {
namespace {

TEST(Skills, SpearSkillCurve) {
  struct Case {
    std::uint32_t practice;
    double want;
  } cases[] = {{0, 0}, {375, 25}, {1000, 50}, {1875, 75}, {3000, 100}, {5000, 100}, {4294967295u, 100}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(State{c.practice}.Spear(), c.want) << c.practice;
}

TEST(Skills, PracticeStopsAtTheCap) {
  State s{2999};
  EXPECT_TRUE(s.PracticeSpear());
  EXPECT_EQ(s.SpearPractice, 3000u);
  EXPECT_FALSE(s.PracticeSpear());
  EXPECT_EQ(s.SpearPractice, 3000u);
  EXPECT_DOUBLE_EQ(s.Spear(), 100);
  // A count already above the cap is neither raised nor lowered.
  State over{4000};
  EXPECT_FALSE(over.PracticeSpear());
  EXPECT_EQ(over.SpearPractice, 4000u);
}

// Worked cases: full practice at full speed gives 1 - 0.1 = 0.9. A target 4 above gives 1 - 0.2 =
// 0.8 with no practice and 1 - 0.1 = 0.9 with full practice. A target 4 below at full speed gives
// 1 - 0.5 + 0.2 = 0.7.
TEST(Skills, SpearHitChance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::uint32_t practice;
    double speed;
    std::uint64_t player;
    std::uint32_t target;
    double want;
  } cases[] = {
      {"standing still, same level", 0, 0, 1, 1, 1},
      {"full speed, no practice", 0, 240, 1, 1, 0.5},
      {"full speed, full practice", 3000, 240, 1, 1, 0.9},
      {"faster than full speed counts as full", 0, 1000, 1, 1, 0.5},
      {"half speed, no practice", 0, 120, 1, 1, 0.75},
      {"negative speed stands still", 0, -50, 1, 1, 1},
      {"target far above: difference 20", 0, 0, 1, 30, 0.05},
      {"target 4 above, no practice", 0, 0, 1, 5, 0.8},
      {"target 4 above, full practice", 3000, 0, 1, 5, 0.9},
      {"target below raises to the bound", 0, 240, 5, 1, 0.7},
      {"levels of 0 count as 1", 0, 0, 0, 0, 1},
      {"NaN speed", 3000, nan, 1, 1, 0},
      {"infinite speed", 3000, inf, 1, 1, 0},
      {"huge player level clamps the difference", 0, 240, std::numeric_limits<std::uint64_t>::max(), 1, 1},
  };
  // A gap of 29 is held to 20, giving 0, which is raised to 0.05. The huge player level holds the
  // gap at -20, giving 1.5, which is lowered to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(State{c.practice}.SpearHitChance(c.speed, c.player, c.target), c.want, 1e-12);
  }
}

TEST(Skills, JSON) {
  base::json::Writer w;
  writeValue(w, State{42});
  EXPECT_EQ(w.str(), R"({"spear_practice":42})");
  auto v = base::json::parse(R"({"SPEAR_PRACTICE":3000,"other":1})");
  ASSERT_TRUE(v);
  State s;
  ASSERT_TRUE(readValue(*v, s, "skills"));
  EXPECT_EQ(s.SpearPractice, 3000u);
  // A negative value, a value past 32 bits, an array and an exponent form all fail, and each
  // leaves out at 7.
  for (const char* bad : {R"({"spear_practice":-3})", R"({"spear_practice":4294967296})", R"({"spear_practice":[]})",
                          R"({"spear_practice":1e3})"}) {
    auto b = base::json::parse(bad);
    ASSERT_TRUE(b);
    State out{7};
    EXPECT_FALSE(readValue(*b, out, "skills")) << bad;
    EXPECT_EQ(out.SpearPractice, 7u);
  }
}

}  // namespace
}  // namespace skills
