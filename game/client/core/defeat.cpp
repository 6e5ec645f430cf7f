// Defeat and its aftermath: a player at zero health stops; the down panel's return asks
// once, then returns for a cost in experience, leaving the carried items on a body; walking
// back and pressing interact recovers them. Online the server decides and its "return" and
// "recover" replies are taken here; offline in the preview the same steps run on the local
// remains state. Also the bodies' draw items with their labels, the fade of a recovered
// body and the fade-in and fade-out of wildlife.

#include "game/client/core/defeat.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "game/client/core/game.h"
#include "game/world/map.h"

namespace client {

namespace {

// The world's safe place, as the return's texts name it.
constexpr std::string_view returnMessage = "Returned to Lantern Green. Lost {} XP. Your items remain on your body.";

// Maps t in [0, 1] to 3t² − 2t³: 0 gives 0, 0.5 gives 0.5, 1 gives 1, with flat ends; both callers
// keep t within [0, 1].
double smoothstep(double t) { return 3 * t * t - 2 * t * t * t; }

}  // namespace

// ---- wildlife fades and body items -------------------------------------------------------------

void wildlifeAppearances::update(std::span<const protocol::Entity> list, double dt) {
  // A negative or NaN dt fails the test and counts as no time passing.
  const double step = dt > 0 ? dt : 0;
  // A fresh map is built each tick, so any animal missing from the list is forgotten.
  std::unordered_map<std::uint64_t, wildlifeAppearance> next;
  for (const protocol::Entity& e : list) {
    if (!e.IsWildlife()) continue;
    auto it = entries.find(e.ID);
    // The same generation keeps aging; a respawn under the same ID has a new generation and starts
    // its fade-in again.
    if (it != entries.end() && it->second.generation == e.Generation) {
      wildlifeAppearance a = it->second;
      a.seconds = std::min(a.seconds + step, wildlifeFadeInSeconds);
      // A stored NaN survives std::min, so any non-finite result counts as fully faded in.
      if (!std::isfinite(a.seconds)) a.seconds = wildlifeFadeInSeconds;
      next[e.ID] = a;
    } else {
      // A new entry starts at 0 seconds, so fadeIn gives 0 on the first tick the animal is seen.
      next[e.ID] = {e.Generation, 0};
    }
  }
  entries = std::move(next);
}

double wildlifeAppearances::fadeIn(std::uint64_t id) const {
  auto it = entries.find(id);
  // An ID never seen (any non-wildlife entity, or an animal not yet updated) is drawn fully
  // opaque.
  if (it == entries.end()) return 1;
  return smoothstep(it->second.seconds / wildlifeFadeInSeconds);
}

double wildlifeFadeOut(std::string_view activity, double activityTime) {
  if (activity != injuredActivity && activity != deathActivity) return 1;
  // For example, activityTime 5 gives t = (5 − 4) / 2 = 0.5 and an opacity of 1 − smoothstep(0.5)
  // = 0.5.
  double t = (activityTime - wildlifeFadeOutDelay) * (1 / wildlifeFadeOutSeconds);
  if (!(t > 0)) t = 0;  // NaN counts as the start
  t = std::min(t, 1.0);
  return 1 - smoothstep(t);
}

drawEntity bodyDrawItem(std::string_view label, double opacity, const remains::View& body) {
  drawEntity item;
  item.corpse = true;
  item.layer = 0;
  item.size = 96;
  item.facing = static_cast<int>(body.Facing);
  item.appearance = body.Appearance;
  item.outfit = body.Outfit;
  item.x = body.X;
  item.y = body.Y;
  item.name = std::string(label);
  // Model 1 is the wizard and 2 the rogue; any other value falls back to the wanderer.
  item.asset = body.Appearance.Model == 1 ? "wizard" : body.Appearance.Model == 2 ? "rogue" : "wanderer";
  const auto o = static_cast<float>(opacity);
  // All four channels, alpha included, are scaled: opacity 0.5 gives a tint of 0.5 in each.
  item.tint = {o, o, o, o};
  return item;
}

double Game::wildlifeOpacity(std::uint64_t id) const {
  // The opacity is fade-in times fade-out; an animal with no motion entry only fades in.
  const double in = shown.appearances.fadeIn(id);
  auto m = shown.motions.find(id);
  if (m == shown.motions.end()) return in;
  return in * wildlifeFadeOut(m->second.activity, m->second.activityTime);
}

// ---- going down -------------------------------------------------------------------------------

void Game::stopWhileDown() {
  // Pending thrusts, bow draws, windups, attacks and fishing are cleared online and offline, so
  // nothing fires while down.
  online.thrust = {};
  bow = {};
  online.prediction.windup = {};
  online.prediction.attackPending = false;
  online.prediction.attackHeld = false;
  resetFishing();
  if (connection || !options.Preview) return;
  protocol::Entity* own = ownEntity();
  if (own == nullptr) return;
  // Only the offline preview lays the own entity down itself, using downSeconds as its animation
  // clock.
  own->Activity = std::string(deathActivity);
  own->AnimationTime = downSeconds;
  own->Walk = own->Crouch = own->Automatic = false;
  // The wildlife stops targeting the downed player.
  if (wildlife) wildlife->ForgetTarget(own->ID);
}

position Game::playerPosition() const {
  // Online with prediction, the predicted position is used; otherwise the first entity, and the
  // camera focus when there is none.
  if (connection && online.prediction.initialized) return online.prediction.position;
  if (!online.entities.empty()) return {online.entities.front().X, online.entities.front().Y};
  return focus;
}

// ---- the return -------------------------------------------------------------------------------

void Game::requestReturn() {
  if (!playerDown() || returning.returnPending) return;
  // The first press only asks for confirmation; a second press while still down performs the
  // return.
  if (!returning.returnConfirm) {
    returning.returnConfirm = true;
    refreshHealth();
    return;
  }
  const std::uint64_t cost = progression.ReturnCost();
  if (connection) {
    // Pending blocks further presses, so only one request is sent until acceptRecovery clears it.
    returning.returnPending = true;
    protocol::Message m;
    m.Type = "return";
    m.ReturnCost = cost;
    (void)connection->send(std::move(m));
    refreshHealth();
    return;
  }
  protocol::Entity* own = options.Preview ? ownEntity() : nullptr;
  if (own == nullptr || !area) return;
  remains::View view;
  view.X = own->X;
  view.Y = own->Y;
  view.Facing = own->Facing;
  view.Appearance = own->Appearance;
  // Leave moves the inventory onto a body at the place of the fall; if it fails, the player stays
  // down and the question stays open.
  if (auto left = remains.Leave(area->ID, view, inventory); !left) {
    appendChatLine(left.error().text());
    return;
  }
  bodyMap = remains.Map(*area);
  // At most TotalXP is subtracted, so the unsigned value cannot wrap: 30 XP with a cost of 40
  // leaves 0.
  progression.TotalXP -= std::min(cost, progression.TotalXP);
  acceptHealth({health::PlayerMaximum, health::PlayerMaximum});
  downSeconds = 0;
  own->X = area->Spawn.X;
  own->Y = area->Spawn.Y;
  own->Health = {health::PlayerMaximum, health::PlayerMaximum};
  // The new generation marks the jump to the spawn point as a new life, so it makes no footstep.
  ++own->Generation;
  own->Activity.clear();
  own->AnimationTime = 0;
  own->Walk = own->Crouch = false;
  // The shown position is reset so the entity does not slide from where it fell.
  shown.positions[own->ID] = {own->X, own->Y};
  shown.motions[own->ID] = characterMotion{.direction = static_cast<int>(own->Facing)};
  returning.returnConfirm = false;
  refreshInventory();
  refreshXP();
  refreshHealth();
  appendChatLine(fmt::format(fmt::runtime(returnMessage), cost));
}

void Game::stayDown() {
  returning.returnConfirm = false;
  refreshHealth();
}

// ---- body recovery ----------------------------------------------------------------------------

bool Game::recoverNearbyBody() {
  if (playerDown() || !area) return false;
  const position p = playerPosition();
  const remains::View* body = nullptr;
  for (const remains::View& b : online.bodies) {
    // The first body in reach wins, taken in the order of online.bodies.
    if (remains::InReach(*area, p.X, p.Y, b)) {
      body = &b;
      break;
    }
  }
  if (body == nullptr) return false;
  // True while a request is pending, so the interact key is taken but nothing more is sent.
  if (recovery.recoveryPending) return true;
  if (connection) {
    recovery.recoveryPending = true;
    // A copy of the body is kept so it stays drawn, and can fade, even if a report leaves it out.
    recovery.recoveryBody = *body;
    protocol::Message m;
    m.Type = "recover";
    m.BodyID = body->ID;
    (void)connection->send(std::move(m));
    return true;
  }
  // Copied because fadeRecoveredBody erases from online.bodies, which `body` points into.
  const remains::View taken = *body;
  if (auto got = remains.Recover(*area, p.X, p.Y, taken.ID, inventory); !got) {
    appendChatLine(got.error().text());
  } else {
    fadeRecoveredBody(taken);
    refreshInventory();
    appendChatLine("Recovered your items.");
  }
  // The body list and map are queried again after both success and failure.
  online.bodies = remains.Nearby(*area, p.X, p.Y);
  bodyMap = remains.Map(*area);
  return true;
}

void Game::acceptRecovery(const protocol::Message& m) {
  // A body map of any other size is ignored.
  if (m.BodyMap.size() == remains::BodyMapSize) bodyMap = m.BodyMap;
  if (m.Type == "return") {
    returning.returnPending = false;
    returning.returnConfirm = false;
  } else {
    // Any reply other than "return" ends the recovery; an inventory in it means success and starts
    // the fade.
    finishBodyRecovery(m.Inventory.has_value());
  }
  if (m.Inventory) {
    // std::max keeps the snapshot tick from going backwards.
    online.snapshotTick = std::max(online.snapshotTick, m.Tick);
    online.hasSnapshot = true;
    setInventory(*m.Inventory);
  }
  if (m.Progression) {
    progression.TotalXP = m.Progression->TotalXP;
    refreshXP();
  }
  // A maximum of 0 means the reply carries no health.
  if (m.Health.Maximum > 0) acceptHealth(m.Health);
  refreshHealth();
  if (!m.Text.empty()) appendChatLine(m.Text);
}

void Game::finishBodyRecovery(bool recovered) {
  if (recovered && recovery.recoveryBody) fadeRecoveredBody(*recovery.recoveryBody);
  recovery.recoveryBody.reset();
  recovery.recoveryPending = false;
}

void Game::resetBodyRecovery() { recovery = {}; }

// ---- body fades and draw items ----------------------------------------------------------------

void Game::fadeRecoveredBody(const remains::View& body) {
  // The body leaves the live list and is drawn only as a fade lasting 3 seconds.
  bodyFades.push_back({body, bodyFadeSeconds});
  std::erase_if(online.bodies, [&](const remains::View& b) { return b.ID == body.ID; });
}

void Game::advanceBodyFades(double dt) {
  // A negative or NaN dt leaves every timer unchanged.
  if (dt > 0) {
    for (bodyFade& f : bodyFades) f.remaining -= dt;
  }
  // The negated test also drops NaN timers: 3 seconds, then a step of 1.5, then another of 1.5
  // reaches 0 and is removed.
  std::erase_if(bodyFades, [](const bodyFade& f) { return !(f.remaining > 0); });
}

std::vector<drawEntity>& Game::appendBodyDrawItems(std::vector<drawEntity>& items) const {
  const position p = playerPosition();
  const bool down = playerDown();
  bool awaitedListed = false;
  for (const remains::View& b : online.bodies) {
    const bool awaited = recovery.recoveryBody && recovery.recoveryBody->ID == b.ID;
    awaitedListed = awaitedListed || awaited;
    std::string label(bodyLabel);
    // The "[E]" hint appears only on a body in reach, while not down and not awaiting a reply.
    if (!awaited && !down && area && remains::InReach(*area, p.X, p.Y, b)) label += bodyHint;
    items.push_back(bodyDrawItem(label, 1, b));
  }
  // The awaited body stays drawn even when the current list omits it.
  if (recovery.recoveryBody && !awaitedListed) items.push_back(bodyDrawItem(bodyLabel, 1, *recovery.recoveryBody));
  // Fading bodies carry no label; opacity is remaining / 3, so 1.5 seconds left gives 0.5.
  for (const bodyFade& f : bodyFades) items.push_back(bodyDrawItem("", f.remaining / bodyFadeSeconds, f.body));
  return items;
}

}  // namespace client
