#pragma once
// The login window and the utility windows (preferences, key bindings, release notes,
// stats, players, minimap): the toolkit items they are built from and the state their
// refreshes keep. Built once by their builders and afterwards only opened, closed and
// refreshed (screens/login.cpp, creation.cpp, preferences_window.cpp, keybinds_window.cpp,
// notes.cpp, stats.cpp, players.cpp, minimap.cpp).

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "game/appearance/appearance.h"
#include "game/changelog/changelog.h"
#include "game/client/characters/clothing.h"
#include "game/client/characters/portraits.h"
#include "game/client/screens/login.h"
#include "game/client/screens/players.h"
#include "vorn/model.h"
#include "vorn/textwindow.h"

namespace client {

// The creation portrait's size and the minimap's.
inline constexpr int creationPortraitWidth = 192, creationPortraitHeight = 224;
inline constexpr int minimapImageWidth = 160, minimapImageHeight = 120;

struct panelsUI {
  // ---- login window and character creation ----
  vorn::ItemRef creationPanel;     // portrait, arrows and hint; shown only while creating
  vorn::ItemRef creationPortrait;  // the portrait's image item
  vorn::ImageRef creationImage;    // its own 192 by 224 image
  vorn::ItemRef previousAppearance, nextAppearance, appearanceIndex;
  creationDrag drag;  // the facing shown and the drag that turns it
  bool creationRendered = false;
  appearance::State creationRenderedState;
  int creationRenderedDirection = 0;
  // The class portraits the creation portrait paints from, and how it paints them.
  characterPortraits portraits;
  clothingPalettes clothing;
  clothingDrawer garments;

  // ---- preferences ----
  vorn::ItemRef toggleWalk, toggleCrouch, treeMovement, mobileAntialiasing, vsync, lightSpeechBubbles, lowMemory,
      textureCompression;
  vorn::ItemRef preferencesKeybinds, preferencesChangelog;

  // ---- key bindings ----
  vorn::ItemRef keybindsList;
  vorn::TextWindowWrapCache keybindsCache;
  vorn::ItemRef keybindStatus;                             // the wrapped status label
  std::vector<std::array<vorn::ItemRef, 2>> keybindButtons;  // 16 rows of two, in control order
  std::vector<vorn::ItemRef> keybindRows;                  // the row holding each pair

  // ---- release notes ----
  vorn::ItemRef changelogList, changelogTitle, changelogOlder, changelogNewer;
  vorn::TextWindowWrapCache changelogCache;
  std::vector<changelog::Entry> changelogEntries;  // sorted, the unreleased entry last
  std::size_t changelogIndex = 0;                  // the entry shown

  // ---- players ----
  vorn::ItemRef playersList;
  vorn::TextWindowWrapCache playersCache;
  bool playersBuilt = false;                     // the list was built at least once
  std::vector<std::string> playerRows;           // the rows last shown
  std::vector<playerListInput> playerListInputs;  // what the last build depended on
  std::uint64_t playerListSelf = 0;              // the own identity of the last build

  // ---- minimap ----
  vorn::ItemRef mapItem;
};

}  // namespace client
