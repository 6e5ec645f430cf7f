// The screens' record and layout, the HUD bar, the tab bar and the error dialog, without
// drawing.

#include <gtest/gtest.h>

#include "game/client/screens/screens.h"
#include "game/client/screens/screens_testing.h"
#include "game/client/screens/ui_testing.h"
#include "game/protocol/compatibility.h"
#include "vorn/state.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using screens_testing::connected;
using screens_testing::harness;
using screens_testing::preview;

TEST(HUD, ExperienceLabelAndBar) {
  struct row {
    std::uint64_t totalXP, copper;
    std::string label;
    float bar;
  } rows[] = {
      {999, 0, "Level 1     999 / 1,000 XP     0c", 999},
      {1000, 0, "Level 2     0 / 1,000 XP     0c", 0},
      {12345, 67, "Level 13     345 / 1,000 XP     67c", 345},
  };
  harness h;
  EXPECT_EQ(h.g.ui.xpLabel->Text, "Level 1     0 / 1,000 XP");  // until the first refresh
  for (const row& r : rows) {
    h.g.progression.TotalXP = r.totalXP;
    h.g.inventory.Copper = r.copper;
    h.g.refreshXP();
    EXPECT_EQ(h.g.ui.xpLabel->Text, r.label);
    EXPECT_EQ(h.g.ui.xpBar->Value, r.bar);
    EXPECT_EQ(h.g.ui.xpBar->MaxValue, 1000);
  }
}

TEST(HUD, ProgressionOnlyRisesAndAnnouncesOnce) {
  preview p;
  Game& g = p.g;
  g.progression.TotalXP = 500;
  g.refreshXP();
  const std::size_t lines = g.lines.size();

  // Equal or lower totals change nothing, not even the label.
  g.ui.xpLabel->Text = "untouched";
  g.acceptProgression(500, true);
  g.acceptProgression(10, true);
  EXPECT_EQ(g.progression.TotalXP, 500u);
  EXPECT_EQ(g.ui.xpLabel->Text, "untouched");

  // Without the announce flag: a new level but no line and no glow.
  g.acceptProgression(1200, false);
  EXPECT_EQ(p.own().Level, 2u);
  EXPECT_EQ(g.lines.size(), lines);
  EXPECT_TRUE(g.online.levelUps.empty());

  // Three levels at once: one line with the final level, and the own glow.
  g.acceptProgression(4100, true);
  EXPECT_EQ(p.own().Level, 5u);
  ASSERT_EQ(g.lines.size(), lines + 1);
  EXPECT_EQ(g.lines.back(), "Level up! You are now level 5.");
  ASSERT_TRUE(g.online.levelUps.contains(1));
  EXPECT_EQ(g.online.levelUps.at(1).level, 5u);
  EXPECT_EQ(g.ui.xpLabel->Text, "Level 5     100 / 1,000 XP     " + std::to_string(g.inventory.Copper) + "c");
}

