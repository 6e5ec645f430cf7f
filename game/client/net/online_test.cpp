// Prediction and snapshot acceptance against the loopback test server, without a window:
// the test plays the game loop's part (frames of 1/60 s of game time, the session's inbox
// drained every frame) at most at twice the real-time pace, kept by the server's ticks: six
// frames a tick, and never far ahead of the acknowledged inputs, so a busy machine slows
// the run down without changing what it sees.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "game/client/net/movement.h"
#include "game/client/net/session.h"
#include "game/world/map.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

using namespace std::chrono_literals;

constexpr double Frame = 1.0 / 60;
const loginArea login{"lantern-woodlands", 4};

// One client playing against one in-process server.
class onlineRun {
 public:
  // Starts the server and logs in with the development login over plain TCP; the loaded
  // area is the server's meadow under the identifier `areaID`.
  bool start(testserver::Options o, std::string areaID = login.ID) {
    o.port = 0;
    o.plain = true;
    auto s = testserver::Server::Start(std::move(o));
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return false;
    }
    server = std::move(*s);
    credentials c;
    c.Action = "dev";
    c.Name = "Walker";
    auto conn = connect({}, server->address(), login, c);
    if (!conn) {
      ADD_FAILURE() << conn.error().text();
      return false;
    }
    session = *conn;
    state.area = std::make_shared<world::Map>(testserver::MovementArea());
    state.area->ID = std::move(areaID);
    state.playerID = session->id;
    state.sendInputs = [s = session](std::vector<netcode::Input> batch) { s->sendInputs(std::move(batch)); };
    return true;
  }

  ~onlineRun() {
    if (session) session->close();
  }

  // Runs frames of the game loop with a movement input.
  void frames(int n, int dx, int dy) {
    for (int i = 0; i < n; ++i) {
      const std::uint64_t seq = state.prediction.seq;
      state.predictLocal(false, false, Frame, dx, dy);
      if (state.prediction.seq != seq) predicted[state.prediction.seq] = state.prediction.position;
      drain();
      state.snapshotAge += Frame;
      ++framesThisTick;
      pace();
    }
  }

  // Runs frames until the condition holds, at most `limit`.
  bool framesUntil(const std::function<bool()>& cond, int limit, int dx = 0, int dy = 0) {
    for (int i = 0; i < limit; ++i) {
      if (cond()) return true;
      frames(1, dx, dy);
    }
    return cond();
  }

  // Walks until the prediction has started and the server has acknowledged a compared
  // input: the point from which a change made by the server shows as one.
  bool walkUntilAcknowledged(int dx, int dy) {
    return framesUntil([&] { return state.prediction.initialized && compared > 0; }, 200, dx, dy);
  }

  // The prediction right after input `seq`.
  position predictedAt(std::uint64_t seq) const {
    auto it = predicted.find(seq);
    return it == predicted.end() ? position{} : it->second;
  }

  // A correction: the server's view at an acknowledged input differed from the prediction.
  struct correction {
    std::uint64_t ack = 0;
    position predictedAtAck, reported, before, after;  // `after` is the prediction once reconciled
  };
  // A new generation seen in a snapshot.
  struct rebirth {
    std::uint64_t ack = 0, generation = 0;
  };

  std::unique_ptr<testserver::Server> server;
  std::shared_ptr<client::session> session;
  onlineState state;
  std::map<std::uint64_t, position> predicted;  // by input: the prediction right after it
  std::uint64_t checkFrom = 1;                  // acknowledgements from this input on are compared
  int compared = 0;                             // acknowledgements compared
  std::vector<correction> corrections;
  std::vector<rebirth> rebirths;
  std::vector<protocol::Message> areaChanges;  // first snapshots that asked for an area change

 private:
  // Frames of one server tick: 0.1 s of game time in its 0.05 s.
  static constexpr int framesPerTick = 6;
  // The most inputs made beyond the acknowledged one; the prediction stops at 120.
  static constexpr std::uint64_t inputsAhead = 60;

  // Waits, after a frame, for the server's next tick once this one has had its frames, and
  // for acknowledgements while the inputs run too far ahead of them (taking the snapshots
  // meanwhile, as frames would). A server that stops ticking fails the test instead of
  // hanging it.
  void pace() {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    auto waitUntil = [&](const std::function<bool()>& cond, const char* what) {
      while (!cond()) {
        if (std::chrono::steady_clock::now() > giveUp) {
          ADD_FAILURE() << "gave up waiting for " << what;
          return;
        }
        std::this_thread::sleep_for(1ms);
      }
    };
    if (framesThisTick == 1) tickSeen = server->tick();
    if (framesThisTick >= framesPerTick) {
      waitUntil([&] { return server->tick() > tickSeen; }, "the server's next tick");
      framesThisTick = 0;
    }
    waitUntil(
        [&] {
          drain();
          const prediction& p = state.prediction;
          return !p.initialized || p.seq <= p.ack + inputsAhead;
        },
        "acknowledgements");
  }

  void drain() {
    while (auto m = session->messages.tryPop()) {
      if (m->Type == "snapshot") take(std::move(*m));
    }
  }

  int framesThisTick = 0;
  std::uint64_t tickSeen = 0;

  void take(protocol::Message m) {
    if (state.startsAreaChange(m)) {
      areaChanges.push_back(std::move(m));
      return;
    }
    const protocol::Entity* me = nullptr;
    for (const auto& e : m.Entities) {
      if (e.ID == state.playerID) me = &e;
    }
    const prediction& p = state.prediction;
    const bool reborn = me != nullptr && p.initialized && me->Generation != p.generation;
    const bool comparable = me != nullptr && p.initialized && !reborn && m.Ack >= checkFrom && m.Ack >= p.ack &&
                            m.Ack <= p.seq && predicted.contains(m.Ack);
    const position reported = me ? position{me->X, me->Y} : position{};
    const position before = p.position;
    const std::uint64_t tick = state.snapshotTick;
    const std::uint64_t ack = m.Ack;
    state.acceptSnapshot(std::move(m));
    if (state.snapshotTick == tick) return;  // not taken
    if (reborn) {
      rebirths.push_back({ack, p.generation});
      predicted.clear();
      checkFrom = ack + 1;
      return;
    }
    if (!comparable) return;
    ++compared;
    if (predicted[ack] != reported) {
      corrections.push_back({ack, predicted[ack], reported, before, p.position});
      checkFrom = p.seq + 1;  // the inputs made so far were predicted from the old view
    } else {
      EXPECT_EQ(p.position, before) << "the replay moved the prediction at ack " << ack;
    }
  }
};

