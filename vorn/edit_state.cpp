// The editor's per-item state as the rest of the toolkit reaches it: fetching it (reset
// when the text was changed from outside), the caret blink restart, selecting and moving
// the caret, and the selection and snapshot of the moment.

#include "vorn/edit_state.h"

#include <algorithm>
#include <chrono>

#include "internal/base/text.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

// resetCaret on a state already fetched.
void restartCaret(itemData* item, textEditState& st) {
  // The tick's input time is used when it is set, and the steady clock otherwise, so a fixed input
  // time gives a repeatable blink phase.
  st.caretReset = ctx().inputTime != Time{} ? ctx().inputTime : std::chrono::steady_clock::now();
  st.caretOn = true;
  st.followCaret = true;
  markDirty(item);
}

}  // namespace

// A hidden item edits SecretText, while its Text holds only the asterisks shown.
const std::string& editText(const itemData* item) { return item->HideText ? item->SecretText : item->Text; }

// Creates the state on first use. It resets everything (history, layout, scroll) when the text
// differs from what the editor last saw, unless the check is waived by trust.
textEditState& editor(itemData* item) {
  if (!item->textEdit) item->textEdit = std::make_shared<textEditState>();
  textEditState& st = *item->textEdit;
  const std::string& text = editText(item);
  // Trust needs an open editTrustScope and this item to be the one fetched last within it. The
  // first fetch of an item inside a scope is therefore still checked against the text.
  const bool trusted = ctx().editTrustDepth > 0 && ctx().editTrusted == item && st.initialized;
  // Records the item for later fetches in the scope; fetching a different item moves the trust to
  // that one.
  if (ctx().editTrustDepth > 0) ctx().editTrusted = item;
  if (!trusted && (!st.initialized || st.known != text)) {
    st = textEditState{};
    st.initialized = true;
    st.known = text;
    st.followCaret = true;
    st.caretOn = true;
    // Caching validity and the code point count here means later operations need not walk the text
    // again.
    st.knownValid = base::validUTF8(text);
    st.knownRunes = codePointCount(text);
  }
  const std::int64_t n = st.knownRunes;
  // Positions are kept within 0..rune count, so a reset or an outside change that shortens the
  // text leaves them in range; 2..5 in a three-code-point text becomes 2..3.
  item->CursorPos = std::clamp<std::int64_t>(item->CursorPos, 0, n);
  item->SelectStart = std::clamp<std::int64_t>(item->SelectStart, 0, n);
  item->SelectEnd = std::clamp<std::int64_t>(item->SelectEnd, 0, n);
  return st;
}

editTrustScope::editTrustScope() {
  // Only the outermost scope clears the trusted item, on entry and on exit, so nested scopes share
  // it.
  if (ctx().editTrustDepth++ == 0) ctx().editTrusted = nullptr;
}

editTrustScope::~editTrustScope() {
  if (--ctx().editTrustDepth == 0) ctx().editTrusted = nullptr;
}

// Forces the next fetch to compare the text again, even inside a scope.
void distrustEdits() { ctx().editTrusted = nullptr; }

// Returns the text itself when it is valid UTF-8; otherwise it returns a valid copy held in
// scratch, so scratch must outlive the returned view.
std::string_view validEditText(itemData* item, std::string& scratch) {
  const textEditState& st = editor(item);
  if (st.knownValid) return editText(item);
  scratch = validUTF8Copy(editText(item));
  return scratch;
}

void resetCaret(itemData* item) { restartCaret(item, editor(item)); }

void clearTextSelection(const itemData* item) {
  // One item holds the text selection across the toolkit. A selection held by a different item is
  // cleared before this one takes it, and the holder is redrawn.
  if (!ctx().selectionItem || ctx().selectionItem.get() == item) return;
  const ItemRef holder = ctx().selectionItem;
  holder->SelectStart = holder->SelectEnd = 0;
  holder->selecting = false;
  markDirty(holder.get());
  ctx().selectionItem = nullptr;
}

void editSelect(itemData* item, std::int64_t anchor, std::int64_t end) {
  clearTextSelection(item);
  textEditState& st = editor(item);
  const std::int64_t n = st.knownRunes;
  // Both ends are clamped to the text and the caret goes to the end, so a selection made backward
  // leaves the caret before its anchor.
  item->SelectStart = std::clamp<std::int64_t>(anchor, 0, n);
  item->SelectEnd = std::clamp<std::int64_t>(end, 0, n);
  item->CursorPos = item->SelectEnd;
  st.caretUpstream = false;
  // Becomes the selection holder; weak_from_this gives null for an item not owned by a shared_ptr.
  ctx().selectionItem = item->weak_from_this().lock();
  restartCaret(item, st);
}

void editMove(itemData* item, std::int64_t pos, bool extend) {
  // Clearing the undo group makes the next typed text a new undo step after any caret move.
  editor(item).group.clear();
  std::int64_t anchor = pos;
  // Extending keeps the current anchor when there is a selection, and anchors at the caret
  // otherwise.
  if (extend) anchor = item->SelectStart != item->SelectEnd ? item->SelectStart : item->CursorPos;
  editSelect(item, anchor, pos);
}

std::pair<std::int64_t, std::int64_t> editSelection(const itemData* item) {
  // Gives the ends in order, because SelectEnd may lie before SelectStart.
  return std::minmax(item->SelectStart, item->SelectEnd);
}

textEditSnapshot editSnapshot(const itemData* item) {
  return {editText(item), item->CursorPos, item->SelectStart, item->SelectEnd};
}

}  // namespace vorn
