// The fishing rod's geometry without a window: its shape at rest, walking, casting, reeling
// and biting; the hand taken from an animation's track; the float's path and the reel fade.

#include "game/client/render/fishing_rod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/client/render/draw_items.h"

namespace client {
namespace {

constexpr double foot = 16;

fishing::View line(double seconds, double biteAt, bool reeling = false, bool missed = false) {
  fishing::View v;
  v.X = 300, v.Y = 200;  // straight east of the hand used below
  v.Seconds = seconds;
  v.BiteAt = biteAt;
  v.Reeling = reeling;
  v.Missed = missed;
  return v;
}

// The pitch from the vertical a rod of these points shows, and its droop at the tip (feet).
std::pair<double, double> pitchAndDroop(const rodPoints& p) {
  const double ahead = std::hypot(p[12].x - p[0].x, p[12].y - p[0].y) / foot;
  const double up = (p[12].z - p[0].z) / foot;
  const double g = std::asin(ahead / rodLengthFeet) * ((p[12].x - p[0].x) < 0 ? -1 : 1);
  return {g, rodLengthFeet * std::cos(g) - up};
}

TEST(FishingRod, ShapeAtRestAndWhileWalking) {
  const rodPoint hand{100, 200, 50};
  characterMotion still;  // facing south
  const rodPoints p = rodPointsFromHand(std::nullopt, hand, still, 0);
  EXPECT_EQ(p[0], hand);
  // 6.5 sin 0.48 = 3.00 feet ahead (south), 6.5 cos 0.48 - 0.1 = 5.67 feet up.
  EXPECT_NEAR(p[12].x, hand.x, 1e-9);
  EXPECT_NEAR((p[12].y - hand.y) / foot, 3.00, 0.005);
  EXPECT_NEAR((p[12].z - hand.z) / foot, 5.67, 0.005);
  // The droop grows with the square of the way along.
  EXPECT_NEAR(p[6].z - hand.z, (6.5 * std::cos(0.48) * 0.5 - 0.1 * 0.25) * foot, 1e-9);

  // Facing 6 (west) leans the rod toward -x.
  characterMotion west;
  west.direction = 6;
  const rodPoints w = rodPointsFromHand(std::nullopt, hand, west, 0);
  EXPECT_NEAR((hand.x - w[12].x) / foot, 3.00, 0.005);
  EXPECT_NEAR(w[12].y, hand.y, 1e-9);

  // Walking sways heading, pitch and droop with the stride; running leans the rod back.
  characterMotion walking;
  walking.moving = true;
  walking.movePhase = 0.3;
  const double ph = 2 * std::numbers::pi * 0.3;
  const rodPoints m = rodPointsFromHand(std::nullopt, hand, walking, 0);
  const double a = 0.025 * std::sin(ph - 0.45), k = 0.1 + 0.018 * std::sin(ph - 0.8);
  const double g = 0.48 + 0.045 * std::sin(ph - 0.3);
  EXPECT_NEAR(m[12].x, hand.x + std::sin(a) * 6.5 * std::sin(g) * foot, 1e-9);
  EXPECT_NEAR(m[12].z, hand.z + (6.5 * std::cos(g) - k) * foot, 1e-9);
  walking.running = true;
  const rodPoints run = rodPointsFromHand(std::nullopt, hand, walking, 0);
  EXPECT_LT(run[12].y - hand.y, m[12].y - hand.y) << "pitch 0.38 rather than 0.48";
  // With a line out the stride no longer sways the rod.
  walking.running = false;
  const rodPoints fishing = rodPointsFromHand(line(1, 9), hand, walking, 0);
  EXPECT_NEAR(pitchAndDroop(fishing).first, 1.2, 1e-9);
  EXPECT_NEAR(pitchAndDroop(fishing).second, 0.1, 1e-9);
}

TEST(FishingRod, CastReelAndBite) {
  const rodPoint hand{100, 200, 50};
  characterMotion facingNorth;
  facingNorth.direction = 4;
  const struct {
    const char* name;
    fishing::View view;
    double clock;
    double pitch, droop;
  } rows[] = {
      {"the cast starts behind the head", line(0, 9), 0, -0.18, 0.1},
      {"half-way through the cast", line(0.325, 9), 0, 0.51, 0.1},
      {"the cast landed", line(0.65, 9), 0, 1.2, 0.1},
      {"waiting", line(4, 9), 0, 1.2, 0.1},
      {"a bite", line(9, 9), 1.0, 1.2, 0.7 + 0.13 * std::sin(1.0)},
      {"the bite's last moment", line(11.49, 9), 2.0, 1.2, 0.7 + 0.13 * std::sin(2.0)},
      {"after the bite", line(11.5, 9), 2.0, 1.2, 0.1},
      {"a reel starts raised", line(0, 0, true), 0, 1.2, 0.1},
      {"half a reel", line(0.325, 0, true), 0, 0.84, 0.1},
      {"a reel ends at rest pitch", line(0.65, 0, true), 0, 0.48, 0.1},
      {"and stays there", line(0.85, 0, true), 0, 0.48, 0.1},
      {"a missed cast does not bite", line(9, 9, false, true), 1.0, 1.2, 0.1},
  };
  for (const auto& r : rows) {
    const rodPoints p = rodPointsFromHand(r.view, hand, facingNorth, r.clock);
    // The rod turns toward the float (east), whatever the facing.
    EXPECT_NEAR(p[12].y, hand.y, 1e-9) << r.name;
    const auto [pitch, droop] = pitchAndDroop(p);
    EXPECT_NEAR(pitch, r.pitch, 1e-9) << r.name;
    EXPECT_NEAR(droop, r.droop, 1e-9) << r.name;
  }
  // A float right under the hand keeps the facing's heading.
  fishing::View under = line(2, 9);
  under.X = hand.x, under.Y = hand.y;
  const rodPoints p = rodPointsFromHand(under, hand, facingNorth, 0);
  EXPECT_NEAR(p[12].x, hand.x, 1e-9);
  EXPECT_LT(p[12].y, hand.y);
}

TEST(FishingRod, HandFromAnAnimationTrack) {
  characterAnimation a;
  a.metadata.BodyScale = 2;
  a.metadata.Clips["idle"] = animationClip{.Frames = 2, .FPS = 1};
  std::vector<std::array<double, 3>> track(16, {0, 0, 0});
  track[6] = {0.5, -0.25, 3};  // frame 0 facing 3
  track[7] = {0.5, 0.25, 3};   // frame 1 facing 3
  a.metadata.RightHand["idle"] = track;
  drawEntity item;
  item.id = 5;
  item.weapon = "fishing-rod";
  item.x = 1000, item.y = 500;
  characterMotion m;
  m.direction = 3;

  rodGeometryResult r = rodPoseGeometry(&a, m, 0, item);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.points[0], (rodPoint{1000 + 16, 500 - 8, 96}));
  EXPECT_FALSE(r.front) << "a hand north of the foot is behind the body";
  m.idleSeconds = 1;  // frame 1
  r = rodPoseGeometry(&a, m, 0, item);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.front);
  m.direction = -5;  // taken modulo 8: facing 3 again
  EXPECT_TRUE(rodPoseGeometry(&a, m, 0, item).ok);

