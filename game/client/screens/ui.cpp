// The screens' construction and teardown, the tab bar, entering the world and the default
// window layout.

#include <algorithm>

#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// The tab bar's buttons.
constexpr float tabWidth = 104, tabHeight = 28, tabFontSize = 11, tabFillet = 2;

// The HUD bar's size, up and down, and its gap above the tab bar.
constexpr float hudWidth = 400, hudHeight = 68, hudDownHeight = 126, hudGap = 12;

// The minimap window's size and margin.
constexpr float mapWidth = 166, mapHeight = 126, mapMargin = 12;

float clampTo(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

// Resizes a window only when its size differs: a resize also raises it, and the overlays
// are laid out again on every health refresh, which must not lift them over the panels.
void resizeTo(const vorn::WindowRef& w, vorn::point size) {
  if (w->GetSize() != size) w->SetSize(size);
}

// Sizes and places a window by its top-left corner, after leaving its zone.
void place(const vorn::WindowRef& w, float width, float height, float x, float y) {
  if (!w) return;
  w->ClearZone();
  w->SetSize({width, height});
  w->SetPos({x, y});
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

void Game::makeUI() {
  // 1: the record starts without tabs (the preference check boxes were set before).
  ui.panelTabs.clear();

  // 2: the chat log starts over with the welcome and the two control hints.
  lines = {"Welcome to " + (area ? area->Name : std::string()) + ".", movementHint(), crouchHint()};
  lineIcons.assign(lines.size(), {});

  // 3-12: the windows, each by its own builder.
  makeChatUI();
  makeInventoryUI();
  makeEquipmentUI();
  makeVendorUI();
  makePlayersUI();
  makeStatsUI();
  makeChangelogUI();
  makePreferencesUI();
  makeKeybindsUI();
  makeMapUI();
  makeHUD();
  makeLoginUI();

  // 13: the tab bar: the chat tab, one tab per panel shortcut, "Reset layout".
  auto bar = vorn::NewWindow();
  bar->Title.clear();
  bar->TitleHeight = 0;
  bar->AutoSize = true;
  bar->Closable = bar->Movable = bar->Resizable = false;
  bar->Padding = bar->BorderPad = bar->ShadowSize = 0;
  bar->Outlined = false;
  bar->NoScroll = true;
  bar->BackgroundTransparency = 0.25f;
  const auto tab = [](std::string_view caption, std::function<void()> action) {
    auto b = vorn::NewActionButton(caption, std::move(action));
    b->Size = {tabWidth, tabHeight};
    b->FontSize = tabFontSize;
    b->Margin = 0;
    b->Fillet = tabFillet;
    return b;
  };
  std::vector<vorn::ItemRef> tabs;
  auto chatTab = tab("Chat [" + controlLabel("chat") + "]", [this] { togglePanel(ui.chatWindow); });
  ui.panelTabs[ui.chatWindow] = chatTab;
  tabs.push_back(chatTab);
  for (const panelShortcut& row : panelShortcuts()) {
    auto b = tab(row.title, [this, w = row.window] { togglePanel(w); });
    ui.panelTabs[row.window] = b;
    tabs.push_back(b);
  }
  tabs.push_back(tab("Reset layout", [this] {
    resetWindowLayout();
    if (connection || options.Preview) openWorldWindows();
  }));
  bar->AddItem(vorn::NewRow(tabs));
  ui.tabBar = bar;
  bar->AddWindow();
  bar->MarkOpen();

  // 14: the default layout and the first fill of the lists.
  resetWindowLayout();
  refreshChat(true);
  refreshInventory();
  refreshPlayers(true);

  // 15: every world window closed (their close callbacks run), the login window open.
  for (const vorn::WindowRef& w : ui.worldWindows()) {
    if (w) w->Close();
  }
  if (ui.login) ui.login->MarkOpen();
  refreshPanelTabs();
  refreshControlLabels();
}

void Game::closeUI() {
  dismissErrorDialog();
  if (chat) vorn::ClearFocus(chat);
  for (const vorn::ItemRef& field : {name, address, username, password, confirmPassword}) {
    if (field) vorn::ClearFocus(field);
  }
  setFieldText(password, "");
  setFieldText(confirmPassword, "");
  const auto remove = [](const vorn::WindowRef& w) {
    if (w && std::ranges::find(vorn::ctx().windows, w) != vorn::ctx().windows.end()) w->RemoveWindow();
  };
  for (const vorn::WindowRef& w : ui.worldWindows()) remove(w);
  remove(ui.login);
  remove(ui.tabBar);
  // Each image is released once, also one shared by two item kinds.
  if (ui.mapImage) ui.mapImage->dispose();
  closeLoginUI();
  if (ui.equipmentImage) ui.equipmentImage->dispose();
  ui.itemIcons.clear();
}

// ---- tabs and the world -------------------------------------------------------------------

void Game::refreshPanelTabs() {
  bool changed = false;
  for (const auto& [window, button] : ui.panelTabs) {
    if (!window || !button) continue;
    bool lit = window->Open;
    if (window == ui.chatWindow) lit = lit && ui.chatExpanded;
    if (button->SelectionIndicator != lit) {
      button->SelectionIndicator = lit;
      button->Dirty = true;
      changed = true;
    }
  }
  if (changed && ui.tabBar) ui.tabBar->RefreshWithReason("layout");
}

void Game::openWorldWindows() {
  // 1-2: no vendor is chosen.
  trade.vendorID.clear();
  trade.nearbyVendorID.clear();
  trade.salePending = false;
  if (ui.vendorWindow) ui.vendorWindow->Close();
  // 3: the HUD bar.
  if (ui.xpWindow) ui.xpWindow->MarkOpen();
  refreshXP();
  // 4-5: the side panels closed, a key capture dropped.
  for (const vorn::WindowRef& w : {ui.inventoryWindow, ui.equipmentWindow, ui.playersWindow, ui.preferencesWindow,
                                   ui.statsWindow, ui.changelogWindow, ui.keybindsWindow}) {
    if (w) w->Close();
  }
  keybindCapture.reset();
  // 6-7: the collapsed chat and the minimap.
  setChatExpanded(false);
  if (ui.chatWindow) ui.chatWindow->MarkOpen();
  if (ui.mapWindow) ui.mapWindow->MarkOpen();
  // 8: the stats window once per run with the start-up option.
  if (options.ShowStats) {
    if (ui.statsWindow) ui.statsWindow->MarkOpen();
    options.ShowStats = false;
  }
  refreshPanelTabs();
}

bool Game::textInputFocused() { return vorn::FocusedTextInput() != nullptr; }

// ---- layout -----------------------------------------------------------------------------

void Game::resetWindowLayout() {
  const auto W = static_cast<float>(width), H = static_cast<float>(height);
  ui.chatSize = {640, 176};
  ui.inventoryLayout = true;
  place(ui.inventoryWindow, 320, 420, 16, 60);
  ui.inventoryLayout = false;
  ui.inventoryManualSize = false;
  place(ui.equipmentWindow, 450, clampTo(H - 170, 360, 620), 352, 60);
  place(ui.vendorWindow, 400, clampTo(H - 220, 240, 540), 16, 120);
  place(ui.playersWindow, 244, 226, W - 260, 60);
  place(ui.statsWindow, 312, 180, W - 324, 150);
  place(ui.preferencesWindow, 320, 274, (W - 320) / 2, (H - 274) / 2);
  place(ui.changelogWindow, 800, 500, (W - 800) / 2, (H - 500) / 2);
  place(ui.keybindsWindow, 490, clampTo(H - 160, 250, 560), (W - 490) / 2, 60);
  layoutWorldOverlays();
  if (ui.login) {
    place(ui.login, 332, 330, (W - 332) / 2, (H - 330) / 2);
    // Sizing alone does not re-measure a window that follows its content: without this
    // a reset made after the last refresh leaves the form cut off behind a scroll bar.
    ui.login->Refresh();
    const vorn::point s = ui.login->GetSize();
    ui.login->SetPos({(W - s.X) / 2, (H - s.Y) / 2});
  }
  refreshInventory();
}

void Game::layoutWorldOverlays() {
  const auto W = static_cast<float>(sceneWidth), H = static_cast<float>(sceneHeight);
  float th = 0;
  if (ui.tabBar) {
    const vorn::point t = ui.tabBar->GetSize();
    th = t.Y;
    ui.tabBar->ClearZone();
    ui.tabBar->SetPos({(W - t.X) / 2, H - th});
  }
  if (ui.xpWindow) {
    const float h = playerDown() ? hudDownHeight : hudHeight;
    ui.xpWindow->ClearZone();
    resizeTo(ui.xpWindow, {hudWidth, h});
    ui.xpWindow->SetPos({(W - hudWidth) / 2, H - th - hudGap - h});
  }
  layoutChat();
  if (ui.mapWindow) {
    ui.mapWindow->ClearZone();
    resizeTo(ui.mapWindow, {mapWidth, mapHeight});
    ui.mapWindow->SetPos({W - mapMargin - ui.mapWindow->GetSize().X, mapMargin});
  }
}

}  // namespace client
