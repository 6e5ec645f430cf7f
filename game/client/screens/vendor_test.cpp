// Trade at the stands: opening by reach, selling one stack, the sell-all review, buying at
// the outfitter, the online requests and replies with their coin sound, and closing the
// window out of reach.

#include <gtest/gtest.h>

#include "game/client/core/audio.h"
#include "game/client/screens/screens_testing.h"
#include "game/client/screens/ui_testing.h"

namespace client {
namespace {

using engine::Key;
using screens_testing::connected;
using screens_testing::harness;
using screens_testing::preview;

// A meadow with the butcher north of the spawn and the outfitter far east.
world::Definition marketDefinition() {
  world::Definition d = screens_testing::meadowDefinition();
  world::Object butcher = world::testing::circle("stall", 2048, 2048 - 100, 40);
  butcher.VendorID = "butcher";
  butcher.VendorKind = items::Merchant("butcher-tanner");
  world::Object outfitter = world::testing::circle("stall", 3000, 2048 - 100, 40);
  outfitter.VendorID = "outfitter";
  outfitter.VendorKind = items::Merchant("outfitter");
  d.Objects = {butcher, outfitter};
  d.Sprites["stall"] = "assets/stall.png";
  return d;
}

// A hunter's pack: the spear held, two stacks of rabbit meat and a skin.
items::Inventory hunterPack() {
  items::Inventory inv;
  inv.Items = {{.ID = 1, .Kind = "woodland-spear", .Count = 1},
               {.ID = 2, .Kind = "rabbit-meat", .Count = 3},
               {.ID = 3, .Kind = "rabbit-meat", .Count = 4},
               {.ID = 4, .Kind = "rabbit-skin", .Count = 2}};
  inv.Equipped = 1;
  return inv;
}

std::vector<std::string> texts(const vendorScreen& v) {
  std::vector<std::string> out;
  for (const vendorLine& l : v.lines) out.push_back(l.text);
  return out;
}

struct market : preview {
  market() : preview(marketDefinition()) { g.inventory = hunterPack(); }
};

TEST(Vendor, InteractOpensTheStandInReachAndSellsOnlyTheFirstStack) {
  market m;
  ASSERT_TRUE(m.press(Key::E));
  ASSERT_TRUE(m.g.vendorOpen());
  EXPECT_EQ(m.g.trade.vendorID, "butcher");
  EXPECT_EQ(m.g.trade.nearbyVendorID, "butcher");
  const vendorScreen& v = m.g.vendorView;
  EXPECT_EQ(v.title, "Butcher & Tanner");
  EXPECT_EQ(texts(v), (std::vector<std::string>{
                          "Rabbit and boar meat and skins: 1c each.", "Your coins: 0c",
                          "Choose a stack to sell. Walk away or press E / Escape to close."}));
  EXPECT_EQ(v.sell[0].text, "Sell all rabbit meat (3) \u00b7 3c");
  EXPECT_FALSE(v.sell[0].disabled);
  EXPECT_EQ(m.g.ui.vendorWindow->Title, "Butcher & Tanner");
  EXPECT_EQ(m.g.ui.sellButtons[0]->Text, v.sell[0].text);
  EXPECT_FALSE(m.g.ui.sellRows[0]->Invisible);
  EXPECT_EQ(m.g.ui.sellRows[0]->Size.Y, 36);
  EXPECT_TRUE(m.g.ui.sellRows[4]->Invisible);  // berries
  EXPECT_EQ(m.g.ui.sellRows[4]->Size.Y, 0);
  EXPECT_TRUE(m.g.ui.sellButtons[2]->Disabled);
  EXPECT_TRUE(v.sell[2].visible);  // boar meat: accepted, nothing to sell
  EXPECT_TRUE(v.sell[2].disabled);
  EXPECT_FALSE(v.sell[4].visible);  // berries go to the produce merchant
  EXPECT_EQ(v.sellAll.text, "Sell all\u2026 \u00b7 9c");

  m.g.sellToVendor("rabbit-meat");
  EXPECT_EQ(m.g.lines.back(), "Sold 3 for 3c.");
  EXPECT_EQ(m.g.inventory.Copper, 3u);
  EXPECT_EQ(m.g.inventory.Count("rabbit-meat"), 4u);
  EXPECT_EQ(v.sell[0].text, "Sell all rabbit meat (4) \u00b7 4c");
  EXPECT_EQ(texts(v)[1], "Your coins: 3c");

  // Interact again closes it, and the stand is forgotten.
  ASSERT_TRUE(m.press(Key::E));
  EXPECT_FALSE(m.g.vendorOpen());
  EXPECT_EQ(m.g.trade.vendorID, "");
}

TEST(Vendor, SellAllReviewsFirstAndAChangedPackIsReviewedAnew) {
  market m;
  ASSERT_TRUE(m.press(Key::E));
  m.g.sellAllAtVendor();
  const vendorScreen& v = m.g.vendorView;
  EXPECT_EQ(texts(v), (std::vector<std::string>{"Confirm sale:", "Total: 9c", "Rabbit meat \u00d73", "Rabbit meat \u00d74",
                                                "Rabbit skin \u00d72", "Your spear stays in your pack."}));
  EXPECT_EQ(v.sellAll.text, "Confirm sale \u00b7 9c");
  EXPECT_TRUE(v.cancel.visible);
  EXPECT_TRUE(v.sell[0].disabled);
  EXPECT_EQ(m.g.inventory.Copper, 0u);

  // The pack changes before the confirmation: the press shows the new review, sells nothing.
  m.g.inventory.Items.push_back({.ID = 5, .Kind = "boar-skin", .Count = 1});
  m.g.sellAllAtVendor();
  EXPECT_EQ(m.g.inventory.Copper, 0u);
  EXPECT_EQ(texts(v)[1], "Total: 10c");
  m.g.sellAllAtVendor();
  EXPECT_EQ(m.g.lines.back(), "Sold all reviewed items for 10c.");
  EXPECT_EQ(m.g.inventory.Copper, 10u);
  EXPECT_TRUE(m.g.trade.saleConfirmation.empty());
  EXPECT_EQ(m.g.inventory.Items.size(), 1u);  // the held spear stays

  // Nothing left: an error line and the dialog.
  m.g.sellAllAtVendor();
  EXPECT_TRUE(m.g.ui.errorWindow);
  EXPECT_EQ(testsupport::dialogTitle(m.g), "Unable to complete action");
  EXPECT_EQ(m.g.lines.back(), testsupport::dialogText(m.g));

  // Cancel drops a review.
  m.g.dismissErrorDialog();
  m.g.inventory.Items.push_back({.ID = 6, .Kind = "rabbit-skin", .Count = 1});
  m.g.sellAllAtVendor();
  EXPECT_EQ(texts(v).back(), "Your spear stays in your pack.");
  m.g.cancelSaleReview();
  EXPECT_TRUE(m.g.trade.saleConfirmation.empty());
  EXPECT_FALSE(v.cancel.visible);
}

TEST(Vendor, OutOfReachTheWindowClosesInsteadOfTrading) {
  market m;
  ASSERT_TRUE(m.press(Key::E));
  ASSERT_TRUE(m.g.vendorOpen());
  m.own().X += 400;  // walked off (the list is rebuilt from the own entity each tick)
  m.g.sellToVendor("rabbit-meat");
  EXPECT_FALSE(m.g.vendorOpen());
  EXPECT_EQ(m.g.inventory.Copper, 0u);

  // Away from every stand, interact opens nothing; the window rebuilt there reads "Vendor".
  ASSERT_TRUE(m.press(Key::E));
  EXPECT_FALSE(m.g.vendorOpen());
  EXPECT_EQ(m.g.trade.nearbyVendorID, "");
  m.g.refreshVendor();
  EXPECT_EQ(m.g.vendorView.title, "Vendor");

  // Back in reach and open; walking away closes it within the tick.
  m.own().X -= 400;
  ASSERT_TRUE(m.press(Key::E));
  ASSERT_TRUE(m.g.vendorOpen());
  m.own().X += 400;
  ASSERT_TRUE(m.tick());
  EXPECT_FALSE(m.g.vendorOpen());
  EXPECT_EQ(m.g.trade.vendorID, "");
}

TEST(Outfitter, TooPoorBuysAreDisabledWithTheirTooltip) {
  market m;
  m.own().X = 3000;
  ASSERT_TRUE(m.press(Key::E));
  ASSERT_EQ(m.g.trade.vendorID, "outfitter");
  const vendorScreen& v = m.g.vendorView;
  EXPECT_EQ(v.title, "Woodland Outfitter");
  EXPECT_FALSE(v.sellAllRow);
  ASSERT_EQ(v.buy.size(), 9u);
  ASSERT_EQ(v.lines.size(), 10u);
  EXPECT_EQ(v.lines[0].text, "Your coins: 0c");
  EXPECT_EQ(v.lines[0].icon, "coin");
  for (const vendorBuyButton& b : v.buy) {
    EXPECT_TRUE(b.button.disabled) << b.kind;
    EXPECT_TRUE(b.button.tooltip.ends_with("\nNot enough copper.")) << b.kind;
  }
  // The window's own items: every Buy button disabled with that tooltip, no sell rows.
  ASSERT_TRUE(m.g.ui.vendorWindow);
  EXPECT_EQ(m.g.ui.vendorWindow->Title, "Woodland Outfitter");
  const vorn::ItemRef& bowButton = m.g.ui.buyButtons.at("woodland-bow");
  EXPECT_TRUE(bowButton->Disabled);
  EXPECT_EQ(bowButton->Text, "Buy \u00b7 15c");
  EXPECT_TRUE(bowButton->tooltipRaw.ends_with("Not enough copper.")) << bowButton->tooltipRaw;
  for (std::size_t k = 0; k < m.g.ui.sellRows.size(); ++k) {
    EXPECT_TRUE(m.g.ui.sellRows[k]->Invisible);
    EXPECT_EQ(m.g.ui.sellRows[k]->Size.Y, 0);
  }
  EXPECT_EQ(m.g.ui.sellAllRow->Size.Y, 0);
  const vendorBuyButton& bow = v.buy[7];
  ASSERT_EQ(bow.kind, "woodland-bow");
  EXPECT_EQ(bow.button.text, "Buy \u00b7 15c");
  EXPECT_EQ(v.lines[8].text, "Woodland bow\nRanged weapon \u00b7 owned: 0");
  EXPECT_EQ(v.lines[8].action, "woodland-bow");
  EXPECT_EQ(v.lines[8].tooltip,
            "Buy one woodland bow for 15c.\nHold left-click to draw; release early to shoot closer. Full draw reaches 40 "
            "feet. Requires arrows.\nNot enough copper.");
  EXPECT_EQ(v.lines[1].text, "Leather boots\nBrown \u00b7 owned: 0") << v.lines[1].tooltip;

  // With 16 copper the bow can be bought; the arrows then cost 1 each and 15 is too much.
  m.g.inventory.Copper = 16;
  m.g.refreshVendor();
  EXPECT_FALSE(bow.button.disabled);
  EXPECT_EQ(bow.button.tooltip.find("Not enough"), std::string::npos);
  EXPECT_FALSE(bowButton->Disabled);
  m.g.buyFromVendor("woodland-bow");
  EXPECT_EQ(m.g.lines.back(), "Bought Woodland bow for 15c.");
  EXPECT_EQ(v.lines[0].text, "Your coins: 1c");
  EXPECT_EQ(v.lines[8].text, "Woodland bow\nRanged weapon \u00b7 owned: 1");
  EXPECT_TRUE(v.buy[7].button.disabled);
  EXPECT_FALSE(v.buy[8].button.disabled);
  // A refused purchase opens "Unable to buy" and adds no line.
  const std::size_t lines = m.g.lines.size();
  m.g.buyFromVendor("woodland-bow");
  EXPECT_EQ(m.g.lines.size(), lines);
  EXPECT_TRUE(m.g.ui.errorWindow);
  EXPECT_EQ(testsupport::dialogTitle(m.g), "Unable to buy");
}

// A held session at the butcher with a game audio whose coin bank counts the sounds.
struct onlineMarket : connected {
  onlineMarket() {
    g.area = screens_testing::meadowArea(marketDefinition());
    g.inventory = hunterPack();
    g.online.prediction.initialized = true;
    g.online.prediction.position = {2048, 2048};
    auto ctx = engine::AudioContext::create(gameSampleRate);
    EXPECT_TRUE(ctx) << ctx.error().text();
    if (!ctx) return;
    context = std::move(*ctx);
    g.audio = std::make_unique<gameAudio>();
    auto pcm = std::make_shared<const std::vector<std::uint8_t>>(std::size_t{gameSampleRate} * 4, 0);
    g.audio->samples[soundCoin].assign(2, pcm);
    g.audio->newPlayer = [this](const engine::PCMData& data) { return context->newPlayerFromBytes(data); };
  }
  ~onlineMarket() {
    if (g.audio) g.audio->close();
    g.audio.reset();
  }
  protocol::Message reply(std::string type, std::uint64_t copper, std::string text) {
    protocol::Message m;
    m.Type = std::move(type);
    m.Text = std::move(text);
    items::Inventory inv = g.inventory;
    inv.Copper = copper;
    m.Inventory = inv;
    return m;
  }
  std::unique_ptr<engine::AudioContext> context;
};

TEST(VendorOnline, RequestsRepliesAndTheCoinSound) {
  onlineMarket o;
  ASSERT_TRUE(o.g.audio);
  o.g.toggleVendor();
  ASSERT_TRUE(o.g.vendorOpen());
  o.g.sellToVendor("rabbit-meat");
  auto sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type, "sell");
  EXPECT_EQ(sent[0].VendorID, "butcher");
  EXPECT_EQ(sent[0].ItemID, 2u);
  EXPECT_EQ(sent[0].Count, 3u);
  EXPECT_TRUE(o.g.trade.salePending);
  EXPECT_EQ(texts(o.g.vendorView).back(), "Selling\u2026");
  EXPECT_TRUE(o.g.vendorView.sell[0].disabled);
  o.g.buyFromVendor("arrow");  // refused while pending
  EXPECT_TRUE(o.sent().empty());

