// Control hints, panel shortcuts, and walk and crouch input in hold or toggle mode.

#include <fmt/core.h>

#include "game/client/core/game.h"

namespace client {

// Only the first slot of each move control is compared. With the default W, A, S and D the four
// collapse to "WASD". Otherwise each action's label is its first non-empty binding, so rebinding
// north to ArrowUp gives "Up/A/S/D".
std::string Game::movementHint() const {
  const auto north = preferences.bindings("move_north"), west = preferences.bindings("move_west"),
             south = preferences.bindings("move_south"), east = preferences.bindings("move_east");
  std::string keys;
  if (north[0] == "W" && west[0] == "A" && south[0] == "S" && east[0] == "D") {
    keys = "WASD";
  } else {
    keys = fmt::format("{}/{}/{}/{}", controlLabel("move_north"), controlLabel("move_west"), controlLabel("move_south"),
                       controlLabel("move_east"));
  }
  // An area that forces walking gets "to walk" with no walk key. This is checked before the walk
  // label is read, so the walk and toggle preferences never appear there.
  if (area && area->ForceWalk) return keys + " to walk.";
  const std::string walk = controlLabel("walk");
  // controlLabel gives "Unbound" only when both slots of "walk" are empty, so the hint then offers
  // running alone.
  if (walk == "Unbound") return keys + " to run.";
  if (preferences.ToggleWalk) return fmt::format("{} to run. Press {} to toggle walking.", keys, walk);
  return fmt::format("{} to run. Hold {} to walk.", keys, walk);
}

std::string Game::crouchHint() const {
  const std::string crouch = controlLabel("crouch");
  if (crouch == "Unbound") return "Set a crouch key in Preferences > Keybinds.";
  if (preferences.ToggleCrouch) return "Press " + crouch + " to toggle crouching (3 ft/s).";
  return "Hold " + crouch + " to crouch (3 ft/s).";
}

// The rows come back in this fixed order, and handlePanelKey acts on the first row whose binding
// matches. A title becomes e.g. "Inventory [I]", or stays bare when the action is unbound. The key
// field is filled only when the first slot names a keyboard key. A mouse name, an empty slot or an
// unknown name leaves the panelShortcut's default key.
std::vector<panelShortcut> Game::panelShortcuts() {
  struct row {
    std::string_view title;
    vorn::WindowRef window;
    bool worldPanel;
    std::string_view action;
  };
  const row rows[] = {
      {"Inventory", ui.inventoryWindow, true, "inventory"},
      {"Equipment", ui.equipmentWindow, true, "equipment"},
      {"Players", ui.playersWindow, true, "players"},
      {"Map", ui.mapWindow, true, "map"},
      {"Login", ui.login, false, "login"},
      {"Preferences", ui.preferencesWindow, false, "preferences"},
      {"Stats", ui.statsWindow, false, "stats"},
  };
  std::vector<panelShortcut> out;
  out.reserve(std::size(rows));
  for (const row& r : rows) {
    panelShortcut s;
    const std::string label = controlLabel(r.action);
    s.title = label == "Unbound" ? std::string(r.title) : fmt::format("{} [{}]", r.title, label);
    // Only slot 0 feeds the key; a key in slot 1 still opens the panel through handlePanelKey but
    // is not reported here.
    const std::string first = preferences.bindings(std::string(r.action))[0];
    if (!first.empty()) {
      if (auto it = bindingNames().find(first); it != bindingNames().end() && !it->second.isMouse) s.key = it->second.key;
    }
    s.window = r.window;
    s.worldPanel = r.worldPanel;
    s.action = r.action;
    out.push_back(std::move(s));
  }
  return out;
}

// Returning false leaves the key for others. That happens while an error dialog, a focused text
// input or a keybind capture is active, and for keys with no binding name. bindingName folds left
// and right modifiers into one name, so a "Shift" binding matches either Shift key. The four world
// panels are refused while the login window is open. The shortcut list is rebuilt on every call.
bool Game::handlePanelKey(engine::Key key) {
  if (ui.errorWindow || textInputFocused() || keybindCapture) return false;
  const std::string_view name = bindingName(key);
  if (name.empty()) return false;
  for (const panelShortcut& row : panelShortcuts()) {
    const auto pair = preferences.bindings(std::string(row.action));
    if (pair[0] != name && pair[1] != name) continue;
    if (row.worldPanel && isOpen(ui.login)) return false;
    togglePanel(row.window);
    return true;
  }
  return false;
}

// A null window is ignored. The chat window collapses when it is expanded and otherwise goes
// through openChat rather than a plain Toggle. The panel tabs are refreshed after every toggle.
void Game::togglePanel(const vorn::WindowRef& window) {
  if (!window) return;
  if (window == ui.chatWindow) {
    if (ui.chatExpanded) {
      setChatExpanded(false);
    } else {
      openChat();
    }
  } else {
    window->Toggle();
  }
  refreshPanelTabs();
}

namespace {

// One tick of a hold-or-toggle control.
bool holdOrToggle(bool held, bool blocked, bool toggleMode, bool& heldBefore, bool& toggled) {
  // A press is the held edge, and heldBefore is updated on every tick, even blocked ones. So a
  // press made while blocked is lost rather than replayed later. In toggle mode, held values
  // T,T,F,T give true,true,true,false. In hold mode toggled is cleared, so switching to toggle
  // mode starts off.
  const bool press = held && !heldBefore;
  heldBefore = held;
  if (!toggleMode) {
    toggled = false;
    return held && !blocked;
  }
  // Being blocked hides a latched toggle without clearing it, so it returns once the block ends.
  if (blocked) return false;
  if (press) toggled = !toggled;
  return toggled;
}

}  // namespace

// walkShiftHeld and walkToggled persist between ticks; saveKeybinds clears walkToggled (and
// crouchToggled) so a latch made under an old key does not survive a rebinding.
bool Game::walkInput(bool held, bool blocked) {
  return holdOrToggle(held, blocked, preferences.ToggleWalk, walkShiftHeld, walkToggled);
}

bool Game::crouchInput(bool held, bool blocked) {
  return holdOrToggle(held, blocked, preferences.ToggleCrouch, crouchHeld, crouchToggled);
}

}  // namespace client
