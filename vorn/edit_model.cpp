// The editing model: storing an edited text, the one replacement operation with its undo
// grouping and history limits, filtered insertion, whole-text and secret replacement, undo
// and redo, indentation, completion and the table of editing keys.

#include <algorithm>
#include <chrono>
#include <tuple>

#include "internal/base/text.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

// Consecutive edits of one non-empty group within this time of each other make one step.
constexpr Duration undoGroupTime = std::chrono::seconds(1);
// History limits: steps kept, and bytes of snapshot text kept.
constexpr std::size_t historySteps = 100;
constexpr std::size_t historyBytes = 2'097'152;

// Creates the item's edit state on first use and returns a reference into the shared object the
// item owns, so a reference taken earlier goes stale once item->textEdit is replaced, as
// SetSecretText does.
textEditState& stateOf(itemData* item) {
  if (!item->textEdit) item->textEdit = std::make_shared<textEditState>();
  return *item->textEdit;
}

// setEditedText with the new text's code point count and validity already known.
void storeEditedText(itemData* item, std::string s, std::int64_t runes, bool valid) {
  // A hidden item shows one '*' per code point in Text and keeps the real text in SecretText, and
  // known mirrors whichever is the edited text. The pointed-to string is written before s is moved
  // away, and the pointer is skipped when it points at Text itself.
  textEditState& st = stateOf(item);
  if (item->HideText) {
    item->Text.assign(static_cast<std::size_t>(runes), '*');
    if (item->TextPtr != nullptr && item->TextPtr != &item->Text) *item->TextPtr = s;
    item->SecretText = std::move(s);
    st.known = item->SecretText;
  } else {
    item->Text = std::move(s);
    if (item->TextPtr != nullptr && item->TextPtr != &item->Text) *item->TextPtr = item->Text;
    st.known = item->Text;
  }
  st.knownRunes = runes;
  st.knownValid = valid;
  // The old layout survives as staleLayout, but with no valid change range, because the whole text
  // may differ.
  if (st.layout) st.staleLayout = std::move(st.layout);
  st.layout = nullptr;
  st.staleChange.valid = false;
}

// Replaces bytes [from, to) of the (valid) edited text by `inserted` in place, which is
// what keeps typing into a long text cheap; the result has `runes` code points.
void replaceEditedBytes(itemData* item, textEditState& st, std::size_t from, std::size_t to, std::string_view inserted,
                        std::int64_t runes) {
  // Precondition: from <= to <= edited.size(), and both offsets fall on code point boundaries.
  std::string& edited = item->HideText ? item->SecretText : item->Text;
  edited.replace(from, to - from, inserted);
  if (item->HideText) item->Text.assign(static_cast<std::size_t>(runes), '*');
  if (item->TextPtr != nullptr && item->TextPtr != &item->Text) *item->TextPtr = edited;
  st.known.replace(from, to - from, inserted);
  st.knownRunes = runes;
  st.knownValid = true;
  // staleChange records the old byte range and the new end: replacing bytes [3, 5) by "abc" gives
  // {3, 5, 6, true}.
  if (st.layout) {
    st.staleLayout = std::move(st.layout);
    st.staleChange = {from, to, from + inserted.size(), true};
  } else {
    st.staleChange.valid = false;
  }
  st.layout = nullptr;
}

// True for any CR, LF or tab.
bool hasLineBreakOrTab(std::string_view s) { return s.find_first_of("\r\n\t") != std::string_view::npos; }

// The byte range of code points lo..hi of a valid text.
std::pair<std::size_t, std::size_t> byteRange(std::string_view valid, std::int64_t lo, std::int64_t hi) {
  // The end offset is counted from a rather than from the start, so the prefix is scanned once.
  // For "héllo", lo=1, hi=3: a=1, then "él" is 3 bytes, giving {1, 4}.
  const std::size_t a = runeOffset(valid, lo);
  return {a, a + runeOffset(valid.substr(a), hi - lo)};
}

