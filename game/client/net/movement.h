#pragma once
// Snapshot acceptance and the smoothing of what snapshots report.
//
// Snapshots arrive 20 times a second and the screen is drawn at 60. `acceptSnapshot`
// applies one decoded snapshot to the online state: it checks that the snapshot belongs to
// the current area and epoch and is newer than the last, marks the picked berry plants,
// feeds the level-up and arrow observers, rebuilds the wildlife colliders that prediction
// moves against (with velocities estimated from the previous snapshot), replaces the
// entity list and the bodies, gives every entity a `displayedMovement` that glides its
// displayed position toward the reported one over 0.05 s (a jump beyond 64 units), and
// reconciles the player's own entity with the prediction. `displayedActivityTime` gives the
// animation clock to show between snapshots.
//
// `onlineState` keeps everything these operations and `predictLocal` read and write, so
// that they run without a window; the game object owns one. Game-loop thread only: the one
// hand-over to another thread is the input batch given to `sendInputs`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/client/characters/arrows.h"
#include "game/client/net/prediction.h"
#include "game/health/health.h"
#include "game/items/attack.h"
#include "game/netcode/input.h"
#include "game/protocol/protocol.h"
#include "game/remains/body_view.h"
#include "game/world/geometry.h"

namespace world {
class Map;
}

namespace client {

// Activity names that acceptance and prediction test.
inline constexpr std::string_view thrustActivity = "thrust";
inline constexpr std::string_view deathActivity = "death";
inline constexpr std::string_view injuredActivity = "injured";

// The glide of a displayed position toward a reported one, in seconds.
inline constexpr double glideSeconds = 0.05;
// A reported position farther than this from the displayed one is jumped to.
inline constexpr double jumpDistance = 64;
// The server's snapshot rate per second.
inline constexpr double snapshotRate = 20;
// The fastest wildlife velocity believed from two snapshots, units per second.
inline constexpr double fastestWildlife = 240;
// The longest snapshot interval over which velocities are estimated.
inline constexpr double longestVelocityInterval = 0.5;

// How one remote entity is shown between snapshots: its position gliding toward the
// reported one and its activity clock.
struct displayedMovement {
  std::string activity;          // the entity's Activity at the last snapshot
  std::uint64_t sequence = 0;    // its AttackSequence at the last snapshot
  double phaseStart = 0;         // activity clock shown when the last snapshot arrived
  double phaseTarget = 0;        // activity clock the last snapshot reported
  std::uint64_t tick = 0;        // tick of the last snapshot observed
  std::uint64_t generation = 0;  // the entity's Generation; a change resets the record
  bool initialized = false;      // a snapshot has been observed
  client::position start;        // displayed position when the last movement began
  client::position target;       // reported position of the last snapshot
  client::position position;     // displayed position now
  double elapsed = 0;            // seconds of the current glide, 0..0.05

  // What one step of the glide gives: the displayed position and this frame's displacement.
  struct stepped {
    double X = 0, Y = 0, DX = 0, DY = 0;
  };

  // Takes a snapshot's view of the entity; `age` is the snapshot age just before this
  // snapshot was accepted (without it the glide's own elapsed time counts).
  void observe(std::uint64_t snapshotTick, const protocol::Entity& entity, std::optional<double> age);
  // Advances the glide by one frame.
  stepped step(double seconds);
};

// The animation clock of a thrust shown `age` seconds after the snapshot: never past the
// strike before the server's clock passed it, never past the thrust's end.
double displayedThrustTime(double time, double age);

// A collider for every boar not in "death" and every rabbit not "injured", in entity
// order, with zero velocity.
std::vector<world::Body> wildlifeColliders(std::span<const protocol::Entity> entities);
// The same colliders appended to `destination`, with velocities estimated from the previous
// entities when 0 < seconds <= 0.5 (kept up to 240 units a second); `index` is scratch
// space, emptied first.
std::vector<world::Body>& appendWildlifeMotionColliders(std::vector<world::Body>& destination,
                                                        std::unordered_map<std::uint64_t, std::size_t>& index,
                                                        std::span<const protocol::Entity> entities, double seconds,
                                                        std::span<const protocol::Entity> previous);

// One player's level-up effect (the world renderer draws it; the tick ages it).
struct levelUpState {
  bool soundPending = false;  // the level-up sound is still to be played
  std::uint64_t level = 0;    // the last level seen
  double age = 0;             // seconds since the effect started; 2.1 or more is no effect
};
// The age from which a level-up effect is over.
inline constexpr double levelUpSeconds = 2.1;


// The part of the game object that online play reads and writes.
struct onlineState {
  std::shared_ptr<world::Map> area;  // the loaded area; none before one is loaded
  std::uint64_t areaEpoch = 0;       // the epoch of the area the server has placed us in
  std::uint64_t playerID = 0;        // the session's player identity; 0 while offline
  // The session's input slot: receives a copy of the last inputs every 0.05 s.
  std::function<void(std::vector<netcode::Input>)> sendInputs;

