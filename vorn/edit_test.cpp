// The text editor without drawing: replacement and undo, insertion filters, keys, the
// clipboard, the pointer, layout and wrapping, the viewport, scrolling and the wheel.
//
// The fixed test font at FontSize 14 (face 16) advances 8 pixels a code point; lines are
// ceil(12 + 4 + 2) = 18 pixels apart. Padding, border and style padding are 0 unless a
// test sets them, so the viewport is the item's rectangle.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "engine/window.h"
#include "vorn/edit.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

using engine::Key;
using namespace std::chrono_literals;

// Each test starts with no style text padding and the input time at 100 s, so that the caret blink
// takes its phase from the input time rather than the clock.
class EditTest : public test::Fixture {
 public:
  void SetUp() override {
    Fixture::SetUp();
    ctx().currentStyle->TextPadding = 0;
    ctx().inputTime = Time{} + 100s;
  }

  // An editable text item showing `text`, 400 by 200 at the origin.
  ItemRef editable(std::string_view text, bool multiline = true) {
    auto item = NewText().first;
    item->EditableText = true;
    item->Multiline = multiline;
    item->Text = std::string(text);
    item->FontSize = 14;
    item->Padding = item->BorderPad = 0;
    item->DrawRect = {0, 0, 400, 200};
    // The handler records the text of every event, so that tests can check which edits emitted a
    // change and with what text.
    item->Handler->Handle = [this](const UIEvent& ev) { events.push_back(ev.Text); };
    return item;
  }
  // A single-line input item that edits through TextPtr aimed at its own Text rather than through
  // EditableText.
  ItemRef input(std::string_view text) {
    auto item = editable(text, false);
    item->ItemType = ItemInput;
    item->EditableText = false;
    item->TextPtr = &item->Text;
    return item;
  }

  // One tick later with these keys held (each held key counts one more tick).
  void tick(std::initializer_list<Key> down = {}, std::initializer_list<Key> up = {}) {
    // Keys are pressed or released before the tick is taken, and the input time advances about one
    // 60 Hz frame.
    for (Key k : down) keys.keyDown(k);
    for (Key k : up) keys.keyUp(k);
    ctx().tickInput = keys.tick();
    ctx().inputTime += 16667us;
  }
  // Presses and releases one key in a tick of its own, with the modifiers given.
  bool press(itemData* item, Key key, inputkeys::Modifiers mods = {}, bool shift = false) {
    // The key goes down in one tick and comes up in the next, so each press counts as a fresh
    // key-down.
    tick({key});
    const bool used = updateTextEditing(item, U"", mods, shift);
    tick({}, {key});
    return used;
  }
  void type(itemData* item, std::u32string_view text) {
    // Typed text goes in on a tick of its own with no modifiers, which advances the time that undo
    // grouping compares.
    tick();
    updateTextEditing(item, text, {}, false);
  }

  static constexpr inputkeys::Modifiers control{.Control = true};
  engine::InputSource keys;
  std::vector<std::string> events;
};

// ---- replacement and history ------------------------------------------------------------

TEST_F(EditTest, TypingGroupsIntoUndoStepsByTimeAndCaretMoves) {
  // Each case types "a" and "b" and then "c" with a different pause or action before "c". The undo
  // count is the number of steps made.
  struct Case {
    const char* name;
    std::function<void(EditTest&, itemData*)> between;  // after "ab", before "c"
    std::size_t steps;
  };
  const Case cases[] = {
      {"one frame apart", [](EditTest&, itemData*) {}, 1},
      {"exactly a second apart", [](EditTest&, itemData*) { ctx().inputTime += 1s - 16667us; }, 1},
      {"a pause over a second", [](EditTest&, itemData*) { ctx().inputTime += 1s; }, 2},
      {"a caret move", [](EditTest& t, itemData* item) { t.press(item, Key::ArrowLeft); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = editable("");
    type(item.get(), U"a");
    type(item.get(), U"b");
    c.between(*this, item.get());
    type(item.get(), U"c");
    EXPECT_EQ(item->textEdit->undo.size(), c.steps);
  }
}

TEST_F(EditTest, UndoAndRedoRestoreTextAndSelection) {
  auto item = editable("hello");
  editSelect(item.get(), 1, 4);
  // "X" replaces code points 1..4 of "hello", leaving "hXo" with the caret at 2.
  type(item.get(), U"X");  // over the selection
  EXPECT_EQ(item->Text, "hXo");
  type(item.get(), U"Y");
  EXPECT_EQ(item->Text, "hXYo");
  ASSERT_TRUE(item->CanUndo());
  item->Undo();
  EXPECT_EQ(item->Text, "hXo") << "a replaced selection is a step of its own";
  item->Undo();
  EXPECT_EQ(item->Text, "hello");
  // Undo restores the selection that the replaced text had, caret included.
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd, item->CursorPos), std::tuple(1, 4, 4));
  EXPECT_FALSE(item->CanUndo());
  item->Redo();
  EXPECT_EQ(item->Text, "hXo");
  EXPECT_EQ(item->CursorPos, 2);
  ASSERT_TRUE(item->CanRedo());
  type(item.get(), U"Z");
  EXPECT_FALSE(item->CanRedo()) << "an edit after an undo drops the redo steps";
  // The two steps are the snapshots "hello" and "hXo".
  EXPECT_EQ(item->textEdit->undo.size(), 2u) << "and starts a step of its own";
  EXPECT_EQ(events.back(), "hXZo");
}

TEST_F(EditTest, HistoryLimits) {
  auto item = editable("");
  // An empty group makes each replacement its own step, so 101 calls would make 101 snapshots.
  for (int i = 0; i < 101; ++i) editReplace(item.get(), i, i, "x", "");
  auto& undo = item->textEdit->undo;
  ASSERT_EQ(undo.size(), 100u);
  // The first snapshot held the empty text; once it is dropped, the oldest kept is "x".
  EXPECT_EQ(undo.front().text, "x") << "the 101st step dropped the oldest";

  auto big = editable(std::string(3'000'000, 'a'));
  // A snapshot of 3,000,000 bytes is over 2 MiB (2,097,152), so it is not kept at all.
  editReplace(big.get(), 0, 0, "b", "");
  EXPECT_TRUE(big->textEdit->undo.empty()) << "a snapshot over 2 MiB keeps nothing";

  std::vector<textEditSnapshot> history(3);
  history[0].text = std::string(1'000'000, 'o');
  history[1].text = std::string(1'000'000, 'p');
  history[2].text = std::string(1'000'000, 'q');
  // Together the three are 3,000,000 bytes, and the last two are 2,000,000, which fits; the oldest
  // goes.
  trimTextHistory(history);
  ASSERT_EQ(history.size(), 2u) << "the running sum stays within 2 MiB";
  EXPECT_EQ(history[0].text[0], 'p');
}

