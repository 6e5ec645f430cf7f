#pragma once
// The screens' record in its least form. The game's windows and items are built on the
// user-interface toolkit by the screens; until they exist, the core keeps here what it
// reads and writes of them: whether each window is open, the texts of the panel tabs, the
// chat prompt and the key-bindings window's status line, and the preference check boxes.

#include <optional>
#include <string>

#include "internal/base/error.h"

namespace client {

// A toolkit item in its least form (the login window's fields, the chat input): its text,
// whether it is disabled or has the keyboard focus, and whether it needs redrawing.
struct loginItem {
  std::string Text;
  bool Disabled = false;
  bool Focused = false;
  bool Dirty = false;
};

// The modal error dialog in its least form.
struct errorDialog {
  bool open = false;
  std::string title;
  std::optional<base::Error> err;
};

// A game window in its least form: whether it is open, and the text of its panel tab.
struct uiWindow {
  bool Open = false;
  std::string TabText;
};

// The screens' record (least form).
struct gameUI {
  uiWindow loginWindow{.Open = true};
  uiWindow inventoryWindow, equipmentWindow, playersWindow, mapWindow, preferencesWindow, statsWindow;
  uiWindow chatWindow, keybindsWindow;
  bool chatExpanded = false;
  std::string chatPrompt;     // the chat input's hint ("press enter to chat")
  std::string keybindStatus;  // the key-bindings window's status line
  bool portrait3D = false;    // the 3D equipment portrait is up to date

  // The preferences window's check boxes.
  bool treeMovement = false, mobileAntialiasing = false, vsync = false, toggleWalk = false, toggleCrouch = false,
       lowMemory = false, textureCompression = false, lightSpeechBubbles = false;
};

}  // namespace client
