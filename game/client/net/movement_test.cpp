/*
 * Tests for snapshot acceptance, the displayed glide and activity clock, the wildlife colliders,
 * and the level-up and arrow observers, run on an `onlineState` with no session or window. Each
 * test builds its state with `online()`, hands it snapshots made by `snapshot()` and `entity()`,
 * and checks the fields that acceptance writes. Tests that accept several snapshots in a row raise
 * the tick each time, because a tick equal to or older than the last accepted one is refused. Case
 * tables give a setup and its expected outcome, and `SCOPED_TRACE` names the case that failed.
 */
#include "game/client/net/movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/items/items.h"
#include "game/world/map.h"
#include "game/world/world_testing.h"

using client::displayedMovement;
using client::onlineState;
using protocol::Entity;
using protocol::Message;

namespace {

// One 60 Hz frame; with a 0.05 s glide, a glide lasts exactly three frames (0.05 / (1/60) = 3).
constexpr double Frame = 1.0 / 60;
// The boars and rabbits here take IDs with the top bit set, so they never collide with the small
// player IDs 1..99 the tests use.
constexpr std::uint64_t Wild = std::uint64_t{1} << 63;
// The same value as the playerID that `online()` sets, so an entity with this ID is the own entity
// that acceptance reconciles with the prediction.
constexpr std::uint64_t Self = 7;

// Generation 1 and Level 1 give `observe` and the level observer a known first state, and "idle"
// is none of the activities acceptance checks for.
Entity entity(std::uint64_t id, std::string asset, double x, double y) {
  Entity e;
  e.ID = id;
  e.Asset = std::move(asset);
  e.X = x;
  e.Y = y;
  e.Generation = 1;
  e.Level = 1;
  e.Activity = "idle";
  return e;
}

// By default a snapshot names the meadow at epoch 0, which a state from `online()` accepts.
Message snapshot(std::uint64_t tick, std::vector<Entity> entities, std::string world = "meadow",
                 std::uint64_t epoch = 0) {
  Message m;
  m.Type = "snapshot";
  m.Tick = tick;
  m.World = std::move(world);
  m.AreaEpoch = epoch;
  m.Entities = std::move(entities);
  return m;
}

// A meadow with two berry plants.
std::shared_ptr<world::Map> meadowWithBerries() {
  // Giving these objects a ForageID makes them the area's berry plants: number 1 in PickedPlants
  // is ForagePlant(0) and number 2 is ForagePlant(1).
  world::Object a = world::testing::circle("berry", 500, 500, 0);
  a.ForageID = "bush-1";
  world::Object b = world::testing::circle("berry", 900, 500, 0);
  b.ForageID = "bush-2";
  return std::make_shared<world::Map>(world::testing::mapOf(world::testing::meadow(4096, 4096, {a, b})));
}

// Loaded area, area epoch 0, player Self, and no snapshot accepted yet.
onlineState online() {
  onlineState s;
  s.area = meadowWithBerries();
  s.playerID = Self;
  return s;
}

}  // namespace