TEST(HUD, DownPanelAndReturnCost) {
  preview p;
  Game& g = p.g;
  const float top = g.ui.xpWindow->GetPos().Y;
  EXPECT_EQ(g.ui.xpWindow->GetSize().Y, 68);
  EXPECT_TRUE(g.ui.returnPanel->Invisible);

  g.progression.TotalXP = 2040;
  g.acceptHealth({0, 100});
  EXPECT_EQ(g.ui.healthLabel->Text, "Health 0 / 100 · Down");
  EXPECT_FALSE(g.ui.returnPanel->Invisible);
  EXPECT_TRUE(g.ui.cancelReturn->Invisible);
  EXPECT_EQ(g.ui.returnWarning->Text, "You are down. You can still chat.");
  EXPECT_EQ(g.ui.returnButton->Text, "Return to Lantern Green");
  // The bar grows to 126 and moves 58 up, its bottom still 12 above the tab bar.
  EXPECT_EQ(g.ui.xpWindow->GetSize().Y, 126);
  EXPECT_EQ(g.ui.xpWindow->GetPos().Y, top - 58);

  // The first press asks, naming what the level holds (at most 100).
  struct row {
    std::uint64_t totalXP, cost;
  } rows[] = {{2040, 40}, {2250, 100}, {3000, 0}};
  for (const row& r : rows) {
    g.returning.returnConfirm = false;
    g.progression.TotalXP = r.totalXP;
    EXPECT_EQ(returnCost(r.totalXP), r.cost);
    g.requestReturn();
    ASSERT_TRUE(g.returning.returnConfirm);
    EXPECT_EQ(g.ui.returnWarning->Text,
              "Lose " + std::to_string(r.cost) + " XP (no level loss). Items stay on your body.");
    EXPECT_EQ(g.ui.returnButton->Text, "Confirm return to Lantern Green");
    EXPECT_FALSE(g.ui.cancelReturn->Invisible);
    // The row makes room for "Stay here" beside the button.
    const vorn::ItemRef& buttons = g.ui.returnPanel->Contents.at(1);
    EXPECT_GE(buttons->GetSize().X, g.ui.returnButton->GetSize().X + g.ui.cancelReturn->GetSize().X);
  }
  // "Stay here" withdraws the question.
  g.ui.cancelReturn->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_FALSE(g.returning.returnConfirm);
  EXPECT_EQ(g.ui.returnWarning->Text, "You are down. You can still chat.");
  // Pending: "Returning…" and disabled, whatever the rest.
  g.returning.returnConfirm = g.returning.returnPending = true;
  g.refreshHealth();
  EXPECT_EQ(g.ui.returnButton->Text, "Returning…");
  EXPECT_TRUE(g.ui.returnButton->Disabled);

  // Health back: the bar shrinks to 68 and returns to its place.
  g.returning.returnConfirm = g.returning.returnPending = false;
  g.acceptHealth({30, 100});
  EXPECT_EQ(g.ui.xpWindow->GetSize().Y, 68);
  EXPECT_EQ(g.ui.xpWindow->GetPos().Y, top);
  EXPECT_TRUE(g.ui.returnPanel->Invisible);
  EXPECT_EQ(g.ui.healthBar->Value, 30);
}

TEST(HUD, HealthBarsOwnTheirColourAndRepaintOnlyOnAChange) {
  harness h;
  auto bar = newHealthBar(180, 10);
  EXPECT_EQ(bar->Size, (vorn::point{180, 10}));
  EXPECT_EQ(bar->Value, 100);
  EXPECT_EQ(bar->MaxValue, 100);
  EXPECT_EQ(bar->Theme->Progress.SelectedColor, (vorn::Color{155, 65, 58, 255}));
  auto plain = vorn::NewProgressBar();
  EXPECT_NE(plain->Theme->Progress.SelectedColor, (vorn::Color{155, 65, 58, 255}));

  h.g.ui.healthBar->Dirty = false;
  h.g.refreshHealth();  // 100 of 100 already shown
  EXPECT_FALSE(h.g.ui.healthBar->Dirty);
}