TEST(Online, WalkingUnderLossNeedsNoCorrection) {
  testserver::Options o;
  o.loss = 10;
  onlineRun run;
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.framesUntil([&] { return run.state.prediction.initialized; }, 120));
  const position start = run.state.prediction.position;

  // Five seconds of game time: east, south-east, then south.
  run.frames(100, 1, 0);
  run.frames(100, 1, 1);
  run.frames(100, 0, 1);
  // Stand still until the server has acknowledged every input of the walk.
  const std::uint64_t walked = run.state.prediction.seq;
  ASSERT_TRUE(run.framesUntil([&] { return run.state.prediction.ack >= walked; }, 120));
  const position end = run.predictedAt(walked);

  EXPECT_TRUE(run.corrections.empty()) << run.corrections.size() << " corrections, the first at input "
                                       << run.corrections.front().ack;
  EXPECT_GE(run.compared, 30);
  const double diagonal = 100 * (4 / std::sqrt(2.0));
  EXPECT_NEAR(end.X, start.X + 400 + diagonal, 1e-6);
  EXPECT_NEAR(end.Y, start.Y + diagonal + 400, 1e-6);
  EXPECT_EQ(run.state.prediction.position, end);
  // Every input went up in about four batches.
  std::map<std::uint64_t, int> carried;
  for (const auto& b : run.server->batches()) {
    for (const auto& in : b.inputs) ++carried[in.Seq];
  }
  EXPECT_GE(carried.size(), walked);
  EXPECT_GE(carried[150], 3);
}

TEST(Online, TeleportIsTakenOver) {
  onlineRun run;
  ASSERT_TRUE(run.start({}));
  ASSERT_TRUE(run.walkUntilAcknowledged(0, 1));
  run.server->move(run.state.playerID, 600, 0);
  ASSERT_TRUE(run.framesUntil([&] { return !run.corrections.empty(); }, 200, 0, 1));
  const auto& c = run.corrections.front();
  EXPECT_EQ(c.reported.X, c.predictedAtAck.X + 600);
  EXPECT_EQ(c.reported.Y, c.predictedAtAck.Y);
  // The pending inputs replay from the new place: the whole prediction moved 600 east.
  EXPECT_EQ(c.after.X, c.before.X + 600);
  EXPECT_EQ(c.after.Y, c.before.Y);
  // And the prediction holds from there on.
  run.frames(60, 0, -1);
  const std::uint64_t walked = run.state.prediction.seq;
  ASSERT_TRUE(run.framesUntil([&] { return run.state.prediction.ack >= walked; }, 120));
  EXPECT_EQ(run.corrections.size(), 1u);
}

