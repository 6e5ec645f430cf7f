// Ambient fish, level-up glows and the body map: geometry, level tracking and marks.

#include "game/client/render/world_effects.h"

#include <gtest/gtest.h>

#include "game/client/core/game.h"

namespace client {
namespace {

TEST(AmbientFish, TintsTakeTurnsAndTheSquareSpansOneAndAHalfLengths) {
  EXPECT_EQ(fishTint(3), fishTint(0));
  EXPECT_EQ(fishTint(4), fishTint(1));
  EXPECT_NE(fishTint(1), fishTint(2));
  EXPECT_FLOAT_EQ(fishTint(1)[0], 0.47f);
  world::AmbientFish fish{2900, 1700, 24, 120, 0.3};
  const fishQuad q = fishQuadAt(fish, {1000, 600, 0.5}, {900, 500}, 2);
  EXPECT_DOUBLE_EQ(q.width, 72);
  EXPECT_DOUBLE_EQ(q.height, 72 * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(q.left, (1000 - 18 - 900) * 2.0);
  EXPECT_DOUBLE_EQ(q.top, 0.7071067811865476 * (600 - 18 - 500) * 2);
}

TEST(LevelUp, QuadRoundsOutward) {
  // Unit 48 x 1.1 = 52.8: 4 units to the sides, 8 above, 3 below.
  EXPECT_EQ(levelUpQuad(500.5, 400.25, 1.1), (engine::Rect{289, -23, 712, 559}));
  EXPECT_EQ(levelUpQuad(NAN, 0, 1).x0, 0);
}

// One tracked player's state after each snapshot of a sequence, as a table.
TEST(LevelUp, LevelsAcrossSnapshots) {
  auto entity = [](std::uint64_t id, std::uint64_t level, const char* asset = "wanderer") {
    protocol::Entity e;
    e.ID = id;
    e.Level = level;
    e.Asset = asset;
    return e;
  };
  onlineState s;
  const struct {
    const char* step;
    std::vector<protocol::Entity> snapshot;
    std::uint64_t level;
    bool glowing, soundPending;
  } rows[] = {
      {"first seen at 5: no glow", {entity(7, 5), entity(9, 2, "boar")}, 5, false, false},
      {"the same level again", {entity(7, 5)}, 5, false, false},
      {"rose to 6", {entity(7, 6)}, 6, true, true},
      {"a lower report changes nothing", {entity(7, 4)}, 6, true, true},
  };
  for (const auto& r : rows) {
    s.observePlayerLevels(r.snapshot);
    ASSERT_TRUE(s.levelUps.contains(7)) << r.step;
    EXPECT_FALSE(s.levelUps.contains(9)) << r.step << ": wildlife is not tracked";
    EXPECT_EQ(s.levelUps[7].level, r.level) << r.step;
    EXPECT_EQ(s.levelUps[7].age < levelUpSeconds, r.glowing) << r.step;
    EXPECT_EQ(s.levelUps[7].soundPending, r.soundPending) << r.step;
  }
  // Gone from a snapshot, then back higher: first seen again, so no glow.
  s.observePlayerLevels({});
  EXPECT_FALSE(s.levelUps.contains(7));
  s.observePlayerLevels(std::vector{entity(7, 8)});
  EXPECT_FALSE(s.levelUps[7].age < levelUpSeconds);
  // Level 0 for a newcomer is recorded as 1; identity 0 never glows.
  s.observePlayerLevels(std::vector{entity(7, 8), entity(11, 0)});
  EXPECT_EQ(s.levelUps[11].level, 1u);
  s.triggerLevelUp(0, 3);
  EXPECT_FALSE(s.levelUps.contains(0));
}

TEST(LevelUp, GlowsAgeToTheirEnd) {
  Game g({});
  g.online.triggerLevelUp(4, 2);
  g.advanceLevelUps(0.5);
  EXPECT_DOUBLE_EQ(g.online.levelUps[4].age, 0.5);
  g.advanceLevelUps(-1);  // a negative step counts as none
  EXPECT_DOUBLE_EQ(g.online.levelUps[4].age, 0.5);
  g.advanceLevelUps(5);
  EXPECT_DOUBLE_EQ(g.online.levelUps[4].age, levelUpSeconds);
}

TEST(BodyMap, MarksOnlyAMapOfTheExactSize) {
  std::vector<std::uint8_t> map(bodyMapBytes);
  map[0] = 1;                   // bit 0: the top-left cell
  map[159 / 8] |= 1 << 159 % 8;  // bit 159: the top-right cell
  map[bodyMapBytes - 1] = 0x80;  // the last bit: the bottom-right cell
  const std::vector<engine::Point> marks = bodyMapMarks(map, 320, 240);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0], (engine::Point{1, 1}));
  EXPECT_EQ(marks[1], (engine::Point{319, 1}));
  EXPECT_EQ(marks[2], (engine::Point{319, 239}));
  for (std::size_t n : {bodyMapBytes - 1, bodyMapBytes + 1, std::size_t{0}}) {
    std::vector<std::uint8_t> other(n, 0xff);
    EXPECT_TRUE(bodyMapMarks(other, 320, 240).empty()) << n;
  }
}

}  // namespace
}  // namespace client
