// The wildlife population: building it from the area's spawns, the fixed-tick update of
// boars and rabbits, range queries, colliders and strikes by spear and arrow.

#include "game/npc/population.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/items/attack.h"

namespace npc {

namespace {

// The activities a rabbit reports. rabbitTick compares `e.Activity` against these to choose the
// next phase, and `Nearby` hands them out unchanged.
constexpr std::string_view kIdle = "idle";
constexpr std::string_view kGraze = "graze";
constexpr std::string_view kHop = "hop";
constexpr std::string_view kInjured = "injured";

// A hop covers 40 units in 60 ticks. The rabbit stands still for 0.125 s, then eases over 0.667 s,
// so the motion ends once age/60 reaches 0.792, at tick 48, well before the hop's 60 ticks run
// out.
constexpr double kHopLength = 40;
constexpr std::int64_t kHopTicks = 60;
constexpr double kHopStill = 0.125;   // seconds still at the start of a hop
constexpr double kHopMotion = 0.667;  // seconds of eased motion after that
// beginHop tries at most 16 random facings and checks the ground at 10 points along each.
constexpr int kHopTries = 16;
constexpr int kHopSamples = 10;
// Grazing lasts 250 ticks. An injured rabbit stays listed for 360 ticks and comes back after 600.
constexpr std::int64_t kGrazeTicks = 250;
constexpr std::int64_t kInjuredShown = 360;
constexpr std::int64_t kRabbitRespawn = 600;
// The largest rabbit and boar radii, and the farthest an animal moves in a second.
constexpr double kLargestRadius = 14.56;
// Used to widen the spear's query box by the farthest any animal can have moved during the last
// update. After a 0.25 s update that adds 60 units.
constexpr double kFastestAnimal = 240;

// A facing counts eighths of a turn. X is the sine and Y the cosine, so facing 0 gives (0, 1),
// facing 2 gives (1, 0) and facing 6 gives (-1, 0).
world::Point facingVector(std::int64_t f) {
  const double a = static_cast<double>(f) * std::numbers::pi / 4;
  return {std::sin(a), std::cos(a)};
}

// Only 0 to 7 are facings; 8 or any negative value is refused by the strikes.
bool validFacing(std::int64_t facing) { return facing >= 0 && facing <= 7; }

// An axis-aligned box of half-width `half` around (x, y), in the order the Rect takes: low corner
// first.
world::Rect square(double x, double y, double half) { return {x - half, y - half, x + half, y + half}; }

}  // namespace

// The comparison is strict, so a body that only touches the circle does not count as overlapping.
bool overlapsPlayer(std::span<const world::Body> bodies, double x, double y, double r) {
  for (const world::Body& b : bodies) {
    if (distance(b.X, b.Y, x, y) < b.Radius + r) return true;
  }
  return false;
}

// ---- building -------------------------------------------------------------------------

Population New(std::shared_ptr<const world::Map> area) {
  // With no area the population has no spawns, so every later identity lookup returns null and
  // every query comes back empty.
  Population p;
  p.area = std::move(area);
  if (!p.area) return p;
  const auto& spawns = p.area->Wildlife;
  p.spawns.reserve(spawns.size());
  // Each spawn adds exactly one entry to `spawns`, in order, so spawn i is `spawns[i]` and has
  // identity i | WildlifeBit. Every asset other than "boar" becomes a rabbit.
  for (std::size_t i = 0; i < spawns.size(); ++i) {
    const world::WildlifeSpawn& spawn = spawns[i];
    if (spawn.Asset == "boar") {
      p.addBoar(i, spawn);
      continue;
    }
    Population::rabbit r;
    r.home = spawn;
    // Seeding with (i + 1) rather than i keeps spawn 0's seed from being zero.
    r.random = (static_cast<std::uint64_t>(i) + 1) * SpawnSeedFactor;
    r.entity.Generation = 1;
    r.entity.Activity = kIdle;
    // A spawn level of 0 is read as level 1.
    r.entity.Level = spawn.Level == 0 ? 1 : spawn.Level;
    r.entity.ID = static_cast<std::uint64_t>(i) | WildlifeBit;
    r.entity.Asset = spawn.Asset;
    r.entity.X = spawn.X;
    r.entity.Y = spawn.Y;
    r.entity.Facing = spawn.Facing;
    // The first draw sets the first idle time to 90 to 269 ticks. That draw advances `random`,
    // which is why the test reads the state after one xorshift.
    r.duration = 90 + static_cast<std::int64_t>(Population::next(r) % 180);
    const std::size_t k = p.rabbits.size();
    p.spawns.push_back({k, std::nullopt});
    p.rabbits.push_back(std::move(r));
    // The rabbit grid is keyed by the index into `rabbits`, not by the spawn index.
    p.blocks.Update(k, spawn.X, spawn.Y);
  }
  return p;
}

void Population::addBoar(std::size_t index, const world::WildlifeSpawn& spawn) {
  // Boars are seeded with the same spawn-index formula as rabbits, so the seed depends only on the
  // spawn's place in the list.
  Boar b = NewBoar(area, (static_cast<std::uint64_t>(index) + 1) * SpawnSeedFactor, spawn.X, spawn.Y, spawn.Level);
  b.direction = facingVector(spawn.Facing);
  // Only a positive spawn radius replaces the boar's own default roam radius.
  if (spawn.RoamRadius > 0) b.roamRadius = spawn.RoamRadius;
  const std::size_t k = boars.size();
  spawns.push_back({std::nullopt, k});
  boars.push_back({static_cast<std::uint64_t>(index) | WildlifeBit, std::move(b)});
  boarBlocks.Update(k, spawn.X, spawn.Y);
}

const Population::populationSpawn* Population::spawnByID(std::uint64_t identity) const {
  // An identity without bit 63, or whose index lies past the last spawn, names nothing and returns
  // null.
  if ((identity & WildlifeBit) == 0) return nullptr;
  const std::uint64_t index = identity & ~WildlifeBit;
  if (index >= spawns.size()) return nullptr;
  return &spawns[index];
}

Population::rabbit* Population::rabbitByID(std::uint64_t identity) {
  const populationSpawn* s = spawnByID(identity);
  // This is null for a boar's spawn as well as for an unknown identity.
  return s != nullptr && s->rabbit ? &rabbits[*s->rabbit] : nullptr;
}

// ---- advancing ------------------------------------------------------------------------

void Population::Update(double dt, std::span<const world::Body> bodies) {
  // Hits are cleared before the frame time is checked. A NaN or non-positive dt therefore runs no
  // tick but still empties `Hits`.
  hits.clear();
  if (!std::isfinite(dt) || dt <= 0) return;
  for (rabbit& r : rabbits) {
    // The positions and generations before this update are saved first. Collider velocities and
    // spear rewinds span the whole update, and a changed generation marks a respawn jump that
    // neither should measure.
    r.previous = {r.entity.X, r.entity.Y};
    r.previousGeneration = r.entity.Generation;
  }
  for (populationBoar& pb : boars) {
    pb.behavior.previous = pb.behavior.position;
    pb.behavior.previousGeneration = pb.behavior.generation;
    pb.behavior.motionDuration = 0;
  }
  motionDuration = 0;
  // A long frame is capped, and whatever is not spent on whole ticks carries over in the
  // accumulator. TickSlack lets a frame that rounds a hair short of a tick still run it, so
  // Update(1/60) gives exactly one tick.
  accumulator += std::min(dt, LongestFrame);
  while (accumulator + TickSlack >= TickSeconds) {
    accumulator -= TickSeconds;
    motionDuration += TickSeconds;
    for (std::size_t k = 0; k < boars.size(); ++k) {
      Boar& b = boars[k].behavior;
      b.motionDuration += TickSeconds;
      b.step(bodies);
      // The hit is collected after every boar step, so a shove that lands on any tick of the frame
      // is reported.
      if (const std::uint64_t struck = b.TakeHit(); struck != 0) hits.push_back({struck, b.Damage()});
      // Hidden boars leave the grid, so `Nearby` and `Colliders` skip them until they show again.
      if (b.Visible()) {
        boarBlocks.Update(k, b.position.X, b.position.Y);
      } else {
        boarBlocks.Remove(k);
      }
    }
    for (std::size_t k = 0; k < rabbits.size(); ++k) rabbitTick(k, bodies);
  }
}

double Population::rabbitRadius(const rabbit& r) { return world::RabbitCollisionRadius(r.entity.Level); }

// Idle lasts 120 to 300 ticks. Clearing `hops` ends any remaining burst.
void Population::rest(rabbit& r) {
  r.entity.Activity = kIdle;
  r.duration = 120 + static_cast<std::int64_t>(next(r) % 181);
  r.hops = 0;
}

void Population::rabbitTick(std::size_t index, std::span<const world::Body> bodies) {
  rabbit& r = rabbits[index];
  protocol::Entity& e = r.entity;
  // On the countdown's last tick, a player overlapping the home spot holds the count at 1, so the
  // rabbit stays down until the spot is clear.
  if (r.respawnTicks > 0) {
    if (r.respawnTicks == 1 && overlapsPlayer(bodies, r.home.X, r.home.Y, rabbitRadius(r))) return;
    --r.respawnTicks;
    if (r.respawnTicks == 0) {
      // The generation bump marks the move home as a jump, so `rabbitBody` and the spear rewind do
      // not treat it as motion.
      ++e.Generation;
      e.X = r.home.X;
      e.Y = r.home.Y;
      e.Facing = r.home.Facing;
      e.AnimationTime = 0;
      r.age = 0;
      rest(r);
      blocks.Update(index, e.X, e.Y);
    } else if (e.Activity == kInjured) {
      ++r.age;
      e.AnimationTime = static_cast<double>(r.age) / 60;
      if (r.age == kInjuredShown) blocks.Remove(index);
    }
    return;
  }

  ++r.age;
  if (e.Activity == kHop) {
    // u is the share of the eased phase that has passed and s is the smoothstep 3u² - 2u³. At age
    // 30, u = (0.5 - 0.125) / 0.667 ≈ 0.562, so s ≈ 0.593: about 23.7 of the 40 units.
    const double u = std::clamp((static_cast<double>(r.age) / 60 - kHopStill) / kHopMotion, 0.0, 1.0);
    const double s = u * u * (3 - 2 * u);
    const double hx = r.start.X + (r.target.X - r.start.X) * s;
    const double hy = r.start.Y + (r.target.Y - r.start.Y) * s;
    // The sweep runs from where the rabbit stands to the eased point. If a body blocks it, the
    // rabbit stops at the contact and rests with age 0, and the rest that follows is longer than
    // age 0, so no phase change fires this tick.
    const world::Sweep sw = world::SweepBodies(bodies, e.X, e.Y, hx, hy, rabbitRadius(r));
    e.X = sw.X;
    e.Y = sw.Y;
    if (sw.Hit.ID != 0) {
      rest(r);
      r.age = 0;
    }
  }
  // On expiry, idle turns to a 250-tick graze, graze starts a burst of hops, and a finished hop
  // either starts the next one or rests. Age restarts at 0 in every case.
  if (r.age >= r.duration) {
    if (e.Activity == kIdle) {
      e.Activity = kGraze;
      r.duration = kGrazeTicks;
    } else if (e.Activity == kGraze) {
      // The low two bits give a burst of 1 to 4 hops.
      r.hops = static_cast<std::int64_t>(next(r) & 3) + 1;
      beginHop(r, bodies);
    } else if (e.Activity == kHop) {
      if (--r.hops > 0) {
        beginHop(r, bodies);
      } else {
        rest(r);
      }
    }
    r.age = 0;
  }
  e.AnimationTime = static_cast<double>(r.age) / 60;
  blocks.Update(index, e.X, e.Y);
}

void Population::beginHop(rabbit& r, std::span<const world::Body> bodies) {
  protocol::Entity& e = r.entity;
  // A landing spot 40 units along a facing is rejected if it is beyond the home's roam radius, if
  // the sweep meets a body, or if any of the samples is not walkable. With no area nothing is ever
  // clear, so the rabbit rests.
  const double radius = rabbitRadius(r);
  for (int attempt = 0; attempt < kHopTries; ++attempt) {
    std::int64_t f = static_cast<std::int64_t>(next(r) & 7);
    if (attempt == 0 && e.Activity == kHop) f = e.Facing;  // bursts run straight when they can
    const world::Point v = facingVector(f);
    const double dx = e.X + v.X * kHopLength, dy = e.Y + v.Y * kHopLength;
    // The negated form also rejects a NaN distance.
    if (!(distance(dx, dy, r.home.X, r.home.Y) <= r.home.RoamRadius)) continue;
    if (world::SweepBodies(bodies, e.X, e.Y, dx, dy, radius).Hit.ID != 0) continue;
    bool clear = area != nullptr;
    for (int j = 1; j <= kHopSamples && clear; ++j) {
      const world::Point s = world::LineSample(e.X, e.Y, dx - e.X, dy - e.Y, j, kHopSamples);
      clear = area->WalkableRadius(s.X, s.Y, radius);
    }
    if (!clear) continue;
    r.start = {e.X, e.Y};
    r.target = {dx, dy};
    e.Facing = f;
    e.Activity = kHop;
    r.duration = kHopTicks;
    return;
  }
  rest(r);
}

// ---- boar queries ---------------------------------------------------------------------

bool Population::Threatens(std::uint64_t identity) const {
  // True when any boar threatens the identity; false with no boars.
  return std::any_of(boars.begin(), boars.end(),
                     [&](const populationBoar& pb) { return pb.behavior.Threatens(identity); });
}

void Population::ForgetTarget(std::uint64_t identity) {
  if (identity == 0) return;  // identity 0 names no body: no boar targets it
  // Each boar aimed at the identity loses its hit target and gives up. Which state it then takes
  // is the boar's rule: in the tests a fleeing boar settles and a chasing one returns.
  for (populationBoar& pb : boars) {
    if (pb.behavior.target != identity) continue;
    pb.behavior.hitTarget = 0;
    pb.behavior.giveUp();
  }
}

// ---- range queries --------------------------------------------------------------------

std::vector<protocol::Entity>& Population::AppendNearby(std::vector<protocol::Entity>& list,
                                                        const world::Rect& r) const {
  // Both lists are in spawn order, and so in identity order, once their indices are sorted:
  // merging them appends the records sorted by identity without moving any record twice.
  blocks.AppendQuery(queryRabbits, r);
  // The grids fill the mutable scratch lists, which is how this const query can use them.
  boarBlocks.AppendQuery(queryBoars, r);
  std::sort(queryRabbits.begin(), queryRabbits.end());
  std::sort(queryBoars.begin(), queryBoars.end());
  list.reserve(list.size() + queryRabbits.size() + queryBoars.size());
  auto rabbit = queryRabbits.begin();
  auto boar = queryBoars.begin();
  while (rabbit != queryRabbits.end() || boar != queryBoars.end()) {
    // The merge takes the rabbit when its identity is lower. With spawns boar, rabbit, boar it
    // yields boar 0, rabbit 1, boar 2. A boar's record is built from its state only as it is
    // appended.
    if (boar == queryBoars.end() || (rabbit != queryRabbits.end() && rabbits[*rabbit].entity.ID < boars[*boar].id)) {
      list.push_back(rabbits[*rabbit++].entity);
    } else {
      list.push_back(boars[*boar].behavior.Entity(boars[*boar].id));
      ++boar;
    }
  }
  // Clearing the scratch lists leaves them empty for the next query.
  queryRabbits.clear();
  queryBoars.clear();
  return list;
}

std::vector<protocol::Entity> Population::Nearby(const world::Rect& r) const {
  std::vector<protocol::Entity> list;
  AppendNearby(list, r);
  return list;
}

world::Body Population::rabbitBody(const rabbit& r) const {
  world::Body b{r.entity.ID, r.entity.X, r.entity.Y, rabbitRadius(r), 0, 0};
  // Velocity is this update's displacement over its motion time. It stays zero when no tick ran or
  // when the rabbit respawned during the update.
  if (motionDuration > 0 && r.entity.Generation == r.previousGeneration) {
    b.VX = (r.entity.X - r.previous.X) / motionDuration;
    b.VY = (r.entity.Y - r.previous.Y) / motionDuration;
  }
  return b;
}

std::vector<world::Body>& Population::AppendColliders(std::vector<world::Body>& list, const world::Rect& r) const {
  blocks.AppendQuery(queryRabbits, r);
  for (const std::size_t k : queryRabbits) {
    // A rabbit that is down is skipped even while it still lies in the grid during its 360 injured
    // ticks.
    if (rabbits[k].respawnTicks == 0) list.push_back(rabbitBody(rabbits[k]));
  }
  boarBlocks.AppendQuery(queryBoars, r);
  for (const std::size_t k : queryBoars) {
    // Only living boars collide, so a corpse shown in `Nearby` is no collider and no target.
    if (boars[k].behavior.Alive()) list.push_back(boars[k].behavior.Body(boars[k].id));
  }
  queryRabbits.clear();
  queryBoars.clear();
  return list;
}

std::vector<world::Body> Population::Colliders(const world::Rect& r) const {
  std::vector<world::Body> list;
  AppendColliders(list, r);
  return list;
}

// ---- strikes --------------------------------------------------------------------------

std::uint64_t Population::StrikeSpear(const world::Body& attacker, std::int64_t facing) {
  // No acceptance test and no rewind: the animals are struck where they stand now.
  return TryStrikeSpearAt(attacker, facing, nullptr, 0).ID;
}

SpearHit Population::StrikeSpearAt(const world::Body& attacker, std::int64_t facing, double rewind) {
  return TryStrikeSpearAt(attacker, facing, nullptr, rewind);
}

SpearHit Population::TryStrikeSpearAt(const world::Body& attacker, std::int64_t facing, const AcceptTest& accept,
                                      double rewind) {
  // Invalid input gives an empty result with Attempted false, the same as a miss.
  if (!area || !isFinite(attacker.X) || !isFinite(attacker.Y) || !validFacing(facing)) return {};
  // The box is queried by current positions, so it is widened by the farthest an animal can have
  // moved. A rewound animal then still falls inside it.
  const double half = kFastestAnimal * motionDuration + SpearReach + kLargestRadius;
  impactBodies.clear();
  AppendColliders(impactBodies, square(attacker.X, attacker.Y, half));
  // Only the copies in `impactBodies` are moved back; the animals keep their positions. An animal
  // that respawned during the update keeps its current place, because rewinding across the jump
  // would put it where it never was.
  for (world::Body& b : impactBodies) {
    const populationSpawn* s = spawnByID(b.ID);
    world::Point prev{b.X, b.Y};
    bool same = false;
    if (s != nullptr && s->rabbit) {
      const rabbit& r = rabbits[*s->rabbit];
      prev = r.previous;
      same = r.entity.Generation == r.previousGeneration;
    } else if (s != nullptr && s->boar) {
      const Boar& bb = boars[*s->boar].behavior;
      prev = bb.previous;
      same = bb.generation == bb.previousGeneration;
    }
    if (!same) continue;
    const world::Point p = impactPosition(prev.X, prev.Y, b.X, b.Y, rewind, motionDuration);
    b.X = p.X;
    b.Y = p.Y;
  }
  const world::Body hit = area->SpearTarget(attacker.X, attacker.Y, static_cast<int>(facing), impactBodies);
  impactBodies.clear();
  const populationSpawn* s = hit.ID != 0 ? spawnByID(hit.ID) : nullptr;
  if (s == nullptr) return {};

  if (s->boar) {
    // A blow from no one cannot land: refused before the caller's hit roll is spent.
    if (attacker.ID == 0) return {};
    Boar& b = boars[*s->boar].behavior;
    const auto level = static_cast<std::uint32_t>(b.level);
    // A refusal reports an attempt but deals no damage.
    if (accept && !accept(level)) return {.Attempted = true};
    // StrikeDamage reports a kill, so only the killing blow carries the boar's level. In the
    // tests, four blows kill a 40-hit-point boar.
    const bool killed = b.StrikeDamage(attacker, StrikeHitPoints);
    return {.Attempted = true, .ID = hit.ID, .BoarLevel = killed ? level : 0};
  }

  rabbit& r = rabbits[*s->rabbit];
  const auto level = static_cast<std::uint32_t>(r.entity.Level);
  if (accept && !accept(level)) return {.Attempted = true};
  // Down rabbits are already missing from the colliders, so this path mainly guards the state. A
  // false result gives an empty answer.
  if (!Injure(hit.ID)) return {};
  r.entity.X = hit.X;  // it lies where it was struck
  r.entity.Y = hit.Y;
  // The grid is moved as well, so `Nearby` finds the rabbit at the spot where the rewound strike
  // found it.
  blocks.Update(*s->rabbit, hit.X, hit.Y);
  return {.Attempted = true, .ID = hit.ID, .RabbitLevel = level};
}

BowHit Population::StrikeBow(const world::Body& attacker, std::int64_t facing, double drawSeconds) {
  // A shooter with identity 0 is refused up front, for boars and rabbits alike. Invalid input
  // gives no stop point either.
  if (!area || !isFinite(attacker.X) || !isFinite(attacker.Y) || !std::isfinite(drawSeconds) || drawSeconds <= 0 ||
      !validFacing(facing) || attacker.ID == 0) {
    return {};
  }
  const double range = items::BowRangeForDraw(drawSeconds);
  impactBodies.clear();
  AppendColliders(impactBodies, square(attacker.X, attacker.Y, range + kLargestRadius));
  const world::Impact impact = area->BowImpact(attacker.X, attacker.Y, static_cast<int>(facing), impactBodies, range);
  impactBodies.clear();
  BowHit result;
  // The stop point is filled on every valid shot, even a miss.
  result.Point = impact.At;
  const populationSpawn* s = impact.Hit.ID != 0 ? spawnByID(impact.Hit.ID) : nullptr;
  if (s == nullptr) return result;
  if (s->boar) {
    Boar& b = boars[*s->boar].behavior;
    const bool killed = b.StrikeDamage(attacker, StrikeHitPoints);
    result.Attempted = true;
    result.ID = impact.Hit.ID;
    result.BoarLevel = killed ? static_cast<std::uint32_t>(b.level) : 0;
    return result;
  }
  // The level is read before the injury. If the injury fails, only the stop point is returned.
  const auto level = static_cast<std::uint32_t>(rabbits[*s->rabbit].entity.Level);
  if (Injure(impact.Hit.ID)) {
    result.Attempted = true;
    result.ID = impact.Hit.ID;
    result.RabbitLevel = level;
  }
  return result;
}

// ---- rabbits by identity --------------------------------------------------------------

bool Population::Injure(std::uint64_t identity) {
  rabbit* r = rabbitByID(identity);
  // A rabbit already counting down cannot be injured again, so a second blow returns false.
  if (r == nullptr || r->respawnTicks > 0) return false;
  // The rabbit stays in the grid and is listed as injured until its 360 shown ticks end;
  // rabbitTick then removes it.
  r->respawnTicks = kRabbitRespawn;
  r->age = 0;
  r->hops = 0;
  r->entity.Activity = kInjured;
  r->entity.AnimationTime = 0;
  return true;
}

bool Population::Remove(std::uint64_t identity) {
  const populationSpawn* s = spawnByID(identity);
  if (s == nullptr || !s->rabbit) return false;
  rabbit& r = rabbits[*s->rabbit];
  // The activity is left as it was and the rabbit leaves the grid at once. It reappears only when
  // the 600-tick countdown ends.
  if (r.respawnTicks > 0) return false;
  r.respawnTicks = kRabbitRespawn;
  blocks.Remove(*s->rabbit);
  return true;
}

std::uint32_t Population::Level(std::uint64_t identity) const {
  const populationSpawn* s = spawnByID(identity);
  // This is 0 for a boar's spawn and for an unknown identity.
  if (s == nullptr || !s->rabbit) return 0;
  return static_cast<std::uint32_t>(rabbits[*s->rabbit].entity.Level);
}

}  // namespace npc
