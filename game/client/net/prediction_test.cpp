#include "game/client/net/prediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/client/net/movement.h"
#include "game/items/items.h"
#include "game/world/map.h"
#include "game/world/world_testing.h"

using client::prediction;

namespace {

constexpr double Frame = 1.0 / 60;
constexpr std::uint64_t Wild = std::uint64_t{1} << 63;

world::Map openMap() { return world::testing::mapOf(world::testing::meadow()); }

protocol::Entity self(double x, double y, std::uint64_t generation = 1) {
  protocol::Entity e;
  e.ID = 7;
  e.Asset = "wanderer";
  e.X = x;
  e.Y = y;
  e.Generation = generation;
  e.Health = {100, 100};
  e.Activity = "idle";
  return e;
}

// A prediction that has taken its first snapshot at (1000, 1000).
prediction started(const world::Map& area, std::string weapon = "") {
  prediction p;
  protocol::Entity e = self(1000, 1000);
  e.Weapon = std::move(weapon);
  p.reconcile(area, 0, e);
  return p;
}

}  // namespace

TEST(Prediction, StepClock) {
  const world::Map area = openMap();
  struct Case {
    const char* name;
    std::vector<double> frames;
    std::uint64_t wantInputs;
  } cases[] = {
      {"a frame of 0.5 s counts 0.25 s", {0.5}, 15},
      {"exact sixtieths make one input each", std::vector<double>(119, Frame), 119},
      {"thirtieths make two", std::vector<double>(50, 2 * Frame), 100},
      {"half frames carry over", std::vector<double>(10, Frame / 2), 5},
      {"negative and NaN frames count nothing", {-1, std::nan(""), Frame}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prediction p = started(area);
    for (double f : c.frames) p.update(area, 1, 0, false, false, f);
    EXPECT_EQ(p.seq, c.wantInputs);
    EXPECT_EQ(p.pending.size(), std::min<std::size_t>(c.wantInputs, client::maxPendingInputs));
    EXPECT_LE(p.history.size(), client::historyInputs);
  }
  // Before the first snapshot nothing happens.
  prediction cold;
  cold.update(area, 1, 0, false, false, 0.1);
  EXPECT_EQ(cold.seq, 0u);
  EXPECT_EQ(cold.accumulator, 0);
}

TEST(Prediction, InputsAndHistory) {
  const world::Map area = openMap();
  prediction p = started(area);
  p.attackPending = true;
  p.attackFacing = 3;
  p.update(area, -1, 1, true, false, 2 * Frame);
  ASSERT_EQ(p.pending.size(), 2u);
  const netcode::Input want{1, true, 3, 1, -1, 1, true, false};
  EXPECT_EQ(p.pending[0], want);
  EXPECT_FALSE(p.pending[1].Attack);  // a press makes one attacking input
  EXPECT_FALSE(p.attackPending);
  p.attackHeld = true;
  p.update(area, 0, 0, false, true, Frame);
  EXPECT_TRUE(p.pending[2].Attack);
  EXPECT_TRUE(p.pending[2].Crouch);

  for (int i = 0; i < 20; ++i) p.update(area, 1, 0, false, false, Frame);
  ASSERT_EQ(p.history.size(), client::historyInputs);
  EXPECT_EQ(p.history.front().Seq, 12u);
  EXPECT_EQ(p.history.back().Seq, 23u);
}

TEST(Prediction, PendingLimit) {
  const world::Map area = openMap();
  prediction p = started(area);
  for (int i = 0; i < 200; ++i) p.update(area, 1, 0, false, false, Frame);
  EXPECT_EQ(p.seq, 120u);
  EXPECT_EQ(p.pending.size(), 120u);
  EXPECT_EQ(p.position.X, 1000 + 120 * 4);  // stands still beyond the limit
  EXPECT_LT(p.accumulator, Frame);          // the time was consumed all the same

  // An acknowledgement makes room again.
  p.reconcile(area, 100, self(1400, 1000));
  EXPECT_EQ(p.pending.size(), 20u);
  p.update(area, 1, 0, false, false, Frame);
  EXPECT_EQ(p.seq, 121u);
}

TEST(Prediction, Reconcile) {
  const world::Map area = openMap();
  prediction p = started(area);
  for (int i = 0; i < 10; ++i) p.update(area, 1, 0, false, false, Frame);
  ASSERT_EQ(p.position.X, 1040);

  // The server agrees at input 4: no correction.
  p.reconcile(area, 4, self(1016, 1000));
  EXPECT_EQ(p.position.X, 1040);
  EXPECT_EQ(p.pending.size(), 6u);
  EXPECT_EQ(p.pending.front().Seq, 5u);

  // The server had the player blocked: the newer inputs replay from its view.
  p.reconcile(area, 6, self(1010, 1000));
  EXPECT_EQ(p.position.X, 1010 + 4 * 4);
  EXPECT_EQ(p.ack, 6u);

  // An older acknowledgement, or one of an input never made, changes nothing.
  const prediction before = p;
  for (std::uint64_t ack : {5u, 11u}) {
    p.reconcile(area, ack, self(0, 0, 9));
    EXPECT_EQ(p.position, before.position);
    EXPECT_EQ(p.ack, before.ack);
    EXPECT_EQ(p.generation, before.generation);
    EXPECT_EQ(p.pending, before.pending);
  }

  // A new generation drops every pending input; the next input follows the acknowledged one.
  p.accumulator = 0.01;
  p.reconcile(area, 8, self(500, 500, 2));
  EXPECT_TRUE(p.pending.empty());
  EXPECT_TRUE(p.history.empty());
  EXPECT_EQ(p.accumulator, 0);
  EXPECT_EQ(p.position, (client::position{500, 500}));
  p.update(area, 0, 1, false, false, Frame);
  ASSERT_EQ(p.pending.size(), 1u);
  EXPECT_EQ(p.pending[0].Seq, 9u);
  EXPECT_EQ(p.pending[0].Epoch, 2u);
}

TEST(Prediction, Defeated) {
  const world::Map area = openMap();
  prediction p = started(area, std::string(items::SpearKind));
  protocol::Entity down = self(1000, 1000);
  down.Health = {0, 100};
  down.Weapon = items::SpearKind;
  p.windup.Active = true;
  p.reconcile(area, 0, down);
  EXPECT_TRUE(p.defeated);
  p.attackHeld = true;
  p.update(area, 1, 0, false, true, 3 * Frame);
  EXPECT_EQ(p.position.X, 1000);
  EXPECT_FALSE(p.windup.Active);
  EXPECT_FALSE(p.pending.back().Crouch);  // no crouching while down
  EXPECT_FALSE(p.crouch);
}

// The player runs east toward a boar with the spear: after input 40 the boar is within the
// approach reach, the prediction starts an automatic thrust and the windup holds the player.
TEST(Prediction, AutomaticThrustSurvivesReconcile) {
  const world::Map area = openMap();
  prediction p = started(area, std::string(items::SpearKind));
  // Reach 48 plus the radius 11.2 from x = 1160 (after 40 inputs of 4 units).
  p.bodies = {{Wild | 1, 1218.7, 1000, 11.2, 0, 0}};
  for (int i = 0; i < 45; ++i) p.update(area, 1, 0, false, false, Frame);
  ASSERT_TRUE(p.windup.Active);
  ASSERT_TRUE(p.windup.Automatic);
  ASSERT_EQ(p.windup.Sequence, 40u);
  EXPECT_EQ(p.position.X, 1160);  // held since input 40
  const double windupBefore = p.windup.Seconds;
  EXPECT_NEAR(windupBefore, 6 * Frame, 1e-12);

  // The server, at input 38, has not seen the thrust yet and agrees on the position.
  protocol::Entity e = self(1152, 1000);
  e.Weapon = items::SpearKind;
  e.Activity = "run";
  p.reconcile(area, 38, e);
  EXPECT_TRUE(p.windup.Active);
  EXPECT_TRUE(p.windup.Automatic);
  EXPECT_EQ(p.windup.Sequence, 40u);
  EXPECT_GE(p.windup.Seconds, windupBefore);  // never backwards
  EXPECT_LT(p.windup.Seconds, items::ThrustWindup);
  EXPECT_EQ(p.position.X, 1160);  // no correction

  // Once the server reports the thrust past its windup the prediction is recovering.
  e.X = 1160;
  e.Activity = "thrust";
  e.Automatic = true;
  e.AttackSequence = 40;
  e.AnimationTime = 0.2;
  p.reconcile(area, 45, e);
  EXPECT_TRUE(p.recovering);
  EXPECT_EQ(p.windup.Seconds, 0.2);
}

TEST(Prediction, WindupKeepsItsClockAgainstALaggingSnapshot) {
  const world::Map area = openMap();
  prediction p = started(area, std::string(items::SpearKind));
  p.bodies = {{Wild | 1, 1218.7, 1000, 11.2, 0, 0}};
  for (int i = 0; i < 50; ++i) p.update(area, 1, 0, false, false, Frame);
  const double predicted = p.windup.Seconds;
  // The server reports the same thrust with a smaller clock.
  protocol::Entity e = self(1160, 1000);
  e.Weapon = items::SpearKind;
  e.Activity = "thrust";
  e.Automatic = true;
  e.Facing = 2;
  e.AttackSequence = 40;
  e.AnimationTime = 0.05;
  p.reconcile(area, 49, e);
  EXPECT_TRUE(p.windup.Active);
  EXPECT_EQ(p.windup.Seconds, std::max(predicted, 0.05 + Frame));
  EXPECT_EQ(p.position.X, 1160);
}

TEST(PredictLocal, Batches) {
  client::onlineState s;
  s.area = std::make_shared<world::Map>(openMap());
  std::vector<std::vector<netcode::Input>> sent;
  s.sendInputs = [&](std::vector<netcode::Input> b) { sent.push_back(std::move(b)); };

  // Before the first snapshot the batches are empty.
  s.predictLocal(false, false, 3 * Frame, 1, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].empty());

  s.prediction = started(*s.area);
  s.inputElapsed = 0;
  sent.clear();
  s.predictLocal(false, false, Frame, 1, 0);
  s.predictLocal(false, false, Frame, 1, 0);
  EXPECT_TRUE(sent.empty());  // not on the second frame
  s.predictLocal(false, false, Frame, 1, 0);
  ASSERT_EQ(sent.size(), 1u);  // on the third
  EXPECT_EQ(sent[0].size(), 3u);
  EXPECT_EQ(sent[0].back().Seq, 3u);

  for (int i = 0; i < 60; ++i) s.predictLocal(false, false, Frame, 1, 0);
  EXPECT_EQ(sent.size(), 21u);  // one every three frames
  EXPECT_EQ(sent.back().size(), client::historyInputs);
  EXPECT_EQ(sent.back().front().Seq, 52u);
  EXPECT_EQ(sent.back().back().Seq, 63u);

  // No slot: nothing to send to, nothing breaks.
  s.sendInputs = nullptr;
  s.predictLocal(false, false, 0.25, 1, 0);
  EXPECT_EQ(s.prediction.seq, 78u);
}