TEST_F(EditTest, ReplacingTheSameTextChangesNothing) {
  auto item = editable("same");
  editMove(item.get(), 2, false);
  // Code points 1..3 of "same" are already "am", so neither an event nor a history step comes.
  editReplace(item.get(), 1, 3, "am", "typing");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(item->textEdit->undo.empty());
  EXPECT_EQ(item->CursorPos, 2);
}

TEST_F(EditTest, ReplaceTextAndSecretText) {
  auto item = input("player");
  editSelect(item.get(), 2, 5);
  // "Fen" has three code points, so the selection 2..5 clamps to 2..3.
  item->ReplaceText("Fen");
  EXPECT_EQ(item->Text, "Fen");
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd, item->CursorPos), std::tuple(2, 3, 3))
      << "positions kept, clamped to the new length";
  EXPECT_EQ(events, std::vector<std::string>{"Fen"});
  item->Undo();
  EXPECT_EQ(item->Text, "player");

  item->Disabled = true;
  item->ReplaceText("ignored");
  EXPECT_EQ(item->Text, "player");
  // On an item that is not hidden, SetSecretText changes nothing.
  item->SetSecretText("ignored");
  EXPECT_EQ(item->SecretText, "") << "only hidden items have a secret";
}

TEST_F(EditTest, AHiddenItemShowsAsterisksAndKeepsNoHistory) {
  std::string mirror;
  auto item = input("");
  item->HideText = true;
  item->TextPtr = &mirror;
  // These five bytes are four code points, so Text shows four asterisks and the caret goes to 4.
  item->SetSecretText("p\xC3\xA4ss");
  EXPECT_EQ(item->Text, "****");
  EXPECT_EQ(mirror, "p\xC3\xA4ss");
  EXPECT_EQ(item->CursorPos, 4);
  EXPECT_TRUE(events.empty()) << "setting the secret emits nothing";

  type(item.get(), U"!");
  EXPECT_EQ(item->SecretText, "p\xC3\xA4ss!");
  EXPECT_EQ(mirror, item->SecretText);
  EXPECT_EQ(events, std::vector<std::string>{"*****"}) << "the event carries the asterisks";
  EXPECT_FALSE(item->CanUndo());
  // Control+Z is still taken, but with no history the secret stays as it is.
  EXPECT_TRUE(press(item.get(), Key::Z, control));
  EXPECT_EQ(item->SecretText, "p\xC3\xA4ss!");

  engine::FakeClipboard clipboard;
  clipboard.text = "kept";
  editSelect(item.get(), 0, 5);
  // The cut key is taken, but the clipboard keeps its text and the secret is unchanged.
  EXPECT_TRUE(press(item.get(), Key::X, control));
  EXPECT_EQ(clipboard.text, "kept") << "nothing is cut from a password";
  EXPECT_EQ(item->SecretText, "p\xC3\xA4ss!");

  auto own = input("");
  own->HideText = true;
  own->SetSecretText("abc");
  // When TextPtr points at the item's own Text, the asterisks are not overwritten by the secret.
  EXPECT_EQ(own->Text, "***") << "a TextPtr at its own Text keeps the asterisks";
}

// ---- insertion ----------------------------------------------------------------------------

TEST_F(EditTest, PastedTextIsFiltered) {
  engine::FakeClipboard clipboard;
  // The pasted text mixes CR LF, a tab, a control byte, a lone CR and a two-byte character.
  const std::string pasted = "a\r\nb\tc\x07 \xC2\xA0" "d\re";
  struct Case {
    bool multiline;
    const char* want;
  };
  // A single-line item turns each line break and the tab into a space. A multi-line item makes
  // each break a newline and keeps the tab. Both drop the control byte and keep the two-byte
  // character.
  for (const Case c : {Case{false, "a b c \xC2\xA0" "d e"}, Case{true, "a\nb\tc \xC2\xA0" "d\ne"}}) {
    auto item = editable("", c.multiline);
    clipboard.text = pasted;
    EXPECT_TRUE(press(item.get(), Key::V, control));
    EXPECT_EQ(item->Text, c.want);
    EXPECT_EQ(item->textEdit->undo.size(), 1u) << "one undo step";
  }
}

TEST_F(EditTest, APasteThatFindsNothingStillCounts) {
  engine::FakeClipboard clipboard;
  auto item = input("x");
  clipboard.text = "";
  // An empty clipboard and a failed read are both still taken as a paste, but they change nothing
  // and emit nothing.
  EXPECT_TRUE(press(item.get(), Key::V, control));
  clipboard.failReads = true;
  EXPECT_TRUE(press(item.get(), Key::V, control));
  EXPECT_EQ(item->Text, "x");
  EXPECT_TRUE(events.empty());
}

TEST_F(EditTest, CutGoesThroughTheClipboard) {
  engine::FakeClipboard clipboard;
  auto item = input("bow and arrows");
  editSelect(item.get(), 4, 8);
  clipboard.failWrites = true;
  // The cut is taken even when the write fails, but the text stays, so nothing is lost without
  // reaching the clipboard.
  EXPECT_TRUE(press(item.get(), Key::X, control));
  EXPECT_EQ(item->Text, "bow and arrows") << "a failed write cuts nothing";
  clipboard.failWrites = false;
  EXPECT_TRUE(press(item.get(), Key::X, control));
  EXPECT_EQ(clipboard.text, "and ");
  EXPECT_EQ(item->Text, "bow arrows");
}

TEST_F(EditTest, TypedControlCodesAndNewlinesOfSingleLineItems) {
  auto item = input("");
  // In a single-line item, a typed tab or newline becomes a space, and the other control codes are
  // dropped.
  type(item.get(), U"a\tb\nc\x1b\x7f\x85" "d");
  EXPECT_EQ(item->Text, "a b cd");
}

// ---- keys -------------------------------------------------------------------------------------

