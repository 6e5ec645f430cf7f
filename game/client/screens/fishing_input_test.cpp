// Fishing input: the charge and its power, the requests online (cast, reel, one cancel when
// walking away), replies in tick order, only the reply ending the wait, the shown views,
// and the whole cycle in the preview.

#include <gtest/gtest.h>

#include <cmath>

#include "game/client/screens/screens_testing.h"
#include "game/client/screens/ui_testing.h"
#include "game/protocol/protocol.h"

namespace client {
namespace {

using engine::Key;
using screens_testing::connected;
using screens_testing::harness;
using screens_testing::meadowDefinition;
using screens_testing::preview;

items::Inventory rodPack() {
  items::Inventory inv;
  inv.Items = {{.ID = 1, .Kind = "fishing-rod", .Count = 1}};
  inv.Equipped = 1;
  return inv;
}

// Holds interact for `ticks` ticks (the press included) and releases it.
void holdInteract(harness& h, int ticks, Key extra = Key::F12, int extraFrom = -1) {
  h.src.keyDown(Key::E);
  for (int i = 0; i < ticks; ++i) {
    if (i == extraFrom) h.src.keyDown(extra);
    ASSERT_TRUE(h.tick());
    if (i == extraFrom) h.src.keyUp(extra);
  }
  h.src.keyUp(Key::E);
  ASSERT_TRUE(h.tick());
}

// Only the "fish" requests of what a held session sent.
std::vector<protocol::Message> fishRequests(harness& h) {
  std::vector<protocol::Message> out;
  for (auto& m : h.sent()) {
    if (m.Type == "fish") out.push_back(std::move(m));
  }
  return out;
}

struct onlineAngler : connected {
  onlineAngler() {
    g.inventory = rodPack();
    g.online.prediction.initialized = true;
    g.online.prediction.position = {2048, 2048};
    protocol::Entity own;
    own.ID = g.connection->id;
    own.X = own.Y = 2048;
    g.online.entities = {own};
  }
  void reply(std::uint64_t tick, std::optional<fishing::View> view, std::string text = "") {
    protocol::Message m;
    m.Type = "fishing";
    m.Tick = tick;
    m.Fishing = view;
    m.Text = std::move(text);
    g.acceptFishing(m);
  }
};

TEST(FishingInput, ChargeSetsTheCastPower) {
  onlineAngler a;
  // 0.6 s of charge (the release tick counts) casts at 0.5; 2 s stops at 1.2 s, power 1.
  holdInteract(a, 35);
  auto sent = fishRequests(a);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Action, "cast");
  EXPECT_NEAR(sent[0].CastPower, 0.5, 1e-9);
  EXPECT_TRUE(a.g.fishingInput.fishingPending);
  holdInteract(a, 120);  // pending: nothing is sent
  EXPECT_TRUE(fishRequests(a).empty());

  a.reply(1, std::nullopt);
  EXPECT_FALSE(a.g.fishingInput.fishingPending);
  holdInteract(a, 120);
  sent = fishRequests(a);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].CastPower, 1);

  // Escape while charging drops the charge: the release casts nothing.
  a.reply(2, std::nullopt);
  holdInteract(a, 30, Key::Escape, 10);
  EXPECT_TRUE(fishRequests(a).empty());
  EXPECT_FALSE(a.g.fishingInput.fishingCharging);
}

TEST(FishingInput, ReelCarriesNoPowerAndWalkingAwayCancelsOnce) {
  onlineAngler a;
  const fishing::View line{.Facing = 0, .X = 2048, .Y = 2200, .Seconds = 1, .BiteAt = 5};
  a.reply(3, line);
  ASSERT_TRUE(a.g.currentFishing());

  // Interact with a line out reels at once, with power 0: the key is left out.
  ASSERT_TRUE(a.press(Key::E));
  auto sent = fishRequests(a);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Action, "reel");
  const auto json = protocol::encodeMessage(sent[0]);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->find("cast_power"), std::string::npos) << *json;

  // The reel's reply shows the line again (not yet reeled); walking sends one "cancel".
  a.reply(4, line);
  a.src.keyDown(Key::D);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.tick());
  a.src.keyUp(Key::D);
  sent = fishRequests(a);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Action, "cancel");
  EXPECT_EQ(sent[0].CastPower, 0);
  EXPECT_EQ(sent[0].CastFacing, 0);
  EXPECT_FALSE(a.g.currentFishing());
}

