// The release-notes window: the compiled-in notes, one entry at a time, with Older and
// Newer buttons.

#include <algorithm>

#include "game/changelog/changelog.h"
#include "game/client/core/game.h"
#include "game/client/screens/label_rows.h"
#include "vorn/vorn.h"

namespace client {

// The entries and starting index are copied once here, so the Older and Newer buttons only move
// panels.changelogIndex within that copy. The button bar is attached only if the list's parent
// still exists. Opening and resizing both rebuild the window through refreshChangelog.
void Game::makeChangelogUI() {
  auto parts = vorn::NewTextWindow("Changelog", vorn::HZone{3}, vorn::VZone{2}, false);
  ui.changelogWindow = parts.window;
  panels.changelogList = parts.list;
  panels.changelogEntries = changelog::Entries();
  panels.changelogIndex = changelog::CurrentIndex();

  // Each button is a fixed 76 by 28. The title's minimum x of 80 and Newer's inset of 80 from the
  // right both depend on this width.
  auto button = [](std::string_view caption, std::function<void()> action) {
    auto b = vorn::NewActionButton(caption, std::move(action));
    b->Size = {76, 28};
    b->FontSize = 13;
    b->Margin = 0;
    return b;
  };
  panels.changelogOlder = button("Older", [this] { moveChangelog(-1); });
  panels.changelogNewer = button("Newer", [this] { moveChangelog(1); });
  panels.changelogTitle = vorn::NewLabel("");
  panels.changelogTitle->FontSize = 13;
  panels.changelogTitle->Margin = 0;
  auto bar = vorn::NewOverlay({panels.changelogOlder, panels.changelogTitle, panels.changelogNewer});
  bar->Fixed = true;
  bar->Size = {0, 36};
  bar->Margin = 0;
  bar->ConstrainToSize = true;
  if (auto root = parts.list->Parent.lock()) root->AddItem(bar);

  parts.window->OnOpen = [this] { refreshChangelog(); };
  parts.window->OnResize = [this] { refreshChangelog(); };
}

void Game::openChangelog() {
  if (ui.chatExpanded) setChatExpanded(false);
  // Null inputs are skipped. Focus is cleared from every text field before the window opens, so
  // typed keys no longer reach any of them.
  for (const vorn::ItemRef& input : {chat, name, address, username, password, confirmPassword}) {
    if (input) vorn::ClearFocus(input);
  }
  if (ui.changelogWindow) ui.changelogWindow->MarkOpen();
}

void Game::moveChangelog(int step) {
  // The sum is taken in signed 64 bits, so index 0 with step -1 gives -1 and is rejected rather
  // than wrapping around as an unsigned value. A step past the last entry equals the size and is
  // rejected too.
  const std::int64_t index = static_cast<std::int64_t>(panels.changelogIndex) + step;
  if (index < 0 || index >= static_cast<std::int64_t>(panels.changelogEntries.size())) return;
  panels.changelogIndex = static_cast<std::size_t>(index);
  // The scroll is reset so the newly chosen entry is shown from its top.
  if (panels.changelogList) panels.changelogList->Scroll = {};
  refreshChangelog();
}

void Game::refreshChangelog() {
  const vorn::WindowRef& w = ui.changelogWindow;
  if (!w || panels.changelogEntries.empty()) return;
  const std::size_t last = panels.changelogEntries.size() - 1;
  // This clamps an index that lies past the end. Four entries with a stored index of 9 show entry
  // 3.
  panels.changelogIndex = std::min(panels.changelogIndex, last);
  const changelog::Entry& entry = panels.changelogEntries[panels.changelogIndex];
  const std::string label = entry.Label();
  w->Title = "Changelog — " + label;
  w->Dirty = true;
  panels.changelogTitle->UpdateText(label);
  panels.changelogOlder->Disabled = panels.changelogIndex == 0;
  panels.changelogNewer->Disabled = panels.changelogIndex == last;
  panels.changelogOlder->Dirty = panels.changelogNewer->Dirty = true;

  // Both buttons 4 units down the 36-unit bar, Newer at the right, and the title centred
  // between them on their centre line.
  const float s = vorn::ctx().uiScale;
  // The inner width is in UI units: the window's width, times its own scale and divided by
  // uiScale, less the padding and border on both sides. Example: width 400, equal scales, Padding
  // 8 and BorderPad 2 give 380, which puts Newer at 300.
  const float inner = w->Size.X * w->scale() / s - 2 * (w->Padding + w->BorderPad);
  panels.changelogNewer->Position = {std::max(0.0f, inner - 80), 4};
  panels.changelogOlder->Position = {0, 4};
  // The size is cleared first so that GetSize reports the label's natural width for centring.
  panels.changelogTitle->Size = {};
  panels.changelogTitle->Position.X = std::max(80.0f, (inner - panels.changelogTitle->GetSize().X / s) / 2);
  centreLabelOn(panels.changelogTitle, panels.changelogNewer);

  std::vector<std::string> lines;
  std::string_view rest = entry.Text;
  // Each '\n' ends a line. "a\nb" gives two lines, a trailing newline adds an empty last line, and
  // empty text gives one empty line.
  for (;;) {
    const std::size_t cut = rest.find('\n');
    lines.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  vorn::textWindowOptions o;
  o.FontSize = 14;
  if (w->Open) {
    // An open window grows, up to the screen's height, until the note fits above the
    // button row, so that no line is left half hidden behind the buttons.
    const float k = w->scale();
    vorn::FitTextWindow(w, panels.changelogList, lines, &panels.changelogCache, k * w->Size.X, k * w->Size.Y,
                        k * w->Size.X, static_cast<float>(vorn::ctx().screenHeight), std::move(o));
  } else {
    // A closed window gets its text replaced without being resized.
    vorn::UpdateTextWindow(w, panels.changelogList, nullptr, lines, &panels.changelogCache, std::move(o));
  }
  w->RefreshWithReason("layout");
}

}  // namespace client