TEST(Online, NewGenerationRestartsTheInputs) {
  onlineRun run;
  ASSERT_TRUE(run.start({}));
  ASSERT_TRUE(run.walkUntilAcknowledged(1, 0));
  run.server->newGeneration(run.state.playerID);
  ASSERT_TRUE(run.framesUntil([&] { return !run.rebirths.empty(); }, 200, 1, 0));
  const auto r = run.rebirths.front();
  EXPECT_EQ(r.generation, 2u);
  EXPECT_EQ(run.state.prediction.seq, r.ack);
  EXPECT_TRUE(run.state.prediction.pending.empty());

  // The next input follows the acknowledged one, in the new epoch, and the server takes it.
  run.frames(1, 1, 0);
  ASSERT_FALSE(run.state.prediction.pending.empty());
  EXPECT_EQ(run.state.prediction.pending.front().Seq, r.ack + 1);
  EXPECT_EQ(run.state.prediction.pending.front().Epoch, 2u);
  run.frames(60, 1, 0);
  std::uint64_t walked = run.state.prediction.seq;
  ASSERT_TRUE(run.framesUntil([&] { return run.state.prediction.ack >= walked; }, 120));
  bool applied = false;
  for (const auto& b : run.server->batches()) {
    for (const auto& in : b.inputs) applied = applied || (in.Epoch == 2 && in.Seq == r.ack + 1);
  }
  EXPECT_TRUE(applied);
  // The acknowledgements agree with the prediction throughout: the server acknowledges only
  // inputs it applied, so the inputs of the old life still on their way are never taken for
  // those of the new one.
  const int compared = run.compared;
  run.frames(60, 0, 1);
  walked = run.state.prediction.seq;
  ASSERT_TRUE(run.framesUntil([&] { return run.state.prediction.ack >= walked; }, 120));
  EXPECT_GT(run.compared, compared);
  EXPECT_TRUE(run.corrections.empty()) << run.corrections.size() << " corrections, the first at input "
                                       << run.corrections.front().ack;
}

TEST(Online, StaleAreaEpochIsIgnored) {
  onlineRun run;
  ASSERT_TRUE(run.start({}));
  run.state.areaEpoch = 1;  // the server's snapshots still carry epoch 0
  run.frames(30, 1, 0);
  EXPECT_FALSE(run.state.hasSnapshot);
  EXPECT_FALSE(run.state.prediction.initialized);
  EXPECT_TRUE(run.state.entities.empty());
  EXPECT_TRUE(run.areaChanges.empty());  // not a first-area change either: our epoch is not 0
  // The batches went up all the same, empty: they tell the server where to send snapshots.
  EXPECT_FALSE(run.server->batches().empty());
  for (const auto& b : run.server->batches()) EXPECT_TRUE(b.inputs.empty());
}

TEST(Online, FirstSnapshotOfAnotherAreaStartsAnAreaChange) {
  onlineRun run;
  ASSERT_TRUE(run.start({}, "meadow"));
  ASSERT_TRUE(run.framesUntil([&] { return !run.areaChanges.empty(); }, 120));
  const protocol::Message& first = run.areaChanges.front();
  EXPECT_EQ(first.World, login.ID);
  bool hasSelf = false;
  for (const auto& e : first.Entities) hasSelf = hasSelf || e.ID == run.state.playerID;
  EXPECT_TRUE(hasSelf);
  EXPECT_FALSE(run.state.hasSnapshot);

  // The loop loads the named area; the snapshots are taken from then on.
  run.state.area->ID = first.World;
  ASSERT_TRUE(run.framesUntil([&] { return run.state.prediction.initialized; }, 120));
  EXPECT_TRUE(run.state.hasSnapshot);
  const auto changes = run.areaChanges.size();
  run.frames(10, 0, 0);
  EXPECT_EQ(run.areaChanges.size(), changes);
}

}  // namespace
}  // namespace client
