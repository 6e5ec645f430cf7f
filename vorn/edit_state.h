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

namespace engine {
class Image;
}

namespace vorn {

struct editTextLayout;  // the laid-out visual lines of an edited text (edit.h)

// The text and positions at one moment of the history.
struct textEditSnapshot {
  std::string text;
  std::int64_t cursor = 0, anchor = 0, end = 0;  // CursorPos, SelectStart, SelectEnd
};

// One glyph queued by a highlighted line draw.
struct editGlyphDraw {
  std::shared_ptr<const engine::Image> image;
  double x = 0, y = 0;  // screen position of the glyph image's top-left corner
  Color color;
  bool colored = false;  // a colour glyph (an emoji): only faded, never tinted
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
  std::int64_t dragStart = 0, dragEnd = 0;
  dragType scrollDrag = PartNone;
  float scrollGrab = 0;
  std::shared_ptr<editTextLayout> layout;
  std::string highlightText;
  bool highlightsValid = false;
  std::string swatchText;
  bool swatchesValid = false;
  std::vector<TextColorSpan> swatches, highlights;
  std::vector<engine::Glyph> highlightGlyphs;
  std::vector<editGlyphDraw> highlightDraws;

  // Kept beside `known` so that no operation has to walk the whole text again: its code
  // point count, whether it is valid UTF-8, and the last layout dropped by an edit, from
  // which the next layout takes every line the edit did not touch.
  std::int64_t knownRunes = 0;
  bool knownValid = true;
  std::shared_ptr<editTextLayout> staleLayout;
  // The one edit since staleLayout was made, when there was only one: bytes [from, oldTo)
  // of its text became [from, newTo).
  struct byteChange {
    std::size_t from = 0, oldTo = 0, newTo = 0;
    bool valid = false;
  } staleChange;
};

}  // namespace vorn
