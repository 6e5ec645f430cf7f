// The chat window's two forms, its keys, and the reward lines.

#include <gtest/gtest.h>

#include "game/client/screens/screens.h"
#include "game/client/screens/screens_testing.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using screens_testing::harness;
using screens_testing::preview;

// The texts the chat list shows, row by row.
std::vector<std::string> shownRows(const Game& g) {
  std::vector<std::string> out;
  for (const vorn::ItemRef& row : g.ui.chatList->Contents) {
    const vorn::ItemRef label = row->ItemType == vorn::ItemFlow && row->Contents.size() >= 2 ? row->Contents[1] : row;
    out.push_back(label->Text);
  }
  return out;
}

TEST(ChatWindow, CollapsedOverlayKeepsTheNewestThreeWrappedLines) {
  preview p;
  Game& g = p.g;
  ASSERT_FALSE(g.ui.chatExpanded);
  // With fewer than three lines all show.
  g.lines.clear();
  g.lineIcons.clear();
  g.appendChatLine("one");
  g.appendChatLine("two");
  EXPECT_EQ(shownRows(g), (std::vector<std::string>{"one", "two"}));

  // A last line of two wrapped lines after one of four: the two and the last of the four.
  g.appendChatLine("a1\na2\na3\na4");
  g.appendChatLine("b1\nb2");
  EXPECT_EQ(shownRows(g), (std::vector<std::string>{"a4", "b1\nb2"}));
  const vorn::ItemRef overlay = g.ui.chatList->Contents.back();
  EXPECT_TRUE(overlay->ForceTextColor);
  EXPECT_EQ(overlay->TextColor, (vorn::Color{177, 179, 166, 200}));
  EXPECT_FALSE(overlay->SelectableText);
  EXPECT_TRUE(g.ui.chatFollow);

  // Expanded, every line shows in the normal colour.
  g.openChat();
  ASSERT_TRUE(g.ui.chatExpanded);
  EXPECT_EQ(shownRows(g).size(), g.lines.size());
  for (const vorn::ItemRef& row : g.ui.chatList->Contents) EXPECT_FALSE(row->ForceTextColor);
  EXPECT_FALSE(g.ui.chatFollow);  // scrolled to the newest line
  EXPECT_TRUE(g.ui.chatList->Scrollable);
  EXPECT_TRUE(g.ui.chatWindow->Resizable);
  EXPECT_FALSE(g.ui.chatRow->Invisible);
  EXPECT_TRUE(g.ui.chatPrompt->Invisible);
  EXPECT_EQ(vorn::FocusedTextInput(), g.chat);
}

TEST(ChatWindow, ExpandedSizeFollowsThePlayerWithinTheScene) {
  preview p;
  Game& g = p.g;
  vorn::SetScreenSize(1280, 800);  // as the game's construction does
  g.openChat();
  EXPECT_EQ(g.ui.chatWindow->GetSize(), (vorn::point{640, 176}));
  // The player's resize is remembered, and clamped to the scene less 24.
  g.ui.chatWindow->SetSize({2000, 200});
  EXPECT_EQ(g.ui.chatSize.Y, 200);
  EXPECT_EQ(g.ui.chatWindow->GetSize().X, 1280 - 24);
  g.setChatExpanded(false);
  EXPECT_EQ(g.ui.chatWindow->GetSize(), (vorn::point{520, 92}));
  g.openChat();
  EXPECT_EQ(g.ui.chatWindow->GetSize().Y, 200);
  // The chat never opens on the login screen.
  g.setChatExpanded(false);
  g.ui.login->MarkOpen();
  g.openChat();
  EXPECT_FALSE(g.ui.chatExpanded);
}

TEST(ChatKeys, EscapeClosesTheTopmostPanelFirst) {
  preview p;
  Game& g = p.g;
  g.ui.inventoryWindow->MarkOpen();
  g.ui.playersWindow->MarkOpen();  // on top
  g.handleChatKeys(false, true);
  EXPECT_FALSE(isOpen(g.ui.playersWindow));
  EXPECT_TRUE(isOpen(g.ui.inventoryWindow));
  // The HUD bar, the chat and the tab bar are passed over; the minimap is a panel.
  g.handleChatKeys(false, true);
  EXPECT_FALSE(isOpen(g.ui.inventoryWindow));
  g.handleChatKeys(false, true);
  EXPECT_FALSE(isOpen(g.ui.mapWindow));
  EXPECT_TRUE(isOpen(g.ui.chatWindow) && isOpen(g.ui.xpWindow) && isOpen(g.ui.tabBar));

  // An expanded chat collapses first and loses the focus; panels stay.
  g.ui.inventoryWindow->MarkOpen();
  g.openChat();
  g.handleChatKeys(false, true);
  EXPECT_FALSE(g.ui.chatExpanded);
  EXPECT_EQ(vorn::FocusedTextInput(), nullptr);
  EXPECT_TRUE(isOpen(g.ui.inventoryWindow));

  // With the error dialog open Escape (or Enter) closes only the dialog.
  g.showErrorDialog("Unable to complete action", base::Error("Too far away."));
  g.handleChatKeys(false, true);
  EXPECT_FALSE(g.ui.errorWindow);
  EXPECT_TRUE(isOpen(g.ui.inventoryWindow));
  g.showErrorDialog("Unable to complete action", base::Error("Too far away."));
  g.handleChatKeys(true, false);
  EXPECT_FALSE(g.ui.errorWindow);
  EXPECT_FALSE(g.ui.chatExpanded);

  // On the login screen Escape closes the login window too.
  g.ui.inventoryWindow->Close();
  g.ui.login->MarkOpen();
  g.handleChatKeys(false, true);
  EXPECT_FALSE(isOpen(g.ui.login));
}

