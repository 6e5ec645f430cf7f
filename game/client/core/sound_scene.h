#pragma once
// What the game hears: each tick every visible entity is compared with what it was in the
// previous tick, and the changes become sound events (footsteps at every half stride, a
// spear's swish, the cries of a struck animal, a boar's warning, a player falling). The
// scene remembers one small state per entity; it is emptied on every area change and login,
// so the first tick in a new place makes no sound for what it first sees.
//
// Pure logic: no audio here (audio.h plays the events; the game object's `updateSounds`
// runs both, sounds.cpp).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/client/characters/animation.h"
#include "game/client/core/position.h"
#include "game/client/core/sound_kind.h"
#include "game/protocol/protocol.h"

namespace world {
class Map;
}

namespace client {

// One sound a tick asks for.
struct soundEvent {
  std::uint64_t entityID = 0;  // the entity the sound follows; 0 for none
  soundKind kind = soundGrass;  // a footstep leaves the observer as grass and takes its ground later
  position at;
  double volume = 0;
  friend bool operator==(const soundEvent&, const soundEvent&) = default;
};

// What is remembered of one entity between ticks.
struct entitySoundState {
  std::string activity;       // its reported activity
  double activityTime = 0;    // and that activity's clock
  std::int64_t health = 0;    // current health
  position at;                // displayed position
  characterMotion gait;       // its own gait, advanced only to time footsteps
  std::uint64_t sequence = 0;  // the last attack sequence seen
  bool struck = false;         // the swish of that attack was decided
  bool injured = false;
  bool fallPending = false;  // it went down and its fall sound is still due
  std::uint64_t generation = 0;
};

// The remembered states by entity identity.
using soundScene = std::unordered_map<std::uint64_t, entitySoundState>;

// Footstep stride in feet for wildlife and characters without a gait clip, walking and
// running, and for a crouching character; world units per foot.
inline constexpr double walkStrideFeet = 6.25;
inline constexpr double runStrideFeet = 8.75;
inline constexpr double crouchStrideFeet = 3.125;
inline constexpr double soundUnitsPerFoot = 16;

// Observes one entity at its displayed position with its displayed gait over dt, `stride`
// being world units per full cycle; appends the sounds of what changed and stores the new
// state. The entity's `AnimationTime` is its animation clock.
void observe(soundScene& scene, const protocol::Entity& entity, position at, const characterMotion& displayed,
             double dt, double stride, std::vector<soundEvent>& events);

// The footstep bank for the ground at a point: the material of the largest weight of grass
// (1 − dirt)(1 − stone), dirt (1 − stone) × dirt and stone, from the area's masks; on equal
// weights grass before dirt before stone.
soundKind groundSound(const world::Map& area, position at);

}  // namespace client