  // No rod: another weapon, no identity, no animation, a pose outside the track.
  const auto noRod = [&](const char* name, const characterAnimation* anim, const drawEntity& it,
                         const characterMotion& mo) { EXPECT_FALSE(rodPoseGeometry(anim, mo, 0, it).ok) << name; };
  drawEntity spear = item;
  spear.weapon = "woodland-spear";
  noRod("spear", &a, spear, m);
  drawEntity scenery = item;
  scenery.id = 0;
  noRod("no identity", &a, scenery, m);
  noRod("no animation", nullptr, item, m);
  characterMotion facing7;
  facing7.direction = 7;  // frame 0 facing 7 is entry 14, past a track of 14
  a.metadata.RightHand["idle"].resize(14);
  noRod("past the track", &a, item, facing7);
  a.metadata.Clips["walk"] = animationClip{.Frames = 8, .FPS = 10};
  characterMotion walking;
  walking.moving = true;
  noRod("a clip without a hand track", &a, item, walking);
  a.metadata.Clips["emote"] = animationClip{.Frames = std::int64_t{1} << 62, .FPS = 1};
  a.metadata.RightHand["emote"].resize(16);
  characterMotion emote;
  emote.direction = 7;
  emote.activity = "emote";
  noRod("a clip counted beyond its track", &a, item, emote);
}

TEST(FishingRod, FloatPathAndReelFade) {
  const rodPoint tip{100, 200, 140};
  const std::uint64_t tick = 40;
  const double bob = 0.6 * std::sin(0.08 * 40);
  const struct {
    const char* name;
    fishing::View view;
    rodPoint at;
  } rows[] = {
      {"leaving the tip", line(0, 9), tip},
      {"a cast half-way: 48 units above the line", line(0.325, 9), {200, 200, 48 + 70}},
      {"a clock before the cast counts as 0", line(-1, 9), tip},
      {"resting on the water", line(3, 9), {300, 200, bob}},
      {"dipping while a fish bites", line(9.5, 9), {300, 200, bob - 2 * std::sin(0.4 * 40) - 2.5}},
      {"a missed cast lies where it fell", line(0.8, 0.1, false, true), {300, 200, bob}},
      {"reeled from the water", line(0, 0, true), {300, 200, 0}},
      {"reeled three quarters of the way",
       line(0.325, 0, true),
       {300 - 200 * 0.75, 200, 16 * std::sin(std::numbers::pi * 0.75) + (140 - 6) * 0.75}},
      {"reeled in under the tip", line(0.9, 0, true), {100, 200, 134}},
  };
  for (const auto& r : rows) {
    const rodPoint p = fishingFloatPoint(tip, r.view, tick);
    EXPECT_NEAR(p.x, r.at.x, 1e-9) << r.name;
    EXPECT_NEAR(p.y, r.at.y, 1e-9) << r.name;
    EXPECT_NEAR(p.z, r.at.z, 1e-9) << r.name;
  }

  const struct {
    double seconds, opacity;
  } fade[] = {{-1, 1}, {0, 1}, {0.65, 1}, {0.775, 0.5}, {0.85, 0.2}, {0.9, 0}, {3, 0}};
  for (const auto& f : fade) EXPECT_NEAR(reelOpacity(line(f.seconds, 0, true)), f.opacity, 1e-12) << f.seconds;
}

}  // namespace
}  // namespace client
