#include "game/client/core/keybinds.h"

#include <gtest/gtest.h>

#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/state.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using engine::Key;
using engine::MouseButton;
using namespace client::testsupport;

TEST(Keybinds, Tables) {
  const auto& names = bindingNames();
  EXPECT_EQ(names.size(), 117u);
  for (const char* sided : {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "MetaRight"}) {
    EXPECT_EQ(names.count(sided), 0u) << sided;
  }
  for (const char* name : {"A", "Digit0", "F24", "IntlBackslash", "NumpadEnter", "Shift", "Meta", "MouseMiddle"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  EXPECT_EQ(bindingName(Key::ShiftLeft), "Shift");
  EXPECT_EQ(bindingName(Key::ControlRight), "Control");
  EXPECT_EQ(bindingName(Key::AltRight), "Alt");
  EXPECT_EQ(bindingName(Key::MetaLeft), "Meta");
  EXPECT_EQ(bindingName(Key::NumpadEnter), "NumpadEnter");
  // Every default binding is a name of the table and allowed for its action.
  for (const controlDefault& c : controlDefaults()) {
    for (std::string_view n : c.bindings) {
      if (!n.empty()) {
        EXPECT_TRUE(bindingAllowed(c.action, n)) << c.action << " " << n;
      }
    }
  }
  const std::pair<const char*, const char*> labels[] = {
      {"", "Unbound"},
      {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"},
      {"ArrowRight", "Right"},
      {"Control", "Ctrl"},
      {"NumpadEnter", "Num Enter"},
      {"MouseLeft", "Left mouse"},
      {"MouseRight", "Right mouse"},
      {"MouseMiddle", "Middle mouse"},
      {"Shift", "Shift"},
      {"F10", "F10"},
      {"KPEnter", "KPEnter"},
  };
  for (auto [name, label] : labels) EXPECT_EQ(bindingLabel(name), label) << name;
}

// The keyboard's binding names in key-code order: the order in which a capture looks at the
// keys that went down in one tick, and the names the preferences file stores.
TEST(Keybinds, KeyNamesInKeyCodeOrder) {
  std::vector<std::string> want;
  auto numbered = [&](std::string_view prefix, int first, int last) {
    for (int n = first; n <= last; ++n) want.push_back(std::string(prefix).append(std::to_string(n)));
  };
  for (char c = 'A'; c <= 'Z'; ++c) want.emplace_back(1, c);
  for (const char* n : {"ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "Backquote", "Backslash", "Backspace",
                        "BracketLeft", "BracketRight", "CapsLock", "Comma", "ContextMenu", "Delete"}) {
    want.emplace_back(n);
  }
  numbered("Digit", 0, 9);
  for (const char* n : {"End", "Enter", "Equal", "Escape"}) want.emplace_back(n);
  numbered("F", 1, 24);
  for (const char* n : {"Home", "Insert", "IntlBackslash", "Minus", "NumLock"}) want.emplace_back(n);
  numbered("Numpad", 0, 9);
  for (const char* n : {"NumpadAdd", "NumpadDecimal", "NumpadDivide", "NumpadEnter", "NumpadEqual", "NumpadMultiply",
                        "NumpadSubtract", "PageDown", "PageUp", "Pause", "Period", "PrintScreen", "Quote",
                        "ScrollLock", "Semicolon", "Slash", "Space", "Tab", "Alt", "Control", "Shift", "Meta"}) {
    want.emplace_back(n);
  }
  ASSERT_EQ(want.size() + 3, 117u);  // and the three mouse buttons

  std::vector<std::string> got;
  for (int k = 0; k < engine::keyCount; ++k) {
    const std::string_view name = bindingName(static_cast<Key>(k));
    if (name == engine::keyName(static_cast<Key>(k))) got.emplace_back(name);  // sided keys fold into another
  }
  EXPECT_EQ(got, want);
  for (const std::string& name : got) {
    auto it = bindingNames().find(name);
    ASSERT_NE(it, bindingNames().end()) << name;
    EXPECT_FALSE(it->second.isMouse);
    EXPECT_EQ(engine::keyName(it->second.key), name);
  }
  // The sided keys sit at their alphabetical places, each folding into its side-independent name.
  const std::pair<Key, Key> sided[] = {{Key::Z, Key::AltLeft},           {Key::AltLeft, Key::AltRight},
                                       {Key::ContextMenu, Key::ControlLeft}, {Key::IntlBackslash, Key::MetaLeft},
                                       {Key::Semicolon, Key::ShiftLeft},   {Key::ShiftLeft, Key::ShiftRight}};
  for (auto [before, key] : sided) {
    EXPECT_EQ(static_cast<int>(key), static_cast<int>(before) + 1) << engine::keyName(key);
  }
}

TEST(Keybinds, SetBindingChecksInOrder) {
  struct Case {
    std::string action;
    int slot;
    std::string name, err;
  } cases[] = {
      {"move_north", 1, "W", "W is already assigned to Move north. Clear that binding first."},
      {"walk", 0, "E", "E is already assigned to Interact / fish. Clear that binding first."},
      {"stats", 0, "ArrowUp", "Up is already assigned to Move north. Clear that binding first."},
      {"map", 0, "MouseRight", std::string(bindingReservedText)},
      {"chat", 0, "Escape", std::string(bindingReservedText)},
      {"chat", 0, "Delete", std::string(bindingReservedText)},
      {"chat", 2, "Space", std::string(bindingReservedText)},
      {"chat", 0, "Nonsense", std::string(bindingReservedText)},
      {"fly", 0, "Space", "Unknown control."},
      {"fly", 0, "W", "W is already assigned to Move north. Clear that binding first."},
      {"interact", 0, "MouseRight", ""},
      {"move_north", 0, "W", ""},  // the name it already holds
      {"walk", 0, "", ""},         // clearing never conflicts
  };
  for (const auto& c : cases) {
    clientPreferences p;
    auto s = p.setBinding(c.action, c.slot, c.name);
    if (c.err.empty()) {
      EXPECT_TRUE(s) << c.action << " " << c.name << ": " << s.error().text();
    } else {
      ASSERT_FALSE(s) << c.action << " " << c.name;
      EXPECT_EQ(s.error().text(), c.err);
      EXPECT_TRUE(p.Keybinds.empty());
    }
  }
  // An entry is written whole: clearing chat's first slot keeps the second default.
  clientPreferences p;
  ASSERT_TRUE(p.setBinding("chat", 0, ""));
  EXPECT_EQ(p.bindings("chat"), (std::array<std::string, 2>{"", "NumpadEnter"}));
  EXPECT_EQ(encodePreferences(p).find(R"("keybinds":{"chat":["","NumpadEnter"]})") != std::string::npos, true);
  // The other slot of the same control counts as a conflict.
  EXPECT_EQ(p.setBinding("chat", 0, "NumpadEnter").error().text(),
            "Num Enter is already assigned to Chat. Clear that binding first.");
  EXPECT_EQ(p.bindings("unknown"), (std::array<std::string, 2>{}));
}

// A game object without a network, with one tick of input at a time.
struct controls {
  controls() { g.makeUI(); }
  scratch tmp{"keybinds"};
  Game g{Options{.preferencesPath = (tmp.dir / "preferences.json").string()}};
  engine::InputSource src;
  void tick() { g.input = src.tick(); }
  // A tick with the key pressed (and released before the next).
  void press(Key k) {
    src.keyDown(k);
    tick();
    src.keyUp(k);
  }
};

TEST(Keybinds, HeldAndPressed) {
  controls c;
  Game& g = c.g;
  c.src.keyDown(Key::ShiftRight);
  c.tick();
  EXPECT_TRUE(g.controlHeld("walk"));  // either Shift key holds "Shift"
  EXPECT_TRUE(g.controlPressed("walk"));
  c.tick();
  EXPECT_TRUE(g.controlHeld("walk"));
  EXPECT_FALSE(g.controlPressed("walk"));
  c.src.keyUp(Key::ShiftRight);
  c.src.keyDown(Key::NumpadEnter);
  c.tick();
  EXPECT_TRUE(g.controlPressed("chat"));  // the keypad's Enter opens the chat like Enter
  EXPECT_FALSE(g.controlHeld("walk"));

  // A left click the toolkit takes is no attack press, but the button counts as held.
  c.src.mouseButtonDown(MouseButton::Left);
  c.tick();
  vorn::ctx().pointerCaptured = true;
  EXPECT_FALSE(g.controlPressed("attack"));
  EXPECT_TRUE(g.controlHeld("attack"));
  vorn::ctx().pointerCaptured = false;
  vorn::ctx().pressWindow = vorn::NewWindow();  // the press began on a window
  EXPECT_FALSE(g.controlPressed("attack"));
  vorn::ctx().pressWindow.reset();
  EXPECT_TRUE(g.controlPressed("attack"));

  // Unknown or empty names match nothing.
  g.preferences.Keybinds["interact"] = {"", "Bogus"};
  c.press(Key::E);
  EXPECT_FALSE(g.controlPressed("interact"));
  EXPECT_EQ(g.controlLabel("interact"), "Bogus");
  g.preferences.Keybinds["interact"] = {"", ""};
  EXPECT_EQ(g.controlLabel("interact"), "Unbound");
}

TEST(Keybinds, CaptureSavesAndSuppresses) {
  controls c;
  Game& g = c.g;
  g.ui.keybindsWindow->MarkOpen();
  vorn::Focus(g.username);
  ASSERT_EQ(vorn::FocusedTextInput(), g.username);
  c.tick();
  g.beginKeybindCapture("interact", 1);
  EXPECT_EQ(vorn::FocusedTextInput(), nullptr);  // the focus is dropped
  EXPECT_EQ(g.ui.keybindStatus, "Press a key. Escape cancels; Delete / Backspace clears.");
  // The tick of the click that began it is never the new binding.
  c.src.mouseButtonDown(MouseButton::Left);
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  ASSERT_TRUE(g.keybindCapture);
  EXPECT_TRUE(g.keybindCapture->armed);
  c.src.mouseButtonUp(MouseButton::Left);
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());  // nothing pressed: still waiting

  // A conflicting key keeps the capture armed with the refusal as status.
  c.src.keyDown(Key::ShiftLeft);
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  EXPECT_EQ(g.ui.keybindStatus, "Shift is already assigned to Walk. Clear that binding first.");
  ASSERT_TRUE(g.keybindCapture);
  c.src.keyUp(Key::ShiftLeft);

  // Space is taken: saved, and held Space keeps taking the input until released.
  c.src.keyDown(Key::Space);
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  EXPECT_FALSE(g.keybindCapture);
  EXPECT_EQ(g.ui.keybindStatus, "Binding saved.");
  EXPECT_EQ(g.preferences.bindings("interact"), (std::array<std::string, 2>{"E", "Space"}));
  EXPECT_EQ(loadPreferences(g.options.preferencesPath).preferences.bindings("interact")[1], "Space");
  EXPECT_TRUE(g.interactHeld);  // Space is down: not taken as a new press later
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  c.src.keyUp(Key::Space);
  c.tick();
  EXPECT_FALSE(g.updateKeybindCapture());
  EXPECT_EQ(g.keybindSuppress, "");

  // Backspace clears; a mouse button binds where allowed.
  g.beginKeybindCapture("interact", 0);
  c.tick();
  g.updateKeybindCapture();
  c.press(Key::Backspace);
  g.updateKeybindCapture();
  EXPECT_EQ(g.preferences.bindings("interact"), (std::array<std::string, 2>{"", "Space"}));
  g.beginKeybindCapture("interact", 0);
  c.tick();
  g.updateKeybindCapture();
  c.src.mouseButtonDown(MouseButton::Right);
  c.tick();
  g.updateKeybindCapture();
  EXPECT_EQ(g.preferences.bindings("interact"), (std::array<std::string, 2>{"MouseRight", "Space"}));
  EXPECT_EQ(g.keybindSuppress, "MouseRight");
  c.src.mouseButtonUp(MouseButton::Right);

  // Escape cancels, and Escape itself is then suppressed until released.
  g.beginKeybindCapture("map", 0);
  c.tick();
  g.updateKeybindCapture();
  c.src.keyDown(Key::Escape);
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  EXPECT_FALSE(g.keybindCapture);
  EXPECT_EQ(g.ui.keybindStatus, "Binding unchanged.");
  EXPECT_EQ(g.keybindSuppress, "Escape");
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  c.src.keyUp(Key::Escape);

  // Closing the window (or an error dialog) ends a capture unchanged.
  g.beginKeybindCapture("map", 0);
  g.ui.keybindsWindow->Close();
  c.tick();
  EXPECT_TRUE(g.updateKeybindCapture());
  EXPECT_FALSE(g.keybindCapture);
  EXPECT_EQ(g.ui.keybindStatus, "Binding unchanged.");
  EXPECT_EQ(g.preferences.bindings("map")[0], "M");
}

TEST(Keybinds, LabelsFollowTheBindings) {
  controls c;
  Game& g = c.g;
  g.refreshControlLabels();
  EXPECT_EQ(g.controlLabel("chat"), "Enter");
  EXPECT_EQ(g.ui.chatPrompt->Text, "press enter to chat");
  EXPECT_EQ(tabText(g, g.ui.chatWindow), "Chat [Enter]");
  EXPECT_EQ(tabText(g, g.ui.inventoryWindow), "Inventory [I]");
  EXPECT_EQ(tabText(g, g.ui.statsWindow), "Stats [F10]");
  g.preferences.Keybinds["chat"] = {"", ""};
  g.preferences.Keybinds["stats"] = {"", ""};
  g.saveKeybinds();
  EXPECT_EQ(g.ui.chatPrompt->Text, "click to chat");
  EXPECT_EQ(tabText(g, g.ui.chatWindow), "Chat [Unbound]");
  EXPECT_EQ(tabText(g, g.ui.statsWindow), "Stats");
  EXPECT_EQ(g.controlHelp("Press E at a stand; press E, Hold E or release E. Press Esc."),
            "Press E at a stand; press E, Hold E or release E. Press Esc.");
  g.preferences.Keybinds["interact"] = {"MouseRight", ""};
  EXPECT_EQ(g.controlHelp("Press E at a stand; press E, Hold E or release E. PressE."),
            "Press Right mouse at a stand; press Right mouse, Hold Right mouse or release Right mouse. PressE.");
  // A failed save shows its own dialog title.
  g.options.preferencesPath = (c.tmp.dir / "preferences.json" / "x").string();
  fs::create_directories(c.tmp.dir);
  spit(c.tmp.dir / "preferences.json", "{}");
  g.saveKeybinds();
  EXPECT_EQ(dialogTitle(g), "Could not save keybinds");
}

TEST(Hints, MovementAndCrouch) {
  controls c;
  Game& g = c.g;
  EXPECT_EQ(g.movementHint(), "WASD to run. Hold Shift to walk.");
  EXPECT_EQ(g.crouchHint(), "Hold Ctrl to crouch (3 ft/s).");
  g.preferences.ToggleWalk = g.preferences.ToggleCrouch = true;
  EXPECT_EQ(g.movementHint(), "WASD to run. Press Shift to toggle walking.");
  EXPECT_EQ(g.crouchHint(), "Press Ctrl to toggle crouching (3 ft/s).");
  g.preferences.Keybinds["move_north"] = {"", "ArrowUp"};
  EXPECT_EQ(g.movementHint(), "Up/A/S/D to run. Press Shift to toggle walking.");
  g.preferences.Keybinds["move_north"] = {"", "W"};
  g.preferences.Keybinds["walk"] = {"", ""};
  g.preferences.Keybinds["crouch"] = {"", ""};
  EXPECT_EQ(g.movementHint(), "W/A/S/D to run.");
  EXPECT_EQ(g.crouchHint(), "Set a crouch key in Preferences > Keybinds.");
  g.area = std::make_shared<world::Map>();
  g.area->ForceWalk = true;
  EXPECT_EQ(g.movementHint(), "W/A/S/D to walk.");
}

TEST(Hints, PanelShortcuts) {
  controls c;
  Game& g = c.g;
  const auto rows = g.panelShortcuts();
  ASSERT_EQ(rows.size(), 7u);
  const char* titles[] = {"Inventory [I]", "Equipment [C]",   "Players [P]", "Map [M]",
                          "Login [L]",     "Preferences [O]", "Stats [F10]"};
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].title, titles[k]);
  EXPECT_EQ(rows[0].key, Key::I);
  EXPECT_EQ(rows[6].key, Key::F10);
  EXPECT_TRUE(rows[3].worldPanel);
  EXPECT_FALSE(rows[4].worldPanel);

  // While the login window is open the world panels' keys do nothing; the others toggle.
  ASSERT_TRUE(isOpen(g.ui.login));
  EXPECT_FALSE(g.handlePanelKey(Key::I));
  EXPECT_FALSE(g.ui.inventoryWindow->Open);
  EXPECT_TRUE(g.handlePanelKey(Key::O));
  EXPECT_TRUE(g.ui.preferencesWindow->Open);
  EXPECT_TRUE(g.handlePanelKey(Key::L));
  EXPECT_FALSE(isOpen(g.ui.login));
  EXPECT_TRUE(g.handlePanelKey(Key::I));
  EXPECT_TRUE(g.ui.inventoryWindow->Open);
  EXPECT_TRUE(g.handlePanelKey(Key::I));
  EXPECT_FALSE(g.ui.inventoryWindow->Open);
  EXPECT_FALSE(g.handlePanelKey(Key::Q));
  // Second slots count; modifiers fold.
  g.preferences.Keybinds["map"] = {"M", "Shift"};
  EXPECT_TRUE(g.handlePanelKey(Key::ShiftRight));
  EXPECT_TRUE(g.ui.mapWindow->Open);
  // Blocked by a focused text input, an error dialog or a capture.
  g.ui.chatWindow->MarkOpen();
  g.setChatExpanded(true);
  vorn::Focus(g.chat);
  ASSERT_EQ(vorn::FocusedTextInput(), g.chat);
  EXPECT_FALSE(g.handlePanelKey(Key::M));
  vorn::ClearFocus(g.chat);
  g.setChatExpanded(false);
  g.ui.chatWindow->Close();
  g.showErrorDialog("Unable to complete action", base::Error("Too far away."));
  EXPECT_FALSE(g.handlePanelKey(Key::M));
  g.dismissErrorDialog();
  g.keybindCapture = bindingCapture{"map", 0, true};
  EXPECT_FALSE(g.handlePanelKey(Key::M));
  g.keybindCapture.reset();
  // An unbound panel shows its bare title and has no key.
  g.preferences.Keybinds["players"] = {"", ""};
  EXPECT_EQ(g.panelShortcuts()[2].title, "Players");
  EXPECT_FALSE(g.panelShortcuts()[2].key);
  // The chat window's panel collapses an expanded chat, else opens it (in the world).
  g.options.Preview = true;
  g.ui.chatExpanded = true;
  g.togglePanel(g.ui.chatWindow);
  EXPECT_FALSE(g.ui.chatExpanded);
  EXPECT_FALSE(g.ui.chatWindow->Open);
  g.togglePanel(g.ui.chatWindow);
  EXPECT_TRUE(g.ui.chatWindow->Open);
  EXPECT_TRUE(g.ui.chatExpanded);
}

