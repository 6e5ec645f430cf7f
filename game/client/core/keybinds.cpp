/*
 * Maps each of the 16 controls to two named slots, turns names into keys or mouse buttons, and
 * records new bindings by capturing input. clientPreferences::bindings returns a stored pair when
 * the player has set one and the defaults table otherwise. Names resolve through bindingNames, and
 * bindingName folds left and right modifiers into one name. beginKeybindCapture arms a capture,
 * and the next tick's updateKeybindCapture reads one key or button and hands it to setBinding.
 * After a save, keybindSuppress swallows input until the chosen key is released, and saveKeybinds
 * resets the walk and crouch toggles and relabels the UI.
 */
#include "game/client/core/keybinds.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/core.h>

#include "game/client/core/game.h"
#include "vorn/state.h"
#include "vorn/vorn.h"

namespace client {

using engine::Key;

// ---- Tables ----------------------------------------------------------------------------

const std::array<controlDefault, 16>& controlDefaults() {
  // setBinding scans this order for conflicts, so it decides which control a duplicate error
  // names. An empty string marks an unbound second slot.
  static const std::array<controlDefault, 16> table = {{
      {"move_north", "Move north", {"W", "ArrowUp"}},
      {"move_south", "Move south", {"S", "ArrowDown"}},
      {"move_west", "Move west", {"A", "ArrowLeft"}},
      {"move_east", "Move east", {"D", "ArrowRight"}},
      {"walk", "Walk", {"Shift", ""}},
      {"crouch", "Crouch", {"Control", ""}},
      {"interact", "Interact / fish", {"E", ""}},
      {"attack", "Attack / draw bow", {"MouseLeft", ""}},
      {"chat", "Chat", {"Enter", "NumpadEnter"}},
      {"inventory", "Inventory", {"I", ""}},
      {"equipment", "Equipment", {"C", ""}},
      {"players", "Players", {"P", ""}},
      {"map", "Map", {"M", ""}},
      {"login", "Login", {"L", ""}},
      {"preferences", "Preferences", {"O", ""}},
      {"stats", "Stats", {"F10", ""}},
  }};
  return table;
}

// Returns a pointer into the static table, valid for the program's life, or nullptr for an unknown
// action.
const controlDefault* findControl(std::string_view action) {
  for (const controlDefault& c : controlDefaults()) {
    if (c.action == action) return &c;
  }
  return nullptr;
}

// Left and right Alt, Control, Shift and Meta share one name, so a "Shift" binding matches either
// key. Every other key uses the engine's name.
std::string_view bindingName(Key key) {
  switch (key) {
    case Key::AltLeft:
    case Key::AltRight:
      return "Alt";
    case Key::ControlLeft:
    case Key::ControlRight:
      return "Control";
    case Key::ShiftLeft:
    case Key::ShiftRight:
      return "Shift";
    case Key::MetaLeft:
    case Key::MetaRight:
      return "Meta";
    default:
      return engine::keyName(key);
  }
}

// Built once on first use. It holds the three mouse names and then each engine key whose
// bindingName equals its engine name, which skips the sided modifiers.
const std::map<std::string, controlBinding, std::less<>>& bindingNames() {
  static const auto table = [] {
    std::map<std::string, controlBinding, std::less<>> names;
    names["MouseLeft"] = {.mouse = engine::MouseButton::Left, .isMouse = true};
    names["MouseRight"] = {.mouse = engine::MouseButton::Right, .isMouse = true};
    names["MouseMiddle"] = {.mouse = engine::MouseButton::Middle, .isMouse = true};
    for (int k = 0; k < engine::keyCount; ++k) {
      const auto key = static_cast<Key>(k);
      // A sided modifier has no name of its own: its name is its side-independent key's.
      if (bindingName(key) != engine::keyName(key)) continue;
      names[std::string(engine::keyName(key))] = {.key = key};
    }
    return names;
  }();
  return table;
}

// The name must be known. Escape, Backspace and Delete are refused because capture uses them to
// cancel and to clear. Mouse buttons are allowed only for attack and interact.
bool bindingAllowed(std::string_view action, std::string_view name) {
  auto it = bindingNames().find(name);
  if (it == bindingNames().end()) return false;
  if (name == "Escape" || name == "Backspace" || name == "Delete") return false;
  return !it->second.isMouse || action == "attack" || action == "interact";
}

// An empty name reads "Unbound", the string controlLabel and its callers compare against. Names
// with no entry pass through unchanged, e.g. "F10".
std::string bindingLabel(std::string_view name) {
  static const std::map<std::string_view, std::string_view> labels = {
      {"", "Unbound"},           {"ArrowUp", "Up"},          {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"},     {"ArrowRight", "Right"},    {"Control", "Ctrl"},
      {"NumpadEnter", "Num Enter"}, {"MouseLeft", "Left mouse"}, {"MouseRight", "Right mouse"},
      {"MouseMiddle", "Middle mouse"},
  };
  if (auto it = labels.find(name); it != labels.end()) return std::string(it->second);
  return std::string(name);
}

// ---- Stored bindings -------------------------------------------------------------------

std::array<std::string, 2> clientPreferences::bindings(const controlAction& action) const {
  // A stored pair replaces both defaults at once. An unknown action gets two empty slots, which
  // resolve to no binding.
  if (auto it = Keybinds.find(action); it != Keybinds.end()) return it->second;
  if (const controlDefault* c = findControl(action)) {
    return {std::string(c->bindings[0]), std::string(c->bindings[1])};
  }
  return {};
}

// Checks run in this order: slot and allowed name, then a conflict scan over every default
// control, then the unknown-action test. A clear (empty name) skips the conflict scan. Rebinding a
// slot to its own current name passes. Binding "E" to map's slot 0 fails with "E is already
// assigned to Interact / fish". The whole pair is stored, so the other slot keeps its value.
base::Status clientPreferences::setBinding(const controlAction& action, int slot, const std::string& name) {
  if ((slot != 0 && slot != 1) || (!name.empty() && !bindingAllowed(action, name))) {
    return base::fail(base::Error(std::string(bindingReservedText)));
  }
  if (!name.empty()) {
    for (const controlDefault& c : controlDefaults()) {
      const auto current = bindings(std::string(c.action));
      for (int s = 0; s < 2; ++s) {
        if (current[s] != name || (c.action == action && s == slot)) continue;
        return base::failf("{} is already assigned to {}. Clear that binding first.", bindingLabel(name), c.label);
      }
    }
  }
  if (findControl(action) == nullptr) return base::failf("Unknown control.");
  auto pair = bindings(action);
  pair[slot] = name;
  Keybinds[action] = pair;
  return {};
}

// ---- Queries of the game object --------------------------------------------------------

namespace {

// The binding of a name, or none for an empty or unknown name.
const controlBinding* lookup(std::string_view name) {
  if (name.empty()) return nullptr;
  auto it = bindingNames().find(name);
  return it == bindingNames().end() ? nullptr : &it->second;
}

bool bindingDown(const engine::Input& input, const controlBinding& b) {
  return b.isMouse ? input.mouseDown(b.mouse) : input.keyDown(b.key);
}

}  // namespace

// True when either slot's key or button is down; empty or unknown names are skipped.
bool Game::controlHeld(std::string_view action) const {
  for (const std::string& name : preferences.bindings(std::string(action))) {
    if (const controlBinding* b = lookup(name); b != nullptr && bindingDown(input, *b)) return true;
  }
  return false;
}

// Keys count on the frame they go down. Mouse presses are skipped while vorn's context reports a
// captured pointer or a press window.
bool Game::controlPressed(std::string_view action) const {
  for (const std::string& name : preferences.bindings(std::string(action))) {
    const controlBinding* b = lookup(name);
    if (b == nullptr) continue;
    if (!b->isMouse) {
      if (input.keyJustPressed(b->key)) return true;
    } else if (input.mouseJustPressed(b->mouse) && !vorn::ctx().pointerCaptured && !vorn::ctx().pressWindow) {
      return true;
    }
  }
  return false;
}

// Takes the first non-empty slot, e.g. "Enter" for chat; "Unbound" only when both are empty.
std::string Game::controlLabel(std::string_view action) const {
  for (const std::string& name : preferences.bindings(std::string(action))) {
    if (!name.empty()) return bindingLabel(name);
  }
  return "Unbound";
}

// Rewrites "Press E", "press E", "Hold E" and "release E" with the interact label. With interact
// bound to F, "Press E to pick" becomes "Press F to pick". The index jumps past the match so it is
// not scanned again.
std::string Game::controlHelp(std::string_view text) const {
  const std::string label = controlLabel("interact");
  static constexpr std::array<std::string_view, 4> words = {"Press", "press", "Hold", "release"};
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (std::string_view w : words) {
      if (text.substr(i, w.size()) == w && text.substr(i + w.size(), 2) == " E") {
        out += w;
        out += ' ';
        out += label;
        i += w.size() + 2;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// ---- Capture ---------------------------------------------------------------------------

void Game::beginKeybindCapture(std::string_view action, int slot) {
  // Focus leaves any text input so the captured key is not also typed into it. The capture starts
  // unarmed.
  if (vorn::ItemRef focused = vorn::FocusedTextInput()) vorn::ClearFocus(focused);
  keybindCapture = bindingCapture{std::string(action), slot, false};
  ui.keybindStatus = std::string(captureStartText);
  refreshKeybinds();
}

bool Game::updateKeybindCapture() {
  if (!keybindCapture) {
    // Outside a capture, input stays consumed while the key just bound is held, so it does not
    // fire its new action at once. Once it is released the name is cleared.
    if (const controlBinding* b = lookup(keybindSuppress); b != nullptr && bindingDown(input, *b)) return true;
    keybindSuppress.clear();
    return false;
  }
  // Closing the keybinds window or raising an error dialog cancels the capture and keeps the old
  // binding.
  if (!isOpen(ui.keybindsWindow) || ui.errorWindow) {
    keybindCapture.reset();
    ui.keybindStatus = std::string(bindingUnchangedText);
    refreshKeybinds();
    return true;
  }
  // The first tick only arms the capture, so the click or key that started it is not taken as the
  // new binding.
  if (!keybindCapture->armed) {
    keybindCapture->armed = true;
    return true;
  }
  std::optional<std::string> name;
  std::vector<Key> pressed;
  input.appendJustPressedKeys(pressed);
  // Only the first key of the frame is used, and a key takes precedence over any mouse button.
  // Backspace and Delete become an empty name, which clears the slot.
  if (!pressed.empty()) {
    const Key key = pressed.front();
    if (key == Key::Escape) {
      keybindCapture.reset();
      keybindSuppress = "Escape";
      ui.keybindStatus = std::string(bindingUnchangedText);
      refreshKeybinds();
      return true;
    }
    name = key == Key::Backspace || key == Key::Delete ? std::string() : std::string(bindingName(key));
  } else {
    for (auto [button, buttonName] : {std::pair{engine::MouseButton::Left, "MouseLeft"},
                                      std::pair{engine::MouseButton::Right, "MouseRight"},
                                      std::pair{engine::MouseButton::Middle, "MouseMiddle"}}) {
      if (input.mouseJustPressed(button)) {
        name = buttonName;
        break;
      }
    }
  }
  // Nothing pressed this tick: the capture waits and still consumes input.
  if (!name) return true;
  // On a refusal the capture stays open with the error as status, so another key can be tried.
  if (auto set = preferences.setBinding(keybindCapture->action, keybindCapture->slot, *name); !set) {
    ui.keybindStatus = set.error().text();
  } else {
    keybindCapture.reset();
    keybindSuppress = *name;
    ui.keybindStatus = std::string(bindingSavedText);
    saveKeybinds();
  }
  refreshKeybinds();
  return true;
}

void Game::saveKeybinds() {
  // Toggles latched under the old keys are cleared. interactHeld is re-read from the new binding's
  // current state. A failed write shows a dialog, but the new bindings stay in memory.
  walkToggled = false;
  crouchToggled = false;
  interactHeld = controlHeld("interact");
  refreshControlLabels();
  if (auto saved = writePreferences(); !saved) showErrorDialog("Could not save keybinds", saved.error());
}

void Game::refreshControlLabels() {
  const std::string chatLabel = controlLabel("chat");
  std::string prompt = "click to chat";
  if (chatLabel != "Unbound") {
    // The label is lowercased for the prompt, so "Enter" gives "press enter to chat"; an unbound
    // chat shows "click to chat".
    std::string lower = chatLabel;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    prompt = "press " + lower + " to chat";
  }
  const auto caption = [](const vorn::ItemRef& item, std::string_view text) {
    if (item) item->UpdateText(text);
  };
  caption(ui.chatPrompt, prompt);
  // Tabs are found by window, so panels without a tab are skipped, and the caption lambda ignores
  // null items.
  if (auto tab = ui.panelTabs.find(ui.chatWindow); tab != ui.panelTabs.end()) {
    caption(tab->second, "Chat [" + chatLabel + "]");
  }
  for (const panelShortcut& row : panelShortcuts()) {
    if (auto tab = ui.panelTabs.find(row.window); tab != ui.panelTabs.end()) caption(tab->second, row.title);
  }
  refreshPanelTabs();
  refreshInventoryLabels();
  refreshInventory();
}

}  // namespace client
