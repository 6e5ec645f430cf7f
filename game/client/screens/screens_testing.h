#pragma once
// Fixtures of the player-action tests: a game over an open meadow driven tick by tick with
// scripted input, in the offline preview or with a held session whose outbox and inbox the
// test reads and fills.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/world/world_testing.h"
#include "tools/testserver/server.h"

namespace client::screens_testing {

// An open meadow of 4096 by 4096 with its spawn in the middle.
inline world::Definition meadowDefinition() {
  world::Definition d = world::testing::meadow();
  d.Spawn = {2048, 2048};
  return d;
}
inline std::shared_ptr<world::Map> meadowArea(const world::Definition& d = meadowDefinition(),
                                              base::Gray water = world::testing::filledMask(0)) {
  return std::make_shared<world::Map>(world::testing::mapOf(d, std::move(water)));
}

// A game over an area, driven tick by tick.
// Starts a loopback server and gives the game a live development session whose tasks
// never run (the test fills its inbox and reads its outbox). The game has no connection
// when either step fails.
inline std::unique_ptr<testserver::Server> holdDevSession(Game& g) {
  auto s = testserver::Server::Start({.port = 0, .plain = true});
  EXPECT_TRUE(s);
  if (!s) return nullptr;
  sessionLimits held;
  held.holdTasks = true;
  credentials dev;
  dev.Action = "dev";
  dev.Name = "Tester";
  auto live = connect({}, (*s)->address(), loginArea{"meadow", 4}, dev, held);
  if (!live) {
    ADD_FAILURE() << live.error().text();
    return std::move(*s);
  }
  g.connection = std::move(*live);
  g.online.beginSession(g.connection->id);
  return std::move(*s);
}

struct harness {
  explicit harness(Options o = {}, std::shared_ptr<world::Map> area = meadowArea())
      : g([&] {
          o.preferencesPath = (tmp.dir / "preferences.json").string();
          return o;
        }()) {
    g.area = std::move(area);
    g.focus = {g.area->Spawn.X, g.area->Spawn.Y};
    g.makeUI();
  }
  base::Status tick() { return g.Update(src.tick()); }
  // A tick with the key pressed (and released before the next).
  base::Status press(engine::Key k) {
    src.keyDown(k);
    auto s = tick();
    src.keyUp(k);
    return s;
  }
  // Puts the mouse cursor over a world point (the camera of the last tick).
  void aim(double wx, double wy) {
    if (g.tick == 0) {
      ASSERT_TRUE(tick());
    }
    const double s = g.renderScale();
    src.mouseMove({(wx - g.camera.X) * s + 0.5, (wy - g.camera.Y) * 0.7071067811865476 * s + 0.5});
  }
  // The sent messages of a held session's outbox, in order.
  std::vector<protocol::Message> sent() {
    std::vector<protocol::Message> out;
    while (auto m = g.connection->out.tryPop()) out.push_back(std::move(*m));
    return out;
  }
  testsupport::scratch tmp{"screens"};
  Game g;
  engine::InputSource src;
};

// A harness in the offline preview: the own entity at the spawn.
struct preview : harness {
  explicit preview(const world::Definition& d = meadowDefinition(), Options o = {.Preview = true},
                   base::Gray water = world::testing::filledMask(0))
      : harness(o, meadowArea(d, std::move(water))) {
    g.enterPreview();
  }
  protocol::Entity& own() { return g.online.entities.front(); }
};

// A harness with a live session whose tasks never run: the test fills its inbox and reads
// its outbox.
struct connected : harness {
  connected() {
    server = holdDevSession(g);
    if (!g.connection) return;
    g.ui.login->Close();
  }
  void inbox(protocol::Message m) { ASSERT_TRUE(g.connection->messages.tryPush(std::move(m))); }
  std::unique_ptr<testserver::Server> server;
};

}  // namespace client::screens_testing
