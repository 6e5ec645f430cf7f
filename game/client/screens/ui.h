#pragma once
// The screens' record: every game window and the items other code reads or changes, built
// once by `makeUI` (screens/ui.cpp) on the toolkit and afterwards only opened, closed,
// moved and refreshed. The record owns its windows, items and images; `closeUI` removes
// the windows from the toolkit and releases the images.
//
// The screens live in one file per concern, all operations of the game object:
//   ui.cpp            makeUI, closeUI, the tab bar, entering the world, the default layout
//   hud.cpp           the HUD bar: health, experience, copper and the down/return panel
//   error_dialog.cpp  the modal error dialog and the download page of a newer server
//   chat_window.cpp   the chat window's two forms, its keys and the reward lines
//   speech.cpp        speech bubbles over speakers in the world view
//   health.cpp        the player's health online and in the preview, creature health bars
//   inventory.cpp     the inventory window: the pack by category, icons, Equip buttons
//   item_icons.cpp    the item icon table and the item tooltips every screen shows
//   equipment.cpp     the equipment window: the sheet, the turnable portrait, the slots
//   equipping.cpp     installing a new pack, equipping and taking off
//
// Before `makeUI` every window is absent; the operations that touch a window skip it then.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/client/characters/equipment_portrait.h"
#include "game/client/screens/equipment.h"
#include "game/client/screens/item_icons.h"
#include "vorn/model.h"
#include "vorn/textwindow.h"

namespace client {

// Whether a window exists and is open.
inline bool isOpen(const vorn::WindowRef& w) { return w && w->Open; }

struct gameUI {
  // ---- stats window ----
  vorn::WindowRef statsWindow;
  vorn::ItemRef statsList;
  vorn::TextWindowWrapCache statsCache;
  std::chrono::steady_clock::time_point statsUpdated{};  // its text was last rewritten
  std::string statsText;                                 // its text

  // ---- equipment window ----
  vorn::WindowRef equipmentWindow;
  vorn::ItemRef equipmentList;
  vorn::TextWindowWrapCache equipmentCache;
  vorn::ItemRef equipmentPortrait;   // the portrait's image item
  vorn::ImageRef equipmentImage;     // the 192 by 224 image the portrait is drawn into
  vorn::ItemRef equipmentName, equipmentLevel, equipmentSkill, equipmentArmor;
  vorn::ItemRef equipmentHealth;     // its health label
  vorn::ItemRef equipmentHealthBar;  // its health bar
  // By slot name: the drop-down, its "(i)" label, the row holding both, and the item
  // identities behind the drop-down's options (0 for the empty one).
  std::map<std::string, vorn::ItemRef, std::less<>> equipmentPickers, equipmentInfo, equipmentActions;
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> equipmentChoices;
  equipmentPortraitState portrait;  // what the portrait last showed; portrait3D cleared to redraw
  portraitTurn portraitDrag;        // the facing shown and the drag turning it

  // ---- error dialog (absent when none is open) ----
  vorn::WindowRef errorWindow;
  vorn::ItemRef errorText;

  // ---- preferences, release notes and key bindings ----
  vorn::WindowRef preferencesWindow;
  vorn::WindowRef changelogWindow;
  vorn::WindowRef keybindsWindow;
  std::string keybindStatus;  // the key-binding window's status line
  // The preferences window's check boxes.
  bool treeMovement = false, mobileAntialiasing = false, vsync = false, toggleWalk = false, toggleCrouch = false,
       lowMemory = false, textureCompression = false, lightSpeechBubbles = false;

  // ---- vendor window (screens/vendor_window.cpp) ----
  vorn::WindowRef vendorWindow;
  vorn::ItemRef vendorList;                     // its text list
  std::array<vorn::ItemRef, 7> sellButtons;     // in the order of the sell-row table
  std::array<vorn::ItemRef, 7> sellRows;        // the fixed row of each sell button
  vorn::ItemRef sellAll, cancelSale, sellAllRow;
  std::map<std::string, vorn::ItemRef, std::less<>> buyButtons;  // catalogue kind to Buy button
  vorn::TextWindowWrapCache vendorCache;

  // ---- HUD bar ----
  vorn::WindowRef xpWindow;
  vorn::ItemRef xpBar;          // experience into the level, 0 to 1000
  vorn::ItemRef xpLabel;        // level, experience and copper
  vorn::ItemRef healthBar;
  vorn::ItemRef healthLabel;
  vorn::ItemRef returnPanel;    // visible only while down
  vorn::ItemRef returnWarning;  // its first line
  vorn::ItemRef returnButton;
  vorn::ItemRef cancelReturn;   // "Stay here"

  // ---- inventory window ----
  vorn::ItemRef inventoryList;
  vorn::TextWindowWrapCache inventoryCache;
  vorn::ItemRef inventoryCoins;  // the copper header's label
  // The Equip buttons of the spear, the rod and the bow, and of each garment stack by item
  // identity; the icons of those rows (absent when the pack has none). A right click over
  // any of them equips or stows.
  vorn::ItemRef equipButton, rodButton, bowButton;
  std::map<std::uint64_t, vorn::ItemRef> clothingButtons, clothingIcons;
  vorn::ItemRef spearIcon, rodIcon, bowIcon;
  itemIconTable itemIcons;  // item kinds, "coin", "coins" and tinted garments to icons

  // ---- windows of the world and the login ----
  vorn::WindowRef login;
  vorn::WindowRef tabBar;
  vorn::WindowRef chatWindow;
  vorn::WindowRef inventoryWindow;
  vorn::WindowRef playersWindow;
  vorn::WindowRef mapWindow;
  vorn::ItemRef chatList;    // the chat's text list
  vorn::ItemRef chatRow;     // the row holding the chat input (expanded form)
  vorn::ItemRef chatPrompt;  // the prompt button (collapsed form)
  vorn::ImageRef mapImage;   // the 160 by 120 minimap
  vorn::TextWindowWrapCache chatCache;
  std::map<vorn::WindowRef, vorn::ItemRef> panelTabs;  // the tab-bar button of each window that has one
  std::uint64_t mapRefreshedAt = 0;                    // the tick the minimap was last redrawn

  // ---- chat and inventory layout state ----
  bool chatExpanded = false;
  bool chatFollow = false;   // the next expanded refresh scrolls to the newest line
  bool chatLayout = false;   // the layout, not the player, is resizing the chat
  vorn::point chatSize;      // the expanded chat's remembered on-screen size
  bool inventoryLayout = false;      // the layout or the automatic fit is resizing the inventory
  bool inventoryManualSize = false;  // the player has resized the inventory
  float inventoryScale = 0;          // the toolkit scale and screen size at its last refresh
  vorn::point inventoryViewport;

  // The eleven windows of the world, in their fixed order (absent before `makeUI`).
  std::array<vorn::WindowRef, 11> worldWindows() const {
    return {chatWindow, inventoryWindow,   equipmentWindow, playersWindow,   mapWindow,     xpWindow,
            vendorWindow, preferencesWindow, statsWindow,   changelogWindow, keybindsWindow};
  }
};

}  // namespace client