TEST(Layout, DefaultLayoutAt1280By800) {
  harness h;
  Game& g = h.g;
  vorn::SetScreenSize(1280, 800);  // as the game's construction does
  g.resetWindowLayout();
  struct row {
    const char* name;
    vorn::WindowRef window;
    vorn::point size, pos;
  } rows[] = {
      // Placed at 320 by 420, then fitted to its content (an empty pack: the least size).
      {"inventory", g.ui.inventoryWindow, {300, 150}, {16, 60}},
      {"equipment (upper clamp)", g.ui.equipmentWindow, {450, 620}, {352, 60}},
      {"vendor (upper clamp)", g.ui.vendorWindow, {400, 540}, {16, 120}},
      {"players", g.ui.playersWindow, {244, 226}, {1020, 60}},
      {"stats", g.ui.statsWindow, {312, 180}, {956, 150}},
      {"preferences", g.ui.preferencesWindow, {320, 274}, {480, 263}},
      {"release notes", g.ui.changelogWindow, {800, 500}, {240, 150}},
      {"key bindings (upper clamp)", g.ui.keybindsWindow, {490, 560}, {395, 60}},
      {"minimap", g.ui.mapWindow, {166, 126}, {1102, 12}},
      {"HUD bar", g.ui.xpWindow, {400, 68}, {440, 688}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(r.window->zone);
    EXPECT_EQ(r.window->GetSize(), r.size);
    EXPECT_EQ(r.window->GetPos(), r.pos);
  }
  // The tab bar is centred on the bottom edge; the collapsed chat sits 8 above the HUD bar.
  const vorn::point tabs = g.ui.tabBar->GetSize();
  ASSERT_EQ(g.ui.tabBar->Contents[0]->Contents.size(), 9u);
  for (const vorn::ItemRef& tab : g.ui.tabBar->Contents[0]->Contents) EXPECT_EQ(tab->Size, (vorn::point{104, 28}));
  EXPECT_EQ(g.ui.tabBar->GetPos(), (vorn::point{(1280 - tabs.X) / 2, 800 - tabs.Y}));
  EXPECT_EQ(g.ui.chatWindow->GetSize(), (vorn::point{520, 92}));
  EXPECT_EQ(g.ui.chatWindow->GetPos(), (vorn::point{12, 688 - 8 - 92}));
  EXPECT_EQ(g.ui.chatSize, (vorn::point{640, 176}));
  EXPECT_FALSE(g.ui.inventoryManualSize);
}

TEST(Layout, TabsAndResetLayout) {
  harness h;
  Game& g = h.g;
  // After the start the login window and the tab bar are open, every world window closed.
  EXPECT_TRUE(isOpen(g.ui.login));
  EXPECT_TRUE(isOpen(g.ui.tabBar));
  for (const vorn::WindowRef& w : g.ui.worldWindows()) EXPECT_FALSE(isOpen(w)) << w->Title;
  EXPECT_EQ(testsupport::tabText(g, g.ui.inventoryWindow), "Inventory [I]");
  EXPECT_TRUE(g.ui.panelTabs.at(g.ui.login)->SelectionIndicator);

  // "Reset layout" on the login screen opens no world window.
  vorn::ItemRef reset = g.ui.tabBar->Contents[0]->Contents.back();
  ASSERT_EQ(reset->Text, "Reset layout");
  reset->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  for (const vorn::WindowRef& w : g.ui.worldWindows()) EXPECT_FALSE(isOpen(w)) << w->Title;

  // In the world: the chat tab stays unlit while the chat is collapsed, though open.
  g.options.Preview = true;
  g.enterPreview();
  g.refreshPanelTabs();
  EXPECT_TRUE(isOpen(g.ui.chatWindow));
  EXPECT_FALSE(g.ui.panelTabs.at(g.ui.chatWindow)->SelectionIndicator);
  EXPECT_TRUE(g.ui.panelTabs.at(g.ui.mapWindow)->SelectionIndicator);
  g.openChat();
  EXPECT_TRUE(g.ui.panelTabs.at(g.ui.chatWindow)->SelectionIndicator);
  g.ui.inventoryWindow->MarkOpen();
  g.ui.playersWindow->MarkOpen();
  // "Reset layout" in the world closes the side panels and collapses the chat.
  reset->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_FALSE(isOpen(g.ui.inventoryWindow) || isOpen(g.ui.playersWindow));
  EXPECT_FALSE(g.ui.chatExpanded);
  EXPECT_TRUE(isOpen(g.ui.chatWindow) && isOpen(g.ui.xpWindow) && isOpen(g.ui.mapWindow));
}

TEST(Layout, EnteringTheWorldForgetsTheVendorAndOpensStatsOnce) {
  harness h({.ShowStats = true});
  h.g.trade.vendorID = h.g.trade.nearbyVendorID = "butcher";
  h.g.trade.salePending = true;
  h.g.openWorldWindows();
  EXPECT_TRUE(h.g.trade.vendorID.empty() && h.g.trade.nearbyVendorID.empty());
  EXPECT_FALSE(h.g.trade.salePending);
  EXPECT_TRUE(isOpen(h.g.ui.statsWindow));
  h.g.ui.statsWindow->Close();
  h.g.openWorldWindows();
  EXPECT_FALSE(isOpen(h.g.ui.statsWindow));
}

TEST(Layout, AHealthRefreshLeavesTheOverlaysWhereTheyAreStacked) {
  preview p;
  Game& g = p.g;
  ASSERT_TRUE(isOpen(g.ui.chatWindow) && isOpen(g.ui.xpWindow) && isOpen(g.ui.mapWindow));
  g.ui.inventoryWindow->MarkOpen();
  g.openChat();  // the chat at its expanded size
  g.ui.statsWindow->MarkOpen();
  const std::vector<vorn::WindowRef> stacked = vorn::ctx().windows;
  // Laid out again at the sizes they have: nothing is raised, the panel keeps the keyboard.
  for (int i = 0; i < 2; ++i) {
    g.refreshHealth();
    EXPECT_EQ(vorn::ctx().windows, stacked);
    EXPECT_EQ(vorn::ctx().activeWindow, g.ui.statsWindow);
  }
}

TEST(ErrorDialog, OneAtATimeAndTheDownloadPageForANewerServer) {
  harness h;
  Game& g = h.g;
  int opened = 0;
  bool fails = false;
  g.downloadOpener = [&]() -> base::Status {
    ++opened;
    if (fails) return base::fail(base::Error("no browser"));
    return {};
  };

  // An older server: a plain dialog whose links do nothing special.
  g.showErrorDialog("Login failed", protocol::CompatibilityError(false, "Update the server.").error());
  EXPECT_FALSE(g.ui.errorText->OnURLClick);
  // A second error replaces the first.
  const vorn::WindowRef first = g.ui.errorWindow;
  g.showErrorDialog("Login failed", base::Error::wrap("login", protocol::CompatibilityError(
                                                                   true, "Download the new client.").error()));
  EXPECT_NE(g.ui.errorWindow, first);
  EXPECT_FALSE(first->Open);
  EXPECT_EQ(std::ranges::count(vorn::ctx().windows, first), 0);

  // Any link opens the compiled-in page, whatever address the text named.
  ASSERT_TRUE(g.ui.errorText->OnURLClick);
  g.ui.errorText->OnURLClick("https://example.invalid/evil");
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(testsupport::dialogTitle(g), "Login failed");
  // A launcher that cannot start shows the address to type.
  fails = true;
  g.ui.errorText->OnURLClick("x");
  EXPECT_EQ(testsupport::dialogTitle(g), "Could not open browser");
  EXPECT_EQ(testsupport::dialogText(g), "Visit this address in your browser:\nhttps://brackwold.com/download");

  // Closing removes the dialog from the toolkit and the record.
  const vorn::WindowRef last = g.ui.errorWindow;
  EXPECT_EQ(g.ui.errorWindow->DefaultButton->Text, "OK");
  g.dismissErrorDialog();
  EXPECT_FALSE(g.ui.errorWindow || g.ui.errorText);
  EXPECT_EQ(std::ranges::count(vorn::ctx().windows, last), 0);
}

TEST(CloseUI, RemovesEveryWindowAndBlanksThePasswords) {
  harness h;
  Game& g = h.g;
  Game::setFieldText(g.password, "secret");
  Game::setFieldText(g.confirmPassword, "secret");
  ASSERT_TRUE(g.ui.login);
  g.ui.login->MarkOpen();
  vorn::Focus(g.username);
  ASSERT_EQ(vorn::FocusedTextInput(), g.username);
  g.showErrorDialog("Oops", base::Error("x"));
  g.closeUI();
  EXPECT_TRUE(vorn::ctx().windows.empty());
  EXPECT_FALSE(g.ui.errorWindow);
  EXPECT_EQ(Game::fieldText(g.password), "");
  EXPECT_EQ(Game::fieldText(g.confirmPassword), "");
  EXPECT_EQ(vorn::FocusedTextInput(), nullptr);
}

}  // namespace
}  // namespace client