TEST_F(EditTest, DeletingAndMovingByGraphemeAndWord) {
  struct Case {
    const char* name;
    const char* text;
    std::int64_t caret;
    Key key;
    inputkeys::Modifiers mods;
    const char* wantText;
    std::int64_t wantCaret;
  };
  // Carets and results count code points: the accent is a code point of its own, but it deletes
  // and moves with its letter.
  const Case cases[] = {
      {"Backspace after a combining accent", "ae\xCC\x81" "b", 3, Key::Backspace, {}, "ab", 1},
      {"Delete before a combining accent", "ae\xCC\x81" "b", 1, Key::Delete, {}, "ab", 1},
      {"Control+Backspace takes the word and its spaces", "foo bar  ", 9, Key::Backspace, control, "foo ", 4},
      {"Control+Delete takes the word and its spaces", "foo  bar", 0, Key::Delete, control, "bar", 0},
      {"Control+ArrowRight stops before the next word", "foo  bar", 0, Key::ArrowRight, control, "foo  bar", 5},
      {"Control+ArrowLeft goes to the word start", "foo bar", 6, Key::ArrowLeft, control, "foo bar", 4},
      {"punctuation is a word of its own", "a+=b", 1, Key::ArrowRight, control, "a+=b", 3},
      {"ArrowRight over an accent", "e\xCC\x81x", 0, Key::ArrowRight, {}, "e\xCC\x81x", 2},
      {"Backspace at the start changes nothing", "ab", 0, Key::Backspace, {}, "ab", 0},
      {"Backspace of a CR LF pair", "a\r\nb", 3, Key::Backspace, {}, "ab", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    auto item = editable(c.text);
    editMove(item.get(), c.caret, false);
    EXPECT_TRUE(press(item.get(), c.key, c.mods));
    EXPECT_EQ(item->Text, c.wantText);
    EXPECT_EQ(item->CursorPos, c.wantCaret);
    // An event comes only when the text actually changed.
    EXPECT_EQ(events.size(), std::string(c.text) == c.wantText ? 0u : 1u);
  }
}

TEST_F(EditTest, ArrowsCollapseOrExtendTheSelection) {
  auto item = editable("abcdef");
  editSelect(item.get(), 2, 4);
  press(item.get(), Key::ArrowLeft);
  // Without Shift, a selection collapses to its left end, whichever end the caret was at.
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(2, 2)) << "collapses to the start";
  editSelect(item.get(), 2, 4);
  press(item.get(), Key::ArrowLeft, {}, true);
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(2, 3)) << "Shift moves the end one stop";
  editSelect(item.get(), 4, 2);
  press(item.get(), Key::ArrowRight);
  // The selection 4..2 collapses rightward to 4, the larger end, even though the caret is at 2.
  EXPECT_EQ(item->CursorPos, 4);

  auto empty = editable("");
  // Control+A on empty text is still taken and selects 0..0.
  EXPECT_TRUE(press(empty.get(), Key::A, control));
  EXPECT_EQ(std::tuple(empty->SelectStart, empty->SelectEnd), std::tuple(0, 0));
}

TEST_F(EditTest, HomeEndEnterAndVerticalKeysDependOnTheKindOfItem) {
  auto single = input("one");
  // A single-line item refuses Enter and ArrowUp, so they return false.
  EXPECT_FALSE(press(single.get(), Key::Enter)) << "Enter is left for the default button";
  EXPECT_FALSE(press(single.get(), Key::ArrowUp));
  editMove(single.get(), 1, false);
  EXPECT_TRUE(press(single.get(), Key::End));
  EXPECT_EQ(single->CursorPos, 3);

  auto multi = editable("one\ntwo");
  editMove(multi.get(), 5, false);
  press(multi.get(), Key::Home);
  // In "one\ntwo", position 5 is on the second line, which starts at 4.
  EXPECT_EQ(multi->CursorPos, 4);
  press(multi.get(), Key::Home, control);
  EXPECT_EQ(multi->CursorPos, 0);
  press(multi.get(), Key::End, {}, true);
  EXPECT_EQ(std::tuple(multi->SelectStart, multi->SelectEnd), std::tuple(0, 3));
  EXPECT_TRUE(press(multi.get(), Key::Enter));
  // Enter replaces the selected "one" with a newline, leaving two newlines before "two".
  EXPECT_EQ(multi->Text, "\n\ntwo");
  multi->ExternalTextEditing = true;
  EXPECT_FALSE(press(multi.get(), Key::Enter)) << "the game edits this one";
}

TEST_F(EditTest, TabIndentsAndShiftTabOutdents) {
  struct Case {
    const char* name;
    const char* text;
    std::int64_t a, b;
    bool shift;
    const char* want;
    std::int64_t wantStart, wantEnd;
  };
  // Outdent removes up to four leading spaces or one leading tab, and the selection shifts by what
  // was removed.
  const Case cases[] = {
      {"a tab at the caret", "ab", 1, 1, false, "a\tb", 2, 2},
      {"six spaces lose four", "      x", 7, 7, true, "  x", 3, 3},
      {"a leading tab only", "\t  x", 1, 1, true, "  x", 0, 0},
      {"three selected lines", "a\nb\nc", 0, 5, false, "\ta\n\tb\n\tc", 0, 8},
      {"a selection ending at a line start leaves that line", "a\nb\nc", 0, 4, false, "\ta\n\tb\nc", 0, 5},
      {"outdent without change", "x", 1, 1, true, "x", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = editable(c.text);
    item->AcceptTab = true;
    editSelect(item.get(), c.a, c.b);
    EXPECT_TRUE(press(item.get(), Key::Tab, {}, c.shift));
    EXPECT_EQ(item->Text, c.want);
    EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(c.wantStart, c.wantEnd));
  }
  auto plain = editable("ab");
  EXPECT_FALSE(press(plain.get(), Key::Tab)) << "Tab moves on without AcceptTab";
}

TEST_F(EditTest, TabTakesTheCompletion) {
  auto item = input("Lan");
  // The completion is only the suffix to append after the text.
  item->CompleteText = [](std::string_view s) { return s == "Lan" ? std::string("te") : std::string(); };
  Focus(item);
  EXPECT_EQ(textCompletion(item.get()), "te");
  EXPECT_TRUE(press(item.get(), Key::Tab));
  EXPECT_EQ(item->Text, "Lante");
  // Accepting it is one undo step, and "Lante" then has no completion.
  EXPECT_EQ(item->textEdit->undo.size(), 1u);
  EXPECT_EQ(textCompletion(item.get()), "");

  item->ReplaceText("Lan");
  editSelect(item.get(), 0, 3);
  EXPECT_FALSE(press(item.get(), Key::Tab)) << "not with a selection";
  editMove(item.get(), 1, false);
  EXPECT_FALSE(press(item.get(), Key::Tab)) << "not with the caret before the end";
  item->CompleteText = [](std::string_view) { return std::string("a\tb"); };
  editMove(item.get(), 3, false);
  // A suffix that contains a tab is refused even with the caret at the end.
  EXPECT_EQ(textCompletion(item.get()), "") << "a suffix with a tab is refused";
}

