// Going down, the two-step return and its cost, body recovery online and offline, the
// bodies' labels and fades, and the fade-in and fade-out of wildlife.

#include <gtest/gtest.h>

#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/screens/screens_testing.h"
#include "game/world/world_testing.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

using testsupport::scratch;

std::shared_ptr<world::Map> meadow() {
  world::Definition d = world::testing::meadow();
  d.Spawn = {2048, 2048};
  return std::make_shared<world::Map>(world::testing::mapOf(d));
}

Options optionsIn(const scratch& tmp, bool preview) {
  Options o;
  o.Preview = preview;
  o.preferencesPath = (tmp.dir / "preferences.json").string();
  return o;
}

// The offline preview on an open meadow, the own entity at (1000, 1000).
struct previewGame {
  previewGame() : g(optionsIn(tmp, true)) {
    g.area = meadow();
    g.makeUI();
    g.enterPreview();
    own().X = own().Y = 1000;
  }
  protocol::Entity& own() { return g.online.entities.front(); }
  std::string lastLine() const { return g.lines.empty() ? std::string() : g.lines.back(); }
  scratch tmp{"defeat"};
  Game g;
};

// A game with a live session whose tasks never run; the test reads its outbox.
struct onlineGame {
  onlineGame() : g(optionsIn(tmp, false)) {
    g.area = meadow();
    g.makeUI();
    server = screens_testing::holdDevSession(g);
    if (!g.connection) return;
    g.ui.login->Close();
    g.online.prediction.initialized = true;
    g.online.prediction.position = {1000, 1000};
  }
  std::vector<protocol::Message> sent() {
    std::vector<protocol::Message> out;
    while (auto m = g.connection->out.tryPop()) out.push_back(std::move(*m));
    return out;
  }
  scratch tmp{"defeat-online"};
  std::unique_ptr<testserver::Server> server;
  Game g;
};

remains::View bodyAt(std::uint64_t id, double x, double y) { return remains::View{.ID = id, .X = x, .Y = y}; }

// ---- going down and returning ----------------------------------------------------------------

TEST(Return, OfflineCostsTheExperienceIntoTheLevelUpTo100) {
  struct row {
    std::uint64_t xp, cost;
  };
  for (auto [xp, cost] : {row{2345, 100}, row{3040, 40}, row{5000, 0}}) {
    SCOPED_TRACE(xp);
    previewGame p;
    p.g.progression.TotalXP = xp;
    p.g.online.thrust.Active = true;
    p.g.bow.Phase = "bow_draw";
    p.g.fishingInput.fishingCharging = true;
    p.g.acceptHealth({0, 100});
    // Down: every action stops and the own entity lies down.
    EXPECT_FALSE(p.g.online.thrust.Active);
    EXPECT_FALSE(p.g.bow.Active());
    EXPECT_FALSE(p.g.fishingInput.fishingCharging);
    EXPECT_EQ(p.own().Activity, "death");
    const std::uint64_t generation = p.own().Generation;

    p.g.requestReturn();  // asks
    EXPECT_TRUE(p.g.returning.returnConfirm);
    EXPECT_EQ(p.g.progression.TotalXP, xp);
    p.g.requestReturn();  // returns
    EXPECT_FALSE(p.g.returning.returnConfirm);
    EXPECT_EQ(p.g.progression.TotalXP, xp - cost);
    EXPECT_EQ(p.lastLine(),
              "Returned to Lantern Green. Lost " + std::to_string(cost) + " XP. Your items remain on your body.");
    EXPECT_EQ(p.g.online.health, (health::State{100, 100}));
    EXPECT_EQ(p.own().X, 2048);
    EXPECT_EQ(p.own().Y, 2048);
    EXPECT_EQ(p.own().Generation, generation + 1);
    EXPECT_EQ(p.own().Activity, "");
    EXPECT_EQ(p.g.shown.positions[1], (position{2048, 2048}));
    // The items lie on a body where the player fell; the body map marks it.
    EXPECT_TRUE(p.g.inventory.Items.empty());
    ASSERT_EQ(p.g.remains.Bodies.size(), 1u);
    EXPECT_EQ(p.g.remains.Bodies[0].X, 1000);
    EXPECT_EQ(p.g.bodyMap.size(), remains::BodyMapSize);
    // Not down any more: a further press does nothing.
    p.g.requestReturn();
    EXPECT_FALSE(p.g.returning.returnConfirm);
  }
}

