#include "game/client/characters/arrows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace client {
namespace {

protocol::Entity shooter(std::uint64_t id, std::uint64_t generation = 1) {
  protocol::Entity e;
  e.ID = id;
  e.Asset = "wanderer";
  e.Generation = generation;
  return e;
}

protocol::BowShot shot(std::uint64_t sequence, double endX = 640, double seconds = 0) {
  return protocol::BowShot{sequence, 2, 0, 0, endX, 0, seconds, 1.0};
}

TEST(ArrowFlight, Durations) {
  const struct {
    const char* name;
    rodPoint start, end;
    double want;
  } rows[] = {
      {"640 units from 56 up", {0, 0, 56}, {640, 0, 1.28}, std::sqrt((54.72 + 192) * 2 / 768)},
      {"level and in place: the minimum", {10, 10, 30}, {10, 10, 30}, 0.12},
      {"5000 units: capped", {0, 0, 56}, {3000, 4000, 1.28}, 1.25},
      {"below the end: no negative root", {0, 0, 0}, {0, 0, 500}, 0.12},
  };
  for (const auto& r : rows) EXPECT_NEAR(arrowFlightDuration(r.start, r.end), r.want, 1e-12) << r.name;
  EXPECT_NEAR(arrowFlightDuration({0, 0, 56}, {640, 0, 1.28}), 0.8016, 1e-4);
}

TEST(ArrowFlight, OpacityAndAgeing) {
  arrowScene scene;
  scene.start(shooter(7), shot(1), true, 0);
  ASSERT_EQ(scene.flights.size(), 1u);
  const double d = scene.flights[0].duration;
  const struct {
    double age;
    float opacity;
  } steps[] = {{0, 1}, {d + 5, 1}, {d + 5.5, 0.75f}, {d + 6, 0.5f}, {d + 7, 0}, {d + 9, 0}};
  for (const auto& s : steps) {
    scene.flights[0].age = s.age;
    EXPECT_NEAR(scene.flights[0].opacity(), s.opacity, 1e-5) << s.age;
  }
  scene.flights[0].age = d + 6.99;
  scene.advance(-1);  // a negative step ages nothing
  ASSERT_EQ(scene.flights.size(), 1u);
  scene.advance(0.02);
  EXPECT_TRUE(scene.flights.empty()) << "removed once faded";
}

TEST(ArrowFlight, PoseAlongTheArcAndAtRest) {
  arrowFlight f{.start = {0, 0, 56}, .launch = {1, 0, 0}, .end = {640, 0, 1.28}};
  f.duration = arrowFlightDuration(f.start, f.end);
  f.age = 0;
  auto [p0, v0] = f.pose();
  EXPECT_EQ(p0, f.start);
  EXPECT_NEAR(v0.x, 1, 1e-12) << "leaves along the launch direction";
  f.age = f.duration / 2;
  auto [mid, vm] = f.pose();
  EXPECT_NEAR(mid.x, 320, 1e-9);
  EXPECT_GT(mid.z, 56) << "rises above the launch height";
  f.age = f.duration + 1;
  auto [rest, vr] = f.pose();
  EXPECT_EQ(rest, f.end);
  const double n = std::hypot(1.0, 0.06);
  EXPECT_NEAR(vr.x, 1 / n, 1e-12) << "settled nose-down";
  EXPECT_NEAR(vr.z, -0.06 / n, 1e-12);

  // A vertical shot landing where it started: the resting tilt comes from the launch
  // direction's horizontal part, which is zero, so it rests pointing straight down.
  arrowFlight up{.start = {5, 5, 56}, .launch = {0, 0, 1}, .end = {5, 5, 1.28}, .age = 3, .duration = 0.5};
  auto [p, v] = up.pose();
  EXPECT_EQ(p, up.end);
  EXPECT_NEAR(v.x, 0, 1e-12);
  EXPECT_NEAR(v.y, 0, 1e-12);
  EXPECT_NEAR(v.z, -1, 1e-12);
}

TEST(ArrowScene, RefusesImplausibleShots) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<const char*, protocol::BowShot>> bad;
  auto with = [](auto change) {
    protocol::BowShot s = shot(1);
    change(s);
    return s;
  };
  bad.push_back({"sequence 0", with([](auto& s) { s.Sequence = 0; })});
  bad.push_back({"facing 8", with([](auto& s) { s.Facing = 8; })});
  bad.push_back({"facing -1", with([](auto& s) { s.Facing = -1; })});
  bad.push_back({"seconds above 1", with([](auto& s) { s.Seconds = 1.01; })});
  bad.push_back({"seconds below 0", with([](auto& s) { s.Seconds = -0.01; })});
  bad.push_back({"no draw", with([](auto& s) { s.DrawSeconds = 0; })});
  bad.push_back({"overdrawn", with([](auto& s) { s.DrawSeconds = 1.26; })});
  bad.push_back({"NaN end", with([nan](auto& s) { s.EndY = nan; })});
  bad.push_back({"infinite start", with([](auto& s) { s.X = std::numeric_limits<double>::infinity(); })});
  arrowScene scene;
  for (const auto& [name, s] : bad) {
    scene.start(shooter(3), s, true, 0);
    EXPECT_TRUE(scene.flights.empty()) << name;
  }
  scene.start(shooter(0), shot(1), true, 0);
  EXPECT_TRUE(scene.flights.empty()) << "owner 0";
  EXPECT_TRUE(scene.seen.empty());
}