TEST_F(EditTest, ZoomShortcutsCallTheZoomCallback) {
  auto item = editable("x");
  std::vector<int> steps;
  // Without an OnTextZoom callback, the zoom shortcut is not taken.
  EXPECT_FALSE(press(item.get(), Key::Equal, control)) << "not taken without a callback";
  item->OnTextZoom = [&](int step) { steps.push_back(step); };
  EXPECT_TRUE(press(item.get(), Key::Equal, control));
  EXPECT_TRUE(press(item.get(), Key::NumpadSubtract, control));
  // Control+= zooms in by 1, and Control with numpad minus zooms out by 1.
  EXPECT_EQ(steps, (std::vector<int>{1, -1}));
}

// ---- the keyboard step ------------------------------------------------------------------------

TEST_F(EditTest, HeldKeysRepeatAfterTwentySixTicksThenEveryThird) {
  auto item = editable(std::string(100, 'x'));
  editMove(item.get(), 0, false);
  keys.keyDown(Key::ArrowRight);
  std::vector<int> moved;
  // This loop never calls tick(), so the key stays held throughout and the input time stays still.
  for (int t = 1; t <= 60; ++t) {
    ctx().tickInput = keys.tick();
    const std::int64_t before = item->CursorPos;
    updateTextEditing(item.get(), U"", {}, false);
    if (item->CursorPos != before) moved.push_back(t);
  }
  // The key moves on tick 1 and then, after waiting 26 ticks, on every third tick: 27, 30 and so
  // on up to 60. That is 12 repeats plus the first move.
  EXPECT_EQ(moved.size(), 13u);
  EXPECT_EQ(moved.front(), 1);
  EXPECT_EQ(moved[1], 27);
  EXPECT_EQ(moved[2], 30);
  EXPECT_EQ(moved.back(), 60);
}

TEST_F(EditTest, TypedTextGoesInBeforeTheKeysOfTheSameTick) {
  auto item = editable("ab");
  editMove(item.get(), 2, false);
  tick({Key::ArrowLeft});
  // "c" goes in at 2 first, giving "abc" with the caret at 3, and only then does ArrowLeft move
  // the caret back to 2.
  updateTextEditing(item.get(), U"c", {}, false);
  EXPECT_EQ(item->Text, "abc");
  EXPECT_EQ(item->CursorPos, 2);
}

TEST_F(EditTest, EscapeDropsTheFocusAndKeepsTheText) {
  auto item = input("chat");
  Focus(item);
  editSelect(item.get(), 1, 3);
  EXPECT_TRUE(press(item.get(), Key::Escape));
  EXPECT_FALSE(item->Focused);
  EXPECT_EQ(ctx().focusedItem, nullptr);
  // Escape drops focus but keeps both the text and the selection.
  EXPECT_EQ(std::tuple(item->Text, item->SelectStart, item->SelectEnd), std::tuple("chat", 1, 3));
}

TEST_F(EditTest, TheCaretBlinksAfterHalfASecond) {
  auto item = input("x");
  resetCaret(item.get());
  const Time reset = item->textEdit->caretReset;
  // The caret is on for the first half of each second and off for the second half, so it is on at
  // 1000 ms and off at 1700 ms.
  const std::pair<Duration, bool> samples[] = {{0ms, true},     {499ms, true},  {500ms, false},
                                               {999ms, false},  {1000ms, true}, {1700ms, false}};
  for (const auto& [after, on] : samples) {
    updateCaretBlink(item.get(), reset + after);
    EXPECT_EQ(item->textEdit->caretOn, on) << after.count();
  }
}

// ---- the pointer ------------------------------------------------------------------------------

TEST_F(EditTest, ClicksCountToThreeWithinTimeAndDistance) {
  auto item = editable("alpha beta\ngamma");
  // 59 px falls inside the eighth glyph, which starts at 56, and is nearer its start than its end
  // at 64.
  const point onBeta{7 * 8 + 3, 5};  // inside "beta"
  clickEditableText(item.get(), false, onBeta);
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(7, 7));
  EXPECT_TRUE(item->Focused && item->selecting);
  ctx().inputTime += 100ms;
  clickEditableText(item.get(), false, onBeta);
  // Code points 6..10 are "beta".
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(6, 10)) << "a word";
  ctx().inputTime += 100ms;
  clickEditableText(item.get(), false, onBeta);
  // 0..11 is the whole first line, including its newline.
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(0, 11)) << "the line with its newline";
  ctx().inputTime += 100ms;
  clickEditableText(item.get(), false, onBeta);
  EXPECT_EQ(item->textEdit->clickCount, 1) << "a fourth click starts again";

  ctx().inputTime += 100ms;
  clickEditableText(item.get(), false, {onBeta.X + 6, onBeta.Y});
  // Six pixels away is beyond the distance that lets clicks chain.
  EXPECT_EQ(item->textEdit->clickCount, 1) << "six pixels away is a new first click";
  ctx().inputTime += 400ms;
  clickEditableText(item.get(), false, {onBeta.X + 6, onBeta.Y});
  EXPECT_EQ(item->textEdit->clickCount, 1) << "400 ms later is a new first click";

  ctx().inputTime += 100ms;
  // Shift-click extends from the caret, which the previous click left at 8 (65 px rounds to 64),
  // to the hit at 16 px, which is 2.
  clickEditableText(item.get(), true, {2 * 8, 5});
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(8, 2)) << "Shift extends from the caret";
  // A Shift-press resets the click count to 0.
  EXPECT_EQ(item->textEdit->clickCount, 0);
  ctx().inputTime += 100ms;
  clickEditableText(item.get(), false, {2 * 8, 5});
  EXPECT_EQ(item->textEdit->clickCount, 1) << "after a Shift-press a click is a first click";
}

TEST_F(EditTest, DoubleClickAtTheEndAndOnSpaces) {
  auto item = editable("ab  cd");
  // x 300 is past the end of the text, and a double click there selects the last word, 4..6.
  clickEditableText(item.get(), false, {300, 5});
  ctx().inputTime += 50ms;
  clickEditableText(item.get(), false, {300, 5});
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(4, 6)) << "the last word";
  ctx().inputTime += 1s;
  // 20 px is within the two spaces at 2..4, and a double click there selects the run of spaces.
  clickEditableText(item.get(), false, {2 * 8 + 4, 5});
  ctx().inputTime += 50ms;
  clickEditableText(item.get(), false, {2 * 8 + 4, 5});
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(2, 4)) << "the run of spaces";
}

