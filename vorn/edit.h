#pragma once
// The toolkit's text editor, inside the package: it edits inputs and editable text items.
//
// Positions (caret, selection ends, snapshots, spans) are code point indexes into the
// edited text (`editText`: the secret of a hidden item, else `Text`). Every change of the
// text passes through `editReplace`, which keeps the undo history and tells the item's
// handler. The text is laid out into visual lines (`editLayout`) that map display bytes
// back to code points; the caret, hits, vertical moves, scrolling and drawing work on that
// layout, which is kept until the text, face or wrap width changes, and re-laid out only
// where an edit touched it.
//
// Files: edit_state.cpp (fetching the state, selecting), edit_text.cpp (code points and
// grapheme, word and line stops), edit_model.cpp (replacement, undo, keys), edit_input.cpp
// (keyboard step, clipboard, clicks and drags), edit_layout.cpp (visual lines, viewport,
// scrolling, wheel), edit_highlight.cpp (highlights, swatches, find), edit_scrollbar.cpp
// (the edit scroll bars' places, presses and drags), edit_draw.cpp (their colours and
// drawing, and the editing area). Game-loop thread only.
//
// Index: text helpers · model · keys and input · layout · viewport and scrolling ·
// highlights and swatches · scroll bars and drawing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "internal/inputkeys/inputkeys.h"
#include "vorn/edit_state.h"
#include "vorn/internal.h"

namespace engine {
class Image;
}