// Each case runs twice: on a fresh state, then on a state faked to have accepted tick 5 at age
// 0.02. A refused snapshot leaves the tick and the age alone, while an accepted one resets the age
// to 0.
TEST(AcceptSnapshot, WhichSnapshotsAreTaken) {
  struct Case {
    const char* name;
    std::uint64_t gameEpoch;
    bool loaded;
    Message first;  // offered to a fresh state
    bool wantFirst;
    Message second;  // offered after a snapshot of tick 5 was accepted
    bool wantSecond;
  } cases[] = {
      {"same area and epoch", 0, true, snapshot(1, {}), true, snapshot(6, {}), true},
      {"another area", 0, true, snapshot(1, {}, "forest"), false, snapshot(6, {}, "forest"), false},
      {"stale epoch", 2, true, snapshot(1, {}, "meadow", 1), false, snapshot(6, {}, "meadow", 1), false},
      {"current epoch", 2, true, snapshot(1, {}, "meadow", 2), true, snapshot(6, {}, "meadow", 2), true},
      {"no area, a named world", 0, false, snapshot(1, {}), false, snapshot(6, {}), false},
      {"no area, an empty world", 0, false, snapshot(1, {}, ""), true, snapshot(6, {}, ""), true},
      {"empty world, any epoch", 3, true, snapshot(1, {}, "", 9), true, snapshot(6, {}, "", 1), true},
      {"the first whatever its tick; an equal tick is old", 0, true, snapshot(0, {}), true, snapshot(5, {}), false},
      {"an older tick", 0, true, snapshot(900, {}), true, snapshot(4, {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onlineState s = online();
    if (!c.loaded) s.area.reset();
    s.areaEpoch = c.gameEpoch;
    Message first = c.first;
    // A single entity, so `entities.size()` shows whether the snapshot was taken.
    first.Entities = {entity(1, "wanderer", 10, 10)};
    s.acceptSnapshot(first);
    EXPECT_EQ(s.hasSnapshot, c.wantFirst);
    EXPECT_EQ(s.entities.size(), c.wantFirst ? 1u : 0u);

    onlineState t = online();
    if (!c.loaded) t.area.reset();
    t.areaEpoch = c.gameEpoch;
    // The earlier snapshot is faked without calling acceptSnapshot, so `movements` starts empty
    // and its size counts only what the second snapshot added.
    t.hasSnapshot = true;
    t.snapshotTick = 5;
    t.snapshotAge = 0.02;
    Message second = c.second;
    second.Entities = {entity(1, "wanderer", 10, 10)};
    t.acceptSnapshot(second);
    EXPECT_EQ(t.snapshotTick, c.wantSecond ? second.Tick : 5u);
    EXPECT_EQ(t.snapshotAge, c.wantSecond ? 0 : 0.02);
    EXPECT_EQ(t.movements.size(), c.wantSecond ? 1u : 0u);
  }
}

// Taking a snapshot leaves the previous records in the message, for the next decode; a
// refused one keeps its own.
TEST(AcceptSnapshot, TakingLeavesThePreviousRecords) {
  // The first take swaps in the state's empty entity list, so `first` comes back empty. The second
  // take hands back the wanderer of the first.
  onlineState s = online();
  Message first = snapshot(1, {entity(1, "wanderer", 10, 10)});
  s.takeSnapshot(first);
  EXPECT_TRUE(first.Entities.empty());
  Message second = snapshot(2, {entity(2, "rabbit", 20, 20), entity(3, "boar", 30, 30)});
  s.takeSnapshot(second);
  ASSERT_EQ(s.entities.size(), 2u);
  EXPECT_EQ(s.entities[1].Asset, "boar");
  ASSERT_EQ(second.Entities.size(), 1u);
  EXPECT_EQ(second.Entities[0].Asset, "wanderer");
  // Tick 2 equals the last accepted tick, so this snapshot is refused.
  Message stale = snapshot(2, {entity(4, "rabbit", 1, 1)});
  s.takeSnapshot(stale);
  ASSERT_EQ(stale.Entities.size(), 1u);
  EXPECT_EQ(s.entities.size(), 2u);
}

// An area change happens only when no snapshot has been taken, the game's epoch and the snapshot's
// epoch are both 0, and the snapshot names a world other than the loaded area. Having no area
// loaded counts as another world.
TEST(AcceptSnapshot, FirstAreaRule) {
  onlineState s = online();
  EXPECT_TRUE(s.startsAreaChange(snapshot(1, {}, "forest")));
  EXPECT_FALSE(s.startsAreaChange(snapshot(1, {}, "meadow")));
  EXPECT_FALSE(s.startsAreaChange(snapshot(1, {}, "")));
  EXPECT_FALSE(s.startsAreaChange(snapshot(1, {}, "forest", 1)));  // epoch 1: a change the server announced
  onlineState noArea;
  EXPECT_TRUE(noArea.startsAreaChange(snapshot(1, {}, "forest")));
  s.acceptSnapshot(snapshot(1, {}));
  EXPECT_FALSE(s.startsAreaChange(snapshot(2, {}, "forest")));  // only before the first snapshot
  onlineState moved = online();
  moved.areaEpoch = 1;
  EXPECT_FALSE(moved.startsAreaChange(snapshot(1, {}, "forest")));
}

// Picked plant numbers must fall in 1..n for the area's n plants. Number 0, number n + 1 (3 here),
// or any number with no area loaded makes acceptance refuse the whole snapshot. World "" keeps the
// area-name check out of these cases.
TEST(AcceptSnapshot, PickedPlants) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> picked;
    bool loaded;
    bool accepted;
  } cases[] = {
      {"plant 1 and 2", {1, 2}, true, true},
      {"none", {}, true, true},
      {"plant 0", {0}, true, false},
      {"plant n + 1", {1, 3}, true, false},
      {"plants without an area", {1}, false, false},
      {"no plants without an area", {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onlineState s = online();
    if (!c.loaded) s.area.reset();
    Message m = snapshot(1, {}, "");
    m.PickedPlants = c.picked;
    s.acceptSnapshot(m);
    EXPECT_EQ(s.hasSnapshot, c.accepted);
  }

  // Picking number 2 sets plant index 1 to ForageRemaining 1 with a fade of 3, leaves plant 0
  // alone, and tracks index 1 in `forageFades`.
  onlineState s = online();
  Message m = snapshot(1, {});
  m.PickedPlants = {2};
  s.acceptSnapshot(m);
  EXPECT_EQ(s.area->ForagePlant(0).ForageRemaining, 0);
  EXPECT_EQ(s.area->ForagePlant(1).ForageRemaining, 1);
  EXPECT_EQ(s.area->ForagePlant(1).ForageFadeRemaining, 3);
  EXPECT_EQ(s.forageFades, std::vector<std::size_t>{1});
  // Still picked: re-armed, not tracked twice. Then ripe again: the fade is left to run down.
  s.area->ForagePlant(1).ForageFadeRemaining = 1.5;
  // The tick is raised because a repeated tick would be refused.
  m.Tick = 2;
  s.acceptSnapshot(m);
  EXPECT_EQ(s.area->ForagePlant(1).ForageFadeRemaining, 3);
  EXPECT_EQ(s.forageFades.size(), 1u);
  // Once the plant is no longer listed as picked, ForageRemaining goes back to 0 and acceptance
  // leaves the fade value as it was.
  m.Tick = 3;
  m.PickedPlants = {};
  s.acceptSnapshot(m);
  EXPECT_EQ(s.area->ForagePlant(1).ForageRemaining, 0);
  EXPECT_EQ(s.area->ForagePlant(1).ForageFadeRemaining, 3);
}

TEST(DisplayedMovement, Glide) {
  displayedMovement d;
  // A first observe with no age places the entity at once.
  d.observe(1, entity(1, "boar", 100, 100), std::nullopt);
  EXPECT_EQ(d.position, (client::position{100, 100}));  // first sight: at once

  // 10 units: a third, two thirds, all of the way over three frames.
  d.observe(2, entity(1, "boar", 110, 100), 0.05);
  // Each frame moves 10/3 of the 10 units. The fourth frame stays at 110 because the glide's
  // elapsed time stops at 0.05.
  const double want[] = {100 + 10.0 / 3, 100 + 20.0 / 3, 110, 110};
  for (double x : want) {
    const auto s = d.step(Frame);
    EXPECT_NEAR(s.X, x, 1e-9);
    EXPECT_EQ(s.Y, 100);
  }
  EXPECT_EQ(d.step(Frame).DX, 0);

  // Halfway through a glide, the same position again does not restart it.
  d.observe(3, entity(1, "boar", 120, 100), 0.05);
  d.step(Frame);
  d.observe(4, entity(1, "boar", 120, 100), 0.05);
  EXPECT_NEAR(d.step(Frame).X, 110 + 20.0 / 3, 1e-9);
  // An older tick is ignored.
  d.observe(4, entity(1, "boar", 500, 100), 0.05);
  EXPECT_EQ(d.target.X, 120);

  // 65 units: a jump.
  d.observe(5, entity(1, "boar", 185, 100), 0.05);
  EXPECT_EQ(d.position.X, 185);
  EXPECT_EQ(d.step(Frame).DX, 0);
  // Exactly 64 units still glides.
  d.observe(6, entity(1, "boar", 249, 100), 0.05);
  EXPECT_EQ(d.position.X, 185);
  // A new generation starts at the reported position.
  Entity reborn = entity(1, "boar", 200, 300);
  reborn.Generation = 2;
  d.observe(7, reborn, 0.05);
  EXPECT_EQ(d.position, (client::position{200, 300}));
  EXPECT_EQ(d.generation, 2u);
  // Negative or NaN frame times advance nothing.
  d.observe(8, reborn, 0.0);
  EXPECT_EQ(d.step(-1).DX, 0);
  EXPECT_EQ(d.step(std::nan("")).DX, 0);
}

TEST(DisplayedMovement, ActivityClock) {
  onlineState s = online();
  Entity boar = entity(Wild | 1, "boar", 100, 100);
  boar.Activity = "walk";
  boar.AnimationTime = 1.0;
  // On first sight phaseStart equals phaseTarget, so the shown clock is 1.0 at any age.
  s.acceptSnapshot(snapshot(1, {boar}));
  EXPECT_EQ(s.displayedActivityTime(0.025, boar), 1.0);  // start equals target

  // The same activity goes on: from the clock shown so far toward the new report.
  s.snapshotAge = 0.025;
  boar.AnimationTime = 1.05;
  s.acceptSnapshot(snapshot(2, {boar}));
  EXPECT_DOUBLE_EQ(s.displayedActivityTime(0, boar), 1.0);
  EXPECT_DOUBLE_EQ(s.displayedActivityTime(0.025, boar), 1.025);
  EXPECT_DOUBLE_EQ(s.displayedActivityTime(1, boar), 1.05);

  // From walk to thrust: the thrust clock from max(0, AnimationTime - 0.05).
  boar.Activity = "thrust";
  boar.AttackSequence = 3;
  boar.AnimationTime = 0.03;
  s.acceptSnapshot(snapshot(3, {boar}));
  EXPECT_EQ(s.movements[boar.ID].phaseStart, 0);
  boar.AnimationTime = 0.2;
  // Same thrust, shown clock at its target 0.03, so phaseStart is 0.03.
  s.snapshotAge = 0.05;  // the clock shown had reached its target
  s.acceptSnapshot(snapshot(4, {boar}));
  EXPECT_EQ(s.movements[boar.ID].phaseStart, 0.03);
  // A new AttackSequence restarts the thrust: max(0, 0.1 - 0.05) = 0.05.
  boar.AttackSequence = 4;  // a new thrust
  boar.AnimationTime = 0.1;
  s.acceptSnapshot(snapshot(5, {boar}));
  EXPECT_DOUBLE_EQ(s.movements[boar.ID].phaseStart, 0.05);

  // Without a matching record: the thrust rule, else the clock plus the age up to 0.05.
  Entity other = entity(99, "wanderer", 0, 0);
  other.Activity = "thrust";
  other.AnimationTime = 0.18;
  EXPECT_EQ(s.displayedActivityTime(0.04, other), std::nextafter(0.1875, 0.0));
  // A walk adds at most 0.05 of age: 0.18 + 0.05 = 0.23. A negative age adds nothing.
  other.Activity = "walk";
  EXPECT_DOUBLE_EQ(s.displayedActivityTime(0.5, other), 0.23);
  EXPECT_EQ(s.displayedActivityTime(-1, other), 0.18);
}

// The rows cover: a server clock already past 0.1875 (0.2 + 0.05 = 0.25), the end of the thrust at
// 0.5 (0.48 + 0.05 caps there), a negative age, an ordinary advance, and exactly 0.1875 with age
// 0.
TEST(DisplayedThrustTime, Table) {
  const double below = std::nextafter(0.1875, 0.0);
  struct Case {
    double time, age, want;
  } cases[] = {
      {0.18, 0.04, below}, {0.2, 0.1, 0.25}, {0.48, 0.05, 0.5}, {0.1, -1, 0.1}, {0.1, 0.02, 0.12}, {0.1875, 0, 0.1875},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(client::displayedThrustTime(c.time, c.age), c.want) << c.time;
}

// Level 0 gets the same radius as level 1, and the radius grows with level; a rabbit is half a
// boar at level 1.
TEST(Colliders, RadiiAndVelocities) {
  struct Radius {
    const char* asset;
    std::uint64_t level;
    double want;
  } radii[] = {
      {"boar", 0, 11.2},  {"boar", 1, 11.2},   {"boar", 2, 12.88},
      {"boar", 5, 14.56}, {"rabbit", 3, 6.72}, {"rabbit", 1, 5.6},
  };
  for (const auto& r : radii) {
    Entity e = entity(Wild | 1, r.asset, 0, 0);
    e.Level = r.level;
    const auto bodies = client::wildlifeColliders(std::vector<Entity>{e});
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NEAR(bodies[0].Radius, r.want, 1e-12) << r.asset << r.level;
  }

  // Which entities collide, in entity order.
  Entity dead = entity(Wild | 2, "boar", 0, 0);
  dead.Activity = "death";
  Entity hurt = entity(Wild | 3, "rabbit", 0, 0);
  hurt.Activity = "injured";
  Entity dyingRabbit = entity(Wild | 4, "rabbit", 0, 0);
  dyingRabbit.Activity = "death";
  const auto bodies = client::wildlifeColliders(
      std::vector<Entity>{entity(5, "wanderer", 0, 0), dead, hurt, dyingRabbit, entity(Wild | 6, "boar", 1, 2)});
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].ID, Wild | 4);
  EXPECT_EQ(bodies[1], (world::Body{Wild | 6, 1, 2, 11.2, 0, 0}));

  // At 20 snapshots a second, 2 ticks = 0.1 s, so 20 units give 200/s and 30 units give 300/s,
  // over 240, so 0. 10 ticks = 0.5 s gives 40/s. 11 ticks = 0.55 s is too long, so 0. 1 tick with
  // 12 units gives exactly 240, which is kept. A new generation gives 0.
  struct Case {
    const char* name;
    std::uint64_t ticks;
    double moved;
    std::uint64_t generation;
    double wantVX;
  } cases[] = {
      {"2 ticks, 20 units", 2, 20, 1, 200},  {"2 ticks, 30 units: too fast", 2, 30, 1, 0},
      {"10 ticks, 20 units", 10, 20, 1, 40}, {"11 ticks: too long ago", 11, 20, 1, 0},
      {"a new generation", 2, 20, 2, 0},     {"exactly 240", 1, 12, 1, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onlineState s = online();
    Entity boar = entity(Wild | 1, "boar", 1000, 1000);
    // The first snapshot has nothing before it, so the velocity is 0.
    s.acceptSnapshot(snapshot(10, {boar}));
    EXPECT_EQ(s.prediction.bodies[0].VX, 0);
    boar.X += c.moved;
    boar.Generation = c.generation;
    s.acceptSnapshot(snapshot(10 + c.ticks, {boar}));
    ASSERT_EQ(s.prediction.bodies.size(), 1u);
    EXPECT_NEAR(s.prediction.bodies[0].VX, c.wantVX, 1e-9);
    EXPECT_EQ(s.prediction.bodies[0].VY, 0);
  }
}

TEST(AcceptSnapshot, OwnEntity) {
  onlineState s = online();
  Entity me = entity(Self, "wanderer", 1000, 1000);
  // Health {0, 0} counts as nothing known and becomes 100 of 100. Only the boar becomes a
  // collider, but both entities get a displayed movement.
  me.Health = {0, 0};
  Entity boar = entity(Wild | 1, "boar", 300, 300);
  Message m = snapshot(1, {me, boar});
  s.acceptSnapshot(m);
  EXPECT_TRUE(s.prediction.initialized);
  EXPECT_EQ(s.prediction.position, (client::position{1000, 1000}));
  EXPECT_EQ(s.health, (health::State{100, 100}));  // nothing known: whole
  EXPECT_EQ(s.prediction.bodies.size(), 1u);
  EXPECT_EQ(s.movements.size(), 2u);

  // The own thrust follows the server once it applied the input that started it.
  struct Case {
    const char* name;
    std::uint64_t ack;
    std::string activity;
    std::uint64_t sequence;
    bool wantActive;
    double wantSeconds;
  } cases[] = {
      {"reported", 50, "thrust", 50, true, 0.1},
      {"another activity ends it", 50, "walk", 50, false, 0.02},
      {"another thrust ends it", 51, "thrust", 51, false, 0.02},
      {"not yet applied", 49, "walk", 0, true, 0.02},
  };
  // Tick 1 has been accepted, so the cases continue from tick 2 upward.
  std::uint64_t tick = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.prediction.seq = 60;
    s.thrust = items::Thrust{};
    s.thrust.Active = true;
    s.thrust.Sequence = 50;
    s.thrust.Seconds = 0.02;
    me.Activity = c.activity;
    me.AttackSequence = c.sequence;
    me.AnimationTime = 0.1;
    // A current of 250 is clamped to 100.
    me.Health = {250, 100};
    Message t = snapshot(tick++, {me});
    t.Ack = c.ack;
    // The acks go 50, 50, 51, 49 from case to case. Resetting ack makes each case start from the
    // same prediction state.
    s.prediction.ack = 0;
    s.acceptSnapshot(t);
    EXPECT_EQ(s.thrust.Active, c.wantActive);
    EXPECT_EQ(s.thrust.Seconds, c.wantSeconds);
    EXPECT_EQ(s.health, (health::State{100, 100}));  // clamped
  }
  // Entities that are gone lose their displayed movement.
  EXPECT_EQ(s.movements.size(), 1u);
  EXPECT_TRUE(s.movements.contains(Self));
}

TEST(AcceptSnapshot, LevelsAndArrows) {
  onlineState s = online();
  Entity a = entity(1, "wanderer", 0, 0);
  a.Level = 0;
  Entity b = entity(2, "rogue", 0, 0);
  b.Level = 4;
  // On first sight, level 0 is stored as 1 and no effect starts: age is set to levelUpSeconds and
  // no sound is pending. Wildlife gets no entry.
  s.acceptSnapshot(snapshot(1, {a, b, entity(Wild | 1, "boar", 0, 0)}));
  ASSERT_EQ(s.levelUps.size(), 2u);  // wildlife skipped
  EXPECT_EQ(s.levelUps[1].level, 1u);
  EXPECT_EQ(s.levelUps[2].age, client::levelUpSeconds);
  EXPECT_FALSE(s.levelUps[2].soundPending);

  // Player 2 rises from 4 to 5, which starts the effect and queues the sound. Player 1 is missing
  // from this snapshot, so its entry goes.
  b.Level = 5;
  protocol::BowShot shot{3, 2, 10, 10, 200, 10, 0.1, 0.5};
  b.BowShot = shot;
  s.acceptSnapshot(snapshot(2, {b}));
  EXPECT_EQ(s.levelUps.size(), 1u);  // player 1 forgotten
  EXPECT_EQ(s.levelUps[2].level, 5u);
  EXPECT_EQ(s.levelUps[2].age, 0);
  EXPECT_TRUE(s.levelUps[2].soundPending);
  ASSERT_EQ(s.arrows.flights.size(), 1u);
  EXPECT_EQ(s.arrows.flights[0].stamp, (client::arrowStamp{1, 3}));
  EXPECT_TRUE(s.arrows.flights[0].confirmed);
  EXPECT_EQ(s.arrows.flights[0].age, 0.1);

  // The same shot again starts nothing; a bad shot is refused; a gone owner is forgotten.
  s.acceptSnapshot(snapshot(3, {b}));
  EXPECT_EQ(s.arrows.flights.size(), 1u);
  // DrawSeconds 2 makes the shot refused, so owner 3 is not marked as seen. Once owner 2 is absent
  // from the snapshot, nothing remains in `seen`.
  Entity c = entity(3, "wizard", 0, 0);
  c.BowShot = shot;
  c.BowShot->DrawSeconds = 2;
  s.acceptSnapshot(snapshot(4, {b, c}));
  EXPECT_EQ(s.arrows.flights.size(), 1u);
  EXPECT_FALSE(s.arrows.seen.contains(3));
  s.acceptSnapshot(snapshot(5, {c}));
  EXPECT_TRUE(s.arrows.seen.empty());

  // A local shot not yet confirmed is confirmed by the snapshot that reports it.
  onlineState t = online();
  Entity me = entity(Self, "wanderer", 0, 0);
  t.startArrow(me, shot, false);
  ASSERT_EQ(t.arrows.flights.size(), 1u);
  EXPECT_FALSE(t.arrows.flights[0].confirmed);
  protocol::BowShot reported = shot;
  reported.EndX = 150;
  reported.Seconds = 0.3;
  me.BowShot = reported;
  t.acceptSnapshot(snapshot(1, {me}));
  ASSERT_EQ(t.arrows.flights.size(), 1u);
  EXPECT_TRUE(t.arrows.flights[0].confirmed);
  EXPECT_EQ(t.arrows.flights[0].end.x, 150);
  EXPECT_EQ(t.arrows.flights[0].age, 0.3);
}

TEST(AcceptSnapshot, ArrowLimit) {
  onlineState s = online();
  Entity owner = entity(5, "wanderer", 0, 0);
  // Of 300 shots only the newest maxArrowFlights are kept. The front at sequence 45 means 300 - 45
  // + 1 = 256 flights remain.
  for (std::uint64_t i = 1; i <= 300; ++i) {
    s.startArrow(owner, protocol::BowShot{i, 0, 0, 0, 10, 10, 0, 1}, true);
  }
  ASSERT_EQ(s.arrows.flights.size(), client::maxArrowFlights);
  EXPECT_EQ(s.arrows.flights.front().stamp.sequence, 45u);
  EXPECT_EQ(s.arrows.flights.back().stamp.sequence, 300u);
}
