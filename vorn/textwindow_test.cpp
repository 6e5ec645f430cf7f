// Text-list windows: rows reused by index, the start index, headers, icon strips, actions
// beside or under their text, the wrap cache, the input area and fitting the window.
//
// Rows at FontSize 12 use the fixed test face of size 14: 7 pixels a code point, lines 16
// pixels apart.

#include <gtest/gtest.h>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// Every test starts from a fresh window, an empty wrap cache and options whose only set field is
// FontSize. Tests change `options` between updates, and those changes carry into every later
// update of the same test.
class TextWindowTest : public test::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    parts = NewTextWindow("Chat", HZone{3}, VZone{3}, false);
    options.FontSize = 12;
  }

  // Sets the window's width so that rows are F units wide.
  void rowWidth(float F) {
    const windowData& w = *parts.window;
    // The row width F plus two scrollbar widths, 8 units and the border pad and padding on both
    // sides. For F = 200 the window is 200 + 2·ScrollbarWidth() + 8 + 2·(BorderPad + Padding)
    // wide, so the rows come out 200 wide.
    parts.window->Size.X = F + 2 * ScrollbarWidth() + 8 + 2 * (w.BorderPad + w.Padding);
  }
  void update(const std::vector<std::string>& lines) {
    // The same cache goes to every call. Wrapped entries and fitted action widths therefore
    // persist from one update to the next, and the tests below rely on that.
    UpdateTextWindow(parts.window, parts.list, parts.input, lines, &cache, options);
  }
  // `at()` makes a missing row throw, which fails the test, rather than read past the list.
  itemData& row(std::size_t i) { return *parts.list->Contents.at(i); }

  textWindowParts parts;
  TextWindowWrapCache cache;
  textWindowOptions options;
};

TEST_F(TextWindowTest, NewWindowsHoldAListUnderTheirTitle) {
  const windowData& w = *parts.window;
  EXPECT_EQ(w.Title, "Chat");
  EXPECT_EQ(w.Size, (point{410, 450}));
  EXPECT_TRUE(w.Closable && w.Movable && w.Resizable && w.NoScroll && !w.Maximizable);
  EXPECT_TRUE(w.BGColor.isZero() && w.TitleBGColor.isZero() && w.BorderColor.isZero());
  ASSERT_TRUE(w.zone);
  // Zone 3 across a 1024-unit screen centres the 410-unit window: (1024 − 410) / 2 = 307.
  EXPECT_EQ(w.Position.X, (1024 - 410) / 2.0f) << "placed at its zone at once";
  EXPECT_EQ(ctx().windows.back(), parts.window);
  ASSERT_EQ(w.Contents.size(), 1u);
  // The list sits inside a single container, which is the window's only content.
  EXPECT_EQ(w.Contents[0]->Contents, std::vector<ItemRef>{parts.list});
  EXPECT_TRUE(parts.list->Fixed && parts.list->Scrollable);
  EXPECT_EQ(parts.input, nullptr);

  const auto withInput = NewTextWindow("Say", HZone{0}, VZone{6}, true);
  ASSERT_TRUE(withInput.input);
  // The input area has a row item of its own. That row shares the list's parent, so the input is
  // laid out in the same container as the list.
  const ItemRef inputRow = withInput.input->Parent.lock();
  ASSERT_TRUE(inputRow);
  EXPECT_EQ(inputRow->Parent.lock(), withInput.list->Parent.lock());
  EXPECT_TRUE(withInput.input->Scrollable);
}

TEST_F(TextWindowTest, RowsAreReusedByIndex) {
  update({"one", "two", "three"});
  ASSERT_EQ(parts.list->Contents.size(), 3u);
  const ItemRef first = parts.list->Contents[0];
  EXPECT_EQ(first->ItemType, ItemText);
  EXPECT_TRUE(first->SelectableText && first->ConstrainToSize);
  update({"uno", "two"});
  ASSERT_EQ(parts.list->Contents.size(), 2u) << "rows past the lines go";
  EXPECT_EQ(parts.list->Contents[0], first);
  EXPECT_EQ(first->Text, "uno");

  // With nothing forcing a full rebuild, rows before the start index stay as they are.
  options.StartIndex = 1;
  update({"changed", "two", "three"});
  EXPECT_EQ(row(0).Text, "uno");
  EXPECT_EQ(row(2).Text, "three");
  // Nine is past the three existing rows, which forces a rebuild from index 0.
  options.StartIndex = 9;
  update({"changed", "two", "three"});
  EXPECT_EQ(row(0).Text, "changed") << "a start past the rows rebuilds from 0";

  // An empty update removes every row and leaves the cache present but with no entries.
  update({});
  EXPECT_TRUE(parts.list->Contents.empty());
  EXPECT_TRUE(cache.entries && cache.entries->empty()) << "no lines, no wrapped entries";
}

