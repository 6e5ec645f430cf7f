#include <gtest/gtest.h>

#include <chrono>

#include "vorn/draw_testing.h"

namespace vorn {
namespace {

using test::px;
using namespace std::chrono_literals;

// Items drawn one at a time onto a target, with the fixed fonts (so no glyphs get in the
// way of the surfaces being checked).
class ItemDrawing : public test::DrawFixture {
 protected:
  void TearDown() override {
    ctx().frameTime = Time{};
    DrawFixture::TearDown();
  }

  // Draws an item at (x, y) with nothing clipping it.
  void draw(const ItemRef& item, engine::Image& t, float x, float y, itemData* container = nullptr) {
    std::vector<openDropdown> dropdowns;
    drawItem(item.get(), container, t, dropdowns, x, y, 0, 0, 0, 0, 1e6f, 1e6f);
  }

  // A theme of its own for an item, whose templates a test may change.
  std::shared_ptr<Theme> ownTheme(const ItemRef& item) {
    auto th = std::make_shared<Theme>(*ctx().currentTheme);
    item->Theme = th;
    return th;
  }
};

TEST_F(ItemDrawing, ButtonsShowTheirStateColours) {
  auto b = NewButton();
  b->Size = {60, 24};
  b->Fillet = 0;
  track(b);
  const auto look = themeStyle(b.get());
  engine::Image t = target(100, 40);
  const Time now = std::chrono::steady_clock::now();
  ctx().frameTime = now;
  struct Case {
    const char* what;
    Duration sincePress;
    bool hovered;
    Color want;
  };
  const Case cases[] = {
      {"pressed 50 ms before the frame", 50ms, false, look->ClickColor},
      {"150 ms after the press, pointer still over it", 150ms, true, look->HoverColor},
      {"150 ms after the press", 150ms, false, look->Color},
  };
  for (const Case& c : cases) {
    b->Clicked = now - c.sincePress;
    b->Hovered = c.hovered;
    draw(b, t, 10, 10);
    EXPECT_EQ(px(t, 40, 20), libraryColor(c.want)) << c.what;
  }
  b->Clicked = Time{};
  b->Hovered = false;
  b->Disabled = true;
  draw(b, t, 10, 10);
  EXPECT_EQ(px(t, 40, 20), libraryColor(look->DisabledColor)) << "disabled";
}

TEST_F(ItemDrawing, SplitButtonsJoinUnderTheirNeighbours) {
  auto a = NewButton(), b = NewButton(), c = NewButton();
  for (const auto& x : {a, b, c}) {
    x->Size = {50, 24};
    x->Fillet = 8;
    track(x);
  }
  a->splitTrailing = true;
  b->splitLeading = b->splitTrailing = true;
  c->splitLeading = true;
  EXPECT_EQ(buttonSurfaceGeometry(a.get(), 0, 50), (std::pair{0.0f, 58.0f}));
  EXPECT_EQ(buttonSurfaceGeometry(b.get(), 50, 50), (std::pair{42.0f, 66.0f}));
  EXPECT_EQ(buttonSurfaceGeometry(c.get(), 100, 50), (std::pair{92.0f, 58.0f}));
  // A separator at the left edge of B in the outline colour (or, without a border, the
  // text colour at alpha 100), 2 pixels short of top and bottom.
  auto th = ownTheme(b);
  th->Button.OutlineColor = Color{255, 0, 0, 255};
  th->Button.Border = 1;
  engine::Image t = target(200, 40);
  draw(b, t, 50, 10);
  EXPECT_EQ(px(t, 51, 20), (engine::Color{255, 0, 0, 255})) << "the separator (x + 0.5 snaps to pixel 51)";
  EXPECT_EQ(px(t, 51, 11), px(t, 60, 11)) << "not in the top 2 pixels";
}

TEST_F(ItemDrawing, ButtonImageSharesTheMiddleWithItsCaption) {
  // 100 x 40 with a 64 x 64 picture and "Go" (14 pixels): the picture is scaled to the
  // height less 6 (34 / 64) and the pair is centred: the picture from 24.5 to 58.5.
  auto b = NewButton();
  b->Size = {100, 40};
  b->Text = "Go";
  b->Fillet = 0;
  b->NoSurface = true;
  b->Image = std::make_shared<engine::Image>(engine::testing::solid(64, 64, {255, 0, 0, 255}));
  track(b);
  engine::Image t = target(120, 60);
  draw(b, t, 0, 0);
  EXPECT_EQ(px(t, 26, 20), (engine::Color{255, 0, 0, 255}));
  EXPECT_EQ(px(t, 57, 20), (engine::Color{255, 0, 0, 255}));
  EXPECT_EQ(px(t, 23, 20), engine::Color{});
  EXPECT_EQ(px(t, 60, 20), engine::Color{});
  EXPECT_EQ(px(t, 40, 4), (engine::Color{255, 0, 0, 255}));
  EXPECT_EQ(px(t, 40, 1), engine::Color{});
  b->Image->dispose();
}

TEST_F(ItemDrawing, CheckMarkKeepsItsContrast) {
  auto c = NewCheckbox();
  c->Checked = true;
  c->Filled = true;
  c->Fillet = 0;
  c->AuxSize = {16, 16};
  auto th = ownTheme(c);
  th->Checkbox.TextColor = Color{250, 250, 250, 255};
  th->Checkbox.ClickColor = Color{240, 230, 200, 255};  // white text would not read on it
  track(c);
  engine::Image t = target(40, 40);
  draw(c, t, 10, 10);
  int darkest = 255;
  for (int y = 10; y < 26; ++y) {
    for (int x = 10; x < 26; ++x) darkest = std::min<int>(darkest, px(t, x, y).g);
  }
  EXPECT_EQ(darkest, 0) << "the mark turns black on the light fill";
  EXPECT_EQ(px(t, 11, 24), libraryColor(th->Checkbox.ClickColor)) << "the fill";
}

TEST_F(ItemDrawing, SlidersPlaceTheirKnobAndValue) {
  auto s = std::make_shared<itemData>(ctx().currentTheme->Slider);
  s->Theme = ctx().currentTheme;
  s->MinValue = 0, s->MaxValue = 10, s->Value = 15;
  s->IntOnly = true;
  s->Size = {200, 24};
  s->Fillet = 0;
  s->SliderKnobColor = Color{255, 0, 0, 255};
  track(s);
  EXPECT_EQ(sliderValueText(s.get()), "    15") << "right-aligned in six columns";
  s->IntOnly = false;
  s->Value = 4;
  EXPECT_EQ(sliderValueText(s.get()), "4.00");
  s->IntOnly = true;
  s->Value = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(sliderValueText(s.get()), "     0");
  s->Value = 15;

  // The value is past the maximum: the knob sits at the right end of the track, which ends
  // before the room of the value text ("100.00" at 14: 42 pixels) and the gap.
  engine::Image t = target(240, 40);
  draw(s, t, 0, 0);
  const float kw = s->AuxSize.X, L = 200 - kw - ctx().currentStyle->SliderValueGap - 42;
  EXPECT_EQ(px(t, saturateInt(kw / 2 + L), 12), (engine::Color{255, 0, 0, 255}));
  // Too narrow for knob and value: no value text and a track of w - kw.
  s->Size = {40, 24};
  engine::Image n = target(60, 40);
  draw(s, n, 0, 0);
  EXPECT_EQ(px(n, saturateInt(40 - kw / 2), 12), (engine::Color{255, 0, 0, 255}));
}

TEST_F(ItemDrawing, ImagesFitAndDim) {
  auto pic = std::make_shared<engine::Image>(engine::testing::solid(10, 20, {200, 100, 50, 255}));
  auto item = NewImageReferenceItem(pic, 40, 40);
  engine::Image t = target(60, 60);
  draw(item, t, 0, 0);
  // 10 x 20 fitted in 40 x 40: 20 x 40, centred.
  EXPECT_EQ(px(t, 10, 20), (engine::Color{200, 100, 50, 255}));
  EXPECT_EQ(px(t, 29, 20), (engine::Color{200, 100, 50, 255}));
  EXPECT_EQ(px(t, 9, 20), engine::Color{});
  EXPECT_EQ(px(t, 30, 20), engine::Color{});
  item->Disabled = true;
  engine::Image d = target(60, 60);
  draw(item, d, 0, 0);
  EXPECT_TRUE(engine::testing::near(px(d, 20, 20), engine::Color{70, 35, 18, 255}, 1)) << "35 % brightness";
  pic->dispose();
}

TEST_F(ItemDrawing, IndeterminateStripesMoveOnePeriodPerSecond) {
  auto bar = NewProgressBar();
  bar->Indeterminate = true;
  bar->Size = {120, 14};
  bar->Fillet = 0;
  track(bar);
  auto at = [&](int ms) {
    ctx().frameTime = Time{} + std::chrono::seconds(1000) + std::chrono::milliseconds(ms);
    engine::Image t = target(140, 20);
    draw(bar, t, 0, 0);
    return engine::testing::allPixels(t);
  };
  const auto still = at(0), quarter = at(250);
  // 250 ms in: shifted by a quarter of the 16-pixel period.
  int compared = 0;
  for (int y = 2; y < 12; ++y) {
    for (int x = 20; x < 100; ++x) {
      ASSERT_EQ(quarter[static_cast<std::size_t>(y * 140 + x + 4)], still[static_cast<std::size_t>(y * 140 + x)]) << x << ", " << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
  EXPECT_NE(still, quarter);
}

TEST_F(ItemDrawing, ColourWheelKeepsItsImageWhileItsSizeStays) {
  auto wheel = std::make_shared<itemData>();
  wheel->ItemType = ItemColorWheel;
  wheel->Size = {100, 100};
  wheel->Theme = ctx().currentTheme;
  track(wheel);
  engine::Image t = target(160, 130);
  draw(wheel, t, 0, 0);
  const ImageRef first = wheel->Image;
  ASSERT_TRUE(first && first->width() == 100);
  draw(wheel, t, 0, 0);
  EXPECT_EQ(wheel->Image, first);
  wheel->Size = {120, 120};
  draw(wheel, t, 0, 0);
  EXPECT_NE(wheel->Image, first);
  EXPECT_EQ(wheel->Image->width(), 120);
  EXPECT_FALSE(first->valid()) << "the old image went back to the pool";

  // The wheel: black centre, saturated rim, transparent corners.
  const auto pixels = colorWheelPixels(40);
  auto at = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)) * 4;
    return engine::Color{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  };
  EXPECT_EQ(at(0, 0).a, 0);
  EXPECT_LT(at(20, 20).r + at(20, 20).g + at(20, 20).b, 60);
  EXPECT_GT(at(38, 20).r, 200) << "hue 0 at the right: red";
  EXPECT_LT(at(38, 20).g, 40);
}

TEST_F(ItemDrawing, WideItemsAreCutToTheirContainer) {
  auto row = NewRow();
  row->Fixed = true;
  row->ConstrainToSize = true;
  row->Size = {200, 40};
  auto b = NewButton();
  b->Size = {300, 30};
  row->AddItem(b);
  track(row);
  engine::Image t = target(320, 60);
  draw(b, t, 0, 0, row.get());
  EXPECT_EQ(b->DrawRect, (rect{0, 0, 200, 30}));
  // Clipped by the rectangle it is given, recorded in screen coordinates.
  std::vector<openDropdown> dropdowns;
  drawItem(b.get(), row.get(), t, dropdowns, 10, 10, 100, 50, 0, 0, 60, 25);
  EXPECT_EQ(b->DrawRect, (rect{110, 60, 160, 75}));
  b->Invisible = true;
  drawItem(b.get(), row.get(), t, dropdowns, 10, 10, 100, 50, 0, 0, 60, 25);
  EXPECT_EQ(b->DrawRect, rect{});
}

TEST_F(ItemDrawing, SelectionBoxesCoverTheSelectedPartOfEachLine) {
  // Size 12 gives faces of 14: 7 pixels a code point, ascent 10.5, descent 3.5.
  auto label = NewLabel("ab");
  label->SelectStart = 5, label->SelectEnd = 1;  // clamped to the 2 code points
  const FacePtr face = itemFace(label.get(), 14);
  auto boxes = selectionBoxes(label.get(), *face, 100, 50);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (rect{107, 49.5f, 114, 64.5f}));