TEST_F(EditTest, DraggingAfterADoubleClickSelectsWholeWords) {
  auto item = editable("one two three four");
  const point onThree{10 * 8, 5};
  clickEditableText(item.get(), false, onThree);
  ctx().inputTime += 50ms;
  clickEditableText(item.get(), false, onThree);
  // 80 px lies inside "three", and the double click selects 8..13.
  ASSERT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(8, 13));
  dragEditableText(item.get(), {5 * 8 + 2, 5});  // inside "two"
  // Dragging back into "two" (4..7) moves the anchor to the far end of the first word, 13, and the
  // end to the start of "two".
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(13, 4));
  dragEditableText(item.get(), {1, 5});
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(13, 0));
  dragEditableText(item.get(), {16 * 8, 5});  // inside "four"
  // Dragging into "four" (14..18) puts the anchor back at 8, the start of "three", and the end at
  // 18, the end of "four".
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(8, 18));
}

TEST_F(EditTest, DraggingBelowScrollsAThirdOfALinePerTick) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  auto item = editable(text);
  // At 18 px a line, 90 px shows five lines.
  item->DrawRect = {0, 0, 200, 90};  // five lines
  clickEditableText(item.get(), false, {4, 4});
  for (int t = 1; t <= 3; ++t) {
    dragEditableText(item.get(), {20, 120});
    // A pointer below the view scrolls 6 px each tick, a third of the 18 px line.
    EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 6.0f * t);
  }
  const auto [pos, _] = editHit(item.get(), {20, 120});
  EXPECT_EQ(item->SelectEnd, pos) << "the selection follows the pointer's hit";
  EXPECT_FALSE(item->textEdit->followCaret);
  for (int t = 0; t < 200; ++t) dragEditableText(item.get(), {20, 120});
  // The text ends with a newline, so it has 31 lines, or 558 px; the scroll stops at 558 − 90 =
  // 468.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 31 * 18 - 90) << "until the last line is in view";
}

// ---- layout -------------------------------------------------------------------------------------

TEST_F(EditTest, TabsExpandToFourColumns) {
  auto item = editable("a\tb\n\t\tc");
  const auto& layout = editLayout(item.get());
  ASSERT_EQ(layout.lines.size(), 2u);
  // The tab at column 1 runs to column 4, so it shows as three spaces.
  EXPECT_EQ(layout.lines[0].display, "a   b");
  // Each source code point maps to its display byte, and "b" lands at display byte 4.
  EXPECT_EQ(layout.lines[0].bytes, (std::vector<std::int32_t>{0, 1, 4, 5}));
  EXPECT_EQ(layout.lines[1].display, "        c");
  // A line's start is counted in code points: "a\tb\n" is 4.
  EXPECT_EQ(layout.lines[1].start, 4);
  EXPECT_EQ(layout.caretAt(2, false), (std::pair<std::int64_t, float>{0, 32}));
  EXPECT_EQ(layout.lines[0].sourceRuneAtDisplayByte(2), 1) << "the tab's spaces map to the tab";
  // Display byte 8, the "c", is code point 4 + 2 = 6.
  EXPECT_EQ(layout.lines[1].sourceRuneAtDisplayByte(8), 6);
}

TEST_F(EditTest, WrappingBreaksAfterTheLastSpaceThatFits) {
  auto item = editable("hello world");
  item->WordWrap = true;
  // Wrap width = 96 − 10 (scroll bar) − 2 = 84: "hello " and two more letters fit.
  item->DrawRect = {0, 0, 96, 100};
  const auto& layout = editLayout(item.get());
  EXPECT_FLOAT_EQ(layout.wrapWidth, 84);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].display, "hello ");
  EXPECT_TRUE(layout.lines[0].softBreak);
  EXPECT_EQ(layout.lines[1].display, "world");
  EXPECT_FALSE(layout.lines[1].softBreak);
  // At the soft break, the caret shows at the start of the lower line, or, upstream, after "hello
  // " at 6 × 8 = 48.
  EXPECT_EQ(layout.caretAt(6, false), (std::pair<std::int64_t, float>{1, 0}));
  EXPECT_EQ(layout.caretAt(6, true), (std::pair<std::int64_t, float>{0, 48}));

  // A hit past the end of the upper line lands at the break, upstream.
  const auto [pos, upstream] = editHit(item.get(), {80, 5});
  EXPECT_EQ(pos, 6);
  EXPECT_TRUE(upstream);
  // End puts the caret at the end of its visual line, upstream.
  editMove(item.get(), 1, false);
  press(item.get(), Key::End);
  EXPECT_EQ(item->CursorPos, 6);
  EXPECT_EQ(editCaret(item.get()), (std::pair<std::int64_t, float>{0, 48}));
}

TEST_F(EditTest, LongWordsBreakAtGraphemes) {
  auto item = editable("abcde\xCC\x81" "fghij kl");
  item->WordWrap = true;
  // The wrap width is 52 − 10 − 2 = 40 px.
  item->DrawRect = {0, 0, 52, 300};  // wrap width 40: five code points
  std::vector<std::string> lines;
  for (const auto& l : editLayout(item.get()).lines) lines.push_back(l.display);
  // The accent takes 8 px like any code point, so "abcde" with its accent would need 48 px. The
  // break falls before the "e" grapheme, and the next line's five code points fill exactly 40 px.
  EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "e\xCC\x81" "fgh", "ij kl"}))
      << "an accent stays with its letter";

  auto narrow = editable("ab");
  narrow->WordWrap = true;
  narrow->DrawRect = {0, 0, 14, 300};  // wrap width 1 (at least): every grapheme alone
  EXPECT_EQ(editLayout(narrow.get()).lines.size(), 2u);
}

TEST_F(EditTest, VerticalMovesKeepTheColumn) {
  auto item = editable(std::string(40, 'a') + "\nshort\n" + std::string(40, 'b'));
  item->DrawRect = {0, 0, 1000, 200};
  editMove(item.get(), 30, false);
  press(item.get(), Key::ArrowDown);
  EXPECT_EQ(item->CursorPos, 41 + 5) << "the end of the short line";
  press(item.get(), Key::ArrowDown);
  // The remembered column survives passing the short line, landing at 47 + 30 on the last line.
  EXPECT_EQ(item->CursorPos, 47 + 30) << "back at column 30";
  press(item.get(), Key::ArrowUp, {}, true);
  // Shift+ArrowUp keeps 77 as the anchor and moves the end back to the end of "short".
  EXPECT_EQ(std::tuple(item->SelectStart, item->SelectEnd), std::tuple(77, 46));
}

TEST_F(EditTest, PageMovesByTheViewLessOneLine) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "x\n";
  // A view of 3.5 lines moves the caret down 2 lines, and one of 1.5 lines moves it 1.
  for (const auto& [height, lines] : {std::pair{63.0f, 2}, std::pair{27.0f, 1}}) {
    auto item = editable(text);
    item->DrawRect = {0, 0, 200, height};  // 3.5 and 1.5 lines
    editMove(item.get(), 0, false);
    press(item.get(), Key::PageDown);
    EXPECT_EQ(editCaret(item.get()).first, lines) << height;
  }
}

