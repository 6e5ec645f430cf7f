#pragma once
// The screens' record in its least form. The game's windows and items are built on the
// user-interface toolkit by the screens; until they exist, the core keeps here what it
// reads and writes of them: whether each window is open, the texts of the panel tabs, the
// chat prompt and the key-bindings window's status line, the preference check boxes, the
// equipment icons a right click toggles, and when the minimap and Stats text were last
// refreshed.

#include <chrono>
#include <cstdint>
#include <map>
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

// An icon or button a right click can toggle: whether the pointer is over it.
struct uiIcon {
  bool Hovered = false;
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
  uiWindow chatWindow, keybindsWindow, vendorWindow;
  bool chatExpanded = false;
  bool chatAtBottom = true;                          // the chat list is scrolled to its end
  std::string chatPrompt;                            // the chat input's hint ("press enter to chat")
  std::string keybindStatus;                         // the key-bindings window's status line
  bool portrait3D = false;                           // the 3D equipment portrait is up to date
  bool chatLayout = false, inventoryLayout = false;  // set while the core resizes those windows

  // The equipment icons and buttons a right click toggles, garments by item identity.
  uiIcon spearIcon, rodIcon, bowIcon, equipButton, rodButton, bowButton;
  std::map<std::uint64_t, uiIcon> clothingIcons, clothingButtons;

  std::uint64_t mapRefreshedAt = 0;                      // the tick the minimap was last redrawn
  std::chrono::steady_clock::time_point statsUpdated{};  // the Stats text was last refreshed
  std::string statsText;                                 // the Stats window's text

  // The preferences window's check boxes.
  bool treeMovement = false, mobileAntialiasing = false, vsync = false, toggleWalk = false, toggleCrouch = false,
       lowMemory = false, textureCompression = false, lightSpeechBubbles = false;
};

}  // namespace client