// The same for the item's edited text, starting from the logical line of lo in the current
// layout when there is one (a kept layout always belongs to the current text).
std::pair<std::size_t, std::size_t> editByteRange(const itemData* item, const textEditState& st, std::string_view valid,
                                                  std::int64_t lo, std::int64_t hi) {
  const editTextLayout* layout = st.layout.get();
  // Falls back to scanning the whole text when there is no layout, when the text is hidden, or
  // when there are no logical lines.
  if (layout == nullptr || item->HideText || layout->logicalFirst.empty()) return byteRange(valid, lo, hi);
  const auto& lines = layout->lines;
  const auto& first = layout->logicalFirst;
  // Finds the first logical line whose starting code point lies beyond lo; the entry before it is
  // the line that holds lo.
  const auto it = std::upper_bound(first.begin(), first.end(), lo, [&](std::int64_t k, std::int64_t visual) {
    return k < lines[static_cast<std::size_t>(visual)].start;
  });
  // With logical lines starting at code points 0, 10 and 25 and lo=12, it points at 25's entry, so
  // j=1. The scan then starts at that line's byte offset, with lo and hi made relative to 10.
  const auto j = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - first.begin() - 1));
  const auto base = static_cast<std::size_t>(layout->logicalBytes[j]);
  const std::int64_t start = lines[static_cast<std::size_t>(first[j])].start;
  const auto [a, b] = byteRange(valid.substr(base), lo - start, hi - start);
  return {base + a, base + b};
}

}  // namespace

// ---- storing and replacing -------------------------------------------------------------------

void setEditedText(itemData* item, std::string s) {
  // Validity and count are taken before s is moved into storage.
  const bool valid = base::validUTF8(s);
  const std::int64_t runes = codePointCount(s);
  storeEditedText(item, std::move(s), runes, valid);
}

void emitTextChanged(itemData* item) {
  // The caret is reset for every change, whether or not anyone listens.
  resetCaret(item);
  // The event carries the whole text: it is made only when someone will receive it.
  if (handlerListening(item->Handler.get())) {
    UIEvent ev;
    ev.Item = item->weak_from_this();
    ev.Type = EventInputChanged;
    ev.Text = item->Text;
    Emit(item->Handler.get(), ev);
    // Called only after the handler has run.
    distrustEdits();
  }
}

// Walks from the newest snapshot back and keeps the longest newest run within both limits,
// dropping the oldest. With 1.5 MB then 1 MB (newest), only the 1 MB one stays; a single snapshot
// over the byte limit leaves the history empty.
void trimTextHistory(std::vector<textEditSnapshot>& history) {
  std::size_t kept = 0, bytes = 0;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (kept >= historySteps || bytes + it->text.size() > historyBytes) break;
    bytes += it->text.size();
    ++kept;
  }
  history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kept));
}

void editReplace(itemData* item, std::int64_t a, std::int64_t b, std::string_view s, std::string_view group) {
  textEditState& st = editor(item);
  const std::string& text = editText(item);
  const std::int64_t n = st.knownRunes;
  // Both ends are clamped to the known length, and a reversed range is accepted.
  a = std::clamp<std::int64_t>(a, 0, n);
  b = std::clamp<std::int64_t>(b, 0, n);
  const std::int64_t lo = std::min(a, b), hi = std::max(a, b);

  // The new text, always valid UTF-8 (an invalid byte of either part becomes U+FFFD).
  const std::string inserted = validUTF8Copy(s);
  const std::int64_t insertedRunes = codePointCount(inserted);
  std::string next;
  std::size_t from = 0, to = 0;
  if (st.knownValid) {
    std::tie(from, to) = editByteRange(item, st, text, lo, hi);
    // An edit that changes nothing returns here, before any undo step or event.
    if (std::string_view(text).substr(from, to - from) == inserted) return;
  } else {
    // Without valid UTF-8 there are no byte offsets to trust, so the text is rebuilt by code
    // points. The result is always valid, hence true at 165.
    const std::u32string runes = toRunes(text);
    next = fromRunes(std::u32string_view(runes).substr(0, static_cast<std::size_t>(lo))) + inserted +
           fromRunes(std::u32string_view(runes).substr(static_cast<std::size_t>(hi)));
    if (next == text) return;
  }

  const Time now = ctx().inputTime;
  if (!item->HideText) {
    // Edits merge only with the same non-empty group within one second of the previous edit. Two
    // backspaces 0.4 s apart make one undo step. A pending redo always forces a new step, and a
    // hidden item keeps no history at all.
    const bool grouped = !group.empty() && group == st.group && now - st.changed <= undoGroupTime;
    if (!grouped || !st.redo.empty()) {
      st.undo.push_back(editSnapshot(item));
      trimTextHistory(st.undo);
    }
    st.redo.clear();
  }
  st.group = std::string(group);
  st.changed = now;
  st.hasPreferredX = false;
  if (st.knownValid) {
    // The new count is n - (hi - lo) + insertedRunes: n=10 with lo=2, hi=5 and 2 inserted gives 9.
    replaceEditedBytes(item, st, from, to, inserted, n - (hi - lo) + insertedRunes);
  } else {
    storeEditedText(item, std::move(next), n - (hi - lo) + insertedRunes, true);
  }
  // Leaves a collapsed caret just after the inserted text.
  editSelect(item, lo + insertedRunes, lo + insertedRunes);
  emitTextChanged(item);
}

