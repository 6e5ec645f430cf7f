#pragma once
// Population: the wildlife of one area, a rabbit or a boar at every wildlife spawn.
//
// The offline modes build a population from a loaded map (`New`), advance it with the
// frame time (`Update`: fixed ticks of 1/60 second, the remainder carried, boars first and
// then rabbits, in spawn order), report the animals near the player as snapshot entities
// (`Nearby`), use them as colliders (`Colliders`) and strike them with spear thrusts and
// arrows. Rabbits idle, graze and hop near their spawn, are injured by any blow and come
// back 600 ticks later; boars follow the boar rules (boar.h). Animals are kept in two grids
// of 512-unit cells so that range queries visit only nearby cells.
//
// An animal's identity is its spawn index with bit 63 set. Nothing here fails: invalid
// frame times, non-finite positions, facings above 7 and unknown identities give empty
// answers. The scratch lists make even the queries unsafe to run concurrently; the
// population belongs to the game-loop thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/npc/boar.h"
#include "game/protocol/protocol.h"
#include "game/world/blockmap.h"
#include "game/world/definition.h"
#include "game/world/geometry.h"
#include "game/world/map.h"

namespace npc {

// Bit 63 marks a wildlife identity; the rest is the spawn index.
inline constexpr std::uint64_t WildlifeBit = std::uint64_t{1} << 63;
// The generator seed of spawn i is (i + 1) times this, wrapping.
inline constexpr std::uint64_t SpawnSeedFactor = 0x9E3779B97F4A7C15ULL;
// How far a spear reaches, in world units.
inline constexpr double SpearReach = 64;

// The outcome of a spear strike.
struct SpearHit {
  bool Attempted = false;         // a target was in reach
  std::uint64_t ID = 0;           // the animal struck, 0 for none
  std::uint32_t RabbitLevel = 0;  // the level of the rabbit injured, else 0
  std::uint32_t BoarLevel = 0;    // the level of the boar killed by this blow, else 0

  friend bool operator==(const SpearHit&, const SpearHit&) = default;
};

// The outcome of an arrow: the strike and where the arrow stopped.
struct BowHit : SpearHit {
  world::Point Point;

  friend bool operator==(const BowHit&, const BowHit&) = default;
};

// The acceptance test of a spear strike: given the target's level, whether the blow lands.
using AcceptTest = std::function<bool(std::uint32_t level)>;

class Population;

// The population of the area's wildlife spawns; an absent area gives an empty population.
Population New(std::shared_ptr<const world::Map> area);

// An area's wildlife.
class Population {
 public:
  // Advances every animal by a frame time; bodies are the players they avoid and target.
  void Update(double dt, std::span<const world::Body> bodies);

  // The boar shoves that struck a player during the last update.
  const std::vector<Hit>& Hits() const { return hits; }
  // True when some boar threatens the identity.
  bool Threatens(std::uint64_t identity) const;
  // Every boar engaged with the identity gives up (the player went down or left).
  void ForgetTarget(std::uint64_t identity);

  // The animals inside the rectangle as entities, sorted by identity.
  std::vector<protocol::Entity> Nearby(const world::Rect& r) const;
  // Appends them to the list; the records already in it are left as they are.
  std::vector<protocol::Entity>& AppendNearby(std::vector<protocol::Entity>& list, const world::Rect& r) const;
  // The living animals inside the rectangle as colliders (order carries no meaning).
  std::vector<world::Body> Colliders(const world::Rect& r) const;
  std::vector<world::Body>& AppendColliders(std::vector<world::Body>& list, const world::Rect& r) const;

  // The identity a spear thrust struck, 0 for none (no acceptance test, no rewind).
  std::uint64_t StrikeSpear(const world::Body& attacker, std::int64_t facing);
  // A spear strike with the animals moved back by rewind seconds.
  SpearHit StrikeSpearAt(const world::Body& attacker, std::int64_t facing, double rewind);
  // A spear strike whose blow lands only when the acceptance test (if any) agrees.
  SpearHit TryStrikeSpearAt(const world::Body& attacker, std::int64_t facing, const AcceptTest& accept, double rewind);
  // An arrow loosed after drawing for drawSeconds.
  BowHit StrikeBow(const world::Body& attacker, std::int64_t facing, double drawSeconds);

  // A living rabbit becomes injured; false for a boar, an unknown identity or a rabbit down.
  bool Injure(std::uint64_t identity);
  // A living rabbit vanishes at once and respawns later; false otherwise.
  bool Remove(std::uint64_t identity);
  // A rabbit's level; 0 for a boar or an unknown identity.
  std::uint32_t Level(std::uint64_t identity) const;

 private:
  friend Population New(std::shared_ptr<const world::Map> area);
  friend struct PopulationProbe;  // tests

  // One rabbit.
  struct rabbit {
    world::Point previous;
    std::uint64_t previousGeneration = 0;
    protocol::Entity entity;  // ID, Asset, Level, Generation, X, Y, Facing, Activity, AnimationTime
    world::WildlifeSpawn home;
    world::Point start;
    world::Point target;
    std::int64_t age = 0;
    std::int64_t duration = 0;
    std::int64_t hops = 0;
    std::uint64_t random = 0;
    std::int64_t respawnTicks = 0;
  };

  // What stands at one spawn: a rabbit or a boar, by index.
  struct populationSpawn {
    std::optional<std::size_t> rabbit;
    std::optional<std::size_t> boar;
  };

  // A boar and its identity.
  struct populationBoar {
    std::uint64_t id = 0;
    Boar behavior;
  };

  void addBoar(std::size_t index, const world::WildlifeSpawn& spawn);
  const populationSpawn* spawnByID(std::uint64_t identity) const;
  rabbit* rabbitByID(std::uint64_t identity);
  void rabbitTick(std::size_t index, std::span<const world::Body> bodies);
  void beginHop(rabbit& r, std::span<const world::Body> bodies);
  static std::uint64_t next(rabbit& r) { return xorshift(r.random); }
  static void rest(rabbit& r);
  static double rabbitRadius(const rabbit& r);
  world::Body rabbitBody(const rabbit& r) const;

  double motionDuration = 0;
  std::shared_ptr<const world::Map> area;
  std::vector<rabbit> rabbits;
  world::BlockMap<std::size_t> blocks;  // rabbit indices
  double accumulator = 0;
  std::vector<populationSpawn> spawns;
  std::vector<populationBoar> boars;
  world::BlockMap<std::size_t> boarBlocks;  // boar indices
  std::vector<Hit> hits;
  mutable std::vector<std::size_t> queryRabbits, queryBoars;
  std::vector<world::Body> impactBodies;
};

// True when some body's centre lies closer to (x, y) than its radius + r.
bool overlapsPlayer(std::span<const world::Body> bodies, double x, double y, double r);

}  // namespace npc