TEST_F(TextWindowTest, LinesWrapThroughTheCache) {
  rowWidth(200);
  update({"same words here", "same words here", "the boar ran from the pond into the berries"});
  ASSERT_TRUE(cache.entries);
  EXPECT_EQ(cache.entries->size(), 2u) << "one entry for a text shown twice";
  // Wrapped to 200 − 3 × pad (pad 6): 26 code points.
  EXPECT_EQ(row(2).Text, "the boar ran from the \npond into the berries");
  // Two wrapped lines at 16 pixels each.
  EXPECT_EQ(row(2).Size.Y, 2 * 16);
  // A line that fits takes the full row width and is one line (16) tall.
  EXPECT_EQ(row(0).Size, (point{200, 16}));

  // With alternation, even rows stay unfilled and odd rows take the alternate colour.
  options.AlternateRows = true;
  update({"a", "b", "c"});
  EXPECT_FALSE(row(0).Filled);
  EXPECT_TRUE(row(1).Filled);
  EXPECT_EQ(row(1).Color, SubtleAlternateRowColor());
}

TEST_F(TextWindowTest, HeaderRows) {
  options.HeaderLines = {true, false, true};
  update({"Weapons", "spear", "Clothing"});
  for (const std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    itemData& header = row(i);
    EXPECT_EQ(header.ItemType, ItemFlow);
    EXPECT_TRUE(header.Filled && header.Fixed);
    // The first header sits at y 0. Later headers sit 8 units lower, which leaves a gap after the
    // row above.
    EXPECT_EQ(header.Position, (point{0, i == 0 ? 0.0f : 8.0f})) << "a gap above every header but the first";
    EXPECT_EQ(header.Color, windowTemplate(parts.window.get()).TitleBGColor);
    ASSERT_EQ(header.Contents.size(), 1u);
    // The header's text is inset 8 across and 4 down inside its filled row.
    EXPECT_EQ(header.Contents[0]->Position, (point{8, 4}));
    EXPECT_FALSE(header.Contents[0]->SelectableText);
    EXPECT_EQ(header.Contents[0]->Face->source, test::boldFont()) << "headers are bold";
  }
  EXPECT_EQ(row(1).ItemType, ItemText);
}

TEST_F(TextWindowTest, IconStrips) {
  rowWidth(300);
  options.IconSize = 16;
  // Icons may be null images and still take a 16 by 16 slot. The second line's strip is empty, so
  // it gets a plain text row, and because the tooltip list is shorter it gets no tooltip.
  options.LineIcons = {{nullptr, nullptr}, {}};
  options.LineTooltips = {"two icons"};
  update({"berries", "no icons"});
  itemData& strip = row(0);
  ASSERT_EQ(strip.Contents.size(), 2u);
  itemData& cell = *strip.Contents[0];
  ASSERT_EQ(cell.Contents.size(), 2u);
  EXPECT_EQ(cell.Contents[0]->Size, (point{16, 16}));
  EXPECT_EQ(cell.Contents[0]->Position.X, 0);
  EXPECT_EQ(cell.Contents[1]->Position.X, 3) << "a 3-unit gap between icons";
  EXPECT_TRUE(cell.Contents[1]->SmoothImage);
  // G is the strip's full allowance: two 16-unit icons, one 3-unit gap and 6 units before the
  // text, giving 41. The cell itself is 35 wide and the text 300 − 41 = 259 wide.
  const float G = 2 * 16 + 3 + 6;
  EXPECT_EQ(cell.Size, (point{G - 6, 16}));
  const itemData& text = *strip.Contents[1];
  EXPECT_EQ(text.Position, (point{6, 0}));
  EXPECT_EQ(text.Size.X, 300 - G);
  EXPECT_EQ(text.Tooltip, "two icons");
  EXPECT_EQ(cell.Tooltip, "two icons");
  EXPECT_EQ(row(1).ItemType, ItemText) << "a line without icons in strip mode has no cell";
}

TEST_F(TextWindowTest, ActionsMoveUnderTheTextWhenTheyDoNotFit) {
  auto sell = NewActionButton("Sell", [] {});  // 128 by 28
  options.LineActions = {sell};
  rowWidth(300);
  update({"10 arrows"});
  itemData& line = row(0);
  EXPECT_EQ(line.FlowType, FlowRow);
  EXPECT_EQ(line.Contents, (std::vector<ItemRef>{line.Contents[0], sell}));
  // The row is 36 tall, which is the 28-unit button plus 4 above and 4 below.
  EXPECT_EQ(sell->Position, (point{8, 4})) << "beside the text, centred in the row";
  EXPECT_EQ(line.Size, (point{300, 36}));

  // Beside its action a line wraps to its text's own width, 300 − 8 − 128 = 164 units (23
  // code points), not 3 × pad short of it; a window with tooltip markers keeps their room.
  update({"a boar ran to the pond"});
  EXPECT_EQ(line.Contents[0]->Text, "a boar ran to the pond");
  parts.window->ShowTooltipIndicators = true;
  options.LineTooltips = {"tracks"};
  update({"a boar ran to the pond"});
  // Tooltip markers take room from the text, so "pond" no longer fits on the first line.
  EXPECT_EQ(line.Contents[0]->Text, "a boar ran to the \npond");
  parts.window->ShowTooltipIndicators = false;
  options.LineTooltips.clear();

  rowWidth(150);  // 150 < 0 + 8 + 128 + 48
  update({"10 arrows"});
  EXPECT_EQ(&row(0), &line) << "the row is reused";
  EXPECT_EQ(line.FlowType, FlowOverlay);
  // x = 150 − 128 = 22 puts the button's right edge on the row's right edge. y = 36 + 4 puts it
  // just below the text row.
  EXPECT_EQ(sell->Position, (point{150 - 128, 36 + 4})) << "right-aligned under the text";
  // The text row (36), an 8-unit gap and the 28-unit button give 72.
  EXPECT_EQ(line.Size.Y, 36 + 8 + 28);
  EXPECT_EQ(sell->Size.X, 128) << "it fits the row, so it keeps its width";

  rowWidth(300);
  update({"10 arrows"});
  EXPECT_EQ(line.FlowType, FlowRow) << "widening moves it back beside the text";
}

