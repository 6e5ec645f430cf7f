/*
 * Drives the sound observer through scripted motion, health and activity changes, one entity and
 * one 1/60 s tick at a time, and checks which sound events come out and when. The observer helper
 * keeps the scene, the displayed motion and the stride across calls. Each test's first tick
 * therefore only records the entity, and comparisons start from the second. Footstep ticks are
 * checked against half strides worked out from speed and stride, and fall, swish and cry sounds
 * against the clocks and health that trigger them. The ground bank is checked against hand-painted
 * masks.
 */
#include "game/client/core/sound_scene.h"

#include <gtest/gtest.h>

#include "game/client/net/movement.h"
#include "game/world/map.h"

namespace client {
namespace {

constexpr double dt = 1.0 / 60;

protocol::Entity person(std::uint64_t id = 7) {
  protocol::Entity e;
  e.ID = id;
  e.Asset = "wanderer";
  e.Health = {100, 100};
  return e;
}

// Drives one entity through the observer tick by tick.
struct observer {
  soundScene scene;
  std::vector<soundEvent> events;
  characterMotion displayed;
  double stride = 193;  // steps fall between ticks, never on one

  // The events of one tick.
  std::vector<soundEvent> tick(const protocol::Entity& e, position at) {
    // Cleared on each call, so the returned list holds this tick's events only.
    events.clear();
    observe(scene, e, at, displayed, dt, stride, events);
    return events;
  }
};

TEST(SoundScene, FootstepsFallAtEveryHalfStride) {
  struct row {
    const char* name;
    bool walk;
    double speed, stride, volume;
  };
  // Running moves 4 units a tick against a 96.5 half stride, and walking moves 1.6 against 45, so
  // neither ever reaches a half stride exactly on a tick.
  for (const row& r : {row{"running", false, 240, 193, 0.32}, row{"walking", true, 96, 90, 0.22}}) {
    observer o;
    o.stride = r.stride;
    protocol::Entity e = person();
    e.Walk = r.walk;
    std::vector<int> steps;
    for (int t = 0; t <= 180; ++t) {
      for (const soundEvent& s : o.tick(e, {1000 + r.speed * dt * t, 500})) {
        EXPECT_EQ(s, (soundEvent{7, soundGrass, {1000 + r.speed * dt * t, 500}, r.volume})) << r.name;
        steps.push_back(t);
      }
    }
    // The first move starts the cycle; a footstep every half stride after it.
    const double ticksPerStep = r.stride / 2 / (r.speed * dt);
    ASSERT_GE(steps.size(), 3u) << r.name;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      EXPECT_EQ(steps[k], static_cast<int>(std::ceil(static_cast<double>(k + 1) * ticksPerStep))) << r.name << " step " << k;
    }
  }
}

TEST(SoundScene, AJumpMakesNoFootstepAndTheCycleStartsAgain) {
  observer o;
  protocol::Entity e = person();
  double x = 1000;
  for (int t = 0; t < 20; ++t, x += 4) EXPECT_TRUE(o.tick(e, {x, 500}).empty());  // the 25th move would step
  // A return to the spawn point 3000 units away, at the half-stride moment.
  EXPECT_TRUE(o.tick(e, {4000, 500}).empty());
  // 3000 units in one tick is far over the 8 units a tick that the 480 per second jump limit
  // allows, so the gait is reset.
  EXPECT_FALSE(o.scene[7].gait.moving);
  // Walking on from there, the cycle starts from 0: the next step is 25 moves later.
  x = 4000;
  int firstStep = -1;
  for (int t = 1; t <= 30 && firstStep < 0; ++t) {
    x += 4;
    if (!o.tick(e, {x, 500}).empty()) firstStep = t;
  }
  // 24 moves make 96, still short of the 96.5 half stride; the 25th move makes 100.
  EXPECT_EQ(firstStep, 25);
}

TEST(SoundScene, StandingThrustingOrDownMakesNoFootstep) {
  observer o;
  protocol::Entity e = person();
  double x = 0;
  auto walkFor = [&](int ticks) {
    int steps = 0;
    for (int t = 0; t < ticks; ++t, x += 4) steps += static_cast<int>(o.tick(e, {x, 0}).size());
    return steps;
  };
  // After the first, recording tick, a displayed thrust keeps the gait reset while the entity goes
  // on moving.
  o.displayed.activity = "thrust";
  o.displayed.activityTime = 0.05;
  EXPECT_EQ(walkFor(100), 0);
  o.displayed = {};
  // A zero stride is treated the same way: no gait and no steps.
  o.stride = 0;
  EXPECT_EQ(walkFor(100), 0);
  o.stride = 193;
  // Both resets start the cycle again from 0, so 100 moves of 4 units cross half strides at 96.5,
  // 193, 289.5 and 386.
  EXPECT_EQ(walkFor(100), 4);
}

TEST(SoundScene, AFallSoundsOnceTheDeathClipShowsIt) {
  struct row {
    const char* name;
    std::vector<double> deathClock;  // the displayed death clock on each tick down
    int fallTick;                    // -1 for none
  };
  for (const row& r : {
           row{"the clip reaches a quarter second", {0, 0.1, 0.2, 0.25, 0.3}, 3},
           row{"already past the landing", {1.17, 1.2}, -1},
           row{"just before the landing", {1.1666}, 0},
       }) {
    observer o;
    protocol::Entity e = person();
    // Two ticks alive leave 100 health remembered, so the drop to 0 sets the fall pending.
    o.tick(e, {0, 0});
    o.tick(e, {0, 0});
    e.Health.Current = 0;
    int fell = -1, falls = 0;
    for (std::size_t k = 0; k < r.deathClock.size(); ++k) {
      o.displayed = {.activity = "death", .activityTime = r.deathClock[k]};
      for (const soundEvent& s : o.tick(e, {0, 0})) {
        EXPECT_EQ(s.kind, soundPlayerFall);
        EXPECT_EQ(s.volume, 0.6);
        fell = static_cast<int>(k);
        falls++;
      }
    }
    // Past 1.1666… the pending fall is dropped silently; from 0.25 up to that point it sounds on
    // the first such tick.
    EXPECT_EQ(fell, r.fallTick) << r.name;
    EXPECT_LE(falls, 1) << r.name;
    // Whether heard or skipped, the fall is settled and cannot sound later.
    EXPECT_FALSE(o.scene[7].fallPending) << r.name;
  }

  // Seen for the first time while down: nothing to fall from.
  observer o;
  protocol::Entity e = person();
  e.Health.Current = 0;
  o.displayed = {.activity = "death", .activityTime = 0};
  // First sight stores 0 health, so no later tick sees a drop from above 0 that would make the
  // fall pending.
  o.tick(e, {0, 0});
  o.displayed.activityTime = 0.3;
  EXPECT_TRUE(o.tick(e, {0, 0}).empty());
}

TEST(SoundScene, AMissedThrustSwishesOnceAndAHitDoesNot) {
  observer o;
  protocol::Entity e = person();
  o.tick(e, {0, 0});
  auto thrust = [&](std::uint64_t sequence, bool miss) {
    e.Activity = "thrust";
    e.AttackSequence = sequence;
    e.AttackMiss = miss;
    int swishes = 0;
    // Steps of 1/60 first reach 0.1875 at the 12th step, 0.2, so the swish lands on that tick
    // only.
    for (double clock = 0; clock < 0.5; clock += dt) {
      e.AnimationTime = clock;
      for (const soundEvent& s : o.tick(e, {0, 0})) {
        EXPECT_EQ(s.kind, soundSpearSwish);
        EXPECT_GE(clock, 0.1875);
        EXPECT_LT(clock, 0.1875 + dt);
        swishes++;
      }
    }
    return swishes;
  };
  EXPECT_EQ(thrust(1, true), 1);
  EXPECT_EQ(thrust(2, false), 0);  // the struck animal's cry carries the hit
  // A new attack sequence clears the struck flag, so the next miss swishes again.
  EXPECT_EQ(thrust(3, true), 1);
}

TEST(SoundScene, AnimalsCryWhenStruckAndBoarsWarn) {
  observer o;
  protocol::Entity boar;
  boar.ID = 40;
  boar.Asset = "boar";
  boar.Health = {30, 30};
  auto kinds = [&](const protocol::Entity& e) {
    std::vector<soundKind> k;
    for (const soundEvent& s : o.tick(e, {0, 0})) k.push_back(s.kind);
    return k;
  };
  using v = std::vector<soundKind>;
  // On first sight the health of 30 is only recorded.
  EXPECT_EQ(kinds(boar), v{});
  boar.Health.Current = 20;
  // Health is still above 0, so the cry is the hurt one.
  EXPECT_EQ(kinds(boar), (v{soundSpearHit, soundBoarHurt}));
  EXPECT_EQ(o.events[0].volume, 0.55);
  EXPECT_EQ(o.events[1].volume, 0.5);
  boar.Activity = "warn";
  boar.AnimationTime = 0;
  EXPECT_EQ(kinds(boar), v{soundBoarWarn});
  // A warn clock that has not gone back is read as the same warning going on.
  boar.AnimationTime = 0.1;
  EXPECT_EQ(kinds(boar), v{});  // the warning goes on
  boar.AnimationTime = 0;
  EXPECT_EQ(kinds(boar), v{soundBoarWarn});  // a new warning
  boar.Health.Current = 0;
  // The health check comes before the warning, so a drop while still warning gives only the hit
  // and the death cry.
  EXPECT_EQ(kinds(boar), (v{soundSpearHit, soundBoarDeath}));

  protocol::Entity rabbit;
  rabbit.ID = 41;
  rabbit.Asset = "rabbit";
  EXPECT_EQ(kinds(rabbit), v{});
  rabbit.Activity = "injured";
  EXPECT_EQ(kinds(rabbit), (v{soundSpearHit, soundRabbitDeath}));
  // Still injured: only the change into injury makes a sound.
  EXPECT_EQ(kinds(rabbit), v{});
  // Animals make no footsteps of their own here.
  rabbit.Activity = "run";
  EXPECT_EQ(kinds(rabbit), v{});
}

TEST(SoundScene, FootstepsTakeTheGroundUnderThem) {
  world::Map area;
  area.Width = 1024;
  area.Height = 1024;
  area.Dirt = base::Gray(base::Rectangle{0, 0, 1024, 1024});
  area.Stone = base::Gray(base::Rectangle{0, 0, 1024, 1024});
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1024; ++x) {
      // Apart from the faint strip from 300 to 320, dirt fills the band from 400 to 600 and stone
      // everything from 800, so no pixel has both.
      if (x >= 400 && x < 600) area.Dirt.Pix[area.Dirt.PixOffset(x, y)] = 255;
      if (x >= 800) area.Stone.Pix[area.Stone.PixOffset(x, y)] = 255;
      if (x >= 300 && x < 320) area.Dirt.Pix[area.Dirt.PixOffset(x, y)] = 120;  // less than half dirt
    }
  }
  struct row {
    double x;
    soundKind want;
  };
  for (auto [x, want] :
       {row{100, soundGrass}, row{310, soundGrass}, row{500, soundDirt}, row{900, soundStone}}) {
    // With no stone, grass weighs 1 − dirt and dirt weighs dirt, so grass wins wherever dirt is
    // under half. A full stone mask leaves grass and dirt both at weight 0.
    EXPECT_EQ(groundSound(area, {x, 500}), want) << x;
  }
}

}  // namespace
}  // namespace client
