// The editing area as drawn: selection bands with the selected newline, the caret, colour
// swatches, the editor's scroll bars with their colours, recoloured selected text and the
// completion ghost.
//
// With the fixed test font (FontSize 14: 8 pixels a code point, lines 18 apart) no glyphs
// are drawn, so bands, carets and swatches are seen alone; the tests that look at text
// install the compiled-in fonts.

#include <gtest/gtest.h>

#include <chrono>

#include "vorn/draw_testing.h"
#include "vorn/edit.h"

namespace vorn {
namespace {

using test::px;
using namespace std::chrono_literals;

constexpr engine::Color background{20, 24, 28, 255};
constexpr Color textColor{250, 240, 200, 255};
constexpr Color selectionColor{60, 90, 140, 255};

class EditDrawing : public test::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    ctx().currentStyle->TextPadding = 0;
    ctx().inputTime = Time{} + 100s;
  }

  // A multi-line editable text of the given area.
  ItemRef editable(std::string_view text, rect area) {
    auto item = NewText().first;
    item->EditableText = item->Multiline = true;
    item->Text = std::string(text);
    item->FontSize = 14;
    item->Padding = item->BorderPad = 0;
    item->DrawRect = area;
    track(item);
    return item;
  }

  // A fresh target of the background colour with the item's editing area drawn on it.
  engine::Image drawn(const ItemRef& item, int w, int h, Color text = textColor) {
    engine::Image t = target(w, h, background);
    const rect a = item->DrawRect;
    drawEditableText(item.get(), t, text, a.X0, a.Y0, a.X1 - a.X0, a.Y1 - a.Y0, rect{0, 0, 1e6f, 1e6f},
                     selectionColor);
    return t;
  }
};

const engine::Color sel = libraryColor(selectionColor), caret = libraryColor(textColor);

TEST_F(EditDrawing, SelectionBandsShowTheSelectedNewlines) {
  // Lines "abcd", "efgh", "" and "ij" from (10, 10); the selection runs from the middle of
  // the first line into the last one.
  auto item = editable("abcd\nefgh\n\nij", {10, 10, 210, 110});
  item->SelectStart = 2, item->SelectEnd = 11;
  const engine::Image t = drawn(item, 240, 140);
  struct Probe {
    int x, y;
    engine::Color want;
    const char* what;
  };
  const Probe probes[] = {
      {25, 15, background, "before the selection on the first line"},
      {26, 15, sel, "from the third code point"},
      {47, 15, sel, "past the line's end by max(18 / 3, 3) = 6: its newline"},
      {48, 15, background, "and no further"},
      {10, 33, sel, "the whole second line"},
      {47, 33, sel, "with its newline"},
      {10, 51, sel, "an empty line inside the selection"},
      {15, 51, sel, "shows a band of 6"},
      {16, 51, background, "only"},
      {10, 69, background, "the selection ends at the start of the last line"},
  };
  for (const Probe& p : probes) EXPECT_EQ(px(t, p.x, p.y), p.want) << p.what;

  item->SelectStart = 4, item->SelectEnd = 13;  // from the first line's end to the text's end
  const engine::Image u = drawn(item, 240, 140);
  EXPECT_EQ(px(u, 42, 15), sel) << "a band of just the newline";
  EXPECT_EQ(px(u, 41, 15), background);
  EXPECT_EQ(px(u, 25, 69), sel) << "the last line";
  EXPECT_EQ(px(u, 26, 69), background) << "whose end has no newline to show";
}

TEST_F(EditDrawing, SoftBreaksShowNoNewline) {
  // Wrapped at 84 pixels (96 − 10 for the scroll bar − 2): "hello " and "world".
  auto item = editable("hello world", {0, 0, 96, 60});
  item->WordWrap = true;
  item->SelectStart = 0, item->SelectEnd = 11;
  const engine::Image t = drawn(item, 100, 60);
  EXPECT_EQ(px(t, 47, 9), sel);
  EXPECT_EQ(px(t, 48, 9), background) << "the upper line ends in a soft break";
  EXPECT_EQ(px(t, 39, 27), sel);
  EXPECT_EQ(px(t, 40, 27), background);
}