TEST_F(EditTest, ASingleLineIsCentredInItsViewport) {
  auto item = input("x");
  item->FontSize = 16;  // lines 20 high
  item->Padding = 4;
  item->DrawRect = {10, 20, 210, 120};
  const editView g = editGeometry(item.get());
  // Padding 4 insets the rectangle on each side.
  EXPECT_EQ(g.view, (rect{14, 24, 206, 116}));
  EXPECT_FLOAT_EQ(g.origin.Y - g.view.Y0, 36);
  item->DrawRect = {10, 20, 210, 44};
  // 24 px high less a 20 px line leaves 4 px, so the inset shrinks from 4 to 2.
  EXPECT_FLOAT_EQ(editGeometry(item.get()).view.Y0, 22) << "the inset stays within half the room beside the line";
}

TEST_F(EditTest, ScrollBarsOfMultiLineItems) {
  std::string tall;
  for (int i = 0; i < 20; ++i) tall += "x\n";
  struct Case {
    const char* name;
    std::string text;
    bool wrap;
    float height;
    bool vertical, horizontal;
    float right, bottom;
  };
  // Bars are 10 px. A tall text (21 lines × 18 = 378 px) needs a vertical bar. A wide one (30 × 8
  // + 2 = 242 px) needs a horizontal bar.
  const Case cases[] = {
      {"short text, no bars", "abc", false, 100, false, false, 200, 100},
      {"wrapping keeps room for the bar", "abc", true, 100, false, false, 190, 100},
      {"tall", tall, false, 100, true, false, 190, 100},
      {"wide", std::string(30, 'w'), false, 100, false, true, 200, 90},
      {"tall, then too wide for the narrower view", tall + std::string(24, 'w'), false, 100, true, true, 190, 90},
      {"wide, then too tall for the shorter view", std::string(30, 'w') + "\nx\nx\nx\nx", false, 95, true, true, 190,
       85},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = editable(c.text);
    item->WordWrap = c.wrap;
    item->DrawRect = {0, 0, 200, c.height};
    const editScrollView g = editScrollGeometry(item.get(), 0, 0, 200, c.height);
    EXPECT_EQ(g.vertical != rect{}, c.vertical);
    EXPECT_EQ(g.horizontal != rect{}, c.horizontal);
    EXPECT_EQ(g.view.X1, c.right);
    EXPECT_EQ(g.view.Y1, c.bottom);
    EXPECT_EQ(g.vertical, (c.vertical ? rect{c.right, 0, c.right + 10, c.bottom} : rect{}));
    EXPECT_EQ(g.horizontal, (c.horizontal ? rect{0, c.bottom, c.right, c.bottom + 10} : rect{}));
  }
}

TEST_F(EditTest, TheViewFollowsTheCaret) {
  auto item = input(std::string(60, 'a'));
  item->DrawRect = {0, 0, 100, 30};
  editMove(item.get(), 60, false);
  const rect view = editGeometry(item.get()).view;
  followEditCaret(item.get(), view);
  // The caret at 60 × 8 = 480 px, plus 2, must show at the right edge of a 100 px view.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.X, 480 + 2 - 100);
  editSelect(item.get(), 40, 45);  // the caret goes left; the whole selection fits, so its anchor shows too
  followEditCaret(item.get(), view);
  // The caret is at 45 (360 px) and the whole selection spans 320..360 px, which fits, so the
  // scroll shows its start.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.X, 40 * 8);
  editSelect(item.get(), 20, 45);  // too wide: only the caret
  item->textEdit->scroll.X = 400;
  followEditCaret(item.get(), view);
  // 160..360 px is wider than the view, so from a scroll of 400 px only the caret, at 360 px, is
  // brought back into view.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.X, 45 * 8);
  editMove(item.get(), 0, false);
  followEditCaret(item.get(), view);
  EXPECT_FLOAT_EQ(item->textEdit->scroll.X, 0);
}

TEST_F(EditTest, TheWheelScrollsAndZooms) {
  auto single = input(std::string(100, 'a'));
  single->DrawRect = {0, 0, 100, 30};
  auto disabled = input(std::string(100, 'a'));
  disabled->DrawRect = {0, 40, 100, 70};
  disabled->Disabled = true;
  const std::vector<ItemRef> items{single, disabled};
  EXPECT_TRUE(scrollEditable(items, {}, {50, 15}, 0, -1));
  // One notch scrolls 3 lines × 18 = 54 px sideways.
  EXPECT_FLOAT_EQ(single->textEdit->scroll.X, 54) << "a single line scrolls sideways, three lines a notch";
  EXPECT_FALSE(scrollEditable(items, {}, {50, 55}, 0, -1)) << "a disabled input leaves the wheel to its containers";

  auto item = editable("x");
  item->DrawRect = {0, 100, 100, 200};
  std::vector<int> zooms;
  item->OnTextZoom = [&](int n) { zooms.push_back(n); };
  // Three notches of 0.4 sum to 1.2, which makes one zoom step and leaves 0.2 in the sum.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(scrollEditable({item}, control, {50, 150}, 0, 0.4f));
  EXPECT_EQ(zooms, std::vector<int>{1});
  EXPECT_NEAR(item->textEdit->zoomWheel, 0.2f, 1e-6);
  EXPECT_TRUE(editZoomWheel(item.get(), control, 0, -0.2f));
  EXPECT_NEAR(item->textEdit->zoomWheel, -0.2f, 1e-6) << "an opposite notch starts the sum again";
  EXPECT_EQ(zooms.size(), 1u);
  EXPECT_FALSE(editZoomWheel(item.get(), {}, 0, 1));
  EXPECT_EQ(item->textEdit->zoomWheel, 0) << "without Shortcut the sum is dropped";
}

TEST_F(EditTest, SwitchingWordWrapDropsTheLayout) {
  // Eighty glyphs take 640 px, which overflows the 400 px width.
  auto item = editable(std::string(80, 'a'));
  editMove(item.get(), 80, false);
  item->textEdit->scroll.X = 200;
  item->SetWordWrap(true);
  EXPECT_EQ(item->textEdit->scroll.X, 0);
  EXPECT_GT(editLayout(item.get()).lines.size(), 1u);
}