void editInsert(itemData* item, std::string_view s, std::string_view group) {
  editor(item);
  std::u32string runes;
  runes.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    char32_t c = base::decodeRune(s.substr(i), len);
    i += len;
    if (c == '\r') {
      // Skips the CR of "\r\n" so the following LF is kept; a lone CR becomes LF.
      if (i < s.size() && s[i] == '\n') continue;  // "\r\n" is one line break
      c = '\n';
    }
    if (c == '\n' || c == '\t') {
      // Single-line items turn line breaks and tabs into spaces.
      runes.push_back(item->Multiline ? c : U' ');
      continue;
    }
    // Every other C0 control, DEL and C1 control is dropped.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    runes.push_back(c);
  }
  // Input made only of dropped characters edits nothing.
  if (runes.empty()) return;
  const std::string filtered = fromRunes(runes);
  if (item->SelectStart != item->SelectEnd) {
    // Replacing a selection passes no group, so it is never merged with earlier typing.
    editReplace(item, item->SelectStart, item->SelectEnd, filtered, "");
  } else {
    editReplace(item, item->CursorPos, item->CursorPos, filtered, group);
  }
}

// Replaces the whole text as one undoable step, then restores the earlier caret and selection
// clamped to the new length, since editReplace moved them to the end of the insertion. Hidden
// items are refused.
void itemData::ReplaceText(std::string_view s) {
  if (!itemAcceptsTextEditing(this) || HideText) return;
  const std::int64_t cursor = CursorPos, anchor = SelectStart, end = SelectEnd;
  editReplace(this, 0, editor(this).knownRunes, s, "");
  const std::int64_t n = editor(this).knownRunes;
  CursorPos = std::clamp<std::int64_t>(cursor, 0, n);
  SelectStart = std::clamp<std::int64_t>(anchor, 0, n);
  SelectEnd = std::clamp<std::int64_t>(end, 0, n);
  resetCaret(this);
}

void itemData::SetSecretText(std::string_view s) {
  if (!HideText) return;
  // A fresh state discards history, layout and grouping; the caret then goes to the end.
  textEdit = std::make_shared<textEditState>();
  setEditedText(this, std::string(s));
  CursorPos = SelectStart = SelectEnd = textEdit->knownRunes;
  resetCaret(this);
}

// ---- undo and redo -------------------------------------------------------------------------

bool itemData::CanUndo() {
  // Hidden text never has history, so both checks report false for it.
  if (HideText || !itemAcceptsTextEditing(this)) return false;
  return !editor(this).undo.empty();
}

bool itemData::CanRedo() {
  if (HideText || !itemAcceptsTextEditing(this)) return false;
  return !editor(this).redo.empty();
}

void itemData::Undo() {
  if (CanUndo()) editUndo(this, false);
}

void itemData::Redo() {
  if (CanRedo()) editUndo(this, true);
}

// Moves the newest snapshot off one stack and pushes the current state onto the other, so undo and
// redo mirror each other. The group is cleared so the next edit cannot merge into the restored
// step.
void editUndo(itemData* item, bool redo) {
  if (item->HideText) return;
  textEditState& st = editor(item);
  auto& source = redo ? st.redo : st.undo;
  auto& destination = redo ? st.undo : st.redo;
  if (source.empty()) return;
  textEditSnapshot snap = std::move(source.back());
  source.pop_back();
  destination.push_back(editSnapshot(item));
  trimTextHistory(destination);
  st.group.clear();
  st.hasPreferredX = false;
  setEditedText(item, std::move(snap.text));
  // Positions are restored exactly as the snapshot stored them.
  item->CursorPos = snap.cursor;
  item->SelectStart = snap.anchor;
  item->SelectEnd = snap.end;
  ctx().selectionItem = item->weak_from_this().lock();
  emitTextChanged(item);
}

