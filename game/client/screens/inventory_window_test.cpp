// The inventory and equipment windows on the toolkit, with their icons on the GPU.

#include <gtest/gtest.h>

#include "engine/stats.h"
#include "engine/window_testing.h"
#include "game/client/screens/equipment.h"
#include "game/client/screens/inventory.h"
#include "game/client/screens/item_icons.h"
#include "game/client/screens/screens_testing.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using screens_testing::connected;
using screens_testing::preview;

// A pack holding the spear (held), a bow, arrows, brown boots (worn), a red shirt and a
// kind nobody knows.
items::Inventory pack() {
  items::Inventory inv;
  inv.Items = {{.ID = 1, .Kind = "woodland-spear", .Count = 1},
               {.ID = 2, .Kind = "woodland-bow", .Count = 1},
               {.ID = 3, .Kind = "arrow", .Count = 20},
               {.ID = 4, .Kind = "leather-boots", .Count = 1},
               {.Color = "aa0000", .ID = 5, .Kind = "linen-shirt", .Count = 1},
               {.ID = 6, .Kind = "mystery", .Count = 2}};
  inv.Equipped = 1;
  inv.Clothing[0] = 4;
  inv.Copper = 7;
  return inv;
}

// The text of each row of a list (a row's text item, or the row itself when it is text).
std::vector<std::string> rowTexts(const vorn::ItemRef& list) {
  std::vector<std::string> out;
  for (const vorn::ItemRef& row : list->Contents) {
    std::string text = row->Text;
    for (const vorn::ItemRef& child : row->Contents) {
      if (child && child->ItemType == vorn::ItemText) text = child->Text;
    }
    out.push_back(text);
  }
  return out;
}

class ScreensOnGpu : public engine::testing::GpuTest {
 protected:
  void TearDown() override {
    testsupport::releaseToolkitImages();
    GpuTest::TearDown();
  }
};

TEST_F(ScreensOnGpu, InventoryRowsIconsAndButtons) {
  preview p;
  Game& g = p.g;
  g.setInventory(pack());
  g.ui.inventoryWindow->MarkOpen();
  const vorn::ItemRef& list = g.ui.inventoryList;
  const auto texts = rowTexts(list);
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[0], "Equipment · Weapons");
  EXPECT_EQ(texts.back(), "mystery ×2");
  EXPECT_EQ(g.ui.inventoryCoins->Text, "7c");

  // The spear's row: its icon is the row's first item and a right click's target.
  ASSERT_TRUE(g.ui.spearIcon);
  EXPECT_EQ(g.ui.spearIcon, list->Contents[1]->Contents.front());
  EXPECT_EQ(g.ui.spearIcon->Image, g.ui.itemIcons.get("woodland-spear"));
  EXPECT_EQ(g.ui.bowIcon, list->Contents[2]->Contents.front());
  EXPECT_FALSE(g.ui.rodIcon);
  EXPECT_EQ(g.ui.equipButton->Text, "Unequip");
  EXPECT_EQ(g.ui.bowButton->Text, "Equip");
  EXPECT_FALSE(g.ui.bowButton->Disabled);
  EXPECT_TRUE(g.ui.rodButton->Disabled) << "no rod in the pack";

  // Garments: one button per stack, worn or not, and the tinted icons.
  ASSERT_EQ(g.ui.clothingButtons.size(), 2u);
  EXPECT_EQ(g.ui.clothingButtons.at(4)->Text, "Unequip");
  EXPECT_EQ(g.ui.clothingButtons.at(5)->Text, "Equip");
  EXPECT_EQ(g.ui.clothingIcons.at(5)->Image, g.ui.itemIcons.get("linen-shirt:aa0000"));
  EXPECT_NE(g.ui.clothingButtons.at(5)->Tooltip.find("Linen shirt ×1 #aa0000 · shirt slot"), std::string::npos);

  // Pending and down disable every button.
  g.equipPending = true;
  g.refreshInventory();
  for (const vorn::ItemRef& b : {g.ui.equipButton, g.ui.bowButton, g.ui.clothingButtons.at(5)}) {
    EXPECT_EQ(b->Text, "Updating…");
    EXPECT_TRUE(b->Disabled);
  }
  g.equipPending = false;
  g.online.health.Current = 0;
  g.online.health.Maximum = 100;
  g.refreshInventory();
  EXPECT_TRUE(g.ui.bowButton->Disabled);
  EXPECT_EQ(g.ui.bowButton->Text, "Equip");
  g.online.health.Current = 100;

  // A right click on the shirt's icon puts it on; its stack leaving takes its button.
  g.ui.clothingIcons.at(5)->Hovered = true;
  p.src.mouseButtonDown(engine::MouseButton::Right);
  ASSERT_TRUE(p.tick());
  p.src.mouseButtonUp(engine::MouseButton::Right);
  EXPECT_EQ(g.inventory.Clothing[1], 5u);
  items::Inventory less = g.inventory;
  std::erase_if(less.Items, [](const items::Item& i) { return i.ID == 5; });
  g.acceptLoot(less);
  EXPECT_EQ(g.ui.clothingButtons.size(), 1u);
  EXPECT_EQ(g.ui.clothingIcons.size(), 1u);
}