namespace vorn {

// ---- text helpers (edit_text.cpp) ------------------------------------------------------
// The functions over a text with positions expect valid UTF-8 (`validEditText` gives it).

// The code points of a text (an invalid byte reads as U+FFFD), and back.
std::u32string toRunes(std::string_view s);
std::string fromRunes(std::u32string_view runes);
// The text with every invalid byte replaced by U+FFFD (the text itself when valid).
std::string validUTF8Copy(std::string_view s);
// The byte offset of code point k of a valid text (k clamped into 0..count).
std::size_t runeOffset(std::string_view valid, std::int64_t k);
// The code point that starts at byte `at` / ends at byte `at` of a valid text, and its length.
char32_t runeAfter(std::string_view valid, std::size_t at, std::size_t& len);
char32_t runeBefore(std::string_view valid, std::size_t at, std::size_t& len);

// Caret stops: 0, the end of every extended grapheme cluster, the code point count.
std::vector<std::int64_t> graphemeStops(std::string_view s);
// The nearest caret stop below pos (dir < 0) or above it (else); 0 or the count at the ends.
std::int64_t editCharBoundary(std::string_view valid, std::int64_t pos, int dir);
// 0 white space, 1 letters, numbers, marks and "_", 2 anything else.
int editWordClass(char32_t r);
// The start of the previous word (dir < 0), else the start of the next word, or its end
// with wordEnd.
std::int64_t editWordBoundary(std::string_view valid, std::int64_t pos, int dir, bool wordEnd);
// The logical line around pos: from after the "\n" before it to the "\n" at or after it.
std::pair<std::int64_t, std::int64_t> editLineBounds(std::string_view valid, std::int64_t pos);

// ---- model (edit_state.cpp, edit_model.cpp) ----------------------------------------------

// Fetching the edit state compares the item's text with what the editor knows, which for a
// long text is the costly part of a keystroke. Inside this scope the first fetch of an
// item compares and later ones trust it, until `distrustEdits`, which every call out to the
// game's code (handlers, providers, callbacks) is followed by. The per-tick and per-frame
// entry points, which fetch many times, open one.
class editTrustScope {
 public:
  editTrustScope();
  ~editTrustScope();
  editTrustScope(const editTrustScope&) = delete;
  editTrustScope& operator=(const editTrustScope&) = delete;
};
void distrustEdits();

// The edited text as valid UTF-8: the text itself, or a copy kept in `scratch` when the
// text holds invalid bytes (each then one U+FFFD, so positions are the same).
std::string_view validEditText(itemData* item, std::string& scratch);
// (lower, upper) of SelectStart and SelectEnd.
std::pair<std::int64_t, std::int64_t> editSelection(const itemData* item);
textEditSnapshot editSnapshot(const itemData* item);
// Stores a new edited text (asterisks for a hidden item), mirrors it into TextPtr and
// drops the layout; emits nothing and leaves the caret alone.
void setEditedText(itemData* item, std::string s);
void emitTextChanged(itemData* item);
// The one replacement of code points a..b by s; group "" always starts a new undo step.
void editReplace(itemData* item, std::int64_t a, std::int64_t b, std::string_view s, std::string_view group);
// Inserts filtered text at the caret or over the selection.
void editInsert(itemData* item, std::string_view s, std::string_view group);
// Keeps the newest snapshots within 100 steps and 2 MiB of text.
void trimTextHistory(std::vector<textEditSnapshot>& history);
void editUndo(itemData* item, bool redo);
// The line Home and End act on: the caret's visual line when wrapping, else its logical line.
std::pair<std::int64_t, std::int64_t> editVisualLineBounds(itemData* item);
void editIndent(itemData* item, bool outdent);
// The completion suffix offered at the caret, or "".
std::string textCompletion(itemData* item);

// ---- keys and input (edit_model.cpp, edit_input.cpp) -----------------------------------

// One editing key; true when it acted.
bool editKey(itemData* item, engine::Key key, const inputkeys::Modifiers& mods, bool shift);
// Whether a held navigation or deletion key acts in this tick: ticks 1, 27, 30, 33, ...
bool textKeyRepeats(engine::Key key);
// The editor's keys, clipboard shortcuts and typed characters of this tick for the focused
// item (keys from `tickInput`); whether it used any of them.
bool updateTextEditing(itemData* item, std::u32string_view typed, const inputkeys::Modifiers& mods, bool shift);
void updateCaretBlink(itemData* item, Time now);
// Cuts the selection through a clipboard writer; nothing when the writer fails.
void editCut(itemData* item, const std::function<base::Status(std::string_view)>& writer);
// A press in the text area: caret, word or line by click count; extends with Shift.
void clickEditableText(itemData* item, bool extend, point p);
// The pointer moved while a selecting press is held.
void dragEditableText(itemData* item, point p);

// ---- layout (edit_layout.cpp) ------------------------------------------------------------

// One visual line of an edited text.
struct editTextLine {
  std::int64_t start = 0;            // code point index of its first code point
  std::int64_t length = 0;           // code points, without a newline
  std::string display;               // as drawn: tabs expanded to spaces
  std::vector<std::int32_t> bytes;   // length + 1 entries: where code point k starts in display
  std::vector<std::int32_t> stops;   // caret stops as offsets from start: 0 .. length
  float width = 0;                   // advance of display
  bool softBreak = false;            // ends inside a logical line (a wrap)

  // The advance of display up to code point k of the line (clamped into 0..length).
  float advance(const Face& face, std::int64_t k) const;
  // The code point index of the caret stop whose advance is closest to x (earlier on a tie).
  std::int64_t nearest(const Face& face, float x) const;
  // The code point index whose display bytes hold the byte (a tab's spaces map to the tab).
  std::int64_t sourceRuneAtDisplayByte(std::int64_t byte) const;
};

// The layout of one item's text.
struct editTextLayout {
  std::string value;  // the Text it was made from
  FacePtr face;
  std::vector<editTextLine> lines;  // top to bottom
  float lineHeight = 0;
  float width = 0;      // the widest line
  float wrapWidth = 0;  // 0 when not wrapping
  // Each logical line: its byte offset in value and its first visual line, so that an edit
  // re-lays out only the lines it touched.
  std::vector<std::int64_t> logicalBytes;
  std::vector<std::int64_t> logicalFirst;