// Re-laying out only what an edit touched gives the layout of the whole text.
TEST_F(EditTest, AnEditedLayoutEqualsAFreshOne) {
  // The fixed seed makes the sequence of edits repeatable.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces{"a", "b c", "\n", "\t", " ", "e\xCC\x81", "word ", "\n\n", "xyz"};
  for (const bool wrap : {false, true}) {
    auto item = editable("");
    item->WordWrap = wrap;
    item->DrawRect = {0, 0, 120, 400};
    for (int step = 0; step < 300; ++step) {
      // A layout is made before each round of edits, so the next layout has an old one to reuse.
      editLayout(item.get());
      // Mostly one edit between layouts (the edit tells the layout what it touched),
      // sometimes two (the layout compares the texts).
      for (int edits = step % 4 == 0 ? 2 : 1; edits > 0; --edits) {
        const std::int64_t n = item->textEdit->knownRunes;
        const std::int64_t a = std::uniform_int_distribution<std::int64_t>(0, n)(rng);
        // Each edit replaces up to three code points, never past the end.
        const std::int64_t b = std::min(n, a + std::uniform_int_distribution<std::int64_t>(0, 3)(rng));
        editReplace(item.get(), a, b, pieces[rng() % pieces.size()], "");
      }
      const editTextLayout& edited = editLayout(item.get());
      auto fresh = editable(item->Text);
      fresh->WordWrap = wrap;
      fresh->DrawRect = item->DrawRect;
      const editTextLayout& whole = editLayout(fresh.get());
      // Every line field and the layout totals must equal those of a layout built from the same
      // text on a fresh item.
      ASSERT_EQ(edited.lines.size(), whole.lines.size()) << step;
      for (std::size_t i = 0; i < whole.lines.size(); ++i) {
        const auto& x = edited.lines[i];
        const auto& y = whole.lines[i];
        ASSERT_EQ(std::tie(x.start, x.length, x.display, x.bytes, x.stops, x.softBreak),
                  std::tie(y.start, y.length, y.display, y.bytes, y.stops, y.softBreak))
            << "step " << step << " line " << i;
      }
      ASSERT_EQ(edited.logicalBytes, whole.logicalBytes);
      ASSERT_EQ(edited.logicalFirst, whole.logicalFirst);
      ASSERT_EQ(edited.width, whole.width);
    }
  }
}

TEST_F(EditTest, AHandlerThatChangesTheTextIsSeenAtOnce) {
  auto item = input("");
  // The handler clears the text while the edit that emitted the event is still running.
  item->Handler->Handle = [&](const UIEvent&) { item->UpdateText(""); };  // a chat input that sends
  tick({Key::ArrowLeft});
  updateTextEditing(item.get(), U"hello", {}, false);
  EXPECT_EQ(item->Text, "");
  EXPECT_EQ(item->CursorPos, 0);
  // The editor saw the handler's text at once, so the caret is at 0 and there is no history.
  EXPECT_FALSE(item->CanUndo()) << "the editor started over with the handler's text";
}

TEST_F(EditTest, TextChangedFromOutsideResetsTheState) {
  auto item = editable("abc");
  type(item.get(), U"d");
  ASSERT_TRUE(item->CanUndo());
  item->UpdateText("outside");
  EXPECT_FALSE(item->CanUndo()) << "the history belonged to the old text";
  EXPECT_EQ(editLayout(item.get()).lines[0].display, "outside");

  auto broken = editable("a\xFF" "b");
  editMove(broken.get(), 2, false);
  // The invalid byte counts as one code point, so position 2 is before "b".
  EXPECT_EQ(broken->CursorPos, 2) << "an invalid byte is one code point";
  type(broken.get(), U"c");
  // The edit stores the text as valid UTF-8, with the invalid byte replaced.
  EXPECT_EQ(broken->Text, "a\xEF\xBF\xBD" "cb") << "an edit stores valid UTF-8";
}

// ---- edit scroll bars ----------------------------------------------------------------------------

// 100 lines 20 pixels apart in a view 200 high and 300 wide.
ItemRef hundredLines(EditTest& t) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += i == 0 ? "x" : "\nx";
  auto item = t.editable(text);
  // At FontSize 16 the lines are 20 px apart, so 100 lines are 2000 px.
  item->FontSize = 16;
  item->DrawRect = {0, 0, 300, 200};
  return item;
}

TEST_F(EditTest, TheThumbIsAtLeastFortyPixels) {
  auto item = hundredLines(*this);
  // Dropping the state lets the next line start from a fresh state with only the scroll set.
  item->textEdit = nullptr;
  editor(item.get()).scroll.Y = 900;
  const editBar bar = editScrollbar(item.get(), PartScrollVertical, 0, 0, 300, 200);
  EXPECT_EQ(bar.track, (rect{290, 0, 300, 200}));
  EXPECT_FLOAT_EQ(bar.maxScroll, 1800);
  // The thumb is 200 / 2000 × 200 = 20 px, raised to 40; at 900 of 1800 it sits 80 px into the 160
  // px of travel.
  EXPECT_EQ(bar.thumb, (rect{290, 80, 300, 120})) << "20 raised to 40, at 900 / 1800 of the 160 free";
  EXPECT_EQ(editScrollbar(item.get(), PartScrollHorizontal, 0, 0, 300, 200).maxScroll, 0) << "no horizontal bar";
  EXPECT_EQ(editScrollbarAt(item.get(), {295, 100}), PartScrollVertical);
  // 285 px is left of the track, which runs from 290 to 300.
  EXPECT_EQ(editScrollbarAt(item.get(), {285, 100}), PartNone);
}

TEST_F(EditTest, PressingBesideTheThumbPagesAndDraggingItScrolls) {
  auto item = hundredLines(*this);
  pressEditScrollbar(item.get(), PartScrollVertical, {295, 150});
  // The thumb is at 0..40, so a press at 150 is below it and scrolls one track length, 200.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 200) << "a press below the thumb scrolls one view down";
  EXPECT_FALSE(item->textEdit->followCaret);
  // With the scroll at 200 the thumb starts near 18 px, so a press at 5 is above it and pages back
  // to 0.
  pressEditScrollbar(item.get(), PartScrollVertical, {295, 5});
  EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 0);
  EXPECT_EQ(item->textEdit->scrollDrag, PartNone);

  pressEditScrollbar(item.get(), PartScrollVertical, {295, 10});  // on the thumb, 10 below its top
  EXPECT_EQ(item->textEdit->scrollDrag, PartScrollVertical);
  EXPECT_FLOAT_EQ(item->textEdit->scrollGrab, 10);
  dragEditScrollbar(item.get(), {295, 90});
  // (90 − 0 − 10) / 160 = 0.5 of the 1800 maximum.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 900);
  dragEditScrollbar(item.get(), {295, 500});
  // Past the end, the fraction clamps at 1.
  EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 1800) << "the track's end shows the last line exactly";
}