TEST(Hints, WalkAndCrouchInput) {
  controls c;
  Game& g = c.g;
  // Hold mode: held and not blocked.
  EXPECT_TRUE(g.walkInput(true, false));
  EXPECT_FALSE(g.walkInput(true, true));
  EXPECT_FALSE(g.walkInput(false, false));
  // Toggle mode: a press flips; a press while blocked is lost, not delayed.
  g.preferences.ToggleWalk = true;
  EXPECT_TRUE(g.walkInput(true, false));
  EXPECT_TRUE(g.walkInput(true, false));
  EXPECT_TRUE(g.walkInput(false, false));
  EXPECT_FALSE(g.walkInput(true, false));
  EXPECT_FALSE(g.walkInput(false, false));
  EXPECT_FALSE(g.walkInput(true, true));   // pressed while typing: lost
  EXPECT_FALSE(g.walkInput(true, false));  // still held: no new press
  EXPECT_FALSE(g.walkInput(false, false));
  // Held into a text field and released there: the toggle stays.
  EXPECT_TRUE(g.walkInput(true, false));
  EXPECT_FALSE(g.walkInput(true, true));
  EXPECT_FALSE(g.walkInput(false, true));
  EXPECT_TRUE(g.walkInput(false, false));
  // Crouch keeps its own state.
  EXPECT_FALSE(g.crouchInput(false, false));
  g.preferences.ToggleCrouch = false;
  EXPECT_TRUE(g.crouchInput(true, false));
}

}  // namespace
}  // namespace client
