// Displayed entities: once per tick, after the controls and the rules or the prediction,
// where every listed entity stands on screen (`positions`) and which gait, facing and
// activity clock its animation uses (`motions`). The maps persist from tick to tick, which
// lets a stride phase, an idle time and a facing carry on; an entity that leaves the list
// is forgotten in the same tick. The camera's focus follows the local player.

#include <string_view>

#include "game/client/characters/family_name.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/core/game.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/renderer.h"
#include "internal/base/distance.h"

namespace client {

namespace {

// A stride for a gait clip that gives none, in feet, and world units per foot.
constexpr double defaultStrideFeet = 3.125;
constexpr double unitsPerFoot = 16;

bool alive(const protocol::Entity& e) { return e.Health.Maximum < 1 || e.Health.Current > 0; }

}  // namespace

void Game::updateDisplayedEntities(double dt) {
  seen_.clear();
  const bool online_ = connection != nullptr;
  for (const protocol::Entity& listed : online.entities) {
    protocol::Entity e = listed;
    seen_.insert(e.ID);
    const bool self = isSelf(e.ID);
    if (self) {
      e.Weapon = area ? area->EffectiveWeapon(inventory.Weapon()) : std::string(inventory.Weapon());
      e.Outfit = inventory.Outfit();
    }

    const auto known = shown.positions.find(e.ID);
    const position previous = known != shown.positions.end() ? known->second : position{e.X, e.Y};
    position p{e.X, e.Y};
    double dx = p.X - previous.X, dy = p.Y - previous.Y;
    if (online_ && self && online.prediction.initialized) {
      p = online.prediction.position;
      e.Walk = online.prediction.walk;
      e.Crouch = online.prediction.crouch;
      dx = p.X - previous.X;
      dy = p.Y - previous.Y;
    } else if (online_) {
      if (auto m = online.movements.find(e.ID); m != online.movements.end()) {
        const displayedMovement::stepped s = m->second.step(dt);
        p = {s.X, s.Y};
        dx = s.DX;
        dy = s.DY;
      }
    }
    shown.positions[e.ID] = p;

    const double age = online.snapshotAge + dt;
    const double activityTime = online_ ? online.displayedActivityTime(age, e) : e.AnimationTime;
    if (!alive(e)) {
      shown.motions[e.ID] = characterMotion{.direction = static_cast<int>(e.Facing),
                                      .activity = std::string(deathActivity),
                                      .activityTime = activityTime};
    } else if (e.IsWildlife()) {
      const characterAnimation* boarAnimation = terrain ? terrain->boarAnimation.get() : nullptr;
      if (e.Asset == "boar" && boarAnimation) {
        const auto prev = shown.motions.find(e.ID);
        shown.motions[e.ID] = boarMotion(prev != shown.motions.end() ? prev->second : characterMotion{}, dx, dy, dt, activityTime,
                                   e, boarAnimation->metadata);
      } else {
        shown.motions[e.ID] = characterMotion{
            .direction = static_cast<int>(e.Facing), .activity = e.Activity, .activityTime = activityTime};
      }
    } else if (const characterAnimation* sprite = terrain ? entityAnimation(*terrain, e.Asset, e.Weapon) : nullptr;
               sprite != nullptr || (mobile3D && !mobile3DFamilyName(e.Asset).empty())) {
      // Animated: the world renderer has a sprite animation for the asset and weapon, or
      // the 3D character renderer a family for the asset.
      characterMotion m = shown.motions[e.ID];
      m.activity.clear();
      m.crouching = e.Crouch;
      // The stride of the gait clip: the sprite animation's, unless there is none or the
      // entity crouches (the crouching gait is the 3D actor's alone); then the 3D actor's
      // that draws the entity.
      const std::string_view clip = e.Crouch ? "crouch_walk" : e.Walk ? "walk" : "run";
      double strideFeet = 0;
      if (sprite != nullptr && !e.Crouch) {
        const auto it = sprite->metadata.Clips.find(std::string(clip));
        if (it != sprite->metadata.Clips.end()) strideFeet = it->second.StrideFeet;
      } else if (mobile3D) {
        const auto [family, actor] = mobile3D->actor(e.Asset, e.Weapon, m);
        if (actor != nullptr) strideFeet = actor->ClipStride(clip);
      }
      m.advance(!e.Walk && !e.Crouch, dx, dy, dt, (strideFeet > 0 ? strideFeet : defaultStrideFeet) * unitsPerFoot);
      if (const auto view = entityFishing(e)) {
        m.direction = static_cast<int>(view->Facing);
        m.moving = false;
      }
      const items::Thrust& windup = online.prediction.windup;
      if (self && online.thrust.Active) {
        m.direction = online.thrust.Facing;
        m.activity = std::string(thrustActivity);
        m.activityTime = localThrustTime(e);
      } else if (self && predictedAutomaticThrust()) {
        m.direction = windup.Facing;
        m.activity = std::string(thrustActivity);
        m.activityTime = windup.Seconds;
      } else if (showServerThrust(e, self, base::hypot(dx, dy))) {
        m.direction = static_cast<int>(e.Facing);
        m.activity = std::string(thrustActivity);
        m.activityTime = online.displayedActivityTime(age, e);
      }
      if (e.Weapon == items::BowKind && (e.Activity == "bow_draw" || e.Activity == "bow_shoot")) {
        m.direction = static_cast<int>(e.Facing);
        m.activity = e.Activity;
        m.activityTime = online.displayedActivityTime(age, e);
        m.bowDrawSeconds = e.BowShot && e.BowShot->Sequence == e.AttackSequence ? e.BowShot->DrawSeconds : 0;
      }
      shown.motions[e.ID] = std::move(m);
    }
    if (self) focus = p;
  }
  online.snapshotAge += dt;
  std::erase_if(shown.positions, [&](const auto& kv) { return !seen_.contains(kv.first); });
  std::erase_if(shown.motions, [&](const auto& kv) { return !seen_.contains(kv.first); });
}

}  // namespace client