  // The copper rose: one coin sound. A reply with the same copper: none.
  o.g.acceptSale(o.reply("sale", 3, "Sold 3 rabbit meat for 3c."));
  EXPECT_FALSE(o.g.trade.salePending);
  EXPECT_EQ(o.g.audio->clock, 1u);
  EXPECT_EQ(o.g.inventory.Copper, 3u);
  o.g.trade.salePending = true;
  o.g.acceptSale(o.reply("sale", 3, "Nothing sold."));
  EXPECT_EQ(o.g.audio->clock, 1u);

  // A purchase: a sound when the copper fell; otherwise "Unable to buy" with the text.
  o.g.trade.salePending = true;
  o.g.acceptPurchase(o.reply("purchase", 2, "Bought Arrow for 1c."));
  EXPECT_EQ(o.g.audio->clock, 2u);
  EXPECT_FALSE(o.g.ui.errorWindow);
  o.g.trade.salePending = true;
  o.g.acceptPurchase(o.reply("purchase", 2, "You cannot afford that."));
  EXPECT_EQ(o.g.audio->clock, 2u);
  ASSERT_TRUE(o.g.ui.errorWindow);
  EXPECT_EQ(testsupport::dialogTitle(o.g), "Unable to buy");
  EXPECT_EQ(testsupport::dialogText(o.g), "You cannot afford that.");
  EXPECT_EQ(o.g.lines.back(), "You cannot afford that.");
  o.g.dismissErrorDialog();

