#pragma once
// inputkeys: the modifier keys of a tick and the questions the toolkit asks of them
// (is this a shortcut, does it suppress typed text, does the caret move by word or line).
// On this platform Meta is not the shortcut key.

#include "engine/input.h"

namespace inputkeys {

// The modifier keys held in one tick (either side of each).
struct Modifiers {
  bool Control = false;
  bool Alt = false;
  bool Meta = false;
  bool metaShortcut = false;  // the platform uses Meta as its shortcut key

  // Alt not held, and Control held (or Meta where Meta is the shortcut key).
  bool Shortcut() const { return !Alt && (Control || (metaShortcut && Meta)); }
  // Typed characters are ignored: Control without Alt, or Meta.
  bool SuppressText() const { return (Control && !Alt) || Meta; }
  // The caret jumps to the start or end of its line.
  bool Line() const { return metaShortcut && Meta; }
  // The caret moves by word.
  bool Word() const { return Control || (metaShortcut && Alt); }
};

// Whether Meta is the shortcut key here (macOS only).
inline constexpr bool metaIsShortcut =
#if defined(__APPLE__)
    true;
#else
    false;
#endif

// This tick's modifiers.
Modifiers Current(const engine::Input& input);

}  // namespace inputkeys