  // (visual line, x advance) of a code point index; at a soft break the lower line's start
  // unless upstream. (0, 0) for an empty layout.
  std::pair<std::int64_t, float> caretAt(std::int64_t pos, bool upstream) const;
};

// The face and line height the item's text is laid out with.
FacePtr editFace(const itemData* item);
float editLineHeight(const Face& face);
// The current layout, cached or made.
const editTextLayout& editLayout(itemData* item);
// The visual lines of one logical line wrapped to width w.
void wrapEditLine(std::vector<editTextLine>& out, const Face& face, float w, editTextLine line);
// (visual line, x) of the caret.
std::pair<std::int64_t, float> editCaret(itemData* item);
// (code point, upstream) under a screen point; points off the text land on the nearest line
// and stop.
std::pair<std::int64_t, bool> editHit(itemData* item, point p);
// For an item the toolkit edits, the code point under a point.
std::int64_t editCursorAt(itemData* item, point p);
// The caret one line or one page up (dir < 0) or down.
void editVertical(itemData* item, int dir, bool page, bool extend);

// ---- viewport and scrolling (edit_layout.cpp) --------------------------------------------

// The text area: the last drawn one, else the item's DrawRect (x, y, width, height).
rect editDrawGeometry(const itemData* item);
struct editBaseView {
  rect view;
  float scrollbar = 0;  // thickness of an edit scroll bar
};
editBaseView editBaseViewport(const itemData* item, float x, float y, float w, float h, float lineHeight);
// The viewport and the two scroll bars (all zero when not shown) for a text area.
struct editScrollView {
  rect view, vertical, horizontal;
};
editScrollView editScrollGeometry(itemData* item, float x, float y, float w, float h);
// The viewport of the item's text area and the screen position of the first line's
// top-left corner after scrolling.
struct editView {
  rect view;
  point origin;
};
editView editGeometry(itemData* item);
// The origin of the text inside a viewport.
point editViewport(itemData* item, const rect& view);
void clampEditScroll(itemData* item, const rect& view);
void followEditCaret(itemData* item, const rect& view);
// The wheel with Shortcut held zooms the text; whether it took the wheel.
bool editZoomWheel(itemData* item, const inputkeys::Modifiers& mods, float wheelX, float wheelY);
// Offers the wheel to the edited items under the pointer (recursively); whether one took it.
bool scrollEditable(const std::vector<ItemRef>& items, const inputkeys::Modifiers& mods, point p, float dx, float dy);

// ---- highlights and swatches (edit_highlight.cpp) ---------------------------------------

const std::vector<TextColorSpan>& textHighlights(itemData* item);
Color textHighlightColor(const std::vector<TextColorSpan>& spans, std::int64_t index, Color fallback);
const std::vector<TextColorSpan>& textSwatches(itemData* item);
bool textSwatchVisible(itemData* item, const TextColorSpan& span);
bool textSwatchCovers(itemData* item, const std::vector<TextColorSpan>& spans, std::int64_t index);
rect textSwatchRect(const TextColorSpan& span, const editTextLayout& layout, float originX, float lineTop,
                    const editTextLine& line);
// The visible swatch under a point (items with a swatch callback only).
std::optional<TextColorSpan> textSwatchAt(itemData* item, point p);
void drawHighlightedEditLine(itemData* item, engine::Image& target, const Face& face,
                             const std::vector<TextColorSpan>& spans, float x, float y, const editTextLine& line,
                             Color textColor);
void drawTextSwatches(itemData* item, engine::Image& target, const editTextLayout& layout, float originX,
                      float lineTop, const editTextLine& line);

// ---- scroll bars and drawing (edit_scrollbar.cpp, edit_draw.cpp) ---------------------------

struct editBar {
  rect track, thumb;
  float maxScroll = 0;
};
editBar editScrollbar(itemData* item, dragType kind, float x, float y, float w, float h);
// The visible edit scroll bar under a point, or 0.
dragType editScrollbarAt(itemData* item, point p);
void pressEditScrollbar(itemData* item, dragType kind, point p);
void dragEditScrollbar(itemData* item, point p);
// (track, thumb) colours.
std::pair<Color, Color> editScrollbarColors(const itemData* item);
void drawEditScrollbars(itemData* item, engine::Image& target, float x, float y, float w, float h, const rect& clip);
// Draws the editing area of an input or editable text: lines, highlights, swatches, the
// selection band, the completion ghost and the caret.
void drawEditableText(itemData* item, engine::Image& target, Color textColor, float x, float y, float w, float h,
                      const rect& clip, Color selectionColor);

}  // namespace vorn
