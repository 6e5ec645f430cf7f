#pragma once
// Key bindings: the 16 named controls, each with a label and two binding slots, the names a
// binding can have (stored in the preferences), and the rules for rebinding.
//
// A binding name stands for one keyboard key (by its physical position: "W" is the key
// where W sits on a US layout) or one of three mouse buttons. The left and right Alt,
// Control, Shift and Meta keys have no names of their own: both fold into "Alt",
// "Control", "Shift" and "Meta", which count as held while either side is held. Escape,
// Backspace and Delete can never be bound (capture uses them to cancel and clear), and
// mouse buttons only to `attack` and `interact`.
//
// The per-tick queries (`controlHeld`, `controlPressed`), the labels of the current
// bindings and the capture of a new binding from the key-bindings window are operations
// of the game object (game.h); this header holds the fixed tables and the pure rules.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input.h"
#include "game/client/core/preferences.h"

namespace client {

// One row of the control table.
struct controlDefault {
  std::string_view action;
  std::string_view label;
  std::array<std::string_view, 2> bindings;  // an empty name is an unbound slot
};

// The 16 controls in table order (the order of the key-bindings window and of the
// conflict search).
const std::array<controlDefault, 16>& controlDefaults();
// The row of an action, or none.
const controlDefault* findControl(std::string_view action);

// What a binding name stands for.
struct controlBinding {
  engine::Key key = engine::Key::A;
  engine::MouseButton mouse = engine::MouseButton::Left;
  bool isMouse = false;
};

// The 117 binding names: three mouse buttons and every keyboard key but the sided modifiers.
const std::map<std::string, controlBinding, std::less<>>& bindingNames();

// The binding name of a key, the sided modifiers folded into their side-independent names.
std::string_view bindingName(engine::Key key);
// True when the name may be bound to the action: a known name other than Escape, Backspace
// and Delete, and a keyboard key unless the action is `attack` or `interact`.
bool bindingAllowed(std::string_view action, std::string_view name);
// The text shown for a binding name ("Unbound" for an empty one, "Up", "Ctrl", "Num Enter",
// "Left mouse", ...; most names as they stand).
std::string bindingLabel(std::string_view name);

// The key-bindings window's texts.
inline constexpr std::string_view bindingReservedText =
    "Choose a keyboard key for this action; Escape, Delete and Backspace are reserved.";
inline constexpr std::string_view captureStartText = "Press a key. Escape cancels; Delete / Backspace clears.";
inline constexpr std::string_view bindingUnchangedText = "Binding unchanged.";
inline constexpr std::string_view bindingSavedText = "Binding saved.";
inline constexpr std::string_view bindingsRestoredText = "Default bindings restored.";

// A key-binding capture under way.
struct bindingCapture {
  controlAction action;
  int slot = 0;
  bool armed = false;  // false in the tick the capture began
};

}  // namespace client
