// Measurement and flow layout with the fixed-metric fonts: at face size 14 a character is
// 7 pixels wide and a line 16 high; at face size 10 (font size 8) 5 pixels wide.

#include <gtest/gtest.h>

#include "engine/image.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

class LayoutTest : public test::Fixture {
 protected:
  // A label of the given size at its flow's running position.
  static ItemRef box(float w, float h) {
    // An empty text with a stored size; Position is reset so that a row or column places it right
    // after its previous sibling.
    auto item = NewLabel("");
    item->Size = {w, h};
    item->Position = {};
    return item;
  }
};

TEST_F(LayoutTest, TextSizes) {
  auto twoLines = NewLabel("ab\ncd");
  // "ab" is 2 × 7 wide, and two lines of 16 make it 32 high.
  EXPECT_EQ(twoLines->GetSize(), (point{14, 32}));

  auto empty = NewLabel("");
  EXPECT_EQ(empty->GetSize(), (point{14, 16})) << "an empty text is as wide as its face size";

  auto fixedWidth = NewLabel(std::string(40, 'x'));
  fixedWidth->Size = {200, 0};
  EXPECT_EQ(fixedWidth->GetSize(), (point{280, 16})) << "a longer line widens it";
  fixedWidth->ConstrainToSize = true;
  // Constrained with a stored width, the measure keeps 200 and skips the widest-line growth.
  EXPECT_EQ(fixedWidth->GetSize(), (point{200, 16}));

  auto templated = NewText().first;  // font size 0 takes the template's
  // Font size and stored size are both cleared, so the template's font size is used.
  templated->FontSize = 0;
  templated->Size = {};
  templated->Text = "x";
  ctx().currentTheme->Text.FontSize = 18;
  EXPECT_EQ(templated->GetSize(), (point{10, 22})) << "face size 20: 10 wide, ceil(20 + 2) high";

  auto hidden = NewLabel("hidden");
  hidden->Invisible = true;
  EXPECT_EQ(hidden->GetSize(), (point{0, 0}));

  auto labelled = NewCheckbox();
  labelled->Size = {100, 20};
  labelled->FontSize = 12;
  labelled->Label = "Volume";
  ctx().currentStyle->TextPadding = 5;
  EXPECT_EQ(labelled->GetSize(), (point{100, 20 + 12 + 2 + 5})) << "the label line";
}

TEST_F(LayoutTest, ButtonContent) {
  auto window = NewWindow();
  auto button = NewButton();
  button->FontSize = 8;  // face size 10: 5 pixels a character
  // The stored width of 40 is below the content width, so while the button is unconstrained the
  // content width wins.
  button->Size = {40, 20};
  button->Text = "abcdefghij";
  window->AddItem(button);
  EXPECT_EQ(button->GetSize().X, 56) << "caption 50 + 6";
  button->Image = std::make_shared<engine::Image>();
  EXPECT_EQ(button->GetSize().X, 77) << "an icon adds 21";
  button->Image = nullptr;
  button->Text = "abcde\nabcdefghij";
  button->Prediction = "xxxxxxx";
  EXPECT_EQ(button->GetSize().X, 66) << "the first line counts its completion: 25 + 35 + 6";
  button->Prediction.clear();
  button->Tooltip = "Help";
  window->ShowTooltipIndicators = true;
  EXPECT_EQ(button->GetSize().X, 74) << "a tooltip marker adds 18";
  window->ShowTooltipIndicators = false;
  window->DefaultButton = button;
  EXPECT_EQ(button->GetSize().X, 66) << "the default button is measured in bold: 60 + 6";
  button->ConstrainToSize = true;
  // Constrained with a stored width, the button keeps 40 however wide its caption.
  EXPECT_EQ(button->GetSize().X, 40);

  // A text with a tooltip and no stored width reserves room for the marker.
  auto tip = NewLabel("abc");
  tip->Tooltip = "More";
  window->AddItem(tip);
  window->ShowTooltipIndicators = true;
  // 21 is three characters of 7 at face size 14, and the marker is added because the label has no
  // stored width.
  EXPECT_EQ(tip->GetSize().X, 21 + 18);
}