TEST_F(EditDrawing, TheCaretShowsOnlyInAFocusedItemWithoutSelection) {
  struct Case {
    const char* what;
    bool focused, on;
    std::int64_t selectEnd;
    bool shown;
  };
  const Case cases[] = {
      {"focused, in its visible half", true, true, 2, true},
      {"in the hidden half of the blink", true, false, 2, false},
      {"with a selection", true, true, 3, false},
      {"unfocused", false, true, 2, false},
  };
  for (const Case& c : cases) {
    auto item = editable("abcd\nefgh", {10, 10, 210, 110});
    item->Focused = c.focused;
    item->SelectStart = 2, item->SelectEnd = c.selectEnd, item->CursorPos = c.selectEnd;
    editor(item.get()).caretOn = c.on;
    const engine::Image t = drawn(item, 240, 140);
    // The caret stands at x = 10 + 2 × 8, from the line's top to 2 above its bottom.
    EXPECT_EQ(px(t, 26, 11) == caret && px(t, 26, 25) == caret, c.shown) << c.what;
    EXPECT_EQ(px(t, 26, 26), c.selectEnd == 2 ? background : sel) << c.what;
    EXPECT_EQ(px(t, 25, 15), background) << c.what;
  }
}

TEST_F(EditDrawing, OnlyTheVisibleLinesAreDrawnAndTheViewFollowsTheCaret) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += i == 0 ? "line" : "\nline";
  auto item = editable(text, {0, 0, 200, 90});  // five lines in view
  item->SelectStart = 0, item->SelectEnd = codePointCount(text);
  item->CursorPos = item->SelectEnd;
  const engine::Image t = drawn(item, 200, 100);
  EXPECT_FLOAT_EQ(item->textEdit->scroll.Y, 50 * 18 - 90) << "scrolled to the caret on the last line";
  EXPECT_EQ(px(t, 5, 85), sel);
  EXPECT_EQ(px(t, 5, 95), background) << "nothing below the viewport";
}

TEST_F(EditDrawing, SwatchesShowACheckerboardOrTheirColour) {
  auto item = editable("ab xxxx cd\nab yyyy cd", {10, 10, 210, 110});
  const Color clear{0, 0, 0, 0}, brick{200, 40, 40, 255};
  item->SetTextColorSwatches(
      [&](std::string_view) {
        return std::vector<TextColorSpan>{{3, 7, clear}, {14, 18, brick}};
      },
      nullptr);
  // Each swatch covers x from 10 + 24 to 10 + 56 and y from its line's top + 1 to its
  // bottom − 1, in cells of 6 from its top-left corner.
  engine::Image t = drawn(item, 240, 140);
  const engine::Color light{200, 200, 200, 255}, dark{110, 110, 110, 255}, outline{140, 140, 140, 255};
  EXPECT_EQ(px(t, 37, 14), light) << "cell (0, 0)";
  EXPECT_EQ(px(t, 43, 14), dark) << "cell (0, 1)";
  EXPECT_EQ(px(t, 37, 20), dark) << "cell (1, 0)";
  EXPECT_EQ(px(t, 43, 20), light) << "cell (1, 1)";
  // The outline is a one-pixel frame on the half pixels from (34.5, 11.5) to (66.5, 27.5).
  EXPECT_EQ(px(t, 34, 20), outline);
  EXPECT_EQ(px(t, 66, 20), outline);
  EXPECT_EQ(px(t, 50, 11), outline);
  EXPECT_EQ(px(t, 50, 27), outline);
  EXPECT_EQ(px(t, 50, 26), light) << "the last row of cells, cut to the swatch";
  EXPECT_EQ(px(t, 50, 28), background);
  EXPECT_EQ(px(t, 37, 32), libraryColor(brick)) << "an opaque swatch is its colour";
  EXPECT_EQ(px(t, 43, 32), libraryColor(brick));

  // Cells of a fractional size meet without seams: at FontSize 15 a code point is 8.5
  // wide and a line 19 high, so the cells are 6⅓ square from x = 10 + 25.5.
  item->FontSize = 15;
  t = drawn(item, 240, 140);
  for (int x = 37; x < 67; ++x) EXPECT_EQ(px(t, x, 38), libraryColor(brick)) << "x " << x;
  for (int y = 31; y < 47; ++y) EXPECT_EQ(px(t, 50, y), libraryColor(brick)) << "y " << y;
  item->FontSize = 14;

  // With the caret inside a swatch of the focused item its text shows instead (the fixed
  // font draws none); one past its end the swatch comes back.
  item->Focused = true;
  item->SelectStart = item->SelectEnd = item->CursorPos = 5;
  t = drawn(item, 240, 140);
  EXPECT_EQ(px(t, 37, 14), background);
  EXPECT_EQ(px(t, 37, 32), libraryColor(brick)) << "the other swatch stays";
  item->SelectStart = item->SelectEnd = item->CursorPos = 8;
  t = drawn(item, 240, 140);
  EXPECT_EQ(px(t, 37, 14), light);
}

