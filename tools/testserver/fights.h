#pragma once
// The test server's rules of a player's body in the world: movement with the spear's
// thrust and the bow, blows on the area's wildlife with their rewards, health, defeat, the
// return to safety and the recovery of a body. They are the rules the client's offline
// preview runs (game/npc, game/health, game/progression, game/skills, game/remains), applied
// to the inputs the client sends, so that both sides agree on every outcome.
//
// Everything here runs on the server's thread.

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "game/health/health.h"
#include "game/items/attack.h"
#include "game/items/inventory.h"
#include "game/netcode/input.h"
#include "game/npc/population.h"
#include "game/progression/progression.h"
#include "game/protocol/protocol.h"
#include "game/remains/remains.h"
#include "game/skills/skills.h"
#include "game/world/map.h"

namespace testserver {

// What the server keeps of one player's fighting and falling.
struct fighter {
  health::Player health = health::NewPlayer({health::PlayerMaximum, health::PlayerMaximum});
  progression::State progression;
  skills::State skills;
  items::Thrust thrust;
  items::BowAttack bow;
  std::optional<protocol::BowShot> shot;  // the arrow loosed last, while the bow shoots
  remains::State remains;
  double downSeconds = 0;      // seconds spent down
  std::mt19937_64 rolls{11};  // the spear's hit rolls

  bool down() const { return health.Defeated(); }
};

// One player's place: the fighter's owner passes it to the rules below.
struct standing {
  std::uint64_t id = 0;
  double x = 0, y = 0;
  int facing = 0;
};

// Applies one 1/60-second input of a player holding `weapon` (its area's effective weapon)
// with the pack `pack`: a down player stands still; otherwise the shared movement step over
// `ground` with the wildlife as bodies, the spear's thrust (started by the attack or
// automatically on a target in reach, striking at 0.1875 s) and the bow (drawn while the
// attack is held, loosed on release). The replies the player must hear of: "combat" with a
// blow's outcome and "skills" after every hit roll.
std::vector<protocol::Message> step(fighter& f, standing& at, const netcode::Input& in, const world::Map& ground,
                                    npc::Population* wildlife, std::string_view weapon, items::Inventory& pack);

// Deals a blow after the pack's armour; a blow that takes the last hit point puts the
// player down (`fall`). Answers the points taken.
std::int64_t hurt(fighter& f, std::int64_t damage, const items::Inventory& pack, npc::Population* wildlife,
                  std::uint64_t id);

// Puts the player down at once: health 0, every attack stopped, the wildlife's hunt ended.
void fall(fighter& f, npc::Population* wildlife, std::uint64_t id);

// Advances health (regeneration, the time spent down) by a frame time.
void advance(fighter& f, double dt, bool threatened);

// The reply to a "return" of a down player standing at `at` in `area`: a body with the
// items, the return cost paid, whole health at the area's spawn and a new life. The
// refusal text comes back in a "return" reply without the state.
protocol::Message returnToSafety(fighter& f, standing& at, std::uint64_t& generation, const world::Map& area,
                                 const remains::View& look, items::Inventory& pack, std::uint64_t tick);

// The reply to a "recover" of body `bodyID` by the player at `at`.
protocol::Message recover(fighter& f, const standing& at, std::uint64_t bodyID, const world::Map& area,
                          items::Inventory& pack, std::uint64_t tick);

// The player's own entity as snapshots report it: health, level, weapon and the activity
// of the thrust, the bow or the fall.
protocol::Entity describe(const fighter& f, const standing& at, std::string_view weapon);

}  // namespace testserver
