/*
 * Smooths what the client shows between server snapshots and keeps the per-session online state.
 * takeSnapshot accepts only newer snapshots for the loaded area and epoch. It marks picked berry
 * plants, detects level-ups and arrows, and builds wildlife colliders with velocities estimated
 * from the previous snapshot. It then swaps in the new entities and feeds each to its
 * displayedMovement, which glides a shown position toward each report and keeps an animation clock
 * continuous. step advances that glide each frame, and displayedActivityTime reads the clocks
 * back.
 */
#include "game/client/net/movement.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "game/world/map.h"
#include "internal/base/distance.h"

namespace client {

namespace {

// The largest time below the strike.
const double belowStrike = std::nextafter(items::ThrustWindup, 0.0);

// How far a clock has moved from its start toward its target `age` seconds after a
// snapshot: 0..1 over 0.05 s; 0 for an age that is not a number.
double progress(double age) {
  // k reaches 1 once age equals 1/snapshotRate and stays there afterwards.
  const double k = snapshotRate * age;
  // !(k > 0) also returns 0 for NaN, since every comparison with NaN is false, and for negative
  // ages.
  if (!(k > 0)) return 0;
  return std::min(1.0, k);
}

// The crossfade of a berry plant, re-armed by every snapshot that reports it picked.
constexpr double forageFadeSeconds = 3;

bool collides(const protocol::Entity& e) {
  // Boars collide unless dead and rabbits unless injured; every other asset never collides.
  return (e.Asset == "boar" && e.Activity != deathActivity) || (e.Asset == "rabbit" && e.Activity != injuredActivity);
}

double colliderRadius(const protocol::Entity& e) {
  // Every non-boar is sized as a rabbit; only collides() keeps other assets out.
  return e.Asset == "boar" ? world::BoarCollisionRadius(e.Level) : world::RabbitCollisionRadius(e.Level);
}

}  // namespace

// ---- displayedMovement ---------------------------------------------------------------

void displayedMovement::observe(std::uint64_t snapshotTick, const protocol::Entity& entity, std::optional<double> age) {
  // Once initialised, snapshots at or before the last observed tick are ignored, so repeated or
  // reordered snapshots cannot move the display back.
  if (initialized && snapshotTick <= tick) return;
  if (entity.Generation != generation) {  // a new life starts from its reported position
    *this = displayedMovement{};
    generation = entity.Generation;
  }

  // On first sight the clock starts at the reported time. For the same activity and attack with a
  // time not behind the target, it continues from the point shown so far: start 1.0, target 1.2
  // and progress 0.5 give 1.1, with elapsed standing in for a missing age. Otherwise the branch
  // below applies.
  if (!initialized) {
    phaseStart = entity.AnimationTime;
  } else if (entity.Activity == activity && entity.AttackSequence == sequence && entity.AnimationTime >= phaseTarget) {
    // The same activity goes on: continue from the clock shown so far.
    phaseStart += progress(age.value_or(elapsed)) * (phaseTarget - phaseStart);
  } else {
    // A new activity or attack, or a clock that went backwards, starts glideSeconds behind the
    // reported time T (or at 0 when T is smaller), so the clock catches up over one glide.
    phaseStart = std::max(0.0, entity.AnimationTime - glideSeconds);
  }
  // The reported time becomes the target that displayedActivityTime interpolates toward from
  // phaseStart.
  activity = entity.Activity;
  sequence = entity.AttackSequence;
  phaseTarget = entity.AnimationTime;
  tick = snapshotTick;

  const client::position reported{entity.X, entity.Y};
  // An unchanged position keeps start, target and elapsed, so a repeated report does not restart
  // the glide.
  if (initialized && target == reported) return;  // the glide in progress continues
  // The first position, or one farther than jumpDistance from what is shown, is taken directly
  // instead of glided to.
  if (!initialized || base::distance(reported.X, reported.Y, position.X, position.Y) > jumpDistance) {
    position = reported;
  }
  initialized = true;
  // The glide restarts from what is currently shown toward the report.
  start = position;
  target = reported;
  elapsed = 0;
}

displayedMovement::stepped displayedMovement::step(double seconds) {
  // elapsed is capped at glideSeconds and ignores negative or NaN steps.
  elapsed = std::min(glideSeconds, elapsed + (seconds > 0 ? seconds : 0));
  // Position is computed from start and target rather than added up, so any split of the frame
  // times lands on the same path.
  const double k = std::min(1.0, snapshotRate * elapsed);
  const client::position before = position;
  position = {start.X + (target.X - start.X) * k, start.Y + (target.Y - start.Y) * k};
  // The returned values are the new position and the move since the previous step.
  return {position.X, position.Y, position.X - before.X, position.Y - before.Y};
}

// ---- clocks and colliders -------------------------------------------------------------

double displayedThrustTime(double time, double age) {
  // The clock advances by the age, capped at glideSeconds. During windup it stops just below
  // ThrustWindup, so the strike is shown only once reported; after that it stops at ThrustSeconds.
  const double t = time + std::min(age > 0 ? age : 0, glideSeconds);
  if (time < items::ThrustWindup) return std::min(t, belowStrike);
  return std::min(t, items::ThrustSeconds);
}

std::vector<world::Body> wildlifeColliders(std::span<const protocol::Entity> entities) {
  std::vector<world::Body> out;
  std::unordered_map<std::uint64_t, std::size_t> index;
  // A zero interval disables velocity estimation, so these colliders have no velocity.
  return std::move(appendWildlifeMotionColliders(out, index, entities, 0, {}));
}

std::vector<world::Body>& appendWildlifeMotionColliders(std::vector<world::Body>& destination,
                                                        std::unordered_map<std::uint64_t, std::size_t>& index,
                                                        std::span<const protocol::Entity> entities, double seconds,
                                                        std::span<const protocol::Entity> previous) {
  // The index is rebuilt on each call; takeSnapshot passes a map it keeps between snapshots.
  index.clear();
  // Velocity is estimated only for a positive interval no longer than longestVelocityInterval.
  const bool estimate = seconds > 0 && seconds <= longestVelocityInterval;
  if (estimate) {
    for (std::size_t i = 0; i < previous.size(); ++i) {
      if (previous[i].IsWildlife()) index[previous[i].ID] = i;
    }
  }
  for (const protocol::Entity& e : entities) {
    if (!collides(e)) continue;
    world::Body b{e.ID, e.X, e.Y, colliderRadius(e), 0, 0};
    if (estimate) {
      auto it = index.find(e.ID);
      // Only the same ID and generation count, so a new life gets no velocity. A move of 1 unit
      // over 0.05 s gives 20 units per second.
      if (it != index.end() && previous[it->second].Generation == e.Generation) {
        const double vx = (e.X - previous[it->second].X) / seconds;
        const double vy = (e.Y - previous[it->second].Y) / seconds;
        // Speeds above fastestWildlife leave the velocity at zero.
        if (base::hypot(vx, vy) <= fastestWildlife) {
          b.VX = vx;
          b.VY = vy;
        }
      }
    }
    destination.push_back(b);
  }
  // destination is returned so wildlifeColliders can move it out.
  return destination;
}

// ---- onlineState --------------------------------------------------------------------

void onlineState::beginSession(std::uint64_t id) {
  // Resetting the epoch, tick and hasSnapshot lets the new session's first snapshot through
  // takeSnapshot's checks.
  areaEpoch = 0;
  playerID = id;
  bodies.clear();
  levelUps.clear();
  arrows = {};
  forageFades.clear();
  entities.clear();
  movements.clear();
  prediction = {};
  inputElapsed = 0;
  hasSnapshot = false;
  snapshotTick = 0;
}

void onlineState::dropSession() {
  // Area, health, level-ups, bodies and prediction are kept here; only entities, arrows and
  // movements are cleared.
  entities.clear();
  arrows = {};
  movements.clear();
}

const world::Map& onlineState::loadedArea() const {
  // Without an area, a static empty map is returned, so callers always get a valid reference.
  static const world::Map nowhere;
  return area ? *area : nowhere;
}

bool onlineState::startsAreaChange(const protocol::Message& message) const {
  // An area change starts only before any snapshot, with epoch 0 on both sides, when the message
  // names a world other than the loaded one.
  return !hasSnapshot && message.AreaEpoch == 0 && areaEpoch == 0 && !message.World.empty() &&
         (!area || area->ID != message.World);
}

void onlineState::takeSnapshot(protocol::Message& message) {
  // Snapshots for another world or epoch are dropped; an empty World skips this check.
  if (!message.World.empty() && (!area || area->ID != message.World || message.AreaEpoch != areaEpoch)) return;
  // Older or repeated ticks are dropped.
  if (hasSnapshot && message.Tick <= snapshotTick) return;
  for (std::uint32_t p : message.PickedPlants) {
    // Plant numbers are 1-based. A 0, one past the plant count, or any picked plant without an
    // area drops the whole snapshot before anything changes.
    if (p == 0 || !area || p > area->ForagePlants.size()) return;
  }

  const std::uint64_t oldTick = snapshotTick;
  hasSnapshot = true;
  snapshotTick = message.Tick;

  if (area) {
    // Every plant is set to 0 and each picked one to 1 with its fade re-armed, so plants missing
    // from the list show as unpicked.
    for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) area->ForagePlant(k).ForageRemaining = 0;
    for (std::uint32_t p : message.PickedPlants) {
      area->ForagePlant(p - 1).ForageRemaining = 1;
      trackForageFade(p - 1);
    }
  }