// A refresh lays the list out a handful of times, however many rows it gains: going from a
// small pack to one of hundreds of stacks and back costs no layout pass per row.
TEST_F(ScreensOnGpu, InventoryRefreshLaysTheListOutOnce) {
  preview p;
  Game& g = p.g;
  g.ui.inventoryWindow->MarkOpen();
  items::Inventory large = pack();
  const char* kinds[] = {"blueberry", "rabbit-skin", "linen-shirt", "boar-meat"};
  for (std::uint64_t id = 10; id < 410; ++id) large.Items.push_back({.ID = id, .Kind = kinds[id % 4], .Count = 1});
  int passes = 0;
  vorn::ctx().flowLayoutHook = [&](const vorn::itemData& item) { passes += &item == g.ui.inventoryList.get() ? 1 : 0; };
  auto passesFor = [&](const items::Inventory& inv) {
    passes = 0;
    g.setInventory(inv);
    return passes;
  };
  const int small = passesFor(pack());
  const int grown = passesFor(large);
  const int shrunk = passesFor(pack());
  const int regrown = passesFor(large);
  vorn::ctx().flowLayoutHook = nullptr;
  EXPECT_EQ(g.ui.inventoryList->Contents.size(), inventoryLines(large).size());
  EXPECT_GT(small, 0);
  for (const int n : {small, grown, shrunk, regrown}) EXPECT_LE(n, 8);
}

TEST_F(ScreensOnGpu, EmptyPack) {
  preview p;
  Game& g = p.g;
  g.setInventory({});
  g.ui.inventoryWindow->MarkOpen();
  EXPECT_EQ(rowTexts(g.ui.inventoryList), std::vector<std::string>{"Your pack is empty."});
  for (const vorn::ItemRef& b : {g.ui.equipButton, g.ui.rodButton, g.ui.bowButton}) EXPECT_TRUE(b->Disabled);
  EXPECT_FALSE(g.ui.spearIcon);
  EXPECT_EQ(g.ui.inventoryCoins->Text, "0c");
}

TEST_F(ScreensOnGpu, InventorySizeFitsUntilThePlayerResizesIt) {
  preview p;
  Game& g = p.g;
  ASSERT_TRUE(p.tick());
  ASSERT_TRUE(p.tick());  // past the start, when a new screen size resets the layout
  g.setInventory(pack());
  g.ui.inventoryWindow->MarkOpen();
  const vorn::point fitted = g.ui.inventoryWindow->GetSize();
  EXPECT_GE(fitted.X, 300);
  EXPECT_LE(fitted.X, 440);
  // A change of screen size alone is no manual resize: neither through the game's layout
  // nor when the toolkit shrinks the window to a smaller screen by itself.
  g.Layout(1600, 1000);
  EXPECT_FALSE(g.ui.inventoryManualSize);
  vorn::SetScreenSize(320, 300);
  EXPECT_LT(g.ui.inventoryWindow->GetSize().Y, fitted.Y) << "the toolkit shrank it";
  EXPECT_FALSE(g.ui.inventoryManualSize);
  vorn::SetScreenSize(1600, 1000);
  g.refreshInventory();
  // The player resizes it: from then on it keeps that size, also through a screen change.
  g.ui.inventoryWindow->SetSize({fitted.X + 60, fitted.Y + 80});
  EXPECT_TRUE(g.ui.inventoryManualSize);
  const vorn::point manual = g.ui.inventoryWindow->GetSize();
  items::Inventory more = pack();
  for (std::uint64_t id = 10; id < 20; ++id) more.Items.push_back({.ID = id, .Kind = "blueberry", .Count = 1});
  g.acceptLoot(more);
  EXPECT_EQ(g.ui.inventoryWindow->GetSize(), manual);
  g.Layout(1400, 900);
  EXPECT_TRUE(g.ui.inventoryManualSize);
  EXPECT_EQ(g.ui.inventoryWindow->GetSize(), manual);
  // Until the layout is reset.
  g.resetWindowLayout();
  EXPECT_FALSE(g.ui.inventoryManualSize);
}