TEST(Return, OnlineAsksThenSendsOneRequestUntilTheReply) {
  onlineGame o;
  o.g.progression.TotalXP = 3040;
  o.g.requestReturn();  // not down: nothing
  EXPECT_FALSE(o.g.returning.returnConfirm);
  o.g.acceptHealth({0, 100});

  o.g.requestReturn();
  EXPECT_TRUE(o.g.returning.returnConfirm);
  EXPECT_TRUE(o.sent().empty());
  o.g.stayDown();  // "Stay here" withdraws the question
  EXPECT_FALSE(o.g.returning.returnConfirm);
  o.g.requestReturn();
  EXPECT_TRUE(o.sent().empty());

  o.g.requestReturn();
  o.g.requestReturn();
  o.g.requestReturn();
  auto sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type, "return");
  EXPECT_EQ(sent[0].ReturnCost, 40u);
  EXPECT_TRUE(o.g.returning.returnPending);

  protocol::Message reply;
  reply.Type = "return";
  reply.Text = "Returned to Lantern Green. Lost 40 XP. Your items remain on your body.";
  reply.Health = {100, 100};
  reply.Progression = progression::State{3000};
  reply.BodyMap.assign(remains::BodyMapSize, 0x01);
  o.g.handleMessage(reply);
  EXPECT_FALSE(o.g.returning.returnPending);
  EXPECT_FALSE(o.g.returning.returnConfirm);
  EXPECT_FALSE(o.g.playerDown());
  EXPECT_EQ(o.g.progression.TotalXP, 3000u);
  EXPECT_EQ(o.g.bodyMap, reply.BodyMap);
  EXPECT_EQ(o.g.lines.back(), reply.Text);

  // A body map of another size is not taken.
  reply.BodyMap.assign(12, 0xff);
  o.g.acceptRecovery(reply);
  EXPECT_EQ(o.g.bodyMap.size(), remains::BodyMapSize);
}

// ---- recovering a body ---------------------------------------------------------------------------