  // The age the previous snapshot reached is kept for continuing the movement clocks, then reset
  // for the new one.
  const double previousAge = snapshotAge;
  snapshotAge = 0;

  observePlayerLevels(message.Entities);
  observeArrows(message.Entities);

  // Snapshot ticks only rise here, but a difference is never taken below zero.
  const double interval = message.Tick > oldTick ? static_cast<double>(message.Tick - oldTick) / snapshotRate : 0.0;
  prediction.bodies.clear();
  // The old list still in entities serves as previous, so this must run before the swap.
  appendWildlifeMotionColliders(prediction.bodies, prediction.previousWildlife, message.Entities, interval, entities);

  // The swaps move the new lists in; message is left holding the old ones.
  entities.swap(message.Entities);
  bodies.swap(message.Bodies);

  std::unordered_set<std::uint64_t> present;
  present.reserve(entities.size());
  for (const protocol::Entity& e : entities) {
    present.insert(e.ID);
    // Entities seen for the first time get a fresh movement through operator[].
    movements[e.ID].observe(message.Tick, e, previousAge);
    // Only the player's own entity feeds health and prediction; a playerID of 0 means there is
    // none.
    if (playerID == 0 || e.ID != playerID) continue;
    // When healthReport is set, it receives the health instead of acceptHealth.
    if (healthReport) {
      healthReport(e.Health);
    } else {
      acceptHealth(e.Health);
    }
    prediction.reconcile(loadedArea(), message.Ack, e);
    if (thrust.Active && message.Ack >= thrust.Sequence) {  // the server applied the input that started it
      // If the server shows the same thrust, the local clock adopts its time; otherwise the local
      // thrust ends.
      if (e.AttackSequence == thrust.Sequence && e.Activity == thrustActivity) {
        thrust.Seconds = e.AnimationTime;
      } else {
        thrust.Active = false;
      }
    }
  }
  // Movements of entities missing from this snapshot are dropped.
  std::erase_if(movements, [&](const auto& kv) { return !present.contains(kv.first); });
}

