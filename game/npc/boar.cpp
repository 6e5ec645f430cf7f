// Boar behaviour: construction, the frame driving, one tick of the state machine, moving,
// roaming, fleeing, shoving, blows and reporting.

#include "game/npc/boar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/json.h"

namespace npc {

namespace {

// The state names; a boar's state always points at one of these texts.
constexpr std::string_view kIdle = "idle";
// States are compared by text value. "death" has no branch in `step`; the dead path at its start
// handles it.
constexpr std::string_view kRoot = "root";
constexpr std::string_view kWalk = "walk";
constexpr std::string_view kWarn = "warn";
constexpr std::string_view kChase = "chase";
constexpr std::string_view kRush = "rush";
constexpr std::string_view kShove = "shove";
constexpr std::string_view kRecover = "recover";
constexpr std::string_view kFlee = "flee";
constexpr std::string_view kSettle = "settle";
constexpr std::string_view kReturn = "return";
constexpr std::string_view kDeath = "death";

// 32 units a second spread over 60 ticks, about 0.53 units a tick.
constexpr double kWalkStep = 32.0 / 60;  // units per tick in "walk" and "return"
constexpr double kRunSpeed = 208;        // units per second in "chase", "rush" and "flee"
// Equal to kRunSpeed / 60.
constexpr double kRunStep = 3.466666666666667;  // units per tick in "chase", "rush" and "flee"
constexpr double kLeash = 1024;          // home to target, healthy
constexpr double kWoundedLeash = 1536;   // home to target, wounded; also the flee limit
constexpr double kLoseDistance = 512;    // the target is lost beyond this
constexpr double kRushRange = 128;       // rush range and rush length
constexpr std::int64_t kRushTicks = 37;  // 128 x 60 / 208 rounded up
constexpr double kSafeDistance = 384;    // a fleeing boar feels safe beyond this
constexpr double kArrival = 2.4;         // "walk" and "return" arrive closer than this
// Ticks, so 12 seconds, since a tick is 1/60 second as `View` reports age.
constexpr std::int64_t kLongestWalk = 720;
constexpr int kRoamTries = 12;
constexpr double kRoamSampleSpacing = 4;
constexpr double kShoveMargin = 8;
// The tick of the 60-tick shove on which the blow lands.
constexpr std::int64_t kShoveStrikeTick = 15;
// Distances at or below this count as no movement, and as no direction to face.
constexpr double kMoved = 1e-8;

// Returns the state's one static text for a name.
std::string_view activityOf(std::string_view state) {
  if (state == kFlee || state == kRush || state == kChase) return "run";
  if (state == kShove) return "attack";
  if (state == kReturn) return "walk";
  if (state == kSettle || state == kRecover) return "idle";
  return state;
}

// Converts degrees to radians.
double degrees(double d) { return d * std::numbers::pi / 180; }

}  // namespace

// A 64-bit xorshift with shifts 13, 7 and 17. A zero state would stay zero forever, which is why
// `NewBoar` replaces a seed of 0 with 1.
std::uint64_t xorshift(std::uint64_t& state) {
  std::uint64_t x = state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  state = x;
  return x;
}

// atan2(dx, dy) makes 0 the +y octant; the value is rounded half away from zero into −4..4 and
// wrapped to 0..7. For example, (1, 0) gives π/2, which is octant 2. A direction that is not
// finite faces 0.
std::int64_t facingOf(double dx, double dy) {
  const double f = std::atan2(dx, dy) / (std::numbers::pi / 4);
  if (!std::isfinite(f)) return 0;
  return (std::lround(f) + 8) % 8;
}

world::Point impactPosition(double previousX, double previousY, double currentX, double currentY, double rewind,
                            double motionDuration) {
  // A motion duration that is not positive (NaN included), or a rewind that is not finite and
  // positive, uses the current position.
  if (!(motionDuration > 0) || !std::isfinite(rewind) || !(rewind > 0)) return {currentX, currentY};
  // Linear rewind along the last frame's motion, clamped at the previous position. For example, a
  // rewind of 1/60 over a motion of 2/60 gives the midpoint.
  const double t = std::min(1.0, rewind / motionDuration);
  return {currentX + (previousX - currentX) * t, currentY + (previousY - currentY) * t};
}

void writeValue(base::json::Writer& w, const BoarView& v) {
  auto point = [&](const world::Point& p) { w.beginObject().key("x").value(p.X).key("y").value(p.Y).endObject(); };
  w.beginObject();
  w.key("position");
  point(v.Position);
  w.key("direction");
  point(v.Direction);
  w.key("state").value(v.State);
  w.key("time").value(v.Time);
  w.key("target").value(v.Target);
  w.key("contacts").value(v.Contacts);
  w.key("health");
  health::writeValue(w, v.Health);
  w.key("generation").value(v.Generation);
  w.endObject();
}

// ---- construction and driving ---------------------------------------------------------

Boar NewBoar(std::shared_ptr<const world::Map> area, std::uint64_t seed, double homeX, double homeY,
             std::optional<std::uint64_t> level) {
  Boar b;
  // An absent level becomes 1; others are clamped to 1..3.
  b.level = std::clamp<std::uint64_t>(level.value_or(1), 1, 3);
  const std::int64_t hp = health::BoarMaximumForLevel(b.level);
  b.health = {hp, hp};
  b.generation = 1;
  b.area = std::move(area);
  b.home = {homeX, homeY};
  b.position = b.home;
  b.random = seed == 0 ? 1 : seed;
  b.roamRadius = 128;
  b.direction = {0, 1};
  // Starts idle at home with full health, for 120 ticks.
  b.enter(kIdle, 120);
  return b;
}

// Fixed-tick integration: dt is capped at `LongestFrame`, so a long pause runs a bounded number of
// ticks, and `TickSlack` lets a frame just short of a tick still run it. The position and
// generation at the frame's start, together with `motionDuration`, feed the velocity in `Body` and
// the rewind in `ImpactBody`. A dt that is not usable only clears the pending hit.
void Boar::Update(double dt, std::span<const world::Body> bodies) {
  hitTarget = 0;
  if (!std::isfinite(dt) || dt <= 0) return;
  previous = position;
  previousGeneration = generation;
  motionDuration = 0;
  accumulator += std::min(dt, LongestFrame);
  while (accumulator + TickSlack >= TickSeconds) {
    accumulator -= TickSeconds;
    motionDuration += TickSeconds;
    step(bodies);
  }
}

// Linear search by ID. Returns null when there is no target or the target is not among this tick's
// bodies; the pointer points into `bodies`.
const world::Body* Boar::targetBody(std::span<const world::Body> bodies) const {
  if (target == 0) return nullptr;
  for (const world::Body& b : bodies) {
    if (b.ID == target) return &b;
  }
  return nullptr;
}

void Boar::step(std::span<const world::Body> bodies) {
  // The dead path counts down the respawn delay, then waits until no body overlaps the home
  // circle. The boar then revives at home with a new generation, which stops `Body` and
  // `ImpactBody` from treating the jump home as motion.
  if (health.Current <= 0) {
    ++age;
    if (respawnTicks > 1) {
      --respawnTicks;
      return;
    }
    for (const world::Body& b : bodies) {
      if (distance(b.X, b.Y, home.X, home.Y) < b.Radius + radius()) return;  // wait for a clear home
    }
    health.Current = health.Maximum;
    ++generation;
    respawnTicks = 0;
    position = home;
    target = 0;
    enter(kIdle, 120);
    return;
  }

  const world::Body* tb = targetBody(bodies);
  // The target is dropped when it is gone, not finite, or farther from home than the leash; the
  // leash is 1536 when wounded and 1024 otherwise.
  if (target != 0 && (tb == nullptr || !isFinite(tb->X) || !isFinite(tb->Y) ||
                      distance(home.X, home.Y, tb->X, tb->Y) > targetLeash())) {
    giveUp();
    tb = nullptr;
  }
  // `age` is raised after any `giveUp`, so a freshly entered state starts its first tick at age 1.
  ++age;
  const double d = tb != nullptr ? distance(position.X, position.Y, tb->X, tb->Y) : 0;

  if (state == kIdle) {
    if (age < duration) return;
    // The root duration is 150..240 ticks, since next() % 91 lies in 0..90.
    enter(kRoot, 150 + static_cast<std::int64_t>(next() % 91));
  } else if (state == kRoot) {
    if (age < duration) return;
    chooseRoam();
  } else if (state == kWalk || state == kReturn) {
    // On arrival the boar idles for 90..240 ticks.
    if (distance(position.X, position.Y, goal.X, goal.Y) < kArrival) {
      enter(kIdle, 90 + static_cast<std::int64_t>(next() % 151));
      return;
    }
    face(goal.X, goal.Y);
    const moveResult m = move(bodies, kWalkStep);
    // A blocked or refused move ends both states; only "walk" is capped by kLongestWalk.
    if (!m.moved || (state == kWalk && age > kLongestWalk)) enter(kIdle, 90);
  } else if (state == kWarn) {
    if (tb == nullptr) return;
    // The boar faces the target only until 9 ticks before the warning ends, so the rush heading is
    // fixed during the last 9 ticks. With a warning of 15 ticks, it turns through age 6.
    if (age <= duration - 9) face(tb->X, tb->Y);
    if (d > kLoseDistance) {
      giveUp();
      return;
    }
    if (age < duration) return;
    // Beyond rush range it chases, otherwise it rushes for 37 ticks.
    if (d > kRushRange) {
      enter(kChase, 0);
    } else {
      enter(kRush, kRushTicks);
    }
  } else if (state == kChase) {
    if (tb == nullptr || d > kLoseDistance) {
      giveUp();
      return;
    }
    face(tb->X, tb->Y);
    if (d <= kRushRange) {
      enter(kWarn, 15);
      return;
    }
    const moveResult m = move(bodies, kRunStep);
    if (!m.moved || m.blocker.ID != 0) enter(kRecover, 18);
  } else if (state == kRush) {
    // The distance left of the 128-unit rush. Ages 1..36 each move 3.4667, totalling 124.8, so at
    // age 37 only 128 − 124.8 = 3.2 is left.
    const double left = kRushRange - kRunSpeed * static_cast<double>(age - 1) / 60;
    const moveResult m = move(bodies, std::min(kRunStep, std::max(0.0, left)));
    // Reaching the target counts a contact and starts a 60-tick shove; any other blocker, a stall
    // or the end of the rush leads to recovery.
    if (target != 0 && m.blocker.ID == target) {
      ++contacts;
      enter(kShove, 60);
    } else if (!m.moved || m.blocker.ID != 0 || age >= duration) {
      enter(kRecover, 18);
    }
  } else if (state == kShove) {
    // The blow lands only on tick 15, and only if the target is still in reach and in front;
    // `TakeHit` hands it out.
    if (age == kShoveStrikeTick && tb != nullptr && canShove(*tb)) hitTarget = tb->ID;
    if (age < duration) return;
    enter(kRecover, 18);
  } else if (state == kRecover) {
    if (age < duration) return;
    // After recovering: the target is lost, or a wounded boar flees, or a far target is chased, or
    // a near target is warned.
    if (tb == nullptr || d > kLoseDistance) {
      giveUp();
    } else if (wounded()) {
      enter(kFlee, 0);
    } else if (d > kRushRange) {
      enter(kChase, 0);
    } else {
      enter(kWarn, 15);
    }
  } else if (state == kFlee) {
    // Beyond 384 units the boar gives up, and `giveUp` turns a flee into "settle".
    if (tb == nullptr || d > kSafeDistance) {
      giveUp();
      return;
    }
    if (!flee(*tb, bodies)) {
      face(tb->X, tb->Y);
      enter(kWarn, 15);  // cornered: turn to fight
    }
  } else if (state == kSettle) {
    if (age < duration) return;
    // After settling for 180 ticks, the boar walks home.
    goal = home;
    enter(kReturn, 0);
  }
  // "death" and any other name: stay.
}

// ---- inner operations -----------------------------------------------------------------

void Boar::enter(std::string_view s, std::int64_t d) {
  // Every state change restarts `age`, which is what each duration check measures.
  state = s;
  age = 0;
  duration = d;
}

void Boar::giveUp() {
  target = 0;
  // A fleeing boar pauses in "settle" before heading home; from any other state it returns home at
  // once.
  if (state == kFlee) {
    enter(kSettle, 180);
    return;
  }
  goal = home;
  enter(kReturn, 0);
}

double Boar::radius() const { return world::BoarCollisionRadius(level); }

// Integer division: with a maximum of 10, the boar is wounded at 3 or less.
bool Boar::wounded() const { return health.Current <= health.Maximum / 3; }

double Boar::targetLeash() const { return wounded() ? kWoundedLeash : kLeash; }

void Boar::face(double x, double y) {
  const double d = distance(position.X, position.Y, x, y);
  // Too close to the point, or NaN, keeps the old heading.
  if (!(d > kMoved)) return;
  direction = {(x - position.X) / d, (y - position.Y) / d};
}

Boar::moveResult Boar::move(std::span<const world::Body> bodies, double dist) {
  const double dx = position.X + direction.X * dist;
  const double dy = position.Y + direction.Y * dist;
  // A boar already beyond its leash may still move, but never farther from home than it is now.
  const double limit = std::max(targetLeash(), distance(position.X, position.Y, home.X, home.Y));
  // Refusals return the default result: not moved, and no blocker.
  if (!(distance(dx, dy, home.X, home.Y) <= limit)) return {};
  // Walkability is checked only at the end point; bodies are then swept along the path.
  if (area && !area->WalkableRadius(dx, dy, radius())) return {};
  const world::Sweep sw = world::SweepBodies(bodies, position.X, position.Y, dx, dy, radius());
  const world::Point old = position;
  position = {sw.X, sw.Y};
  return {distance(old.X, old.Y, position.X, position.Y) > kMoved, sw.Hit};
}

void Boar::chooseRoam() {
  for (int attempt = 0; attempt < kRoamTries; ++attempt) {
    // Picks an angle in whole degrees 0..359 and a share of 0.35..0.9935. With the roam radius of
    // 128, the goal lies 44.8..127.2 units from home; X uses sin and Y cos, matching facing 0 =
    // +y.
    const double angle = degrees(static_cast<double>(next() % 360));
    const double share = 0.35 + 0.65 * static_cast<double>(next() % 100) / 100;
    const double reach = roamRadius * share;
    const world::Point c{home.X + std::sin(angle) * reach, home.Y + std::cos(angle) * reach};
    bool clear = true;
    if (area) {
      const double d = distance(position.X, position.Y, c.X, c.Y);
      // The path is sampled about every 4 units; the count is bounded by 2^20.
      const std::int64_t n = world::ceilCount(d / kRoamSampleSpacing, 0, std::int64_t{1} << 20);
      // Sampling starts at i = 1, so the current spot itself is not re-tested.
      for (std::int64_t i = 1; i <= n && clear; ++i) {
        const world::Point s = world::LineSample(position.X, position.Y, c.X - position.X, c.Y - position.Y, i, n);
        clear = area->WalkableRadius(s.X, s.Y, radius());
      }
    }
    if (clear) {
      goal = c;
      enter(kWalk, 0);
      return;
    }
  }
  // If all 12 tries are blocked, the boar idles for 90 ticks and tries again later.
  enter(kIdle, 90);
}

// Tries running straight away and at ±45° and ±90°. A candidate must stay within 1536 of home and
// be walkable; it is then swept against bodies. The boar keeps whichever end point is farthest
// from the threat.
bool Boar::flee(const world::Body& threat, std::span<const world::Body> bodies) {
  const double away = std::atan2(position.Y - threat.Y, position.X - threat.X);
  world::Point best = position;
  double bestDistance = distance(position.X, position.Y, threat.X, threat.Y);
  for (const double offset : {0.0, 45.0, -45.0, 90.0, -90.0}) {
    const double a = away + degrees(offset);
    // One running step, (cos, sin) × 208 / 60 multiplied before dividing, as the server
    // computes it (× kRunStep rounds differently).
    const double cx = position.X + std::cos(a) * kRunSpeed / 60;
    const double cy = position.Y + std::sin(a) * kRunSpeed / 60;
    if (!(distance(cx, cy, home.X, home.Y) <= kWoundedLeash)) continue;
    if (area && !area->WalkableRadius(cx, cy, radius())) continue;
    const world::Sweep sw = world::SweepBodies(bodies, position.X, position.Y, cx, cy, radius());
    const double d = distance(sw.X, sw.Y, threat.X, threat.Y);
    // Needs more than 1e-6 of gain, so on a tie the earlier, straighter offset wins.
    if (d > bestDistance + 1e-6) {
      best = {sw.X, sw.Y};
      bestDistance = d;
    }
  }
  // No candidate increased the distance, so the boar is cornered; the caller turns it to fight.
  if (best == position) return false;
  face(best.X, best.Y);
  position = best;
  return true;
}

bool Boar::canShove(const world::Body& t) const {
  const double dx = t.X - position.X, dy = t.Y - position.Y;
  const double d = base::hypot(dx, dy);
  // Within reach: the sum of both radii plus 8.
  if (!(d <= radius() + t.Radius + kShoveMargin)) return false;
  // The target must be within 60° of the heading, a cosine of at least 0.5; the test is skipped
  // when the centres nearly coincide.
  if (d > kMoved && (dx * direction.X + dy * direction.Y) / d < 0.5) return false;
  if (!area) return true;
  const auto facing = static_cast<int>(facingOf(direction.X, direction.Y));
  // With an area, the shove also needs the area's own spear target check to pick this body in the
  // facing octant.
  return area->SpearTarget(position.X, position.Y, facing, std::span<const world::Body>(&t, 1)).ID == t.ID;
}

// ---- blows and queries ----------------------------------------------------------------

void Boar::Provoke(const world::Body& attacker) {
  // Dead boars, a zero ID, positions that are not finite, and attackers beyond the leash from home
  // are ignored.
  if (!Alive() || attacker.ID == 0 || !isFinite(attacker.X) || !isFinite(attacker.Y)) return;
  if (!(distance(attacker.X, attacker.Y, home.X, home.Y) <= targetLeash())) return;
  if (!wounded()) {
    // A healthy boar keeps its first attacker and warns for 36 ticks.
    if (target != 0) return;
    target = attacker.ID;
    face(attacker.X, attacker.Y);
    enter(kWarn, 36);
    return;
  }
  // A wounded boar switches to its latest attacker and flees, dropping any pending blow.
  target = attacker.ID;
  hitTarget = 0;
  enter(kFlee, 0);
}

bool Boar::StrikeDamage(const world::Body& attacker, std::int64_t damage) {
  if (!Alive() || attacker.ID == 0) return false;
  // Each strike removes at least 1 point, and health stops at 0; a damage of 0 removes 1.
  health.Current = std::max<std::int64_t>(0, health.Current - std::max<std::int64_t>(damage, 1));
  if (Alive()) {
    Provoke(attacker);
    return false;
  }
  // Death clears the target and any pending blow and starts the respawn countdown; true is
  // returned only on this killing blow.
  target = 0;
  hitTarget = 0;
  respawnTicks = BoarRespawnTicks;
  enter(kDeath, 0);
  return true;
}

std::int64_t Boar::Damage() const { return health::BoarDamageForLevel(level); }

// Read-and-clear, so each blow is delivered once.
std::uint64_t Boar::TakeHit() { return std::exchange(hitTarget, 0); }

bool Boar::Threatens(std::uint64_t identity) const {
  // A fleeing boar does not threaten even its own target.
  return Alive() && identity != 0 && identity == target && state != kFlee;
}

BoarView Boar::View() const {
  // Age in ticks becomes seconds.
  return {position, direction, std::string(state), static_cast<double>(age) / 60, target, contacts, health, generation};
}

// ---- reporting ------------------------------------------------------------------------

protocol::Entity Boar::Entity(std::uint64_t identity) const {
  protocol::Entity e;
  e.Asset = "boar";
  e.ID = identity;
  e.Level = level;
  e.Generation = generation;
  e.Health = health;
  e.X = position.X;
  e.Y = position.Y;
  e.Facing = facingOf(direction.X, direction.Y);
  e.AnimationTime = static_cast<double>(age) / 60;
  e.Activity = activityOf(state);
  return e;
}

world::Body Boar::Body(std::uint64_t identity) const {
  world::Body b{identity, position.X, position.Y, radius(), 0, 0};
  // Velocity is reported only when ticks ran this frame and the boar did not respawn during it;
  // otherwise it stays 0.
  if (motionDuration > 0 && previousGeneration == generation) {
    b.VX = (position.X - previous.X) / motionDuration;
    b.VY = (position.Y - previous.Y) / motionDuration;
  }
  return b;
}

world::Body Boar::ImpactBody(std::uint64_t identity, double rewind) const {
  world::Point p = position;
  // After a respawn the rewind is skipped, so the impact uses the home position.
  if (previousGeneration == generation) {
    p = impactPosition(previous.X, previous.Y, position.X, position.Y, rewind, motionDuration);
  }
  return {identity, p.X, p.Y, radius(), 0, 0};
}

}  // namespace npc
