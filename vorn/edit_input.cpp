// Editing input: the per-tick keyboard step of the focused item (shortcuts, clipboard,
// typed text, repeating keys, Escape), the caret blink, cutting, and the pointer: press
// with double and triple click, and drag selection with automatic scrolling.

#include <algorithm>
#include <chrono>

#include "engine/window.h"
#include "internal/base/distance.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

using engine::Key;
using namespace std::chrono_literals;

// A held key first repeats this many ticks after it went down, then every few ticks.
constexpr int repeatDelayTicks = 24;
constexpr int repeatEveryTicks = 3;
// Clicks this close in time and space count as one double or triple click.
constexpr Duration multiClickTime = 400ms;
// Scaled by uiScale where it is used.
constexpr float multiClickDistance = 5;
// The caret shows for this part of every blink period.
constexpr Duration blinkPeriod = 1s;
// With these values the caret shows for the first half of each second.
constexpr Duration blinkOn = 500ms;

// Writes to the system clipboard.
base::Status writeClipboard(std::string_view text) { return engine::setClipboardText(text); }

// The run of code points of one word class around pos within its line (the unit of a
// double click), as (start, end).
std::pair<std::int64_t, std::int64_t> wordAround(std::string_view text, std::int64_t pos) {
  const std::size_t at = runeOffset(text, pos);
  // At or past the end of the text the unit is empty.
  if (at >= text.size()) return {pos, pos};
  std::size_t len = 0;
  // The class of the code point after pos decides which run is taken.
  const int cls = editWordClass(runeAfter(text, at, len));
  std::int64_t start = pos, end = pos;
  // Walks back one code point at a time, counting code points in start, until the class changes or
  // a line feed is reached.
  for (std::size_t i = at; i > 0;) {
    const char32_t c = runeBefore(text, i, len);
    if (c == '\n' || editWordClass(c) != cls) break;
    i -= len;
    --start;
  }
  for (std::size_t i = at; i < text.size();) {
    const char32_t c = runeAfter(text, i, len);
    if (c == '\n' || editWordClass(c) != cls) break;
    i += len;
    ++end;
  }
  return {start, end};
}

// The logical line of pos with its line feed when one follows (the unit of a triple click).
std::pair<std::int64_t, std::int64_t> lineAround(std::string_view text, std::int64_t pos, std::int64_t count) {
  const auto [start, end] = editLineBounds(text, pos);
  // The end is moved past the line feed whenever end is below the text's code point count.
  return {start, end < count ? end + 1 : end};
}

}  // namespace

bool textKeyRepeats(Key key) {
  const int d = ctx().tickInput.keyDuration(key);
  // A key fires on its first tick and then, after the delay, every 3 ticks: on ticks 1, 27, 30, 33
  // and so on.
  return d == 1 || (d > repeatDelayTicks && (d - repeatDelayTicks) % repeatEveryTicks == 0);
}

bool updateTextEditing(itemData* item, std::u32string_view typed, const inputkeys::Modifiers& mods, bool shift) {
  const editTrustScope trust;
  editor(item);
  bool consumed = false;
  if (mods.Shortcut()) {
    for (const Key key : {Key::A, Key::Z, Key::Y, Key::Equal, Key::Minus, Key::NumpadAdd, Key::NumpadSubtract}) {
      // editKey comes before the || so it runs even after an earlier key was consumed; these keys
      // fire only on the tick they are pressed.
      if (ctx().tickInput.keyJustPressed(key)) consumed = editKey(item, key, mods, shift) || consumed;
    }
    if (ctx().tickInput.keyJustPressed(Key::X)) {
      editCut(item, writeClipboard);
      // The key counts as consumed even when nothing was selected to cut.
      consumed = true;
    }
    if (ctx().tickInput.keyJustPressed(Key::V)) {
      // Paste is consumed even when the clipboard has no text. Typed text carries the "typing"
      // tag, while paste carries an empty one.
      if (const auto text = engine::clipboardText()) editInsert(item, *text, "");
      consumed = true;
    }
  }
  if (!typed.empty()) {
    editInsert(item, fromRunes(typed), "typing");
    consumed = true;
  }
  for (const Key key : {Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::ArrowDown, Key::Home, Key::End,
                        Key::PageUp, Key::PageDown, Key::Backspace, Key::Delete, Key::Enter, Key::NumpadEnter,
                        Key::Tab}) {
    // These keys follow the repeat timing; the || order again keeps every key handled.
    if (textKeyRepeats(key)) consumed = editKey(item, key, mods, shift) || consumed;
  }
  if (ctx().tickInput.keyJustPressed(Key::Escape)) {
    // Escape drops focus only from the focused item, but is consumed either way.
    if (ctx().focusedItem.get() == item) {
      item->Focused = false;
      markDirty(item);
      ctx().focusedItem = nullptr;
    }
    return true;
  }
  return consumed;
}

void updateCaretBlink(itemData* item, Time now) {
  textEditState& st = editor(item);
  bool on = true;
  // A zero reset time keeps the caret steadily on. Otherwise, elapsed is floored at zero, and 1.3
  // s gives on while 1.7 s gives off.
  if (st.caretReset != Time{}) {
    const Duration elapsed = std::max(Duration::zero(), now - st.caretReset);
    on = elapsed % blinkPeriod < blinkOn;
  }
  // Redraws only when visibility flips.
  if (on != st.caretOn) {
    st.caretOn = on;
    markDirty(item);
  }
}