TEST_F(EditDrawing, ScrollBarsTakeTheirColoursFromTheItemAndTheWindow) {
  auto win = test::openWindow(0, 0, 400, 300);
  win->BGColor = Color{30, 40, 50, 255};
  std::string text;
  for (int i = 0; i < 100; ++i) text += i == 0 ? "x" : "\nx";
  auto item = editable(text, {0, 0, 300, 180});  // 100 lines of 18 in a view 180 high
  win->AddItem(item);
  item->Color = Color{9, 9, 9, 0};  // set, but with alpha 0
  const auto [track, thumb] = editScrollbarColors(item.get());
  EXPECT_EQ(track, (Color{30, 40, 50, 255})) << "a clear item colour leaves the window's background";
  const Color click = themeStyle(item.get())->ClickColor;
  Color want = colorOver(readableTextColor(click, track), track);
  want.A = 255;
  EXPECT_EQ(thumb, want);

  item->Color = Color{0, 0, 0, 128};  // half black over the background
  const auto [darkTrack, darkThumb] = editScrollbarColors(item.get());
  EXPECT_EQ(darkTrack, colorOver(item->Color, Color{30, 40, 50, 255}));

  item->SelectStart = item->SelectEnd = item->CursorPos = 0;
  const engine::Image t = drawn(item, 320, 200);
  // The vertical bar is 10 wide at the right; the thumb, max(180 × 180 / 1800, 40) long,
  // at the top.
  EXPECT_EQ(px(t, 295, 1), libraryColor(darkThumb));
  EXPECT_EQ(px(t, 295, 39), libraryColor(darkThumb));
  EXPECT_EQ(px(t, 295, 40), libraryColor(darkTrack));
  EXPECT_EQ(px(t, 295, 179), libraryColor(darkTrack));
  EXPECT_EQ(px(t, 289, 100), background) << "left of the bar";

  // A single-line item draws no bars however long its text.
  auto line = editable(std::string(200, 'w'), {0, 0, 100, 30});
  line->Multiline = false;
  const engine::Image u = drawn(line, 100, 30);
  EXPECT_EQ(px(u, 50, 28), background);
}

TEST_F(EditDrawing, SelectedTextIsRecolouredInsideTheBandOnly) {
  useRealFonts();
  const Color light{235, 235, 235, 255}, pale{210, 220, 240, 255};
  auto item = editable("MMMMMMMM", {0, 0, 300, 40});
  item->SelectStart = 2, item->SelectEnd = 5;
  engine::Image t = target(300, 40, background);
  drawEditableText(item.get(), t, light, 0, 0, 300, 40, rect{0, 0, 300, 40}, pale);
  const float a = item->textEdit->layout->lines[0].advance(*item->textEdit->layout->face, 2);
  const float b = item->textEdit->layout->lines[0].advance(*item->textEdit->layout->face, 5);
  // The text on the pale band becomes dark to stay readable; outside it stays light.
  int darkInBand = 0, lightOutside = 0, lightInBand = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 120; ++x) {
      const engine::Color c = px(t, x, y);
      const bool inBand = x >= std::ceil(a) && x < std::floor(b);
      if (inBand && c.r < 100) ++darkInBand;
      if (inBand && c.r > 200 && c.b < 230) ++lightInBand;
      if (!inBand && x < a - 1 && c.r > 200) ++lightOutside;
    }
  }
  EXPECT_GT(darkInBand, 20);
  EXPECT_EQ(lightInBand, 0) << "no light text left on the band";
  EXPECT_GT(lightOutside, 20);
  EXPECT_EQ(px(t, static_cast<int>(a) + 1, 19), libraryColor(pale)) << "the band under the line's text";
}

TEST_F(EditDrawing, TheCompletionIsAFadedGhostAfterTheCaret) {
  useRealFonts();
  auto item = editable("Lantern Gr", {0, 0, 300, 40});
  item->Multiline = false;
  item->ItemType = ItemInput;
  item->EditableText = false;
  item->CompleteText = [](std::string_view s) { return s == "Lantern Gr" ? std::string("eeeee") : std::string(); };
  item->Focused = true;
  item->SelectStart = item->SelectEnd = item->CursorPos = 10;
  const Color white{255, 255, 255, 255};
  engine::Image t = drawn(item, 300, 40, white);
  const float caretX = item->textEdit->layout->lines[0].width;
  // The ghost's brightest pixel: about half the way from the background to white, never
  // brighter than the text itself.
  int ghost = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = static_cast<int>(caretX) + 2; x < 300; ++x) ghost = std::max<int>(ghost, px(t, x, y).r);
  }
  EXPECT_GT(ghost, 100);
  EXPECT_LT(ghost, 150);

  item->SelectStart = 0;  // a selection offers no completion
  t = drawn(item, 300, 40, white);
  int after = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = static_cast<int>(caretX) + 2; x < 300; ++x) after = std::max<int>(after, px(t, x, y).r);
  }
  EXPECT_EQ(after, background.r);
}

}  // namespace
}  // namespace vorn
