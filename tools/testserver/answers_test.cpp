// The server's answers by the shared rules: equipping, trade at a stand, fishing.

#include "tools/testserver/answers.h"

#include <gtest/gtest.h>

#include "game/world/world_testing.h"

namespace testserver {
namespace {

// Rules over a meadow with a butcher and an outfitter, and a pond south of (2048, 2048).
playerRules market() {
  world::Definition d = world::testing::meadow();
  world::Object butcher = world::testing::circle("stall", 1000, 1000, 40);
  butcher.VendorID = "butcher";
  butcher.VendorKind = items::Merchant("butcher-tanner");
  world::Object outfitter = world::testing::circle("stall", 1400, 1000, 40);
  outfitter.VendorID = "outfitter";
  outfitter.VendorKind = items::Merchant("outfitter");
  d.Objects = {butcher, outfitter};
  d.Sprites["stall"] = "assets/stall.png";
  base::Gray water = world::testing::filledMask(0);
  world::testing::paintMask(water, 4096, 4096, 0, 2048 + 60, 4096, 4096, 255);
  playerRules rules;
  rules.area = std::make_shared<world::Map>(world::testing::mapOf(d, water));
  return rules;
}

protocol::Message request(std::string type) {
  protocol::Message m;
  m.Type = std::move(type);
  return m;
}

TEST(Answers, TradeByTheItemRules) {
  playerRules r = market();
  r.inventory.Items.push_back({.ID = 2, .Kind = "rabbit-meat", .Count = 3});
  protocol::Message sell = request("sell");
  sell.VendorID = "butcher";
  sell.ItemID = 2;
  sell.Count = 3;
  auto got = answer(r, sell, 0, 0, 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Type, "sale");
  EXPECT_EQ(got->Text, "Sold 3 for 3c.");
  ASSERT_TRUE(got->Inventory);
  EXPECT_EQ(got->Inventory->Copper, 3u);

  // Buying what the purse cannot pay: a "purchase" with the reason and the same pack.
  protocol::Message buy = request("buy");
  buy.VendorID = "outfitter";
  buy.ItemKind = "woodland-bow";
  buy.Count = 1;
  got = answer(r, buy, 0, 0, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Type, "purchase");
  ASSERT_TRUE(got->Inventory);
  EXPECT_EQ(got->Inventory->Copper, 3u);
  EXPECT_FALSE(got->Text.empty());
  buy.ItemKind = "arrow";
  got = answer(r, buy, 0, 0, 3);
  EXPECT_EQ(got->Text, "Bought Arrows for 1c.");
  EXPECT_EQ(r.inventory.Count("arrow"), 1u);

  // A type the rules do not answer.
  EXPECT_FALSE(answer(r, request("chat"), 0, 0, 5));
}

// Every refused request is answered with the reply the client waits for (its pending flag
// ends only there), carrying the reason and the pack as it was.
TEST(Answers, RefusalsComeAsTheRequestsOwnReply) {
  struct Case {
    std::string request;  // as the client sends it
    std::string type, text;
    bool garden = false;
  } cases[] = {
      {R"({"type":"equip","item_id":99,"slot":"held"})", "inventory", "That item cannot be equipped there."},
      {R"({"type":"sell","vendor_id":"nowhere","item_id":1,"count":1})", "sale", "There is no vendor here."},
      {R"({"type":"sell","vendor_id":"butcher","item_id":1,"count":1})", "sale",
       "Butcher & Tanner does not buy that item."},
      {R"({"type":"sell_all","vendor_id":"butcher","sale_stacks":[{"item_id":2,"count":1}]})", "sale",
       "You have nothing to sell."},
      {R"({"type":"buy","vendor_id":"nowhere","item_kind":"arrow","count":1})", "purchase", "There is no vendor here."},
      {R"({"type":"buy","vendor_id":"outfitter","item_kind":"woodland-bow","count":1})", "purchase",
       "Not enough copper. You need 15c."},
      {R"({"type":"harvest","plant_id":"bush"})", "harvest", "There is nothing to pick here."},
      {R"({"type":"harvest","plant_id":"bush"})", "harvest", "Move within four feet of the berry plant.", true},
      {R"({"type":"fish","action":"cast"})", "fishing", "Equip a fishing rod first."},
      {R"({"type":"fish","action":"juggle"})", "fishing", "Unknown fishing action."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const auto request = protocol::decodeMessage(c.request);
    ASSERT_TRUE(request) << request.error().text();
    playerRules r = market();
    if (c.garden) r.garden = forage::New(r.area);
    const items::Inventory before = r.inventory;
    const auto got = answer(r, *request, 2048, 2048, 3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Type, c.type);
    EXPECT_EQ(got->Text, c.text);
    EXPECT_EQ(r.inventory, before);
    if (c.type == "fishing") {
      EXPECT_EQ(got->Tick, 3u);
      EXPECT_FALSE(got->Fishing);
    } else {
      EXPECT_EQ(got->Inventory, std::optional(before));
    }
  }
}

TEST(Answers, EquipAndFish) {
  playerRules r = market();
  r.inventory.Items.push_back({.ID = 2, .Kind = "fishing-rod", .Count = 1});
  protocol::Message equip = request("equip");
  equip.ItemID = 2;
  equip.Slot = "held";
  auto got = answer(r, equip, 0, 0, 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Type, "inventory");
  EXPECT_EQ(got->Inventory->Weapon(), "fishing-rod");

  protocol::Message cast = request("fish");
  cast.Action = "cast";
  got = answer(r, cast, 2048, 2048, 7);
  EXPECT_EQ(got->Type, "fishing");
  EXPECT_EQ(got->Tick, 7u);
  EXPECT_EQ(got->Text, "Line cast. Watch the float for a bite.");
  ASSERT_TRUE(got->Fishing);

  // The line bites within 8 s; the reel then catches.
  for (int i = 0; i < 200 && !r.line.Biting(); ++i) advance(r, 0.05, 2048, 2048, 8);
  ASSERT_TRUE(r.line.Biting());
  protocol::Message reel = request("fish");
  reel.Action = "reel";
  got = answer(r, reel, 2048, 2048, 9);
  EXPECT_EQ(got->Text, "Caught a fish!");
  ASSERT_TRUE(got->Inventory);
  EXPECT_EQ(got->Inventory->Count("fish"), 1u);

  // Walking off a cast line takes it out, and the player hears of it.
  for (int i = 0; i < 20; ++i) advance(r, 0.05, 2048, 2048, 10);
  ASSERT_TRUE(answer(r, cast, 2048, 2048, 11));
  ASSERT_TRUE(r.line.Active);
  auto moved = advance(r, 0.05, 2048 + 50, 2048, 12);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->Text, "Cast canceled.");
  EXPECT_FALSE(moved->Fishing);
}

}  // namespace
}  // namespace testserver
