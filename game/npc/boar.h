#pragma once
// Boar: one defensive animal with a home point, and its behaviour.
//
// A boar idles, roots and roams near home; a blow provokes it to warn, then rush or chase
// its attacker and shove it, or to flee once badly wounded; it gives up when the attacker
// leaves its range and walks home. A killed boar lies as a corpse for 360 ticks and comes
// back at home 3600 ticks after its death. The behaviour is a deterministic state machine
// advanced in fixed ticks of 1/60 second with the boar's own xorshift generator, so two
// boars with the same seed and surroundings behave identically.
//
// The wildlife population owns the boars of an area and steps them; the single-boar
// preview drives one boar through `Update`. Players (their `Body` records) are a boar's
// only obstacles besides the area and its only targets. Nothing here fails or allocates
// per tick; a boar without an area walks an open field.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "game/health/health.h"
#include "game/protocol/protocol.h"
#include "game/world/geometry.h"
#include "game/world/map.h"
#include "internal/base/distance.h"

namespace base::json {
class Writer;
}  // namespace base::json

namespace npc {

// The length of one tick of the wildlife rules.
inline constexpr double TickSeconds = 1.0 / 60;
// The longest frame time one update counts, and the slack when turning time into ticks.
inline constexpr double LongestFrame = 0.25;
inline constexpr double TickSlack = 1e-10;
// A player's blow on a boar, in hit points.
inline constexpr std::int64_t StrikeHitPoints = 10;
// Ticks a dead boar stays visible, and ticks before it respawns.
inline constexpr std::int64_t BoarCorpseTicks = 360;
inline constexpr std::int64_t BoarRespawnTicks = 3600;

// The Euclidean distance between two points, as the server computes it.
using base::distance;
// Neither NaN nor infinite.
inline bool isFinite(double v) { return world::finite(v); }
// One xorshift64 step (shifts 13, 7, 17) of a generator state, stored and returned.
std::uint64_t xorshift(std::uint64_t& state);
// The facing 0..7 nearest to a direction vector; 0 for a vector that is not finite.
std::int64_t facingOf(double dx, double dy);

// A boar's state as its JSON object shows it.
struct BoarView {
  world::Point Position;
  world::Point Direction;
  std::string State;
  double Time = 0;  // seconds in the current state
  std::uint64_t Target = 0;
  std::uint64_t Contacts = 0;
  health::State Health;
  std::uint64_t Generation = 0;

  friend bool operator==(const BoarView&, const BoarView&) = default;
};

// Writes {"position", "direction", "state", "time", "target", "contacts", "health",
// "generation"}, points as {"x", "y"}.
void writeValue(base::json::Writer& w, const BoarView& v);

// A boar's shove that struck a player during a population update.
struct Hit {
  std::uint64_t Target = 0;  // the struck body
  std::int64_t Damage = 0;   // the boar's blow

  friend bool operator==(const Hit&, const Hit&) = default;
};

class Boar;

// A new boar at home: level clamp(level, 1, 3) (1 when none), full health, generation 1,
// facing south, "idle" for 120 ticks. A zero seed is stored as 1.
Boar NewBoar(std::shared_ptr<const world::Map> area, std::uint64_t seed, double homeX, double homeY,
             std::optional<std::uint64_t> level = std::nullopt);

// One boar and its behaviour state.
class Boar {
 public:
  // Advances the boar by a frame time in fixed ticks; the remainder is carried.
  void Update(double dt, std::span<const world::Body> bodies);

  // A blow landed on the boar, or an attacker appeared.
  void Provoke(const world::Body& attacker);
  // Takes max(damage, 1) hit points from a blow; true when it killed the boar. Nothing
  // happens for a dead boar or an attacker of identity 0.
  bool StrikeDamage(const world::Body& attacker, std::int64_t damage);
  // StrikeDamage with a player's blow of 10.
  bool Strike(const world::Body& attacker) { return StrikeDamage(attacker, StrikeHitPoints); }
  // The damage of this boar's shove.
  std::int64_t Damage() const;
  bool Alive() const { return health.Current > 0; }
  // Alive, or dead for fewer than 360 ticks.
  bool Visible() const { return Alive() || age < BoarCorpseTicks; }
  // The body a shove struck during the last update (0 for none), reset by the call.
  std::uint64_t TakeHit();
  // True when the boar is alive, engaged with this non-zero identity and not fleeing.
  bool Threatens(std::uint64_t identity) const;
  BoarView View() const;

  // The boar as a snapshot reports it under the identity.
  protocol::Entity Entity(std::uint64_t identity) const;
  // The boar as a collider, its velocity that of the last update.
  world::Body Body(std::uint64_t identity) const;
  // The body moved back by rewind seconds along the last update, without velocity.
  world::Body ImpactBody(std::uint64_t identity, double rewind) const;

  std::uint64_t Level() const { return level; }
  world::Point Home() const { return home; }
  world::Point Position() const { return position; }
  std::string_view StateName() const { return state; }

 private:
  friend Boar NewBoar(std::shared_ptr<const world::Map>, std::uint64_t, double, double, std::optional<std::uint64_t>);
  friend class Population;
  friend struct BoarProbe;  // tests

  // The result of a move: whether the boar moved, and the body that stopped it.
  struct moveResult {
    bool moved = false;
    world::Body blocker;
  };

  void step(std::span<const world::Body> bodies);
  void enter(std::string_view s, std::int64_t d);
  void giveUp();
  std::uint64_t next() { return xorshift(random); }
  double radius() const;
  double targetLeash() const;
  bool wounded() const;
  void face(double x, double y);
  moveResult move(std::span<const world::Body> bodies, double dist);
  void chooseRoam();
  bool flee(const world::Body& threat, std::span<const world::Body> bodies);
  bool canShove(const world::Body& target) const;
  const world::Body* targetBody(std::span<const world::Body> bodies) const;

  world::Point previous;
  std::uint64_t previousGeneration = 0;
  double motionDuration = 0;
  std::uint64_t level = 0;
  std::shared_ptr<const world::Map> area;
  world::Point home;
  world::Point position;
  world::Point goal;
  world::Point direction;
  std::string_view state;  // one of the state names, static text
  std::int64_t age = 0;
  std::int64_t duration = 0;
  std::uint64_t target = 0;
  std::uint64_t random = 0;
  double accumulator = 0;
  double roamRadius = 0;
  std::uint64_t contacts = 0;
  health::State health;
  std::uint64_t generation = 0;
  std::uint64_t hitTarget = 0;
  std::int64_t respawnTicks = 0;
};

// The point rewound from current toward previous by rewind seconds of a motion that took
// motionDuration; the current point when either is not a positive finite number.
world::Point impactPosition(double previousX, double previousY, double currentX, double currentY, double rewind,
                            double motionDuration);

}  // namespace npc