TEST_F(EditTest, ASingleLineHasNoScrollBars) {
  auto item = input(std::string(200, 'w'));
  item->DrawRect = {0, 0, 100, 30};
  EXPECT_EQ(editScrollbar(item.get(), PartScrollHorizontal, 0, 0, 100, 30).maxScroll, 0);
  // The hit test refuses single-line items everywhere, even along the bottom edge.
  for (float x = 0; x <= 100; x += 5) EXPECT_EQ(editScrollbarAt(item.get(), {x, 28}), PartNone);
}

// ---- highlights, swatches and find -----------------------------------------------------------

const Color red{200, 0, 0, 255}, blue{0, 0, 200, 255}, green{0, 160, 0, 255};

TEST_F(EditTest, HighlightSpansAreClampedSortedAndCut) {
  auto item = editable("0123456789");
  int calls = 0;
  item->SetTextHighlighter([&](std::string_view) {
    ++calls;
    // The spans are out of order, one starts below 0, one overlaps another, and one runs past the
    // ten code points.
    return std::vector<TextColorSpan>{{3, 8, blue}, {-4, 5, red}, {2, 4, green}, {9, 99, green}};
  });
  const auto& spans = textHighlights(item.get());
  ASSERT_EQ(spans.size(), 3u);
  // -4..5 clamps to 0..5 and, sorted first, is kept whole.
  EXPECT_EQ(std::tuple(spans[0].Start, spans[0].End, spans[0].Color), std::tuple(0, 5, red));
  EXPECT_EQ(std::tuple(spans[1].Start, spans[1].End, spans[1].Color), std::tuple(5, 8, blue))
      << "a later span begins where the kept one ends; 2..4 is dropped";
  // 9..99 clamps to the text's end, 10.
  EXPECT_EQ(std::tuple(spans[2].Start, spans[2].End), std::tuple(9, 10));
  EXPECT_EQ(textHighlightColor(spans, 4, Color{}), red);
  EXPECT_EQ(textHighlightColor(spans, 5, Color{}), blue);
  // Ends are exclusive, and 8 falls between spans, so the default colour comes back.
  EXPECT_EQ(textHighlightColor(spans, 8, Color{}), Color{});
  textHighlights(item.get());
  EXPECT_EQ(calls, 1) << "asked once per text";
  item->RefreshTextHighlighting();
  textHighlights(item.get());
  EXPECT_EQ(calls, 2);
  item->HideText = true;
  // The result is empty once the item hides its text, whatever the highlighter would return.
  EXPECT_TRUE(textHighlights(item.get()).empty()) << "a password never reaches the highlighter";
}

TEST_F(EditTest, SwatchSpansAreKeptWholeOrDropped) {
  auto item = editable("#ff0000 x\t#00ff00");
  item->SetTextColorSwatches(
      [](std::string_view) {
        // In "#ff0000 x\t#00ff00" the tab is code point 9: 8..17 crosses it, 5..9 overlaps 0..7,
        // and 3..3 is empty.
        return std::vector<TextColorSpan>{{5, 9, blue}, {0, 7, red}, {8, 17, green}, {3, 3, green}};
      },
      [](const TextColorSpan&) {});
  const auto& spans = textSwatches(item.get());
  ASSERT_EQ(spans.size(), 1u) << "the overlapping, empty and tab-crossing spans go";
  EXPECT_EQ(std::tuple(spans[0].Start, spans[0].End), std::tuple(0, 7));

  // The caret inside or at the edge of a swatch in a focused item shows its text.
  Focus(item);
  struct Case {
    std::int64_t caret;
    bool visible;
  };
  // A caret at 3 (inside) or 7 (at the edge) shows the text; at 8 it shows the swatch.
  for (const Case c : {Case{3, false}, Case{7, false}, Case{8, true}}) {
    editMove(item.get(), c.caret, false);
    EXPECT_EQ(textSwatchVisible(item.get(), spans[0]), c.visible) << c.caret;
  }
  editSelect(item.get(), 6, 9);
  EXPECT_FALSE(textSwatchVisible(item.get(), spans[0])) << "a selection over it shows the text";
  ClearFocus(item);
  editSelect(item.get(), 8, 8);
  // Once focus is cleared, a caret at 8 still leaves the swatch shown.
  EXPECT_TRUE(textSwatchVisible(item.get(), spans[0]));
}

TEST_F(EditTest, ClickingASwatch) {
  auto item = editable("a #abc b");
  item->DrawRect = {10, 10, 400, 100};
  item->SetTextColorSwatches([](std::string_view) { return std::vector<TextColorSpan>{{2, 6, red}}; }, nullptr);
  // Without a click callback there is never a hit.
  EXPECT_FALSE(textSwatchAt(item.get(), {10 + 20, 15})) << "only with a click callback";
  item->SetTextColorSwatches([](std::string_view) { return std::vector<TextColorSpan>{{2, 6, red}}; },
                             [](const TextColorSpan&) {});
  const auto hit = textSwatchAt(item.get(), {10 + 16, 11});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Start, 2);
  EXPECT_EQ(textSwatchRect(*hit, editLayout(item.get()), 10, 10, editLayout(item.get()).lines[0]),
            (rect{26, 11, 58, 27}));
  EXPECT_FALSE(textSwatchAt(item.get(), {10 + 15, 15})) << "left of it";
  // The line's top row at y 10 lies above the swatch, which starts at 11.
  EXPECT_FALSE(textSwatchAt(item.get(), {10 + 20, 10})) << "the line's top row is not the swatch";
}

TEST_F(EditTest, FindSelectsTheNextOrPreviousMatch) {
  auto item = editable("Fish, fish and more fish");
  struct Case {
    const char* query;
    std::int64_t from;
    bool backward;
    bool found;
    std::int64_t start;
  };
  // The search ignores case, counts from the start position itself, and wraps around both ends.
  const Case cases[] = {
      {"FISH", 1, false, true, 6},     // upper case finds lower case
      {"fish", 6, false, true, 6},     // a match at the start position itself
      {"fish", 21, false, true, 0},    // wraps around the end
      {"and", 0, true, true, 11},      // backward from 0 continues at the end
      {"fish", -1, true, true, 20},    // negative positions wrap
      {"fisher", 0, false, false, 0},  // runs past the end everywhere
      {"", 0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(item->FindText(c.query, c.from, c.backward), c.found);
    if (c.found) {
      EXPECT_EQ(item->SelectStart, c.start);
      // The selection spans the query's length in code points, and the caret ends it.
      EXPECT_EQ(item->SelectEnd, c.start + codePointCount(c.query));
      EXPECT_EQ(item->CursorPos, item->SelectEnd);
    }
  }
  auto hidden = input("");
  hidden->HideText = true;
  hidden->SetSecretText("fish");
  // A hidden item never finds its secret.
  EXPECT_FALSE(hidden->FindText("fish", 0, false));
}

}  // namespace
}  // namespace vorn