TEST_F(ScreensOnGpu, EquipmentDropdowns) {
  connected c;
  Game& g = c.g;
  g.setInventory(pack());
  g.ui.equipmentWindow->MarkOpen();
  const auto choose = [&](std::string_view slot, std::int64_t index) {
    vorn::UIEvent e;
    e.Type = vorn::EventDropdownSelected;
    e.Index = index;
    g.ui.equipmentPickers.at(std::string(slot))->Handler->Handle(e);
  };
  const vorn::ItemRef& boots = g.ui.equipmentPickers.at("boots");
  EXPECT_EQ(boots->Options, (std::vector<std::string>{"Undyed cloth", "Leather boots · Brown"}));
  EXPECT_EQ(boots->Selected, 1);
  EXPECT_TRUE(g.ui.equipmentPickers.at("cowl")->Disabled) << "only the empty option";
  EXPECT_EQ(g.ui.equipmentInfo.at("held")->tooltipRaw.substr(0, 14), "Woodland spear");

  choose("boots", 1);  // the worn item: nothing sent
  EXPECT_TRUE(c.sent().empty());
  choose("boots", 7);  // no such option
  EXPECT_TRUE(c.sent().empty());
  choose("boots", 0);  // the empty option takes them off
  auto sent = c.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Slot, "boots");
  EXPECT_EQ(sent[0].ItemID, 0u);
  EXPECT_EQ(g.ui.equipmentWindow->Title, "Equipment · updating…");
  EXPECT_TRUE(boots->Disabled);
  EXPECT_EQ(boots->Selected, 1) << "snapped back to the worn item until the reply";
  choose("shirt", 1);  // ignored while pending
  EXPECT_TRUE(c.sent().empty());

  items::Inventory reply = pack();
  reply.Clothing[0] = 0;
  protocol::Message m;
  m.Type = "inventory";
  m.Inventory = reply;
  g.handleMessage(m);
  EXPECT_EQ(g.ui.equipmentWindow->Title, "Equipment");
  EXPECT_EQ(boots->Selected, 0);
  EXPECT_FALSE(boots->Disabled);
  EXPECT_EQ(g.ui.equipmentArmor->Text, "Armor 0");
}

TEST_F(ScreensOnGpu, PortraitTurnsWhileDragged) {
  preview p;
  Game& g = p.g;
  g.ui.equipmentWindow->MarkOpen();
  ASSERT_TRUE(g.equipmentPortraitRotatable()) << "the spear is held";
  g.ui.portraitDrag.start(100);
  g.updateEquipmentPortraitDrag(true, 123);
  EXPECT_EQ(g.ui.portraitDrag.direction, 1);
  g.updateEquipmentPortraitDrag(true, 124);
  EXPECT_EQ(g.ui.portraitDrag.direction, 2);
  g.updateEquipmentPortraitDrag(false, 200);  // released
  EXPECT_FALSE(g.ui.portraitDrag.dragging);
  g.ui.portraitDrag.start(100);
  g.ui.equipmentWindow->Close();
  EXPECT_FALSE(g.ui.portraitDrag.dragging);
}

}  // namespace
}  // namespace client