  bool hasSnapshot = false;                // a snapshot has been accepted
  std::uint64_t snapshotTick = 0;          // tick of the last accepted snapshot
  double snapshotAge = 0;                  // seconds since it was accepted (the loop advances it)
  std::vector<std::size_t> forageFades;    // berry plants (numbers in ForagePlants) whose crossfade runs
  std::vector<protocol::Entity> entities;  // the entities of the last snapshot
  std::vector<remains::View> bodies;       // the bodies of the last snapshot
  std::unordered_map<std::uint64_t, displayedMovement> movements;  // by entity identity
  client::prediction prediction;                                   // the local player
  double inputElapsed = 0;                                         // seconds since the last input batch
  items::Thrust thrust;                                      // the player's own spear thrust as the controls keep it
  health::Player health;                                     // the player's health as last accepted
  // Takes the own entity's reported health in place of `acceptHealth` when set (the game
  // object's, which also refreshes what shows it).
  std::function<void(const health::State&)> healthReport;
  std::unordered_map<std::uint64_t, levelUpState> levelUps;  // by player identity
  arrowScene arrows;
  // Where new flights leave the bow: the 3D renderer's bow when the game has one, else the
  // fixed launch point.
  arrowScene::launcher arrowLauncher;

  // A successful login: nothing of an earlier session stays. The bodies, level-ups, arrows
  // and berry crossfades go, the entities and their displayed movements, the snapshot tick,
  // and the prediction with its input clock (a new session numbers its inputs from 1); the
  // area epoch is 0 and the player is `playerID`.
  void beginSession(std::uint64_t playerID);
  // A lost connection: the entities, the flying arrows and the shots already seen, and the
  // displayed movements go.
  void dropSession();

  // One frame of prediction and input sending; axes -1, 0 or 1.
  void predictLocal(bool walk, bool crouch, double frameSeconds, int dx, int dy);
  // Applies one "snapshot" message.
  void acceptSnapshot(protocol::Message message) { takeSnapshot(message); }
  // Applies it as acceptSnapshot does, taking its entity and body records and leaving the
  // previous ones in their place, so that the message can be handed back to the session and
  // a later snapshot decoded into its storage.
  void takeSnapshot(protocol::Message& message);
  // True for the first snapshot of a session (nothing accepted yet, epoch 0 on both sides)
  // naming another area than the loaded one: the loop then loads that area and starts an
  // area change with the player's own entity instead of accepting it.
  bool startsAreaChange(const protocol::Message& message) const;
  // The activity clock to show for an entity `age` seconds after the last snapshot.
  double displayedActivityTime(double age, const protocol::Entity& entity) const;

  // ---- Level-ups, arrows, health and berry fades seen in the snapshots ----
  // Records players' levels and starts the level-up effect of one who rose.
  void observePlayerLevels(std::span<const protocol::Entity> list);
  void triggerLevelUp(std::uint64_t id, std::uint64_t level);
  // Starts or confirms the flights of the shots the entities report.
  void observeArrows(std::span<const protocol::Entity> list);
  void startArrow(const protocol::Entity& owner, const protocol::BowShot& shot, bool confirmed);
  // Takes the server's health for the player: current 0..100 (100 when nothing is known).
  void acceptHealth(const health::State& state);
  // Arms the crossfade of berry plant number k.
  void trackForageFade(std::size_t k);

  // The loaded area, or an empty one (nowhere to walk) when none is loaded.
  const world::Map& loadedArea() const;
};

}  // namespace client