// ---- lines, indentation and completion ---------------------------------------------------

std::pair<std::int64_t, std::int64_t> editVisualLineBounds(itemData* item) {
  // Wrapped multiline text uses the visual line holding the caret, and an empty layout gives {0,
  // 0}. Other text uses the logical line.
  if (item->WordWrap && item->Multiline) {
    const editTextLayout& layout = editLayout(item);
    if (layout.lines.empty()) return {0, 0};
    const editTextLine& line = layout.lines[static_cast<std::size_t>(editCaret(item).first)];
    return {line.start, line.start + line.length};
  }
  std::string scratch;
  return editLineBounds(validEditText(item, scratch), item->CursorPos);
}

void editIndent(itemData* item, bool outdent) {
  editor(item);
  const auto [lo, hi] = editSelection(item);
  const bool selection = lo != hi;
  // Indenting with no selection simply inserts a tab at the caret.
  if (!selection && !outdent) {
    editInsert(item, "\t", "");
    return;
  }
  std::string scratch;
  const std::string_view text = validEditText(item, scratch);
  const std::int64_t a = selection ? lo : item->CursorPos;
  std::int64_t b = selection ? hi : item->CursorPos;
  const std::int64_t start = editLineBounds(text, a).first;
  // A selection ending just after a newline leaves out the line it touches. For "ab\ncd\nef" with
  // selection 0..6, b becomes 5, so only "ab" and "cd" change; start < b keeps an empty line at
  // the caret.
  if (start < b) {
    const std::size_t at = runeOffset(text, b);
    if (at > 0 && text[at - 1] == '\n') --b;
  }
  const std::int64_t end = editLineBounds(text, b).second;
  const auto [from, to] = byteRange(text, start, end);

  std::string joined;
  bool first = true;
  for (const std::string_view line : splitLines(text.substr(from, to - from))) {
    if (!first) joined += '\n';
    first = false;
    if (!outdent) {
      joined += '\t';
      joined += line;
    } else if (!line.empty() && line[0] == '\t') {
      joined += line.substr(1);
    } else {
      std::size_t spaces = 0;
      while (spaces < 4 && spaces < line.size() && line[spaces] == ' ') ++spaces;
      joined += line.substr(spaces);
    }
  }
  const std::int64_t joinedRunes = codePointCount(joined);
  const std::int64_t cursor = item->CursorPos;
  // The whole block of lines is one ungrouped replacement, so it is one undo step.
  editReplace(item, start, end, joined, "");
  if (selection) {
    editSelect(item, start, start + joinedRunes);
  } else {
    // Shifts the caret by the change in length, but never before the line start. Outdenting
    // "\tabc" (0..4) with the caret at 3 gives 3 + 3 - 4 = 2.
    const std::int64_t caret = std::max(start, cursor + joinedRunes - (end - start));
    editSelect(item, caret, caret);
  }
}

std::string textCompletion(itemData* item) {
  // Completion is offered only to focused, enabled, visible single-line items with a callback set.
  if (!item->CompleteText || item->Multiline || item->HideText || !item->Focused || item->Disabled) return "";
  const textEditState& st = editor(item);
  // It also needs no selection and the caret at the very end.
  if (item->SelectStart != item->SelectEnd || item->CursorPos != st.knownRunes) return "";
  std::string suffix = item->CompleteText(item->Text);
  distrustEdits();
  // A suggestion containing a line break or tab is dropped.
  if (hasLineBreakOrTab(suffix)) return "";
  return suffix;
}

// ---- the editing keys ------------------------------------------------------------------------

namespace {

using engine::Key;

// Where a horizontal move or deletion from the caret goes.
std::int64_t horizontalTarget(itemData* item, Key key, int dir, const inputkeys::Modifiers& mods) {
  // With the line modifier, the arrow keys use the visual line while Backspace and Delete use the
  // logical line.
  if (mods.Line()) {
    std::pair<std::int64_t, std::int64_t> bounds;
    if (key == Key::ArrowLeft || key == Key::ArrowRight) {
      bounds = editVisualLineBounds(item);
    } else {
      std::string scratch;
      bounds = editLineBounds(validEditText(item, scratch), item->CursorPos);
    }
    return dir < 0 ? bounds.first : bounds.second;
  }
  std::string scratch;
  const std::string_view text = validEditText(item, scratch);
  if (mods.Word()) return editWordBoundary(text, item->CursorPos, dir, mods.metaShortcut);
  return editCharBoundary(text, item->CursorPos, dir);
}

}  // namespace