  label->Text = "first\nsecond";
  label->SelectStart = 3, label->SelectEnd = 9;  // "st" and "sec"
  boxes = selectionBoxes(label.get(), *face, 0, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (rect{21, -0.5f, 35, 14.5f}));
  const float L = 1.2f * 14;
  EXPECT_EQ(boxes[1], (rect{0, L - 0.5f, 21, L + 14.5f}));
  label->SelectStart = label->SelectEnd = 2;
  EXPECT_TRUE(selectionBoxes(label.get(), *face, 0, 0).empty());
}

TEST_F(ItemDrawing, TextItemsClampTheCaretAndUnderline) {
  auto label = NewLabel("abc");
  label->Size = {100, 20};
  label->Focused = true;
  label->ExternalTextEditing = true;
  label->CursorPos = 99;
  label->Underlines = {{0, 1, true}, {1, 2, false}, {2, 9, false}};
  auto th = ownTheme(label);
  th->Text.TextColor = Color{0, 200, 0, 255};
  track(label);
  engine::Image t = target(120, 40);
  draw(label, t, 0, 0);
  EXPECT_EQ(label->CursorPos, 3);
  // The underline lies one pixel below the baseline (10.5): row 11.
  EXPECT_EQ(px(t, 3, 11), (engine::Color{0, 200, 0, 255})) << "matching the text colour";
  EXPECT_EQ(px(t, 10, 11), (engine::Color{255, 0, 0, 255})) << "red";
  EXPECT_EQ(px(t, 17, 11), engine::Color{}) << "a span past the end is not drawn";
  EXPECT_EQ(px(t, 21, 2), libraryColor(th->Text.TextColor)) << "the caret after the third code point";

  // A disabled item with its own forced colour takes the style's (disabled) one.
  label->Focused = false;
  label->TextColor = Color{0, 0, 255, 255};
  label->ForceTextColor = true;
  engine::Image own = target(120, 40);
  draw(label, own, 0, 0);
  EXPECT_EQ(px(own, 3, 11), (engine::Color{0, 0, 255, 255}));
  label->Disabled = true;
  engine::Image disabled = target(120, 40);
  draw(label, disabled, 0, 0);
  EXPECT_EQ(px(disabled, 3, 11), libraryColor(disabledTextColor(th->Text)));
}

}  // namespace
}  // namespace vorn