TEST(ChatKeys, EnterOpensSendsOrLeavesAnotherFieldAlone) {
  preview p;
  Game& g = p.g;
  g.handleChatKeys(true, false);
  ASSERT_TRUE(g.ui.chatExpanded);
  ASSERT_EQ(vorn::FocusedTextInput(), g.chat);
  g.chat->Text = "hello there";
  g.handleChatKeys(true, false);
  EXPECT_EQ(g.lines.back(), "Traveler: hello there");
  EXPECT_FALSE(g.ui.chatExpanded);
  ASSERT_EQ(g.speech.size(), 1u);

  // A login field holding the focus: Enter neither sends nor opens the chat.
  const std::size_t lines = g.lines.size();
  ASSERT_TRUE(g.ui.login);
  g.ui.login->MarkOpen();
  vorn::Focus(g.username);
  g.handleChatKeys(true, false);
  EXPECT_FALSE(g.ui.chatExpanded);
  EXPECT_EQ(g.lines.size(), lines);
}

items::Inventory pack(std::uint64_t copper, std::vector<items::Item> stacks) {
  items::Inventory inv;
  inv.Copper = copper;
  inv.Items = std::move(stacks);
  return inv;
}

TEST(RewardLines, KindsGained) {
  const items::Inventory before = pack(5, {{"", 1, "rabbit-meat", 2}, {"", 2, "woodland-spear", 1}, {"", 3, "arrow", 5}});
  struct row {
    const char* name;
    items::Inventory after;
    std::vector<std::string> kinds;
  } rows[] = {
      {"meat and copper rise", pack(7, {{"", 1, "rabbit-meat", 3}, {"", 2, "woodland-spear", 1}}),
       {"rabbit-meat", "coin"}},
      {"a sale: the meat falls, the copper rises", pack(9, {{"", 1, "rabbit-meat", 1}}), {"coin"}},
      {"new stacks count from zero, in the new pack's order",
       pack(5, {{"", 9, "blackberry", 1}, {"red", 8, "linen-shirt", 1}, {"", 1, "rabbit-meat", 2}}),
       {"blackberry", "linen-shirt"}},
      {"weapons, the rod, arrows and fish are never reported",
       pack(5, {{"", 2, "woodland-spear", 2}, {"", 3, "arrow", 9}, {"", 4, "fish", 1}, {"", 5, "fishing-rod", 1},
                {"", 6, "woodland-bow", 1}}),
       {}},
  };
  for (const row& r : rows) EXPECT_EQ(rewardKinds(before, r.after), r.kinds) << r.name;
}

TEST(RewardLines, IconsOfTheKindsInOrder) {
  harness h;
  Game& g = h.g;
  auto meat = std::make_shared<engine::Image>(), coin = std::make_shared<engine::Image>();
  g.ui.itemIcons.clear();
  g.ui.itemIcons.set("rabbit-meat", meat);
  g.ui.itemIcons.set("coin", coin);
  g.addItemLine("Sold.", {"coin", "unknown", "rabbit-meat", "coin"});
  EXPECT_EQ(g.lines.back(), "Sold.");
  EXPECT_EQ(g.lineIcons.back(), (std::vector<vorn::ImageRef>{coin, meat, coin}));

  // A reply's inventory is stored and its gains shown; none: a plain line.
  g.inventory = pack(1, {{"", 1, "rabbit-meat", 1}});
  g.addInventoryLine("Collected rabbit meat.", pack(3, {{"", 1, "rabbit-meat", 2}}));
  EXPECT_EQ(g.lineIcons.back(), (std::vector<vorn::ImageRef>{meat, coin}));
  EXPECT_EQ(g.inventory.Copper, 3u);
  g.addInventoryLine("Nothing here.", std::nullopt);
  EXPECT_TRUE(g.lineIcons.back().empty());
  EXPECT_EQ(g.lines.size(), g.lineIcons.size());
}

}  // namespace
}  // namespace client