// Returns whether the key was consumed by text editing.
bool editKey(itemData* item, Key key, const inputkeys::Modifiers& mods, bool shift) {
  if (!itemHandlesTextEditing(item)) return false;
  textEditState& st = editor(item);
  // Left, up, Backspace and PageUp go backward (-1); every other key goes forward.
  const int dir = key == Key::ArrowLeft || key == Key::ArrowUp || key == Key::Backspace || key == Key::PageUp ? -1 : 1;

  if (mods.Shortcut()) {
    switch (key) {
      case Key::A:
        st.group.clear();
        editSelect(item, 0, st.knownRunes);
        return true;
      case Key::Y:
        editUndo(item, true);
        return true;
      case Key::Z:
        // Shift with Z redoes instead of undoing.
        editUndo(item, shift);
        return true;
      case Key::Equal:
      case Key::NumpadAdd:
        // Zoom keys are consumed only when a zoom callback is set; otherwise they fall through to
        // the switch below.
        if (const auto zoom = item->OnTextZoom) {
          zoom(1);
          distrustEdits();
          return true;
        }
        break;
      case Key::Minus:
      case Key::NumpadSubtract:
        if (const auto zoom = item->OnTextZoom) {
          zoom(-1);
          distrustEdits();
          return true;
        }
        break;
      default:
        break;
    }
  }

  const auto [lo, hi] = editSelection(item);
  switch (key) {
    case Key::ArrowUp:
    case Key::ArrowDown:
    case Key::PageUp:
    case Key::PageDown:
      if (!item->Multiline) return false;
      if (mods.Line()) {
        editMove(item, dir < 0 ? 0 : st.knownRunes, shift);
      } else {
        editVertical(item, dir, key == Key::PageUp || key == Key::PageDown, shift);
      }
      return true;
    case Key::ArrowLeft:
    case Key::ArrowRight: {
      st.hasPreferredX = false;
      // A plain arrow with a selection collapses it to that side without moving further.
      std::int64_t target = dir < 0 ? lo : hi;
      if (shift || lo == hi) target = horizontalTarget(item, key, dir, mods);
      editMove(item, target, shift);
      // Leaves the caret at the end of the wrapped line rather than the start of the next one.
      if (mods.Line() && key == Key::ArrowRight) st.caretUpstream = true;
      return true;
    }
    case Key::Backspace:
    case Key::Delete:
      if (lo == hi) {
        // Named groups let consecutive single deletions of the same key merge into one undo step.
        editReplace(item, item->CursorPos, horizontalTarget(item, key, dir, mods), "",
                    key == Key::Backspace ? "backspace" : "delete");
      } else {
        editReplace(item, lo, hi, "", "");
      }
      return true;
    case Key::Home:
    case Key::End: {
      st.hasPreferredX = false;
      // Home and End with the shortcut modifier go to the start or end of the whole text.
      const auto bounds = mods.Shortcut() ? std::pair<std::int64_t, std::int64_t>{0, st.knownRunes}
                                          : editVisualLineBounds(item);
      editMove(item, key == Key::Home ? bounds.first : bounds.second, shift);
      if (key == Key::End && !mods.Shortcut()) st.caretUpstream = true;
      return true;
    }
    case Key::Enter:
    case Key::NumpadEnter:
      if (!item->Multiline) return false;
      editInsert(item, "\n", "");
      return true;
    case Key::Tab:
      if (!shift && !mods.Control && !mods.Meta && !mods.Alt) {
        // An unmodified Tab accepts a pending completion first.
        if (const std::string completion = textCompletion(item); !completion.empty()) {
          editInsert(item, completion, "");
          return true;
        }
      }
      // Otherwise Tab indents, and Shift-Tab outdents, only in multiline items that accept tabs;
      // in every other case the key is left unconsumed.
      if (item->Multiline && item->AcceptTab && !mods.Control && !mods.Meta) {
        editIndent(item, shift);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace vorn