  // An error about something else answers no trade: the sale stays pending and nothing is
  // asked twice. Its own reply, a refusal, ends the wait, and trade goes on.
  o.g.sellAllAtVendor();
  o.g.sellAllAtVendor();
  sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type, "sell_all");
  EXPECT_EQ(sent[0].SaleStacks, (std::vector<items::SaleStack>{{2, 3}, {3, 4}, {4, 2}}));
  protocol::Message unrelated;
  unrelated.Type = "error";
  unrelated.Text = "There is nothing to pick here.";
  o.inbox(unrelated);
  ASSERT_TRUE(o.tick());
  EXPECT_TRUE(o.g.trade.salePending);
  EXPECT_EQ(o.g.lines.back(), "There is nothing to pick here.");
  EXPECT_EQ(testsupport::dialogTitle(o.g), "Unable to complete action");
  EXPECT_EQ(texts(o.g.vendorView).back(), "Selling\u2026");
  o.g.dismissErrorDialog();
  o.g.buyFromVendor("arrow");
  o.g.sellToVendor("rabbit-meat");
  EXPECT_TRUE(o.sent().empty()) << "a second request while one is pending";
  protocol::Message refused;
  refused.Type = "sale";
  refused.Text = "That vendor is too far away.";
  o.inbox(refused);
  ASSERT_TRUE(o.tick());
  EXPECT_FALSE(o.g.trade.salePending);
  EXPECT_EQ(o.g.lines.back(), "That vendor is too far away.");
  EXPECT_NE(texts(o.g.vendorView).back(), "Selling\u2026");
  o.g.sellToVendor("rabbit-meat");
  sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type, "sell");
}

TEST(VendorOnline, NoStandBeforePredictionRuns) {
  onlineMarket o;
  o.g.online.prediction.initialized = false;
  o.g.toggleVendor();
  EXPECT_FALSE(o.g.vendorOpen());
  EXPECT_FALSE(o.g.nearbyVendor(""));
}

TEST(VendorActor, KeeperAssets) {
  EXPECT_EQ(vendorActor("vendor-ranger"), "ranger");
  EXPECT_EQ(vendorActor("vendor-wizard"), "wizard");
  EXPECT_EQ(vendorActor("vendor-rogue"), "rogue");
  EXPECT_EQ(vendorActor("wizard"), "");
}

}  // namespace
}  // namespace client
