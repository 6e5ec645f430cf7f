// Installing inventories and changing equipment, offline in the preview and online against
// a held session (its tasks never run; the test reads its outbox).

#include <gtest/gtest.h>

#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/screens/screens_testing.h"
#include "game/client/screens/ui_testing.h"
#include "game/world/world_testing.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

std::shared_ptr<world::Map> meadowArea(bool disarmed = false) {
  world::Definition d = world::testing::meadow();
  d.Spawn = {2048, 2048};
  d.ForceDisarmed = disarmed;
  return std::make_shared<world::Map>(world::testing::mapOf(d));
}

// A pack holding the spear (held), a bow, arrows, brown boots (worn) and a red shirt.
items::Inventory pack() {
  items::Inventory inv;
  inv.Items = {{.ID = 1, .Kind = "woodland-spear", .Count = 1},
               {.ID = 2, .Kind = "woodland-bow", .Count = 1},
               {.ID = 3, .Kind = "arrow", .Count = 20},
               {.ID = 4, .Kind = "leather-boots", .Count = 1},
               {.Color = "aa0000", .ID = 5, .Kind = "linen-shirt", .Count = 1},
               {.ID = 6, .Kind = "blueberry", .Count = 3}};
  inv.Equipped = 1;
  inv.Clothing[0] = 4;
  return inv;
}

struct game {
  explicit game(Options o = {}, bool disarmed = false)
      : g([&] {
          o.preferencesPath = (tmp.dir / "preferences.json").string();
          return o;
        }()) {
    g.area = meadowArea(disarmed);
    g.focus = {2048, 2048};
    g.mobile3D = std::make_unique<mobile3DRenderer>();
  }
  testsupport::scratch tmp{"equipping"};
  Game g;
};

// The offline preview with the pack installed.
struct preview : game {
  explicit preview(bool disarmed = false) : game({.Preview = true}, disarmed) {
    g.enterPreview();
    g.setInventory(pack());
  }
  protocol::Entity& own() { return g.online.entities.front(); }
};

// A live session whose outbox the test reads.
struct connected : game {
  connected() {
    server = screens_testing::holdDevSession(g);
    if (!g.connection) return;
    protocol::Entity self;
    self.ID = g.connection->id;
    self.Weapon = "woodland-spear";
    g.online.entities = {self};
    g.setInventory(pack());
  }
  // The messages sent since the last call.
  std::vector<protocol::Message> sent() {
    std::vector<protocol::Message> out;
    while (auto m = g.connection->out.tryPop()) out.push_back(std::move(*m));
    return out;
  }
  std::unique_ptr<testserver::Server> server;
};

TEST(Equipping, OnlineSendsOneRequestAndWaitsForItsReply) {
  connected c;
  Game& g = c.g;
  const items::Inventory before = g.inventory;
  g.online.prediction.attackHeld = true;
  g.online.thrust.Active = true;

  g.toggleEquipment("woodland-bow");
  auto sent = c.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type, "equip");
  EXPECT_EQ(sent[0].ItemID, 2u);
  EXPECT_EQ(sent[0].Slot, "held");
  EXPECT_TRUE(g.equipPending);
  EXPECT_EQ(g.inventory, before) << "the reply changes the pack, not the request";
  EXPECT_FALSE(g.online.prediction.attackHeld);
  EXPECT_FALSE(g.online.thrust.Active);

  // While it is pending every path is ignored.
  g.toggleEquipmentID(5);
  g.equipItemInSlot(0, "boots");
  g.toggleSpear();
  EXPECT_TRUE(c.sent().empty());

  // The reply installs the result and clears the flag; the own entity shows the bow.
  items::Inventory reply = before;
  reply.Equipped = 2;
  protocol::Message m;
  m.Type = "inventory";
  m.Inventory = reply;
  g.handleMessage(m);
  EXPECT_FALSE(g.equipPending);
  EXPECT_EQ(g.inventory.Weapon(), "woodland-bow");
  EXPECT_EQ(g.online.entities[0].Weapon, "woodland-bow");

  // Taking off: the request carries only the type and the slot.
  g.toggleEquipmentID(4);
  sent = c.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ItemID, 0u);
  EXPECT_EQ(sent[0].Slot, "boots");
  EXPECT_EQ(protocol::encodeMessage(sent[0]).value(), R"({"slot":"boots","type":"equip"})");
}

