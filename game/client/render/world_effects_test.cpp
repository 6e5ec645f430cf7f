// Ambient fish, level-up glows and the body map: geometry, level tracking and marks.

#include "game/client/render/world_effects.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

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

// ---- on the GPU -----------------------------------------------------------------------------

using WorldEffects = engine::testing::GpuTest;

struct rgba {
  int r, g, b, a;
};

rgba pixelAt(const std::vector<std::uint8_t>& pix, int width, double x, double y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
}

// A game object showing the sample woodlands' pond at 1920 by 1080.
std::unique_ptr<Game> pondGame() {
  releasetool::installSample();
  auto g = std::make_unique<Game>(Options{});
  g->area = std::make_shared<world::Map>(world::LoadArea("lantern-woodlands").value());
  g->sceneWidth = 1920, g->sceneHeight = 1080;
  g->terrain = newTerrainWithShared(*g->area, false, nullptr, g->renderScale()).value();
  g->camera = cameraFor(*g->area, {2880, 1700}, g->sceneWidth, g->sceneHeight, g->renderScale());
  g->tick = 600;
  return g;
}

TEST_F(WorldEffects, FishSwimInThePondAndAGlowRisesAroundAPlayer) {
  testsupport::scratch tmp("world-effects");
  auto g = pondGame();
  const double s = g->renderScale();
  auto screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g->drawTerrain(screen);
  const std::vector<std::uint8_t> water = screen.readPixels().value();
  g->terrain->view = &screen;
  g->drawAmbientFish();

  // A player who has just gained a level stands on the shore, 0.45 s into the glow.
  const position foot = project(2600, 1560, 0, g->camera, s);
  g->online.triggerLevelUp(1, 2);
  g->advanceLevelUps(0.45);
  for (float pass : {0.0f, 1.0f, 2.0f}) g->drawLevelUp(1, foot.X, foot.Y, pass);
  g->drawLevelUp(2, foot.X + 300, foot.Y, 0);  // nobody: nothing drawn
  g->terrain->view = nullptr;
  testsupport::saveShot(screen, tmp.dir, "world-effects.png");
  const std::vector<std::uint8_t> frame = screen.readPixels().value();

  // Each fish in view shows at its body: warmer and lighter than the water around it.
  const double t = static_cast<double>(g->tick) / 60;
  int shown = 0;
  for (std::size_t i = 0; i < g->area->AmbientFish.size(); ++i) {
    const world::AmbientFish& fish = g->area->AmbientFish[i];
    const auto pose = fish.Pose(t);
    const position at = project(pose.X, pose.Y, 0, g->camera, s);
    if (at.X < 0 || at.Y < 0 || at.X >= 1920 || at.Y >= 1080) continue;
    ++shown;
    const rgba body = pixelAt(frame, 1920, at.X, at.Y), under = pixelAt(water, 1920, at.X, at.Y);
    EXPECT_GT(std::abs(body.r - under.r) + std::abs(body.g - under.g) + std::abs(body.b - under.b), 45) << "fish " << i;
    EXPECT_GT(body.r, under.r) << "fish " << i << ": warmer than the water";
    EXPECT_EQ(body.a, 255);
    // Two lengths ahead of its nose, the water is untouched.
    const position ahead = project(pose.X + 2 * fish.Length * std::cos(pose.Heading),
                                   pose.Y + 2 * fish.Length * std::sin(pose.Heading), 0, g->camera, s);
    const rgba clear = pixelAt(frame, 1920, ahead.X, ahead.Y), before = pixelAt(water, 1920, ahead.X, ahead.Y);
    EXPECT_EQ(clear.r, before.r) << "fish " << i;
  }
  EXPECT_EQ(shown, 2);

  // A close-up of one fish, eight times its size on screen, for looking at.
  {
    auto close = engine::Image::create(512, 362, engine::ImageKind::Unmanaged).value();
    close.fill({23, 58, 58, 255});
    g->terrain->view = &close;
    world::Map& a = *g->area;
    const std::vector<world::AmbientFish> kept = a.AmbientFish;
    a.AmbientFish = {{0, 0, 512 / (1.5 * s), 0, 0.3}};
    const position saved = g->camera;
    const auto pose = a.AmbientFish[0].Pose(t);
    g->camera = {pose.X - 256 / s, pose.Y - 181 / s / 0.70710678};
    g->drawAmbientFish();
    g->camera = saved;
    a.AmbientFish = kept;
    g->terrain->view = nullptr;
    testsupport::saveShot(close, tmp.dir, "fish-closeup.png");
  }

  // The ground ring has spread to 1.05 + 2.15 (1 - 0.4375^3) units of 48 s pixels: golden
  // on its rim to the player's right, while the grass inside it, between ring and body,
  // stays much as it was.
  const double radius = (1.05 + 2.15 * (1 - std::pow(1 - 0.45 / 0.8, 3))) * 48 * s;
  const rgba rim = pixelAt(frame, 1920, foot.X + radius, foot.Y);
  const rgba grass = pixelAt(water, 1920, foot.X + radius, foot.Y);
  EXPECT_GT(rim.r, grass.r + 80);
  EXPECT_GT(rim.r, rim.b + 80);
  // Light rises around the body: something golden above the feet within the ribbons' reach.
  int lit = 0;
  for (double h = 0.5; h < 6; h += 0.25) {
    for (double dx = -1.6; dx <= 1.6; dx += 0.1) {
      const double x = foot.X + dx * 48 * s, y = foot.Y - h * 48 * s * 0.70710678;
      const rgba p = pixelAt(frame, 1920, x, y), before = pixelAt(water, 1920, x, y);
      lit += p.r > before.r + 60 && p.r > p.b + 60;
    }
  }
  EXPECT_GT(lit, 20);
  // Well outside the quad nothing changed.
  const rgba far = pixelAt(frame, 1920, foot.X + 5 * 48 * s, foot.Y);
  EXPECT_EQ(far.r, pixelAt(water, 1920, foot.X + 5 * 48 * s, foot.Y).r);
}

TEST_F(WorldEffects, BodyMapCrossesOnTheMapPicture) {
  testsupport::scratch tmp("body-map");
  Game g({});
  auto map = engine::Image::create(320, 240, engine::ImageKind::Unmanaged).value();
  map.fill({90, 110, 80, 255});
  g.bodyMap.assign(bodyMapBytes, 0);
  const std::size_t cell = 60 * bodyMapColumns + 80;  // the middle of the map
  g.bodyMap[cell / 8] |= static_cast<std::uint8_t>(1 << cell % 8);
  g.drawBodyMap(map);
  testsupport::saveShot(map, tmp.dir, "body-map.png");
  const std::vector<std::uint8_t> pix = map.readPixels().value();
  // The cell's centre is pixel (161, 121): the bright inner stroke; beside the stroke the
  // dark outline; a little further the map as it was.
  const rgba centre = pixelAt(pix, 320, 161, 121), edge = pixelAt(pix, 320, 163, 121), clear = pixelAt(pix, 320, 168, 121);
  EXPECT_GT(centre.r, 230);
  EXPECT_NEAR(centre.g, 122, 12);
  EXPECT_LT(edge.r, 90);
  EXPECT_EQ(clear.r, 90);
  // A map one byte short draws nothing.
  g.bodyMap.pop_back();
  auto untouched = engine::Image::create(320, 240, engine::ImageKind::Unmanaged).value();
  g.drawBodyMap(untouched);
  EXPECT_EQ(pixelAt(untouched.readPixels().value(), 320, 161, 121).a, 0);
}

}  // namespace
}  // namespace client
