// The players window: its rows and their change detection.

#include "game/client/screens/players.h"

#include <fmt/format.h>

#include <algorithm>

namespace client {

namespace {

// Only ASCII A to Z are lowered and every other byte is copied as it is, so names with multi-byte
// characters still give a key that compares byte by byte. For example, "B1" becomes "b1".
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// The result holds pointers into the caller's span and keeps its order, so it is valid only while
// that entity storage is left unchanged.
std::vector<const protocol::Entity*> playerEntities(std::span<const protocol::Entity> entities) {
  std::vector<const protocol::Entity*> players;
  for (const protocol::Entity& e : entities) {
    if (!e.IsWildlife()) players.push_back(&e);
  }
  return players;
}

std::vector<std::string> playerListRows(std::span<const protocol::Entity> entities, std::uint64_t self) {
  struct row {
    const protocol::Entity* e;
    std::string key;
  };
  std::vector<row> players;
  // Each lower-case key is built once here, not on every comparison inside the sort.
  for (const protocol::Entity* e : playerEntities(entities)) players.push_back({e, lowerASCII(e->Name)});
  // The own identity sorts first, then the key, then the ID. For "b_c", "B1" and "ab" the keys are
  // "b_c", "b1" and "ab", and '1' sorts before '_' byte by byte, which gives ab, B1, b_c.
  std::stable_sort(players.begin(), players.end(), [self](const row& a, const row& b) {
    const bool aSelf = a.e->ID == self, bSelf = b.e->ID == self;
    if (aSelf != bSelf) return aSelf;
    if (a.key != b.key) return a.key < b.key;  // byte by byte
    return a.e->ID < b.e->ID;
  });
  std::vector<std::string> rows;
  rows.reserve(players.size());
  for (const row& p : players) {
    std::string text = p.e->Name;
    // The suffix is added before the level prefix, which gives "4 zed (you)" rather than "4 (you)
    // zed".
    if (p.e->ID == self) text += " (you)";
    if (p.e->Level != 0) text = fmt::format("{} {}", p.e->Level, text);
    rows.push_back(std::move(text));
  }
  // The list is never empty, so the window always has one row to lay out.
  if (rows.empty()) rows.emplace_back("No travelers nearby.");
  return rows;
}

// Players are matched in entity order and wildlife is skipped, so a reordering counts as a change;
// more players than inputs fails at the bounds check, and fewer fails at the final count.
bool samePlayerListInputs(std::span<const protocol::Entity> entities, std::span<const playerListInput> inputs) {
  std::size_t i = 0;
  for (const protocol::Entity& e : entities) {
    if (e.IsWildlife()) continue;
    if (i >= inputs.size()) return false;
    const playerListInput& in = inputs[i++];
    if (in.id != e.ID || in.name != e.Name || in.level != e.Level) return false;
  }
  return i == inputs.size();
}

}  // namespace client

// ---- the window ----------------------------------------------------------------------------

#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

void Game::makePlayersUI() {
  auto parts = vorn::NewTextWindow("Players", vorn::HZone{6}, vorn::VZone{0}, false);
  ui.playersWindow = parts.window;
  panels.playersList = parts.list;
  // Opening and resizing force a rebuild, because the text must be wrapped again even when the
  // rows are the same.
  parts.window->OnOpen = [this] { refreshPlayers(true); };
  parts.window->OnResize = [this] { refreshPlayers(true); };
}

// In the preview this is 1, the ID that enterPreview gives the own entity; without a connection or
// preview it is 0.
std::uint64_t Game::playerListSelf() const {
  if (connection) return connection->id;
  return options.Preview ? 1 : 0;
}

void Game::refreshPlayers(bool force) {
  const std::span<const protocol::Entity> entities = online.entities;
  const std::uint64_t self = playerListSelf();
  // This cheap check runs first, so most ticks return before any row strings are built.
  if (!force && panels.playersBuilt && self == panels.playerListSelf && samePlayerListInputs(entities, panels.playerListInputs)) {
    return;
  }
  std::vector<std::string> rows = playerListRows(entities, self);
  // The inputs and self are saved even when the texts turn out equal below, so the next cheap
  // check compares against the latest snapshot.
  panels.playerListInputs.clear();
  for (const protocol::Entity* e : playerEntities(entities)) panels.playerListInputs.push_back({e->ID, e->Name, e->Level});
  panels.playerListSelf = self;
  // The inputs changed, but if the texts did not, the window is left untouched.
  if (!force && panels.playersBuilt && rows == panels.playerRows) return;
  panels.playersBuilt = true;
  panels.playerRows = std::move(rows);
  // The rows are stored even before the window exists.
  if (!ui.playersWindow) return;
  // The count is taken from the saved inputs, so wildlife and the placeholder row are never
  // counted; an empty area reads "Players (0 nearby)".
  ui.playersWindow->Title = fmt::format("Players ({} nearby)", panels.playerListInputs.size());
  ui.playersWindow->Dirty = true;
  vorn::textWindowOptions o;
  o.FontSize = 13;
  o.AlternateRows = true;
  vorn::UpdateTextWindow(ui.playersWindow, panels.playersList, nullptr, panels.playerRows, &panels.playersCache, std::move(o));
  ui.playersWindow->RefreshWithReason("layout");
}

}  // namespace client
