// The game's sounds, once per tick after the camera is placed: the wind while a world is
// shown, voices following their entities, volumes for the camera focus, then the events of
// what the visible entities did (sound_scene.h) played in order.

#include "game/client/core/audio.h"
#include "game/client/core/game.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/renderer.h"

namespace client {

namespace {

// A level-up sounds only while its glow is this young.
constexpr double levelUpSoundAge = 0.1;
constexpr double levelUpVolume = 0.55;

}  // namespace

void Game::updateSounds(double dt) {
  if (!audio) return;
  audio->updateWind(dt, options.Preview || connection != nullptr);
  for (soundVoice& v : audio->voices) {
    if (v.entityID == 0) continue;
    if (auto p = shown.positions.find(v.entityID); p != shown.positions.end()) v.at = p->second;
  }
  audio->updateVolumes(focus);
  for (const soundEvent& e : collectSounds(dt)) audio->play(e.entityID, e.kind, e.at, e.volume, focus);
}

void Game::resetSounds() {
  sounds.clear();
  if (audio) audio->stop();
}

double Game::soundStride(const protocol::Entity& e) {
  double feet = e.Walk ? walkStrideFeet : runStrideFeet;
  if (!e.IsWildlife()) {
    // The stride of the gait clip of the character's animation, as its gait advances.
    if (const characterAnimation* a = terrain ? entityAnimation(*terrain, e.Asset, e.Weapon) : nullptr) {
      const auto clip = a->metadata.Clips.find(e.Walk ? "walk" : "run");
      if (clip != a->metadata.Clips.end() && clip->second.StrideFeet > 0) feet = clip->second.StrideFeet;
    }
    if (e.Crouch) feet = crouchStrideFeet;
  }
  return soundUnitsPerFoot * feet;
}

const std::vector<soundEvent>& Game::collectSounds(double dt) {
  soundEvents_.clear();
  const bool online_ = connection != nullptr;
  for (const protocol::Entity& listed : online.entities) {
    const auto placed = shown.positions.find(listed.ID);
    const position at = placed != shown.positions.end() ? placed->second : position{};

    // A level-up plays once, while its glow is new.
    if (auto glow = online.levelUps.find(listed.ID); glow != online.levelUps.end() && glow->second.soundPending) {
      glow->second.soundPending = false;
      if (glow->second.age <= levelUpSoundAge && !listed.IsWildlife()) {
        soundEvents_.push_back({listed.ID, soundLevelUp, at, levelUpVolume});
      }
    }

    protocol::Entity e = listed;
    if (isSelf(e.ID)) {
      // The local player as the controls and prediction have it.
      if (online_) {
        e.Walk = online.prediction.walk;
        e.Crouch = online.prediction.crouch;
      } else {
        e.AttackMiss = online.thrust.Missed;
        if (online.thrust.Active) {
          e.AttackSequence = online.thrust.Sequence;
          e.Activity = std::string(thrustActivity);
          e.AnimationTime = online.thrust.Seconds;
        }
      }
      e.Weapon = std::string(inventory.Weapon());
    }
    if (online_ && e.Activity == thrustActivity) e.AnimationTime = online.displayedActivityTime(online.snapshotAge, e);

    const auto gait = shown.motions.find(e.ID);
    const characterMotion& displayed = gait != shown.motions.end() ? gait->second : restingMotion_;
    const std::size_t first = soundEvents_.size();
    observe(sounds, e, at, displayed, dt, soundStride(e), soundEvents_);
    for (std::size_t k = first; k < soundEvents_.size(); ++k) {
      if (soundEvents_[k].kind == soundGrass && area) soundEvents_[k].kind = groundSound(*area, soundEvents_[k].at);
    }
  }
  // Entities no longer listed are forgotten.
  soundSeen_.clear();
  for (const protocol::Entity& e : online.entities) soundSeen_.insert(e.ID);
  std::erase_if(sounds, [&](const auto& kv) { return !soundSeen_.contains(kv.first); });
  return soundEvents_;
}

}  // namespace client
