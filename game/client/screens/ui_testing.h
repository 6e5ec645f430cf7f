#pragma once
// Test support for the screens: what a window, tab or dialog shows, read from the record.

#include <string>

#include "engine/text.h"
#include "game/client/core/game.h"
#include "vorn/draw_internal.h"
#include "vorn/internal.h"

namespace client::testsupport {

// The caption of a window's tab-bar button (empty when it has none).
inline std::string tabText(const Game& g, const vorn::WindowRef& w) {
  const auto it = g.ui.panelTabs.find(w);
  return it == g.ui.panelTabs.end() || !it->second ? std::string() : it->second->Text;
}

// The open error dialog's title and text (empty when none is open).
inline std::string dialogTitle(const Game& g) { return g.ui.errorWindow ? g.ui.errorWindow->Title : std::string(); }
inline std::string dialogText(const Game& g) {
  if (!g.ui.errorText || !g.ui.errorText->wrappedLabel) return {};
  return g.ui.errorText->wrappedLabel->raw;
}

// Releases what the toolkit keeps drawn after a game is gone (its state's references, the
// drawing caches, idle render targets), so that a GPU test ends with no live images.
inline void releaseToolkitImages() {
  vorn::resetPackageState();
  vorn::clearPrimitiveCache();
  vorn::clearTextCache();
  vorn::clearShadowMasks();
  vorn::uiRenderPool().ReleaseIdle();
  engine::clearGlyphCache();
}

}  // namespace client::testsupport
