#pragma once
// The text editor's per-item state (`textEditState`): what it last saw of the text, undo
// and redo history, caret blink, scroll, click counting, drags and caches. Made on first
// use by `editor` (internal.h) and reset whenever the text was changed from outside.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/font.h"
#include "vorn/model.h"

namespace vorn {

struct editTextLayout;  // the laid-out visual lines of an edited text

// The text and positions at one moment of the history.
struct textEditSnapshot {
  std::string text;
  std::int64_t cursor = 0, anchor = 0, end = 0;  // CursorPos, SelectStart, SelectEnd
};

struct textEditState {
  std::string known;     // the edited text as the editor last saw or set it
  bool initialized = false;
  std::vector<textEditSnapshot> undo, redo;  // newest last
  std::string group;     // undo group of the last edit ("" for none)
  Time changed{};        // when the last edit happened
  Time caretReset{};     // origin of the caret blink phase
  bool caretOn = false;
  bool caretUpstream = false;  // at a soft break the caret shows at the end of the upper line
  point scroll;
  float zoomWheel = 0;
  bool followCaret = false;    // the next layout scrolls the caret into view
  float preferredX = 0;
  bool hasPreferredX = false;
  Time lastClick{};
  point lastClickPos;
  int clickCount = 0;
  int dragStart = 0, dragEnd = 0;
  dragType scrollDrag = PartNone;
  float scrollGrab = 0;
  std::shared_ptr<editTextLayout> layout;
  std::string highlightText;
  bool highlightsValid = false;
  std::string swatchText;
  bool swatchesValid = false;
  std::vector<TextColorSpan> swatches, highlights;
  std::vector<engine::Glyph> highlightGlyphs;
};

}  // namespace vorn