TEST_F(LayoutTest, TemplatesOfUnsetSize) {
  auto checkbox = NewCheckbox();
  checkbox->Size = {};
  checkbox->Text.clear();
  // With the item's size cleared, the template's size fills both sides.
  EXPECT_EQ(checkbox->GetSize(), (point{128, 24})) << "the template's size";
  // A template without a size measures as 1 by 1 instead of measuring itself for ever.
  ctx().currentTheme->Button.Size = {};
  auto button = NewButton();
  // The template is measured without a template of its own, so it falls to the 1 by 1 floor.
  EXPECT_EQ(button->GetSize(), (point{1, 1}));
}

TEST_F(LayoutTest, RowsAndColumns) {
  auto a = box(50, 20), b = box(70, 30);
  b->Position.X = 10;
  auto row = NewRow({a, b});
  // a ends at 50; b's Position.X of 10 is a gap, so b spans 60 to 130, and the height is the
  // taller 30.
  EXPECT_EQ(contentBounds(row.get()), (point{130, 30}));
  EXPECT_EQ(row->Size, (point{130, 30}));

  auto c = box(50, 20), d = box(70, 30);
  // c and d stack: 20 + 30 = 50 high.
  auto column = NewColumn({c, d});
  EXPECT_EQ(row->GetSize(), (point{130, 30}));
  EXPECT_EQ(column->Size, (point{70, 50})) << "as wide as the wider child";

  // An invisible child takes no space and lets go of the pointer and the keyboard.
  auto hidden = box(500, 500);
  hidden->Invisible = true;
  hidden->Hovered = hidden->Focused = true;
  ctx().focusedItem = hidden;
  row->AddItem(hidden);
  // Adding the hidden child leaves the row's size unchanged, and the checks below show its hover
  // and focus cleared.
  EXPECT_EQ(row->Size, (point{130, 30}));
  EXPECT_FALSE(hidden->Hovered || hidden->Focused);
  EXPECT_EQ(ctx().focusedItem, nullptr);

  // Overlay children sit at their own positions; content includes their offsets.
  auto e = box(10, 10);
  e->Position = {30, 40};
  auto overlay = NewOverlay({e});
  // A 10 by 10 child at 30, 40 reaches 40 by 50.
  EXPECT_EQ(overlay->Size, (point{40, 50}));
}

TEST_F(LayoutTest, FlowSizeByFlags) {
  struct Case {
    const char* name;
    bool fixed, scrollable, constrain;
    point stored, want;
  };
  // Content 150 by 40 offered 300 by 200.
  const Case cases[] = {
      {"neither", false, false, false, {100, 60}, {150, 40}},
      {"fixed", true, false, false, {100, 60}, {150, 60}},
      {"fixed, sides of 1 from the content", true, false, false, {1, 60}, {150, 60}},
      {"fixed and constrained", true, false, true, {100, 60}, {100, 60}},
      {"constrained", false, false, true, {100, 60}, {150, 40}},
      {"scrollable", false, true, false, {100, 60}, {300, 200}},
      {"scrollable and fixed", true, true, false, {100, 60}, {100, 60}},
      {"scrollable and fixed, sides of 1 from the content", true, true, false, {1, 1}, {150, 40}},
  };
  // Each case builds a fresh column, so no state carries over from the previous case.
  for (const auto& c : cases) {
    auto flow = NewColumn();
    flow->Fixed = c.fixed;
    flow->Scrollable = c.scrollable;
    flow->ConstrainToSize = c.constrain;
    flow->Contents = {box(150, 40)};
    flow->Size = c.stored;
    // Trace of "fixed": the stored 100 by 60 is kept, then the unconstrained flow grows to the
    // content width of 150, giving 150 by 60; "scrollable" keeps the offered 300 by 200.
    resizeFlow(flow.get(), 300, 200);
    EXPECT_EQ(flow->Size, c.want) << c.name;
  }
}

TEST_F(LayoutTest, ScrollableFlowInAWindow) {
  auto window = NewWindow();
  window->Size = {300, 400};
  auto list = NewColumn();
  list->Scrollable = true;
  for (int i = 0; i < 30; ++i) list->Contents.push_back(box(100, 20));
  list->Scroll.Y = 1000;
  window->AddItem(list);
  // A scrollable column takes the size the window offers rather than its content height of 600.
  EXPECT_EQ(list->Size, (point{300, 400}));
  EXPECT_EQ(list->Scroll.Y, 600 - 400) << "clamped to the content";
  list->Contents.resize(5);
  // Five rows of 20 give 100, which fits within 400.
  resizeFlows(window.get());
  EXPECT_EQ(list->Scroll.Y, 0) << "shorter content than the flow";
}

