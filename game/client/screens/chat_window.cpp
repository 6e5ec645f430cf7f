// The chat window at the bottom left: collapsed, a faint overlay of the newest three wrapped
// lines with a prompt; expanded, a resizable, scrollable log with the input row. Also the
// Enter and Escape keys of the world screens and the reward lines, chat lines with the
// icons of what a reply gained.

#include <algorithm>

#include "game/client/core/game.h"
#include "game/client/screens/screens.h"
#include "vorn/vorn.h"

namespace client {

namespace {

constexpr vorn::Color chatBackground{12, 17, 17, 255};
constexpr vorn::Color promptColor{160, 161, 151, 180};
constexpr vorn::Color overlayColor{177, 179, 166, 200};
// The chat is nearly opaque while collapsed and more see-through while expanded; setChatExpanded
// swaps between the two values.
constexpr float collapsedTransparency = 0.92f, expandedTransparency = 0.45f;
constexpr float collapsedWidth = 520, collapsedHeight = 92;
constexpr vorn::point defaultChatSize{640, 176};
constexpr float chatRowHeight = 32, promptHeight = 18;
constexpr float chatIconSize = 16;
constexpr float expandedFontSize = 13, collapsedFontSize = 11;
// This counts wrapped display lines, not chat entries. One entry that wraps to four lines can fill
// the whole collapsed overlay.
constexpr std::size_t overlayLines = 3;

// The text item of a list row: the second child of a row with icons, else the row itself.
vorn::ItemRef chatRowLabel(const vorn::ItemRef& row) {
  // When a row carries icons, it is a flow whose first child is the icon and whose second child is
  // the text. Any other row is the text item itself.
  if (row && row->ItemType == vorn::ItemFlow && row->Contents.size() >= 2) return row->Contents[1];
  return row;
}

// The result always has at least one element: an empty text gives {""}, "a\nb" gives {"a", "b"},
// and a trailing line feed adds an empty last element. This is why refreshChat can divide by the
// count.
std::vector<std::string> splitAtLineFeeds(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

// ---- the window --------------------------------------------------------------------------

void Game::makeChatUI() {
  auto parts = vorn::NewTextWindow("", vorn::HZone{0}, vorn::VZone{6}, false);
  vorn::windowData& w = *parts.window;
  // The window has no title bar, and the player cannot move, resize or close it. setChatExpanded
  // later turns resizing on for the expanded form.
  w.TitleHeight = 0;
  w.Movable = w.Resizable = w.Closable = false;
  w.Outlined = false;
  w.AlwaysDrawFirst = true;
  w.BackgroundTransparency = collapsedTransparency;
  w.BGColor = chatBackground;
  w.ShadowSize = 0;
  w.Padding = 4;
  w.BorderPad = 0;
  // The window was listed as an ordinary one; it belongs under every other window.
  parts.window->RemoveWindow();
  parts.window->AddWindow();

  chat = vorn::NewInput();
  chat->Label.clear();
  chat->Size = {632, 28};
  chat->Filled = chat->Outlined = false;
  chat->FontSize = expandedFontSize;

  // The input row and the prompt are added to the list's parent after the list, so they sit below
  // the log.
  const vorn::ItemRef outer = parts.list->Parent.lock();
  ui.chatRow = vorn::NewRow({chat});
  ui.chatRow->Fixed = true;
  ui.chatRow->Size = {632, chatRowHeight};
  outer->AddItem(ui.chatRow);

  ui.chatPrompt = vorn::NewActionButton("press enter to chat", [this] { openChat(); });
  ui.chatPrompt->NoSurface = true;
  ui.chatPrompt->FontSize = 10;
  // The theme is copied into a new object, so recolouring the prompt text does not change whatever
  // theme the button started with.
  auto theme = std::make_shared<vorn::Theme>(ui.chatPrompt->Theme ? *ui.chatPrompt->Theme : vorn::Theme{});
  theme->Button.TextColor = promptColor;
  ui.chatPrompt->Theme = std::move(theme);
  ui.chatPrompt->Size = {512, promptHeight};
  ui.chatPrompt->Margin = 0;
  outer->AddItem(ui.chatPrompt);

  // chatLayout is true only while layoutChat is resizing the window. That keeps layoutChat's own
  // clamped size from being stored as the player's chosen size. A resize the player makes while
  // expanded is remembered and then clamped again.
  w.OnResize = [this] {
    if (ui.chatExpanded && !ui.chatLayout) {
      ui.chatSize = ui.chatWindow->GetSize();
      layoutChat();
    }
    positionChat();
    refreshChat(false);
  };
  w.OnOpen = [this] { refreshChat(false); };
  w.OnClose = [this] { setChatExpanded(false); };

  ui.chatWindow = parts.window;
  ui.chatList = parts.list;
}

void Game::layoutChat() {
  if (!ui.chatWindow) return;
  ui.chatWindow->ClearZone();
  vorn::point wanted{collapsedWidth, collapsedHeight};
  // A stored size is used only if both sides are positive; otherwise the window opens at 640 by
  // 176.
  if (ui.chatExpanded) wanted = ui.chatSize.X > 0 && ui.chatSize.Y > 0 ? ui.chatSize : defaultChatSize;
  const float th = ui.tabBar ? ui.tabBar->GetSize().Y : 0;
  ui.chatLayout = true;
  // The size is clamped to the scene width less 24, and to the scene height less the tab bar and
  // 78. For example, on a 1280-wide scene a requested width of 2000 becomes 1256.
  const vorn::point size{std::min(wanted.X, static_cast<float>(sceneWidth) - 24),
                         std::min(wanted.Y, static_cast<float>(sceneHeight) - th - 78)};
  if (ui.chatWindow->GetSize() != size) ui.chatWindow->SetSize(size);  // a resize also raises it
  ui.chatLayout = false;
  positionChat();
}

void Game::positionChat() {
  if (!ui.chatWindow) return;
  const float th = ui.tabBar ? ui.tabBar->GetSize().Y : 0;
  const vorn::point size = ui.chatWindow->GetSize();
  float bottom = static_cast<float>(sceneHeight) - th - 12;
  // If the XP window starts left of the chat's right edge plus 12, the two overlap horizontally.
  // In that case the chat's bottom is lifted to 8 above the XP window.
  if (ui.xpWindow && ui.xpWindow->GetPos().X < size.X + 12) bottom = std::min(bottom, ui.xpWindow->GetPos().Y - 8);
  // The top edge never goes above 12, even when the window is taller than the space available.
  ui.chatWindow->SetPos({12, std::max(12.0f, bottom - size.Y)});
}

void Game::openChat() {
  // The chat cannot open over the login window, or when the game is neither connected nor in
  // preview.
  if (isOpen(ui.login) || !(connection || options.Preview)) return;
  setChatExpanded(true);
  if (ui.chatWindow) ui.chatWindow->MarkOpen();
  if (chat) vorn::Focus(chat);
  refreshPanelTabs();
}

void Game::setChatExpanded(bool expanded) {
  // Focus leaves the input before it is hidden, so later typing does not go into an invisible
  // field.
  if (!expanded && chat && vorn::ctx().focusedItem == chat) vorn::ClearFocus(chat);
  ui.chatExpanded = expanded;
  if (!ui.chatWindow) return;
  ui.chatWindow->Resizable = expanded;
  ui.chatRow->Invisible = !expanded;
  ui.chatRow->Size.Y = expanded ? chatRowHeight : 0;
  ui.chatPrompt->Invisible = expanded;
  ui.chatPrompt->Size.Y = expanded ? 0 : promptHeight;
  ui.chatList->Scrollable = expanded;
  ui.chatList->ConstrainToSize = !expanded;
  ui.chatWindow->BackgroundTransparency = expanded ? expandedTransparency : collapsedTransparency;
  layoutWorldOverlays();
  refreshChat(false);
  refreshPanelTabs();
}

void Game::refreshChat(bool follow) {
  if (follow) ui.chatFollow = true;
  if (!ui.chatWindow || !ui.chatList) return;
  const vorn::windowData& w = *ui.chatWindow;
  // The usable width is the window width less padding and border on both sides, with a floor of
  // 64. The input and the prompt are stretched to this width.
  const float inner = std::max(w.GetSize().X - 2 * (w.Padding + w.BorderPad), 64.0f);
  if (chat) chat->Size.X = inner;
  ui.chatPrompt->Size.X = inner;

  const bool expanded = ui.chatExpanded;
  // In collapsed form only the last three chat entries are handed over, or fewer if there are
  // fewer. With five entries, first is 2. lineIcons is sliced at the same index, so it must run
  // parallel to lines.
  const std::size_t first = expanded ? 0 : lines.size() - std::min(lines.size(), overlayLines);
  const std::vector<std::string> shown(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  vorn::textWindowOptions options;
  options.LineIcons.assign(lineIcons.begin() + static_cast<std::ptrdiff_t>(first), lineIcons.end());
  options.IconSize = chatIconSize;
  options.FontSize = expanded ? expandedFontSize : collapsedFontSize;
  vorn::UpdateTextWindow(ui.chatWindow, ui.chatList, nullptr, shown, &ui.chatCache, std::move(options));

  vorn::itemData& list = *ui.chatList;
  if (expanded) {
    for (const vorn::ItemRef& row : list.Contents) {
      // This undoes the forced overlay colour that the collapsed branch puts on rows.
      if (auto label = chatRowLabel(row)) label->ForceTextColor = false;
    }
    if (ui.chatFollow) {
      // Scrolling far past any content brings the newest line into view. Clearing chatFollow
      // afterwards lets later refreshes keep the player's scroll position.
      list.Scroll.Y = 1e9f;
      ui.chatFollow = false;
    }
  } else {
    // The overlay keeps the newest three wrapped lines, taken from the last rows.
    std::size_t remaining = overlayLines;
    std::size_t k = list.Contents.size();
    // The loop walks back from the last row until three wrapped lines are kept. Take rows "b1\nb2"
    // and "a1\na2\na3\na4": the b row keeps both lines, leaving one; the a row keeps only "a4";
    // then the loop stops with k at the a row.
    while (k > 0 && remaining > 0) {
      --k;
      const vorn::ItemRef& row = list.Contents[k];
      const vorn::ItemRef label = chatRowLabel(row);
      const std::vector<std::string> wrapped = splitAtLineFeeds(label->Text);
      const std::size_t n = wrapped.size(), keep = std::min(n, remaining);
      const float fraction = static_cast<float>(keep) / static_cast<float>(n);
      // Heights are scaled by the kept share of lines, so a row that keeps 1 of 4 lines gets a
      // quarter of its height.
      label->Size.Y = label->GetSize().Y * fraction;
      if (row != label) row->Size.Y = row->GetSize().Y * fraction;
      std::string text;
      for (std::size_t j = n - keep; j < n; ++j) {
        if (j > n - keep) text += '\n';
        text += wrapped[j];
      }
      label->Text = text;
      label->TextColor = overlayColor;
      label->ForceTextColor = true;
      label->SelectableText = false;
      label->Dirty = true;
      if (row != label) {
        // A row with an icon stays at least as tall as the icon, and the icon is centred
        // vertically in what is left.
        row->Size.Y = std::max(row->Size.Y, chatIconSize);
        if (!row->Contents.empty()) row->Contents[0]->Position.Y = std::max(0.0f, (row->Size.Y - chatIconSize) / 2);
        label->Position.Y = 0;
      }
      remaining -= keep;
    }
    // Rows before k are dropped, so only the rows holding the kept lines remain.
    list.SetItems(std::vector<vorn::ItemRef>(list.Contents.begin() + static_cast<std::ptrdiff_t>(k),
                                             list.Contents.end()));
    list.Scroll = {};
    // Setting chatFollow here means the next expansion jumps straight to the newest line.
    ui.chatFollow = true;
  }
  ui.chatWindow->RefreshWithReason("layout");
}

// ---- keys ----------------------------------------------------------------------------------

void Game::handleChatKeys(bool enter, bool escape) {
  // While the error dialog is up, Enter and Escape only dismiss it, and nothing else happens.
  if (ui.errorWindow) {
    if (enter || escape) dismissErrorDialog();
    return;
  }
  const vorn::ItemRef focused = vorn::FocusedTextInput();
  const bool anyFocus = focused != nullptr;
  if (escape) {
    // Escape closes a panel only while the chat is collapsed and no text input has focus. The
    // window list is scanned from its end, and windows outside the panel list, such as the chat
    // and the HUD, are skipped.
    if (!ui.chatExpanded && !anyFocus) {
      // The topmost open panel in drawing order closes.
      const std::array panels{ui.vendorWindow,  ui.inventoryWindow,   ui.equipmentWindow, ui.playersWindow,
                              ui.mapWindow,     ui.login,             ui.preferencesWindow, ui.statsWindow,
                              ui.changelogWindow, ui.keybindsWindow};
      for (auto it = vorn::ctx().windows.rbegin(); it != vorn::ctx().windows.rend(); ++it) {
        const vorn::WindowRef& w = *it;
        if (!w || !w->Open || std::ranges::find(panels, w) == panels.end()) continue;
        w->Close();
        return;
      }
    }
    // Otherwise Escape collapses the chat and releases whichever text field holds the focus.
    setChatExpanded(false);
    if (focused) vorn::ClearFocus(focused);
    return;
  }
  if (!enter) return;
  // Enter sends from the chat input and opens the chat when nothing is focused. When another
  // field, such as a login field, has focus, Enter does nothing.
  if (focused && focused == chat) {
    sendChat();
  } else if (!anyFocus) {
    openChat();
  }
}

// ---- reward lines --------------------------------------------------------------------------

std::vector<std::string> rewardKinds(const items::Inventory& before, const items::Inventory& after) {
  static constexpr std::string_view reported[] = {"rabbit-meat", "rabbit-skin", "boar-meat", "boar-skin",
                                                  "blueberry",   "raspberry",   "blackberry"};
  std::vector<std::string> kinds;
  for (const items::Item& item : after.Items) {
    const bool counted =
        items::Clothing(item.Kind).has_value() || std::ranges::find(reported, std::string_view(item.Kind)) != std::end(reported);
    if (!counted) continue;
    std::uint64_t had = 0;
    // Stacks are matched by ID. A stack that is new counts up from zero, and a stack that shrinks
    // is not reported. Kinds come out in the new inventory's order, and a kind can appear twice if
    // two of its stacks grow.
    for (const items::Item& old : before.Items) {
      if (old.ID == item.ID) {
        had = old.Count;
        break;
      }
    }
    if (item.Count > had) kinds.push_back(item.Kind);
  }
  // The coin entry always comes last and appears only when copper rises.
  if (after.Copper > before.Copper) kinds.emplace_back("coin");
  return kinds;
}

void Game::addItemLine(std::string_view text, const std::vector<std::string_view>& kinds) {
  std::vector<vorn::ImageRef> icons;
  for (const std::string_view kind : kinds) {
    // Kinds without an icon are skipped. The remaining icons keep the order of kinds, duplicates
    // included.
    if (vorn::ImageRef icon = ui.itemIcons.get(kind)) icons.push_back(std::move(icon));
  }
  appendChatLine(text, std::move(icons));
}

void Game::addInventoryLine(std::string_view text, const std::optional<items::Inventory>& inv) {
  if (!inv) {
    addItemLine(text, {});
    return;
  }
  // Gains are measured against the stored inventory before acceptLoot replaces it with the reply's
  // inventory.
  const std::vector<std::string> kinds = rewardKinds(inventory, *inv);
  acceptLoot(*inv);
  // The views point into kinds, which outlives the call.
  addItemLine(text, std::vector<std::string_view>(kinds.begin(), kinds.end()));
}

}  // namespace client