TEST(Equipping, OnlyTheInventoryReplyEndsThePendingRequest) {
  connected c;
  Game& g = c.g;
  g.toggleEquipmentID(5);
  ASSERT_TRUE(g.equipPending);
  // Loot arriving meanwhile leaves the request pending and the shown weapon alone.
  items::Inventory loot = g.inventory;
  loot.Equipped = 2;
  loot.Items.push_back({.ID = 7, .Kind = "rabbit-meat", .Count = 1});
  g.acceptLoot(loot);
  EXPECT_TRUE(g.equipPending);
  EXPECT_EQ(g.inventory, loot);
  EXPECT_EQ(g.online.entities[0].Weapon, "woodland-spear");

  // An error answers no request: the equip stays pending and nothing is asked twice.
  c.sent();
  protocol::Message m;
  m.Type = "error";
  m.Text = "There is nothing to pick here.";
  g.handleMessage(m);
  EXPECT_TRUE(g.equipPending);
  EXPECT_EQ(g.lines.back(), "There is nothing to pick here.");
  EXPECT_EQ(testsupport::dialogTitle(g), "Unable to complete action");
  g.dismissErrorDialog();
  g.toggleEquipmentID(5);
  EXPECT_TRUE(c.sent().empty()) << "a second equip while one is pending";

  // A refusal comes as the unchanged pack, which ends the wait: equipping works again.
  m = {};
  m.Type = "inventory";
  m.Inventory = loot;
  g.handleMessage(m);
  EXPECT_FALSE(g.equipPending);
  g.toggleEquipmentID(5);
  EXPECT_EQ(c.sent().size(), 1u);
}

TEST(Equipping, NothingIsSentThatWouldChangeNothing) {
  connected c;
  Game& g = c.g;
  struct Case {
    std::string name;
    std::function<void()> act;
  } cases[] = {
      {"the held item into its own slot", [&] { g.equipItemInSlot(1, "held"); }},
      {"worn boots into the boots slot", [&] { g.equipItemInSlot(4, "boots"); }},
      {"an empty slot emptied", [&] { g.equipItemInSlot(0, "shirt"); }},
      {"a garment into another slot", [&] { g.equipItemInSlot(5, "boots"); }},
      {"an unknown slot", [&] { g.equipItemInSlot(0, "hat"); }},
      {"a kind without a slot", [&] { g.toggleEquipmentID(6); }},
      {"an identity not in the pack", [&] { g.toggleEquipmentID(99); }},
      {"a kind not in the pack", [&] { g.toggleEquipment("fishing-rod"); }},
  };
  for (const Case& k : cases) {
    k.act();
    EXPECT_TRUE(c.sent().empty()) << k.name;
    EXPECT_FALSE(g.equipPending) << k.name;
  }
  // A stack with a count of 0 is not owned.
  g.inventory.Items[1].Count = 0;
  g.toggleEquipment("woodland-bow");
  EXPECT_TRUE(c.sent().empty());

  // While down nothing is sent either.
  g.online.health = health::NewPlayer({.Current = 0, .Maximum = 100});
  g.toggleEquipmentID(5);
  g.equipItemInSlot(0, "held");
  EXPECT_TRUE(c.sent().empty());
}

TEST(Equipping, PreviewAppliesAtOnce) {
  preview p;
  Game& g = p.g;
  EXPECT_EQ(p.own().Weapon, "woodland-spear");
  EXPECT_EQ(p.own().Outfit[0], "805537") << "worn boots in their default colour";

  g.fishingInput.fishingCharging = true;
  g.fishingInput.fishingHide = false;
  g.toggleEquipmentID(5);  // the red shirt goes on; a cast being charged stops
  EXPECT_FALSE(g.fishingInput.fishingCharging);
  EXPECT_TRUE(g.fishingInput.fishingHide);
  EXPECT_EQ(g.inventory.Clothing[1], 5u);
  EXPECT_EQ(p.own().Outfit[1], "aa0000");
  g.toggleEquipmentID(5);  // and off again
  EXPECT_EQ(g.inventory.Clothing[1], 0u);
  EXPECT_EQ(p.own().Outfit[1], "");

  g.equipItemInSlot(0, "held");  // the slot empties at once
  EXPECT_EQ(g.inventory.Equipped, 0u);
  EXPECT_EQ(p.own().Weapon, "");
  g.toggleBow();
  EXPECT_EQ(p.own().Weapon, "woodland-bow");
  EXPECT_FALSE(g.equipPending);

  g.online.health = health::NewPlayer({.Current = 0, .Maximum = 100});  // down: ignored
  g.toggleSpear();
  EXPECT_EQ(g.inventory.Weapon(), "woodland-bow");
}

TEST(Equipping, DisarmedAreaShowsNoWeapon) {
  preview p(true);
  EXPECT_EQ(p.g.inventory.Weapon(), "woodland-spear");
  EXPECT_EQ(p.own().Weapon, "");
  p.g.toggleBow();
  EXPECT_EQ(p.g.inventory.Weapon(), "woodland-bow");
  EXPECT_EQ(p.own().Weapon, "");
  p.g.toggleEquipment("woodland-bow");
  p.g.inventory.Items.push_back({.ID = 9, .Kind = "fishing-rod", .Count = 1});
  p.g.toggleRod();
  EXPECT_EQ(p.own().Weapon, "fishing-rod") << "the rod is no weapon";
}

TEST(Equipping, OfflineOutsideThePreviewChangesNothing) {
  game plain;
  plain.g.inventory = pack();
  plain.g.toggleEquipmentID(5);
  EXPECT_EQ(plain.g.inventory, pack());
}

}  // namespace
}  // namespace client