TEST(Recovery, OnlineTheBodyAwaitsTheReplyThenFadesAndStaysGone) {
  onlineGame o;
  o.g.online.bodies = {bodyAt(7, 1030, 1000), bodyAt(8, 1500, 1000)};
  std::vector<drawEntity> items;
  o.g.appendBodyDrawItems(items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Your body [E]");
  EXPECT_EQ(items[1].name, "Your body");  // out of reach
  EXPECT_TRUE(items[0].corpse);
  EXPECT_EQ(items[0].asset, "wanderer");

  o.g.interact();
  o.g.interact();  // a recovery is pending: the key is taken, nothing sent
  auto sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type, "recover");
  EXPECT_EQ(sent[0].BodyID, 7u);
  ASSERT_TRUE(o.g.recovery.recoveryBody);

  // A body being recovered never shows "[E]", and stays in view when a report leaves it out.
  items.clear();
  o.g.appendBodyDrawItems(items);
  EXPECT_EQ(items[0].name, "Your body");
  o.g.online.bodies = {bodyAt(8, 1500, 1000)};
  items.clear();
  o.g.appendBodyDrawItems(items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].name, "Your body");
  EXPECT_EQ(items[1].x, 1030);
  o.g.online.bodies = {bodyAt(7, 1030, 1000), bodyAt(8, 1500, 1000)};

  protocol::Message reply;
  reply.Type = "recover";
  reply.Tick = 500;
  reply.Text = "Recovered your items.";
  reply.Inventory = items::Starter();
  o.g.handleMessage(reply);
  EXPECT_FALSE(o.g.recovery.recoveryPending);
  EXPECT_FALSE(o.g.recovery.recoveryBody);
  EXPECT_EQ(o.g.lines.back(), "Recovered your items.");
  ASSERT_EQ(o.g.online.bodies.size(), 1u);
  EXPECT_EQ(o.g.online.bodies[0].ID, 8u);
  EXPECT_EQ(o.g.online.snapshotTick, 500u);

  // A late snapshot that still lists the body is not taken.
  protocol::Message late;
  late.Type = "snapshot";
  late.World = "meadow";
  late.Tick = 480;
  late.Bodies = {bodyAt(7, 1030, 1000)};
  o.g.handleMessage(late);
  ASSERT_EQ(o.g.online.bodies.size(), 1u);
  EXPECT_EQ(o.g.online.bodies[0].ID, 8u);

  // The body fades from full to nothing in 3 seconds.
  auto fadeItem = [&]() -> std::optional<drawEntity> {
    items.clear();
    o.g.appendBodyDrawItems(items);
    for (const drawEntity& d : items) {
      if (d.x == 1030) return d;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(fadeItem());
  EXPECT_EQ(fadeItem()->tint.a, 1.0f);
  EXPECT_EQ(fadeItem()->name, "");
  o.g.advanceBodyFades(-1);  // a negative step changes nothing
  EXPECT_EQ(fadeItem()->tint.a, 1.0f);
  o.g.advanceBodyFades(1.5);
  EXPECT_FLOAT_EQ(fadeItem()->tint.a, 0.5f);
  EXPECT_FLOAT_EQ(fadeItem()->tint.r, 0.5f);
  o.g.advanceBodyFades(1.5);
  EXPECT_FALSE(fadeItem());
}

TEST(Recovery, OnlineAReplyWithoutItemsEndsTheRequestWithoutAFade) {
  onlineGame o;
  o.g.online.bodies = {bodyAt(7, 1030, 1000)};
  o.g.interact();
  protocol::Message reply;
  reply.Type = "recover";
  reply.Text = "Move within four feet of your body to recover your items.";
  o.g.handleMessage(reply);
  EXPECT_FALSE(o.g.recovery.recoveryPending);
  EXPECT_TRUE(o.g.bodyFades.empty());
  EXPECT_EQ(o.g.online.bodies.size(), 1u);
  EXPECT_EQ(o.g.lines.back(), reply.Text);
}

TEST(Recovery, OfflineReturnThenWalkBackAndRecover) {
  previewGame p;
  const std::size_t carried = p.g.inventory.Items.size();
  ASSERT_GT(carried, 0u);
  p.g.acceptHealth({0, 100});
  p.g.requestReturn();
  p.g.requestReturn();
  EXPECT_TRUE(p.g.inventory.Items.empty());

  // Down: no "[E]" and no recovery.
  p.own().X = 1020;
  p.own().Y = 1000;
  p.g.online.bodies = p.g.remains.Nearby(*p.g.area, 1020, 1000);
  p.g.acceptHealth({0, 100});
  std::vector<drawEntity> items;
  p.g.appendBodyDrawItems(items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Your body");
  EXPECT_FALSE(p.g.recoverNearbyBody());
  p.g.acceptHealth({100, 100});

  p.g.interact();
  EXPECT_EQ(p.lastLine(), "Recovered your items.");
  EXPECT_EQ(p.g.inventory.Items.size(), carried);
  EXPECT_TRUE(p.g.online.bodies.empty());
  ASSERT_EQ(p.g.bodyFades.size(), 1u);
  EXPECT_EQ(p.g.bodyMap, std::vector<std::uint8_t>(remains::BodyMapSize, 0));
}

// ---- wildlife fades ----------------------------------------------------------------------------

TEST(WildlifeFades, FadeInOnEachLifeAndFadeOutAfterDeath) {
  previewGame p;
  protocol::Entity rabbit;
  rabbit.ID = 40;
  rabbit.Asset = "rabbit";
  rabbit.Generation = 1;
  std::vector<protocol::Entity> list = {rabbit};

  struct row {
    double after, opacity;  // seconds since first seen, opacity then
  };
  p.g.shown.appearances.update(list, 1.0 / 60);
  EXPECT_EQ(p.g.wildlifeOpacity(40), 0);
  double t = 0;
  for (auto [after, opacity] : {row{0.375, 0.5}, row{0.75, 1}, row{2, 1}}) {
    p.g.shown.appearances.update(list, after - t);
    t = after;
    EXPECT_NEAR(p.g.wildlifeOpacity(40), opacity, 1e-12) << after;
  }
  p.g.shown.appearances.update(list, -5);  // a negative step counts as none, and so does NaN
  EXPECT_EQ(p.g.wildlifeOpacity(40), 1);
  p.g.shown.appearances.update(list, std::nan(""));
  EXPECT_EQ(p.g.wildlifeOpacity(40), 1);

  // A respawn under the same identity fades in again; an animal no longer listed is
  // forgotten; anything never seen is fully visible.
  list[0].Generation = 2;
  p.g.shown.appearances.update(list, 1.0 / 60);
  EXPECT_EQ(p.g.wildlifeOpacity(40), 0);
  p.g.shown.appearances.update({}, 1.0 / 60);
  EXPECT_EQ(p.g.wildlifeOpacity(40), 1);

  // A dying boar: fully visible for 4 seconds of its death, half at 5, gone from 6.
  for (auto [clock, opacity] : {row{0, 1}, row{3.9, 1}, row{5, 0.5}, row{6, 0}, row{30, 0}}) {
    p.g.shown.motions[41] = characterMotion{.activity = "death", .activityTime = clock};
    EXPECT_NEAR(p.g.wildlifeOpacity(41), opacity, 1e-12) << clock;
  }
  p.g.shown.motions[41] = characterMotion{.activity = "death", .activityTime = std::nan("")};
  EXPECT_EQ(p.g.wildlifeOpacity(41), 1);  // an unknown clock counts as the start
  p.g.shown.motions[41] = characterMotion{.activity = "injured", .activityTime = 5};
  EXPECT_NEAR(p.g.wildlifeOpacity(41), 0.5, 1e-12);
  p.g.shown.motions[41] = characterMotion{.activity = "warn", .activityTime = 30};
  EXPECT_EQ(p.g.wildlifeOpacity(41), 1);
}

// ---- sound ------------------------------------------------------------------------------------

TEST(Return, TheJumpToTheSpawnPointMakesNoFootstep) {
  previewGame p;
  engine::InputSource src;
  p.g.mobile3D = std::make_unique<mobile3DRenderer>();
  // Walk east for a second: footsteps.
  src.keyDown(engine::Key::D);
  int steps = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(p.g.Update(src.tick()));
    for (const soundEvent& e : p.g.collectSounds(1.0 / 60)) steps += e.kind <= soundDirt ? 1 : 0;
  }
  src.keyUp(engine::Key::D);
  EXPECT_GT(steps, 2);
  p.g.acceptHealth({0, 100});
  ASSERT_TRUE(p.g.Update(src.tick()));
  (void)p.g.collectSounds(1.0 / 60);
  p.g.requestReturn();
  p.g.requestReturn();
  ASSERT_EQ(p.own().X, 2048);
  // The tick after the return observes the entity at the spawn point with a new
  // generation: no footstep for the jump.
  p.g.acceptHealth({100, 100});
  ASSERT_TRUE(p.g.Update(src.tick()));
  for (const soundEvent& e : p.g.collectSounds(1.0 / 60)) EXPECT_GT(e.kind, soundDirt);
}

}  // namespace
}  // namespace client