TEST_F(LayoutTest, AutoSizedWindows) {
  auto window = NewWindow();
  window->AutoSize = true;
  window->Size = {500, 50};
  window->Padding = 4;
  window->BorderPad = 2;
  auto content = box(300, 100);
  window->AddItem(content);
  updateAutoSize(window.get());
  // The title of 24 plus 2 × (4 + 2) = 12 is added to the content height of 100; the width of 500
  // beats 300 + 12.
  EXPECT_EQ(window->Size, (point{500, 100 + 24 + 12})) << "never narrower; height from the content";

  content->Size.Y = 5000;
  updateAutoSize(window.get());
  EXPECT_EQ(window->Size.Y, 1024) << "at most the screen height";

  auto bounds = contentBounds(window.get());
  // The content bounds keep the full 5000 even though the window itself is capped.
  EXPECT_EQ(bounds, (point{300, 5000}));
  window->Contents.clear();
  EXPECT_EQ(contentBounds(window.get()), (point{0, 0}));
}

TEST_F(LayoutTest, TabRows) {
  auto flow = NewColumn();
  for (int i = 0; i < 5; ++i) flow->Tabs.push_back(NewColumn());
  flow->TabColumns = 2;
  flow->TabRowOffset = 10;
  flow->BorderPad = 2;
  const itemData* look = themeStyle(flow.get()).get();
  // Empty names: 40 wide; rows max(24, ceil(14) + 4) = 24 high, 28 apart.
  const auto rects = layoutTabs(flow.get(), look);
  // Two tabs a row, 3 apart, with rows 24 + 4 apart; the odd row starts 10 across.
  const std::vector<rect> want = {{0, 0, 40, 24},      {43, 0, 83, 24},     {10, 28, 50, 52},
                                  {53, 28, 93, 52},    {0, 56, 40, 80}};
  EXPECT_EQ(rects, want);
  // 93 is the right edge of row 1, and 80 is the last row's 56 + 24.
  EXPECT_EQ(measureTabLayout(flow.get(), look, nullptr), (point{93, 80}));

  // A name widens its tab: 9 letters × 7 + 2 × max(8, 2 + 4); a fixed flow wraps at its width.
  flow->TabColumns = 0;
  flow->Tabs[0]->Name = "Inventory";
  flow->Fixed = true;
  flow->Size = {140, 0};
  const auto wrapped = layoutTabs(flow.get(), look);
  // 9 × 7 + 2 × 8 = 79.
  EXPECT_EQ(wrapped[0], (rect{0, 0, 79, 24}));
  EXPECT_EQ(wrapped[1], (rect{82, 0, 122, 24}));
  EXPECT_EQ(wrapped[2], (rect{10, 28, 50, 52})) << "82 + 43 + 40 passes 140";
  flow->TabWidth = 60;
  // The 60-wide tab would end at 82 + 60 = 142, past 140, so it starts row 1 at the offset of 10.
  EXPECT_EQ(layoutTabs(flow.get(), look)[1], (rect{10, 28, 70, 52})) << "raised to the tab width, it no longer fits";
  // A flow without tabs measures 0 by 0.
  EXPECT_EQ(measureTabLayout(NewColumn().get(), look, nullptr), (point{0, 0}));

  // The active page's children lie below the strip.
  auto tabs = NewColumn();
  auto page = NewColumn();
  page->Name = "A";
  page->Contents = {box(200, 50)};
  tabs->Tabs = {page, NewColumn()};
  // The page's 200 by 50 child lies under the 24-high strip.
  EXPECT_EQ(contentBounds(tabs.get()), (point{200, 50 + 24}));
  tabs->ActiveTab = 1;
  EXPECT_EQ(contentBounds(tabs.get()), (point{83, 24})) << "an empty page: the strip alone";
  // As the next checks show, an out-of-range active tab falls back to the first page and is reset
  // to 0.
  tabs->ActiveTab = 9;
  EXPECT_EQ(contentBounds(tabs.get()).X, 200);
  EXPECT_EQ(tabs->ActiveTab, 0);
}

}  // namespace
}  // namespace vorn