TEST(ArrowScene, ConfirmationAndReacceptance) {
  arrowScene scene;
  const protocol::Entity me = shooter(1), other = shooter(2);
  // Fallback launch: 32 units ahead along facing 2 (east), 56 up.
  scene.start(me, shot(5, 300), false, 1);
  ASSERT_EQ(scene.flights.size(), 1u);
  EXPECT_NEAR(scene.flights[0].start.x, 32, 1e-9);
  EXPECT_NEAR(scene.flights[0].start.z, 56, 1e-12);
  EXPECT_FALSE(scene.flights[0].confirmed);

  // Confirmed 0.4 s later: end point and duration replaced, start and age kept (at least the
  // shot's seconds).
  for (int i = 0; i < 24; ++i) scene.advance(1.0 / 60);
  protocol::Entity reported = me;
  reported.BowShot = shot(5, 500, 0.2);
  scene.observe(std::span(&reported, 1), 1);
  ASSERT_EQ(scene.flights.size(), 1u);
  EXPECT_TRUE(scene.flights[0].confirmed);
  EXPECT_EQ(scene.flights[0].end, (rodPoint{500, 0, 1.28}));
  EXPECT_NEAR(scene.flights[0].age, 0.4, 1e-9);
  EXPECT_NEAR(scene.flights[0].start.x, 32, 1e-9);
  EXPECT_EQ(scene.flights[0].duration, arrowFlightDuration(scene.flights[0].start, {500, 0, 1.28}));

  // The same stamp in the next snapshot starts nothing.
  scene.observe(std::span(&reported, 1), 1);
  EXPECT_EQ(scene.flights.size(), 1u);

  // A local flight whose stamp the snapshot does not repeat is matched only within 0.5 s:
  // later, the reported shot starts a second flight and the unconfirmed one dies at 1 s.
  arrowScene early;
  early.start(me, shot(6), false, 1);
  for (int i = 0; i < 30; ++i) early.advance(1.0 / 60);
  reported.BowShot = shot(7);
  early.observe(std::span(&reported, 1), 1);
  ASSERT_EQ(early.flights.size(), 1u);
  EXPECT_EQ(early.flights[0].stamp.sequence, 7u);
  arrowScene late;
  late.start(me, shot(6), false, 1);
  for (int i = 0; i < 31; ++i) late.advance(1.0 / 60);
  late.observe(std::span(&reported, 1), 1);
  ASSERT_EQ(late.flights.size(), 2u);
  EXPECT_FALSE(late.flights[0].confirmed);
  for (int i = 0; i < 30; ++i) late.advance(1.0 / 60);
  ASSERT_EQ(late.flights.size(), 1u);
  EXPECT_TRUE(late.flights[0].confirmed);

  // Another player's unconfirmed flights are never matched; only the local player's are.
  arrowScene others;
  others.start(other, shot(9), false, 1);
  protocol::Entity theirs = other;
  theirs.BowShot = shot(10);
  others.observe(std::span(&theirs, 1), 1);
  EXPECT_EQ(others.flights.size(), 2u);

  // After the owner drops out of a snapshot, its stamp is accepted again; a flight with the
  // stamp still in the scene is confirmed rather than doubled.
  others.observe({}, 1);
  EXPECT_TRUE(others.seen.empty());
  others.observe(std::span(&theirs, 1), 1);
  EXPECT_EQ(others.flights.size(), 2u);
  for (int i = 0; i < 60 * 9; ++i) others.advance(1.0 / 60);
  EXPECT_TRUE(others.flights.empty());
  others.observe({}, 1);
  others.observe(std::span(&theirs, 1), 1);
  EXPECT_EQ(others.flights.size(), 1u) << "the same stamp shows again once the shooter returned";
}

TEST(ArrowScene, The257thFlightDropsTheOldest) {
  arrowScene scene;
  for (std::uint64_t i = 1; i <= 257; ++i) scene.start(shooter(4), shot(i), true, 0);
  ASSERT_EQ(scene.flights.size(), maxArrowFlights);
  EXPECT_EQ(scene.flights.front().stamp.sequence, 2u);
  EXPECT_EQ(scene.flights.back().stamp.sequence, 257u);
}

TEST(ArrowScene, LauncherGivesTheStart) {
  arrowScene scene;
  bool asked = false;
  scene.start(shooter(4), shot(1), true, 0, [&](const protocol::Entity& e, const protocol::BowShot& s) {
    asked = e.ID == 4 && s.Sequence == 1;
    return arrowLaunchPoint{{1, 2, 40}, {0, 1, 0}};
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(scene.flights[0].start, (rodPoint{1, 2, 40}));
  EXPECT_EQ(scene.flights[0].launch, (rodPoint{0, 1, 0}));
  // Without 3D artwork the fallback launch is used.
  const auto [l, err] = arrowLaunch(nullptr, shooter(4), shot(1));
  EXPECT_FALSE(err.has_value());
  EXPECT_NEAR(l.point.x, 32, 1e-9);
  EXPECT_NEAR(l.direction.y, std::cos(M_PI / 2), 1e-12);
}

}  // namespace
}  // namespace client
