#include "game/client/core/sound_scene.h"

#include <cmath>
#include <string_view>

#include "game/client/net/movement.h"
#include "game/world/map.h"
#include "internal/base/distance.h"

namespace client {

namespace {

// A thrust strikes this long after it starts: the moment a miss swishes.
constexpr double strikeSeconds = 0.1875;
// A fall sounds once the death clip is this far in, unless it is already past the landing.
constexpr double fallHeardFrom = 0.25;
constexpr double fallHeardUntil = 1.1666666666666667;
// Faster than this (world units per second) is a jump, not a step.
constexpr double jumpSpeed = 480;

// Volumes of the events.
constexpr double boarHitVolume = 0.55, boarCryVolume = 0.5, boarWarnVolume = 0.4;
constexpr double rabbitHitVolume = 0.65, rabbitDeathVolume = 0.45;
constexpr double fallVolume = 0.6, swishVolume = 0.65;
constexpr double walkStepVolume = 0.22, runStepVolume = 0.32;

constexpr std::string_view warnActivity = "warn";

}  // namespace

void observe(soundScene& scene, const protocol::Entity& e, position at, const characterMotion& displayed, double dt,
             double stride, std::vector<soundEvent>& events) {
  const auto known = scene.find(e.ID);
  const entitySoundState before = known != scene.end() ? known->second : entitySoundState{};
  entitySoundState next = before;
  next.generation = e.Generation;
  next.at = at;
  next.injured = e.Activity == injuredActivity;
  next.activity = e.Activity;
  next.activityTime = e.AnimationTime;
  next.health = e.Health.Current;
  auto sound = [&](soundKind kind, double volume) { events.push_back({e.ID, kind, at, volume}); };

  const bool ownThrust = e.Activity == thrustActivity;
  const double attackClock = ownThrust ? e.AnimationTime : displayed.activityTime;
  const bool thrusting = ownThrust || displayed.activity == thrustActivity;

  if (known == scene.end() || before.generation != e.Generation) {
    // First sight or a new life: nothing to compare with.
    next.struck = thrusting && attackClock >= strikeSeconds;
    next.sequence = e.AttackSequence;
    next.fallPending = false;
    scene[e.ID] = std::move(next);
    return;
  }

  if (e.Asset == "boar") {
    if (e.Health.Current < before.health) {
      sound(soundSpearHit, boarHitVolume);
      const bool alive = !(e.Health.Maximum > 0) || e.Health.Current > 0;
      sound(alive ? soundBoarHurt : soundBoarDeath, boarCryVolume);
    } else if (e.Activity == warnActivity &&
               !(before.activity == warnActivity && e.AnimationTime >= before.activityTime)) {
      sound(soundBoarWarn, boarWarnVolume);  // a warning that continues makes no new sound
    }
  } else if (e.Asset == "rabbit") {
    if (next.injured && !before.injured) {
      sound(soundSpearHit, rabbitHitVolume);
      sound(soundRabbitDeath, rabbitDeathVolume);
    }
  } else {
    // The fall, once the death clip shows it.
    const bool down = e.Health.Maximum > 0 && e.Health.Current < 1;
    if (!down) {
      next.fallPending = false;
    } else if (before.health > 0) {
      next.fallPending = true;
    }
    if (next.fallPending && displayed.activity == deathActivity && displayed.activityTime >= fallHeardFrom) {
      if (displayed.activityTime < fallHeardUntil) sound(soundPlayerFall, fallVolume);
      next.fallPending = false;
    }

    // The swish of a thrust that misses, once per attack.
    if (thrusting && e.AttackSequence != next.sequence) {
      next.struck = false;
      next.sequence = e.AttackSequence;
    }
    if (thrusting && attackClock >= strikeSeconds && !next.struck && e.AttackMiss) {
      sound(soundSpearSwish, swishVolume);
      next.struck = true;
    }

    // Footsteps at every half stride; a jump (a teleport, a return) makes none.
    const double dx = at.X - before.at.X, dy = at.Y - before.at.Y;
    const double d = base::hypot(dx, dy);
    if (displayed.activity == thrustActivity || down || !(stride > 0) || !(d <= jumpSpeed * dt)) {
      next.gait = characterMotion{};
    } else {
      const bool running = !e.Walk;
      const bool carryOn = before.gait.moving && before.gait.running == running;
      const double phase = carryOn ? before.gait.movePhase : 0;
      next.gait.movePhase = phase;
      next.gait.advance(running, dx, dy, dt, stride);
      if (next.gait.moving && std::floor(2 * (phase + d / stride)) > std::floor(2 * phase)) {
        sound(soundGrass, e.Walk ? walkStepVolume : runStepVolume);
      }
    }
  }
  scene[e.ID] = std::move(next);
}

soundKind groundSound(const world::Map& area, position at) {
  const double dirt = area.Mask(area.Dirt, at.X, at.Y);
  const double stone = area.Mask(area.Stone, at.X, at.Y);
  const double grassWeight = (1 - dirt) * (1 - stone);
  const double dirtWeight = (1 - stone) * dirt;
  const double stoneWeight = stone;
  if (grassWeight >= dirtWeight && grassWeight >= stoneWeight) return soundGrass;
  return dirtWeight >= stoneWeight ? soundDirt : soundStone;
}

}  // namespace client
