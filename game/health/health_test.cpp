/*
 * Tests the health rules: Defeated on reported states, building a Player, the armour and boar
 * tables, blows, regeneration over 1/60-second ticks and the JSON round trip. Regeneration cases
 * trace the 10-second wait followed by 2 points per quiet second. The JSON cases check that a bad
 * object is refused with the given name in the error text and leaves the target as it was.
 */
#include "game/health/health.h"

#include <gtest/gtest.h>

#include <limits>

#include "internal/base/json.h"

namespace health {
namespace {

TEST(Health, Defeated) {
  struct Case {
    State s;
    bool want;
  } cases[] = {{{0, 100}, true}, {{-5, 100}, true}, {{1, 100}, false}, {{0, 0}, false}, {{-3, 0}, false}};
  for (const auto& c : cases) EXPECT_EQ(c.s.Defeated(), c.want) << c.s.Current << "/" << c.s.Maximum;
}

TEST(Health, NewPlayer) {
  struct Case {
    State in;
    std::int64_t current;
    bool defeated;
  } cases[] = {
      {{40, 0}, 100, false},  {{250, 300}, 100, false}, {{-5, 100}, 0, true},
      {{37, 100}, 37, false}, {{0, 0}, 100, false},     {{std::numeric_limits<std::int64_t>::min(), 1}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.Current << "/" << c.in.Maximum);
    Player p = NewPlayer(c.in);
    EXPECT_EQ(p.Current, c.current);
    EXPECT_EQ(p.Maximum, 100);
    EXPECT_EQ(p.Defeated(), c.defeated);
    EXPECT_EQ(p.Quiet(), 0);
    EXPECT_EQ(p.Fraction(), 0);
  }
}

TEST(Health, DamageTables) {
  struct Armor {
    std::int64_t damage;
    std::uint64_t armor;
    std::int64_t want;
  } armor[] = {{15, 20, 1},
               {0, 0, 0},
               {25, 3, 22},
               {-4, 0, 0},
               {5, 5, 1},
               {6, 5, 1},
               {7, 5, 2},
               {std::numeric_limits<std::int64_t>::max(), 0, std::numeric_limits<std::int64_t>::max()},
               {10, std::numeric_limits<std::uint64_t>::max(), 1}};
  for (const auto& c : armor) EXPECT_EQ(DamageAfterArmor(c.damage, c.armor), c.want) << c.damage << " " << c.armor;

  struct Boar {
    std::uint64_t level;
    std::int64_t maximum, damage;
  } boars[] = {{0, 30, 15}, {1, 30, 15}, {2, 40, 20}, {3, 50, 25}, {4, 50, 25}, {~0ull, 50, 25}};
  for (const auto& c : boars) {
    EXPECT_EQ(BoarMaximumForLevel(c.level), c.maximum) << c.level;
    EXPECT_EQ(BoarDamageForLevel(c.level), c.damage) << c.level;
  }
}

TEST(Health, Hit) {
  Player p = NewPlayer({12, 100});
  // A 20-point blow on 12 hit points takes only the 12 that are left.
  EXPECT_EQ(p.Hit(20, 0), 12);
  EXPECT_EQ(p.Current, 0);
  EXPECT_TRUE(p.Defeated());
  EXPECT_EQ(p.Hit(20, 0), 0);
  EXPECT_EQ(p.Current, 0);

  Player armored = NewPlayer({100, 100});
  EXPECT_EQ(armored.Hit(25, 3), 22);
  // A 2-point blow against armour 6 still takes 1; 100 - 22 - 1 - 0 leaves 77.
  EXPECT_EQ(armored.Hit(2, 6), 1);
  EXPECT_EQ(armored.Hit(0, 0), 0);
  EXPECT_EQ(armored.Current, 77);

  // A state below 0 set from outside is never raised by a blow.
  Player odd = NewPlayer({100, 100});
  odd.Current = -5;
  EXPECT_EQ(odd.Hit(10, 0), 0);
  EXPECT_EQ(odd.Current, -5);
}

// Advances a player by n updates of dt seconds.
void run(Player& p, int n, double dt, bool engaged = false) {
  for (int k = 0; k < n; ++k) p.Update(dt, engaged);
}

TEST(Health, Regeneration) {
  struct Case {
    const char* name;
    int ticks;
    std::int64_t want;
  } cases[] = {
      {"10 s quiet regains nothing", 600, 50},
      {"11 s gives 2 points", 660, 52},
      {"13.5 s gives 7 points", 810, 57},
      {"60 s caps at the maximum", 3600, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player p = NewPlayer({50, 100});
    run(p, c.ticks, 1.0 / 60);
    EXPECT_EQ(p.Current, c.want);
    // The carried fraction stays within 0 up to but not including 1.
    EXPECT_GE(p.Fraction(), 0);
    EXPECT_LT(p.Fraction(), 1);
  }
}

TEST(Health, RegenerationSteps) {
  Player p = NewPlayer({50, 100});
  p.Update(5, false);  // counts as 0.25 s
  EXPECT_DOUBLE_EQ(p.Quiet(), 0.25);

  // Bad frame times change nothing.
  for (double dt : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    p.Update(dt, false);
    EXPECT_DOUBLE_EQ(p.Quiet(), 0.25);
  }

  // Engaged after 12 quiet seconds restarts the 10-second wait.
  Player q = NewPlayer({50, 100});
  // 720 ticks are 12 s, 2 s past the wait, giving 4 points for 54; after the engaged tick, 600
  // ticks only rebuild the wait and 60 more give 2.
  run(q, 720, 1.0 / 60);
  EXPECT_EQ(q.Current, 54);
  q.Update(1.0 / 60, true);
  EXPECT_EQ(q.Quiet(), 0);
  EXPECT_EQ(q.Fraction(), 0);
  run(q, 600, 1.0 / 60);
  EXPECT_EQ(q.Current, 54);
  run(q, 60, 1.0 / 60);
  EXPECT_EQ(q.Current, 56);

  // Down players do not count quiet time; a value above the maximum is brought down.
  Player down = NewPlayer({0, 100});
  // A player at 0 returns before quiet time is counted.
  run(down, 100, 0.25);
  EXPECT_EQ(down.Quiet(), 0);
  EXPECT_EQ(down.Current, 0);
  Player over = NewPlayer({100, 100});
  // Set above the maximum from outside, so the next quiet update brings it down to 100.
  over.Current = 120;
  over.Update(0.1, false);
  EXPECT_EQ(over.Current, 100);

  // A hit restarts the wait and drops the carried fraction.
  Player h = NewPlayer({50, 100});
  // 630 ticks are 10.5 s, past the wait, so both timers are nonzero before the hit.
  run(h, 630, 1.0 / 60);
  h.Hit(1, 0);
  EXPECT_EQ(h.Quiet(), 0);
  EXPECT_EQ(h.Fraction(), 0);
}

TEST(Health, JSON) {
  struct Case {
    State s;
    std::string json;
  } cases[] = {{{40, 100}, R"({"current":40,"maximum":100})"},
               {{0, 0}, R"({"current":0,"maximum":0})"},
               {{-5, 100}, R"({"current":-5,"maximum":100})"}};
  for (const auto& c : cases) {
    base::json::Writer w;
    writeValue(w, c.s);
    EXPECT_EQ(w.str(), c.json);
    auto v = base::json::parse(c.json);
    ASSERT_TRUE(v);
    // back starts as {1, 1} so a successful read must overwrite both fields.
    State back{1, 1};
    ASSERT_TRUE(readValue(*v, back, "health"));
    EXPECT_EQ(back, c.s);
  }
  EXPECT_TRUE(State{}.isZero());
  EXPECT_FALSE((State{0, 100}).isZero());

  // A string, a fraction, a number beyond int64, a boolean and an array in place of an object are
  // each refused.
  for (const char* bad : {R"({"current":"40"})", R"({"maximum":1.5})", R"({"current":9223372036854775808})",
                          R"({"maximum":true})", R"([])"}) {
    auto b = base::json::parse(bad);
    ASSERT_TRUE(b);
    // out starts as {3, 4} to show a refused read leaves it alone.
    State out{3, 4};
    auto st = readValue(*b, out, "health");
    ASSERT_FALSE(st) << bad;
    EXPECT_NE(st.error().text().find("health"), std::string::npos) << st.error().text();
    EXPECT_EQ(out, (State{3, 4}));
  }
}

}  // namespace
}  // namespace health