TEST(FishingInput, RepliesInTickOrderAndOnlyTheReplyEndsTheWait) {
  onlineAngler a;
  const fishing::View first{.X = 1}, second{.X = 2}, older{.X = 3};
  a.g.fishingInput.fishingPending = true;
  a.reply(5, first);
  a.reply(5, second, "Line cast.");  // the same tick replaces the held view
  a.g.fishingInput.fishingPending = true;
  a.reply(4, older, "Too late.");  // an older one keeps it, but its text is shown
  EXPECT_FALSE(a.g.fishingInput.fishingPending);
  ASSERT_TRUE(a.g.fishingInput.fishingAck);
  EXPECT_EQ(a.g.fishingInput.fishingAck->X, 2);
  EXPECT_EQ(a.g.fishingInput.fishingReplyTick, 5u);
  EXPECT_EQ(a.g.lines.back(), "Too late.");

  // An error about something else leaves the cast pending: no second cast goes out. The
  // cast's own reply, a refusal, ends the wait, and the next cast goes out.
  a.g.fishingInput.fishingAck.reset();
  holdInteract(a, 10);
  ASSERT_EQ(fishRequests(a).size(), 1u);
  protocol::Message unrelated;
  unrelated.Type = "error";
  unrelated.Text = "There is nothing to pick here.";
  a.inbox(unrelated);
  ASSERT_TRUE(a.tick());
  EXPECT_TRUE(a.g.fishingInput.fishingPending);
  EXPECT_EQ(a.g.lines.back(), "There is nothing to pick here.");
  EXPECT_EQ(testsupport::dialogTitle(a.g), "Unable to complete action");
  a.g.dismissErrorDialog();
  holdInteract(a, 10);
  EXPECT_TRUE(fishRequests(a).empty()) << "a second cast while one is pending";
  a.reply(6, std::nullopt, "Cannot cast from here.");
  EXPECT_FALSE(a.g.fishingInput.fishingPending);
  EXPECT_EQ(a.g.lines.back(), "Cannot cast from here.");
  holdInteract(a, 10);
  EXPECT_EQ(fishRequests(a).size(), 1u);
}

TEST(FishingInput, ReelAndMissMarkersFadeAfter09Seconds) {
  const fishing::View reeled{.Reeling = true, .Seconds = 0.5};
  EXPECT_EQ(displayFishing(reeled, 0.3)->Seconds, 0.8);
  EXPECT_FALSE(displayFishing(reeled, 0.4));
  const fishing::View line{.Seconds = 3};
  EXPECT_EQ(displayFishing(line, 10), line);  // a line in the water is shown as it is
  EXPECT_FALSE(displayFishing(std::nullopt, 0));

  // Another player's marker ages with the snapshot.
  onlineAngler a;
  protocol::Entity other;
  other.ID = 77;
  other.Fishing = fishing::View{.Missed = true, .Seconds = 0.7};
  a.g.online.snapshotAge = 0.1;
  EXPECT_NEAR(a.g.entityFishing(other)->Seconds, 0.8, 1e-12);
  a.g.online.snapshotAge = 0.25;
  EXPECT_FALSE(a.g.entityFishing(other));
}

TEST(PreviewFishing, CastBiteAndCatch) {
  world::Definition d = meadowDefinition();
  base::Gray water = world::testing::filledMask(0);
  world::testing::paintMask(water, 4096, 4096, 0, 2048 + 60, 4096, 4096, 255);
  preview p(d, Options{.Preview = true}, water);
  p.g.inventory = rodPack();
  ASSERT_TRUE(p.tick());
  EXPECT_TRUE(p.g.fishingInput.fishingAvailable);  // the first tick tests the water

  holdInteract(p, 30);
  EXPECT_EQ(p.g.lines.back(), "Line cast. Watch the float for a bite.");
  ASSERT_TRUE(p.own().Fishing);
  EXPECT_TRUE(p.g.currentFishing());

  // Too soon: reeled in without a fish.
  ASSERT_TRUE(p.press(Key::E));
  EXPECT_EQ(p.g.lines.back(), "Reeled in too soon. Wait for a bite.");
  ASSERT_TRUE(p.own().Fishing);
  EXPECT_TRUE(p.own().Fishing->Reeling);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(p.tick());  // the marker and the cooldown pass
  EXPECT_FALSE(p.own().Fishing);

  // Cast again and wait for the bite; the catch goes into the pack.
  holdInteract(p, 30);
  while (!p.g.fishingInput.fishing.Biting()) ASSERT_TRUE(p.tick());
  ASSERT_TRUE(p.press(Key::E));
  EXPECT_EQ(p.g.lines.back(), "Caught a fish!");
  EXPECT_EQ(p.g.inventory.Count("fish"), 1u);

  // Walking off a cast line cancels it.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(p.tick());
  holdInteract(p, 30);
  ASSERT_TRUE(p.g.fishingInput.fishing.Active);
  ASSERT_TRUE(p.press(Key::A));
  EXPECT_EQ(p.g.lines.back(), "Cast canceled.");
  EXPECT_FALSE(p.g.fishingInput.fishing.Active);
}

}  // namespace
}  // namespace client