double onlineState::displayedActivityTime(double age, const protocol::Entity& entity) const {
  // Movement clocks are used only with a player and only while they track the same activity and
  // attack.
  if (playerID != 0) {
    auto it = movements.find(entity.ID);
    if (it != movements.end() && it->second.activity == entity.Activity &&
        it->second.sequence == entity.AttackSequence) {
      const displayedMovement& m = it->second;
      return m.phaseStart + progress(age) * (m.phaseTarget - m.phaseStart);
    }
  }
  if (entity.Activity == thrustActivity) return displayedThrustTime(entity.AnimationTime, age);
  // Otherwise the reported clock is advanced by the age, capped at glideSeconds.
  return entity.AnimationTime + std::min(glideSeconds, age > 0 ? age : 0);
}

// ---- level-ups, arrows, health and berry fades seen in the snapshots ---------------------

void onlineState::observePlayerLevels(std::span<const protocol::Entity> list) {
  std::unordered_set<std::uint64_t> present;
  for (const protocol::Entity& e : list) {
    if (e.IsWildlife()) continue;
    present.insert(e.ID);
    auto it = levelUps.find(e.ID);
    if (it == levelUps.end()) {
      // A player seen for the first time is recorded without triggering, so joining at a high
      // level shows nothing.
      levelUps[e.ID] = levelUpState{false, std::max<std::uint64_t>(e.Level, 1), levelUpSeconds};
    } else if (e.Level > it->second.level) {
      triggerLevelUp(e.ID, e.Level);
    }
  }
  // Players gone from the list are forgotten, so they are recorded afresh when they return.
  std::erase_if(levelUps, [&](const auto& kv) { return !present.contains(kv.first); });
}

void onlineState::triggerLevelUp(std::uint64_t id, std::uint64_t level) {
  // ID 0, and a level not above the one recorded, trigger nothing.
  if (id == 0) return;
  auto it = levelUps.find(id);
  if (it != levelUps.end() && it->second.level >= level) return;
  levelUps[id] = levelUpState{true, level, 0};
}

void onlineState::observeArrows(std::span<const protocol::Entity> list) {
  arrows.observe(list, playerID, arrowLauncher);
}

void onlineState::startArrow(const protocol::Entity& owner, const protocol::BowShot& shot, bool confirmed) {
  arrows.start(owner, shot, confirmed, playerID, arrowLauncher);
}

void onlineState::acceptHealth(const health::State& state) {
  const std::int64_t current =
      state.Maximum == 0 ? health::PlayerMaximum : std::clamp<std::int64_t>(state.Current, 0, health::PlayerMaximum);
  // Unchanged health keeps the existing state instead of rebuilding it.
  if (health.Current == current && health.Maximum == health::PlayerMaximum) return;
  health = health::NewPlayer({current, health::PlayerMaximum});
}

void onlineState::trackForageFade(std::size_t k) {
  if (!area || k >= area->ForagePlants.size()) return;
  world::Object& plant = area->ForagePlant(k);
  // A plant joins forageFades only while its fade is not running, so a re-armed fade adds no
  // duplicate entry.
  if (plant.ForageFadeRemaining == 0) forageFades.push_back(k);
  plant.ForageFadeRemaining = forageFadeSeconds;
}

}  // namespace client