void editCut(itemData* item, const std::function<base::Status(std::string_view)>& writer) {
  // Text of a hidden item is never cut.
  if (item->HideText) return;
  editor(item);
  const auto [lo, hi] = editSelection(item);
  std::string scratch;
  const std::string_view text = validEditText(item, scratch);
  if (lo >= hi || text.empty()) return;
  const std::size_t from = runeOffset(text, lo);
  const std::string_view cut = text.substr(from, runeOffset(text.substr(from), hi - lo));
  // Text is removed only after a successful clipboard write, so a failed write loses nothing.
  if (!writer(cut)) return;
  editReplace(item, lo, hi, "", "");
}

// ---- the pointer ---------------------------------------------------------------------------

void clickEditableText(itemData* item, bool extend, point p) {
  ctx().searchWindow = nullptr;
  const auto [pos, upstream] = editHit(item, p);
  textEditState& st = editor(item);
  st.group.clear();
  // The next vertical move takes its x from the new caret.
  st.hasPreferredX = false;
  const Time now = ctx().inputTime;
  if (extend) {
    editMove(item, pos, true);
    // An extending click resets the count, so the next click starts as a single click.
    st.clickCount = 0;
  } else {
    const bool near =
        st.lastClick != Time{} && now - st.lastClick < multiClickTime &&
        base::distance(p.X, p.Y, st.lastClickPos.X, st.lastClickPos.Y) < multiClickDistance * ctx().uiScale;
    // Counts cycle 1, 2, 3, 1; a fourth quick click gives 3 % 3 + 1 = 1.
    st.clickCount = near ? st.clickCount % 3 + 1 : 1;
    std::string scratch;
    const std::string_view text = validEditText(item, scratch);
    const std::int64_t count = st.knownRunes;
    if (st.clickCount == 1) {
      editMove(item, pos, false);
    } else if (st.clickCount == 2) {
      // At the very end of the text, wordAround would return an empty unit, so the word before is
      // used.
      const auto [start, end] = wordAround(text, pos == count && pos > 0 ? pos - 1 : pos);
      editSelect(item, start, end);
    } else {
      const auto [start, end] = lineAround(text, pos, count);
      editSelect(item, start, end);
    }
  }
  // A word or line selection keeps the earlier caretUpstream.
  if (st.clickCount < 2) st.caretUpstream = upstream;
  st.lastClick = now;
  st.lastClickPos = p;
  // The initial selection is kept as the drag anchors, so dragging after a double click keeps the
  // whole first word.
  st.dragStart = item->SelectStart;
  st.dragEnd = item->SelectEnd;
  item->selecting = true;
  item->Focused = true;
  ctx().focusedItem = item->weak_from_this().lock();
}

void dragEditableText(itemData* item, point p) {
  textEditState& st = editor(item);
  const rect view = editGeometry(item).view;
  // The box is the view clipped to the item, collapsed to zero size when they do not meet.
  rect box{std::max(view.X0, item->DrawRect.X0), std::max(view.Y0, item->DrawRect.Y0),
           std::min(view.X1, item->DrawRect.X1), std::min(view.Y1, item->DrawRect.Y1)};
  if (box.X1 < box.X0) box.X1 = box.X0;
  if (box.Y1 < box.Y0) box.Y1 = box.Y0;
  const float step = editLayout(item).lineHeight / 3;
  if (p.X < box.X0) st.scroll.X -= step;
  if (p.X > box.X1) st.scroll.X += step;
  if (p.Y < box.Y0) st.scroll.Y -= step;
  // Each call made outside the box scrolls a third of a line toward the pointer; the result is
  // then clamped.
  if (p.Y > box.Y1) st.scroll.Y += step;
  clampEditScroll(item, box);

  const auto [pos, upstream] = editHit(item, p);
  std::int64_t anchor = st.dragStart, end = pos;
  if (st.clickCount > 1) {
    std::string scratch;
    const std::string_view text = validEditText(item, scratch);
    const auto unit = st.clickCount == 2 ? wordAround(text, pos) : lineAround(text, pos, st.knownRunes);
    // Word and line drags grow by whole units. Dragging before the start anchors at the original
    // end and runs to the unit's start; otherwise the end never falls below the original end.
    // After a double click on [4,9), dragging into word [0,3) selects 9 to 0.
    if (pos < st.dragStart) {
      anchor = st.dragEnd;
      end = unit.first;
    } else {
      end = std::max(unit.second, st.dragEnd);
    }
  }
  // The selection is also reapplied while the view is scrolled.
  if (anchor != item->SelectStart || end != item->SelectEnd || st.scroll.X != 0 || st.scroll.Y != 0) {
    editSelect(item, anchor, end);
  }
  if (st.clickCount < 2) st.caretUpstream = upstream;
  // Clearing the flag stops followEditCaret from pulling the view back to the caret during the
  // drag.
  st.followCaret = false;
}

}  // namespace vorn
