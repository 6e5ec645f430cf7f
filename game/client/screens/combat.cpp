// Combat input and the preview's own combat: the attack control turned into spear thrusts
// and bow shots of the local player, and, in the offline preview, the blows and arrows
// resolved here against the preview boar and the area's rabbits and boars, with their
// experience, loot and chat lines.
//
// Online the client decides no hit: a started thrust or a held bow only sets the
// prediction's attack fields, which travel in the next input batches; the server answers
// with snapshots and "combat" replies. Also here: the preview's movement step, the preview
// boar's home, the spear practice a "skills" message carries, the spear sprite animation,
// and the small rules that decide which thrust clock the own entity shows.
//
// Index: the attack facing and guard; spear input; thrust timing and preview blows;
// rewards; bow input and preview arrows; preview movement; thrust display; the preview
// boar; skills and the spear animation.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "game/netcode/input.h"
#include "internal/base/distance.h"
#include "vorn/state.h"
#include "vorn/vorn.h"

namespace client {

namespace {

constexpr std::string_view spearHeld = items::SpearKind;
constexpr std::string_view bowHeld = items::BowKind;
constexpr std::string_view arrowKind = items::ArrowKind;
// One facing step in radians, and the screen's vertical foreshortening.
constexpr double facingStep = 0.7853981633974483;
constexpr double verticalScale = 0.7071067811865476;
// The most unacknowledged inputs with which a new thrust is still started online.
constexpr std::size_t pendingInputLimit = 120;
// The hit moment of a thrust and the last clock shown before it.
constexpr double hitMoment = items::ThrustWindup;
// The largest double below the hit moment. A clock capped here shows the whole windup but never
// reaches the blow.
const double beforeHit = std::nextafter(hitMoment, 0.0);
// A display tick, added to a snapshot's age for an entity with a displayed movement.
constexpr double displayTick = 0.016666666666666666;
// The preview boar: its seed, the rings of its home search (feet) and the room it needs.
constexpr std::uint64_t previewBoarSeed = 81;
// Searched in this order, outward. Each ring distance is multiplied by unitsPerFoot, so the first
// ring lies 96 units out.
constexpr double boarRings[] = {6, 10, 14, 18};
constexpr double unitsPerFoot = 16;
constexpr double boarHomeRadius = 43.2;
// The damage of one preview arrow on the boar.
constexpr std::int64_t arrowDamage = 10;

}  // namespace

// Shared uniform source in [0, 1) for spear rolls. The engine is seeded once and guarded by the
// mutex. The top 53 bits of each draw, times 2^-53, fill a double's mantissa exactly.
double randomSource() {
  static std::mutex mu;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard lock(mu);
  return static_cast<double>(engine() >> 11) * 0x1p-53;
}

// ---- the attack facing and the guard --------------------------------------------------

int attackFacing(double dx, double dy) {
  // atan2 takes (dx, dy), so the angle is measured from +y (south, 0) toward +x (east, 2). East
  // (10, 0) gives π/2 / step = 2. West (-10, 0) gives -2, and adding 8 before the modulo turns
  // that into 6. A zero offset gives atan2(0, 0) = 0, so facing 0. A NaN offset fails the finite
  // check and also yields 0.
  const double k = std::round(std::atan2(dx, dy) / facingStep);
  if (!std::isfinite(k)) return 0;
  return (static_cast<int>(k) + 8) % 8;
}

// Returns the world-space vector from `from` to the cursor. The cursor is floored to whole pixels
// and divided by the render scale. The vertical axis is also divided by verticalScale to undo the
// foreshortening, and the camera origin is added. For example, at scale 2 a cursor y of 100
// becomes 100 / 1.414 ≈ 70.7 world units below the camera's Y.
world::Point Game::cursorOffset(position from) const {
  const double s = renderScale();
  const engine::Point c = input.cursor();
  const double wx = std::floor(c.x) / s + camera.X;
  const double wy = std::floor(c.y) / (verticalScale * s) + camera.Y;
  return {wx - from.X, wy - from.Y};
}

bool Game::canThrust() {
  if (!connection && !options.Preview) return false;
  if (vorn::FocusedTextInput() != nullptr) return false;
  if (isOpen(ui.login)) return false;
  // The attack button is ignored while the UI holds the pointer or a window is being pressed, so
  // UI clicks never also thrust.
  return !vorn::ctx().pointerCaptured && !vorn::ctx().pressWindow;
}

bool Game::serverAutomaticAttack() const {
  if (!connection) return false;
  for (const protocol::Entity& e : online.entities) {
    // Only the first entity with the own ID is checked. The server's automatic thrust suppresses
    // manual presses.
    if (e.ID == connection->id) return e.Automatic && e.Activity == thrustActivity;
  }
  return false;
}

// ---- spear input ---------------------------------------------------------------------

void Game::updateAttack(double dt, int dx, int dy, const world::Body& blocker) {
  if (playerDown()) return;
  items::Thrust& thrust = online.thrust;
  // The area may override the equipped weapon, so the bow and spear paths follow the effective
  // weapon, not the inventory slot.
  const std::string weapon = area ? area->EffectiveWeapon(inventory.Weapon()) : std::string(inventory.Weapon());
  if (weapon == bowHeld) {
    updateBow(dt, dx, dy);
    return;
  }
  // Leaving the bow path drops any draw and stops reporting a held attack, so a weapon switch
  // mid-draw neither shoots nor leaves the server drawing.
  bow = {};
  online.prediction.attackHeld = false;

  // The running thrust advances every tick, even when no new press follows. Movement that the
  // thrust reports as cancelling aborts it before its hit moment.
  advanceAttack(dt, thrust.MovementCancels(dx, dy, blocker.ID));

  if (worldInputBlocked || !controlPressed("attack") || equipPending || serverAutomaticAttack() || !canThrust()) return;
  position from = focus;
  if (connection) {
    // Online, a press is dropped outright while the prediction is uninitialised or 120 inputs
    // await acknowledgement; 119 still starts one.
    if (!online.prediction.initialized || online.prediction.pending.size() >= pendingInputLimit) return;
    // Online the thrust is aimed from the predicted position, which is the position the carrying
    // input will be applied to.
    from = online.prediction.position;
  }
  const world::Point offset = cursorOffset(from);
  const int facing = attackFacing(offset.X, offset.Y);
  // Online the thrust is numbered by the input that will carry it. Offline it is numbered by the
  // tick.
  const std::uint64_t sequence = connection ? online.prediction.seq + 1 : tick;
  // Start refuses while a thrust is active, so a second press keeps the first thrust's facing and
  // sequence. Only a started online thrust marks the next input as attacking.
  if (thrust.Start(weapon, facing, sequence) && connection) {
    online.prediction.attackPending = true;
    online.prediction.attackFacing = static_cast<std::uint8_t>(facing);
  }
}

// ---- thrust timing and preview blows ---------------------------------------------------

std::uint64_t Game::advanceAttack(double dt, bool cancel) { return advanceAttackWithRoll(dt, cancel, randomSource()); }

std::uint64_t Game::advanceAttackWithRoll(double dt, bool cancel, double roll) {
  items::Thrust& thrust = online.thrust;
  // A downed player's thrust is wiped, so it cannot resolve after recovery.
  if (playerDown()) {
    thrust = {};
    return 0;
  }
  const std::string weapon = area ? area->EffectiveWeapon(inventory.Weapon()) : std::string(inventory.Weapon());
  // Update reports whether this step crossed the hit moment. Only that one step can resolve a
  // preview blow, which is why a thrust hits at most once.
  const bool crossed = thrust.Update(dt, cancel, weapon);
  if (!crossed || connection || !options.Preview || !wildlife || online.entities.empty() || !area) return 0;

  // The attacker where it stood at the hit moment.
  protocol::Entity attacker = online.entities.front();
  // The attacker is rewound from its current spot toward where the last movement step began, by
  // the fraction of that step lying past the hit moment. With a 0.016 s step and 0.008 s past the
  // hit, f = 0.5 and the attacker is placed halfway back.
  const double secondsPastHit = std::max(thrust.Seconds - hitMoment, 0.0);
  if (spearMovementSeconds > 0) {
    const double f = std::min(secondsPastHit / spearMovementSeconds, 1.0);
    attacker.X = attacker.X + (spearMovementStart.X - attacker.X) * f;
    attacker.Y = attacker.Y + (spearMovementStart.Y - attacker.Y) * f;
  }
  const world::Body body{.ID = attacker.ID, .X = attacker.X, .Y = attacker.Y, .Radius = ownBodyRadius};

  // The preview boar first, moved back to the hit moment.
  if (boar) {
    // The boar is rewound to the hit moment as well, so both sides are compared at the same
    // instant.
    const world::Body target = boar->ImpactBody(previewBoarID, thrust.Seconds - hitMoment);
    const world::Body bodies[] = {target};
    if (boar->Alive() && area->SpearTarget(attacker.X, attacker.Y, thrust.Facing, bodies).ID != 0) {
      const auto level = static_cast<std::uint32_t>(boar->Entity(target.ID).Level);
      // A boar in reach takes the blow exclusively: on a failed roll the wildlife is not tried.
      if (!allowSpearHit(level, roll)) {
        thrust.Missed = true;
        appendChatLine("Spear missed.");
        return 0;
      }
      thrust.Missed = false;
      // Strike is true only on the killing blow. Non-lethal hits print nothing but still return
      // the boar's ID.
      if (boar->Strike(body)) rewardBoarDefeat(level);
      return previewBoarID;
    }
  }

  // Then the area's wildlife.
  const npc::SpearHit hit = wildlife->TryStrikeSpearAt(
      body, thrust.Facing, [this, roll](std::uint32_t level) { return allowSpearHit(level, roll); }, secondsPastHit);
  thrust.Missed = hit.ID == 0;
  // Attempted separates a target that was in reach but missed, which prints a line, from a thrust
  // at nothing, which stays silent.
  if (hit.Attempted && hit.ID == 0) appendChatLine("Spear missed.");
  if (hit.BoarLevel != 0) rewardBoarDefeat(hit.BoarLevel);
  if (hit.RabbitLevel != 0) rewardRabbit(hit.RabbitLevel);
  return hit.ID;
}

bool Game::allowSpearHit(std::uint32_t targetLevel, double roll) {
  // The chance uses the practice from before this roll; practice then grows by one whether the
  // roll hits or misses. A chance of 1 always hits, because the roll is below 1. Against 0.95, a
  // roll of 0.96 misses.
  const double chance = skills.SpearHitChance(online.thrust.WindupSpeed(), progression.Level(), targetLevel);
  skills.PracticeSpear();
  return roll < chance;
}

// ---- rewards -------------------------------------------------------------------------

void Game::rewardRabbit(std::uint32_t level) {
  // The award is applied to a copy. The live progression changes only through acceptProgression
  // with the copy's total.
  progression::State next = progression;
  const std::uint64_t gain = next.Award(level);
  const items::RabbitLoot loot = inventory.CollectRabbit(level);
  refreshInventory();
  std::vector<std::string_view> kinds;
  // Only loot actually collected is listed as item kinds for the chat line.
  if (loot.Meat > 0) kinds.push_back("rabbit-meat");
  if (loot.Skin > 0) kinds.push_back("rabbit-skin");
  addItemLine(fmt::format("Rabbit hit. +{} XP. {}", gain, loot.Summary()), kinds);
  acceptProgression(next.TotalXP, true);
}

void Game::rewardBoarDefeat(std::uint32_t level) {
  progression::State next = progression;
  const std::uint64_t gain = next.AwardBoar(level);
  const items::BoarLoot loot = inventory.CollectBoar(level);
  refreshInventory();
  std::vector<std::string_view> kinds;
  if (loot.Meat > 0) kinds.push_back("boar-meat");
  if (loot.Skin > 0) kinds.push_back("boar-skin");
  addItemLine(fmt::format("Boar defeated. +{} XP. {}", gain, loot.Summary()), kinds);
  acceptProgression(next.TotalXP, true);
}

// ---- bow input and preview arrows ------------------------------------------------------

void Game::updateBow(double dt, int dx, int dy) {
  // Unlike the spear's press, the bow follows the button being held, under the same guards.
  bool held = !worldInputBlocked && !equipPending && canThrust() && controlHeld("attack");
  const bool moving = dx != 0 || dy != 0;
  // Without a hold the last facing is kept, so a release shoots where the draw last aimed.
  int facing = bow.Facing;
  if (held) {
    const position from =
        connection && online.prediction.initialized ? online.prediction.position : focus;
    const world::Point offset = cursorOffset(from);
    facing = attackFacing(offset.X, offset.Y);
  }
  const std::uint64_t arrows = inventory.Count(arrowKind);
  if (held && arrows == 0) {
    // Only the press tick prints the warning, so holding without arrows reports once per press.
    if (controlPressed("attack")) appendChatLine("You need an arrow.");
    held = false;
  }
  const std::uint64_t sequence = connection ? online.prediction.seq + 1 : tick;
  // Step returns true on the tick the draw is released as a shot.
  const bool shot = bow.Step(dt, held, moving, arrows > 0, bowHeld, facing, sequence);

  if (connection) {
    // Online the held state and facing ride every input; the server decides the shot.
    online.prediction.attackHeld = held;
    online.prediction.attackFacing = static_cast<std::uint8_t>(facing);
    if (!shot || !area) return;
    const protocol::Entity* shooter = nullptr;
    for (const protocol::Entity& e : online.entities) {
      if (e.ID == connection->id) {
        shooter = &e;
        break;
      }
    }
    if (shooter == nullptr) return;
    const position at = online.prediction.position;
    const std::vector<world::Body> bodies = wildlifeColliders(online.entities);
    // The locally shown arrow's end is found against the snapshot's wildlife colliders, with a
    // range from the draw time. It is display only; no damage is applied here.
    const world::Impact impact =
        area->BowImpact(at.X, at.Y, bow.Facing, bodies, items::BowRangeForDraw(bow.DrawSeconds));
    online.startArrow(*shooter,
                      protocol::BowShot{.Sequence = bow.Sequence,
                                        .Facing = bow.Facing,
                                        .X = at.X,
                                        .Y = at.Y,
                                        .EndX = impact.At.X,
                                        .EndY = impact.At.Y,
                                        .Seconds = 0,
                                        .DrawSeconds = bow.DrawSeconds},
                      false);
    return;
  }
  // The arrow is consumed first, and only a successful consumption resolves the shot.
  if (shot && options.Preview && inventory.Consume(arrowKind, 1)) {
    resolveOfflineBowShot();
    refreshInventory();
  }
}

std::uint64_t Game::resolveOfflineBowShot() {
  if (!wildlife || online.entities.empty() || !area) return 0;
  const protocol::Entity shooter = online.entities.front();
  const world::Body body{.ID = shooter.ID, .X = shooter.X, .Y = shooter.Y, .Radius = ownBodyRadius};
  // Each resolved preview shot starts a visible arrow from the shooter to its end point.
  const auto flight = [&](world::Point end) {
    online.startArrow(shooter,
                      protocol::BowShot{.Sequence = bow.Sequence,
                                        .Facing = bow.Facing,
                                        .X = shooter.X,
                                        .Y = shooter.Y,
                                        .EndX = end.X,
                                        .EndY = end.Y,
                                        .Seconds = 0,
                                        .DrawSeconds = bow.DrawSeconds},
                      true);
  };

  if (boar && boar->Alive()) {
    const world::Body target = boarBody();
    const world::Body bodies[] = {target};
    const world::Impact impact =
        area->BowImpact(shooter.X, shooter.Y, bow.Facing, bodies, items::BowRangeForDraw(bow.DrawSeconds));
    if (impact.Hit.ID != 0) {
      flight(impact.At);
      const auto level = static_cast<std::uint32_t>(boar->Entity(target.ID).Level);
      // StrikeDamage is true when the arrow kills. Otherwise only the wound is reported.
      if (boar->StrikeDamage(body, arrowDamage)) {
        rewardBoarDefeat(level);
      } else {
        appendChatLine("Arrow hit the boar for 10 damage.");
      }
      return previewBoarID;
    }
  }

  const npc::BowHit hit = wildlife->StrikeBow(body, bow.Facing, bow.DrawSeconds);
  // The arrow flies to the wildlife result's point whether or not it hit.
  flight(hit.Point);
  if (hit.RabbitLevel != 0) {
    rewardRabbit(hit.RabbitLevel);
  } else if (hit.BoarLevel != 0) {
    rewardBoarDefeat(hit.BoarLevel);
  } else if (hit.ID != 0) {
    appendChatLine("Arrow hit the boar for 10 damage.");
  } else {
    appendChatLine("Arrow missed.");
  }
  return hit.ID;
}

// ---- preview movement ----------------------------------------------------------------

world::Body Game::moveOffline(bool walk, bool crouch, double dt, int dx, int dy) {
  protocol::Entity* own = ownEntity();
  if (own == nullptr || playerDown() || !area) return {};
  // The area's forced walking overrides the player's choice and is stored on the entity.
  walk = walk || area->ForceWalk;
  own->Walk = walk;
  own->Crouch = crouch;
  // The step's start and length are kept for advanceAttackWithRoll, which rewinds the attacker
  // within this step.
  spearMovementStart = {own->X, own->Y};
  spearMovementSeconds = dt;

  std::vector<world::Body> bodies;
  if (wildlife) wildlife->AppendColliders(bodies, area->InterestRect(own->X, own->Y));
  if (boar && boar->Alive()) bodies.push_back(boarBody());
  const double speed = world::MovementSpeed(walk, crouch);
  const std::string weapon = area->EffectiveWeapon(inventory.Weapon());
  const netcode::Moved moved =
      netcode::MoveWithThrust(*area, bodies, &online.thrust, weapon, own->X, own->Y, dx, dy, speed * dt);
  own->X = moved.X;
  own->Y = moved.Y;
  // Facing changes only with a direction; standing still keeps the last facing.
  if (dx != 0 || dy != 0) own->Facing = npc::facingOf(dx, dy);
  online.thrust.TrackMovement(
      base::distance(spearMovementStart.X, spearMovementStart.Y, moved.X, moved.Y), dt);
  // Automatic doorways are skipped during a thrust, so a thrust never carries the player into
  // another area.
  if (!online.thrust.Active) {
    if (const std::optional<world::Portal> doorway = area->AutoPortalAt(moved.X, moved.Y, dx, dy)) usePortal(*doorway);
  }
  return moved.Body;
}

// ---- thrust display --------------------------------------------------------------------

double Game::localThrustTime(const protocol::Entity& e) const {
  const items::Thrust& thrust = online.thrust;
  if (!connection) return thrust.Seconds;
  // Once the snapshot shows this very thrust (same sequence), the server's clock is shown, aged by
  // the snapshot's age plus one display tick for a moving entity. For example, 0.25 + 0.01 gives
  // 0.26.
  if (e.Activity == thrustActivity && e.AttackSequence == thrust.Sequence) {
    double age = online.snapshotAge;
    if (online.movements.contains(e.ID)) age += displayTick;
    return online.displayedActivityTime(age, e);
  }
  // Until then the local clock is held just before the blow, so no hit is shown that the server
  // has not confirmed.
  return std::min(thrust.Seconds, beforeHit);
}

bool Game::predictedAutomaticThrust() const {
  const items::Thrust& windup = online.prediction.windup;
  return connection && windup.Active && windup.Automatic && windup.Seconds < hitMoment;
}

bool showServerThrust(const protocol::Entity& e, bool self, double moved) {
  constexpr double shownUntil = hitMoment + 0.05;
  if (e.Activity != thrustActivity || e.Weapon != spearHeld) return false;
  // Other players' and own manual thrusts are always shown. An own automatic thrust shows only
  // while standing, or during the 0.05 s after the hit moment (start inclusive, end exclusive).
  return !self || !e.Automatic || moved < 1e-6 || (e.AnimationTime >= hitMoment && e.AnimationTime < shownUntil);
}

// ---- the preview boar ----------------------------------------------------------------

void Game::startBoarPreview(double x, double y) {
  if (!area) return;
  for (const double r : boarRings) {
    for (int j = 0; j < 8; ++j) {
      const double angle = j * facingStep;
      const double cx = x + std::cos(angle) * r * unitsPerFoot;
      const double cy = y + std::sin(angle) * r * unitsPerFoot;
      if (area->WalkableRadius(cx, cy, boarHomeRadius)) {
        // The fixed seed makes the preview boar the same each run. The first walkable ring point
        // wins: angle 0 is east and angle 2·step is +y, so with water east the home lands 96 units
        // south.
        boar = npc::NewBoar(area, previewBoarSeed, cx, cy);
        return;
      }
    }
  }
  boar.reset();
  // Without a home the error is stored, and the next tick ends with it.
  renderErr = base::Error("no clear boar home near this preview position");
}

world::Body Game::boarBody() const { return boar ? boar->Body(previewBoarID) : world::Body{}; }

protocol::Entity Game::boarEntity() const { return boar ? boar->Entity(previewBoarID) : protocol::Entity{}; }

// ---- skills and the spear animation ----------------------------------------------------

void Game::acceptSkills(const protocol::Message& m) {
  if (!m.Skills) return;
  // Practice is capped, then only ever raised, so a stale message never undoes local practice.
  // With local 5 and a message of 3, practice stays 5.
  const std::uint32_t practice = std::min(m.Skills->SpearPractice, spearPracticeCap);
  if (practice > skills.SpearPractice) skills.SpearPractice = practice;
}

void Game::ensureSpearAnimation() {
  // The animation loads once; it is skipped without terrain or in an area that forces the player
  // disarmed.
  if (!terrain || (area && area->ForceDisarmed) || terrain->spearAnimation) return;
  auto a = prepareAnimation("ranger-spear", spearClips);
  if (!a) {
    // A failed load is stored as the render error.
    renderErr = a.error();
    return;
  }
  terrain->spearAnimation = std::move(*a);
  // Its frames are resized at the current render scale.
  prepareArtworkParallel(terrain->spearAnimation->resizeJobs(false, renderScale()));
}

}  // namespace client