TEST_F(TextWindowTest, ANarrowedActionGetsItsWidthBack) {
  auto sell = NewActionButton("Sell", [] {});
  options.LineActions = {sell};
  // A 100-unit row is narrower than the 128-unit button, so fitting narrows it and sets
  // ConstrainToSize.
  rowWidth(100);
  update({"a"});
  EXPECT_EQ(sell->Size.X, 100) << "narrowed to the row";
  EXPECT_TRUE(sell->ConstrainToSize);
  rowWidth(300);
  update({"a"});
  EXPECT_EQ(sell->Size.X, 128) << "widening gives the requested width back";
  EXPECT_FALSE(sell->ConstrainToSize);

  rowWidth(100);
  update({"a"});
  // The action is left out of the next update. `finish` then restores its requested width and
  // earlier constraint, and removes it from `cache.actions`.
  options.LineActions.clear();
  update({"a"});
  EXPECT_EQ(sell->Size.X, 128) << "so does leaving the list";
  EXPECT_FALSE(sell->ConstrainToSize);
  EXPECT_TRUE(cache.actions.empty());
}

TEST_F(TextWindowTest, TheInputAreaIsClippedToHalfTheContentAndStaysAtTheBottom) {
  parts = NewTextWindow("Say", HZone{3}, VZone{3}, true);
  std::string many;
  // 200 repetitions give 1000 code points, far more text than half the content height can show.
  for (int i = 0; i < 200; ++i) many += "word ";
  options.InputText = many;
  options.InputEditable = true;
  update({"hello"});
  const windowData& w = *parts.window;
  // v is the window's content height: the window height less the title bar and the pads on both
  // sides.
  const float v = w.Size.Y - w.TitleHeight - 2 * (w.BorderPad + w.Padding);
  itemData& area = *parts.input;
  EXPECT_EQ(area.Size.Y, v / 2);
  EXPECT_TRUE(area.Scrollable);
  ASSERT_EQ(area.Contents.size(), 1u);
  const itemData& text = *area.Contents[0];
  EXPECT_TRUE(text.EditableText && text.SelectableText && text.Filled);
  EXPECT_GT(text.Size.Y, v / 2);
  // While the area is scrolled to its end, the update keeps the last line of the text at the
  // area's bottom edge.
  EXPECT_EQ(area.Scroll.Y, text.Position.Y + text.Size.Y - v / 2) << "an area at its bottom stays there";
  // The list takes v − v / 2, so the two parts add up to exactly v.
  EXPECT_EQ(parts.list->Size.Y, v - v / 2) << "the list takes the rest";

  area.Scroll.Y = 0;
  update({"hello"});
  EXPECT_EQ(area.Scroll.Y, 0) << "one scrolled up is left alone";
}

TEST_F(TextWindowTest, FittingSizesTheWindowToItsLines) {
  const windowData& w = *parts.window;
  const float pad = w.BorderPad + w.Padding;
  // The widest line is 10 code points × 7 = 70 pixels. The width adds five pads (two window sides
  // plus the three a row keeps short of its width), two scrollbars and 8, then rounds up. The
  // height covers two 16-pixel lines.
  FitTextWindow(parts.window, parts.list, {"abc", "abcdefghij"}, &cache, 100, 50, 800, 600, options);
  EXPECT_EQ(w.Size.X, std::ceil(70 + 5 * pad + 2 * ScrollbarWidth() + 8));
  EXPECT_EQ(w.Size.Y, std::max(64.0f, std::ceil(w.TitleHeight + 2 * pad + 2 * 16)));
  ASSERT_EQ(parts.list->Contents.size(), 2u);

  // 200 code points need 1400 pixels, more than the 300 maximum allows.
  FitTextWindow(parts.window, parts.list, {std::string(200, 'w')}, &cache, 100, 50, 300, 600, options);
  EXPECT_EQ(w.Size.X, 300) << "held at the maximum";
}

}  // namespace
}  // namespace vorn
