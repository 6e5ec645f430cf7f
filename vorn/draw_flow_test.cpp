#include <gtest/gtest.h>

#include <chrono>

#include "vorn/draw_testing.h"

namespace vorn {
namespace {

using test::px;
using namespace std::chrono_literals;

class FlowDrawing : public test::DrawFixture {
 protected:
  void TearDown() override {
    ctx().frameTime = Time{};
    DrawFixture::TearDown();
  }

  // Draws a flow as a window's top-level flow at (x, y), clipped to (0, 0, 400, 300).
  void draw(const ItemRef& flow, engine::Image& t, float x = 0, float y = 0, float clipTop = 0) {
    std::vector<openDropdown> dropdowns;
    drawFlows(flow.get(), nullptr, nullptr, t, dropdowns, x, y, 0, 0, 0, clipTop, 400, 300);
  }

  ItemRef box(float w, float h, point position = {4, 4}) {
    auto b = NewButton();
    b->Size = {w, h};
    b->Position = position;
    return b;
  }
};

TEST_F(FlowDrawing, ChildrenArePlacedAlongTheFlow) {
  engine::Image t = target(400, 300);
  // A top-level row: its leaf children are not shifted by their own positions, but the
  // positions still count in the run.
  auto a = box(100, 20), b = box(100, 20);
  auto row = NewRow({a, b});
  track(row);
  draw(row, t, 10, 20);
  EXPECT_EQ(a->DrawRect.X0, 10);
  EXPECT_EQ(a->DrawRect.Y0, 20);
  EXPECT_EQ(b->DrawRect.X0, 114);
  // The same row inside a column: every child is shifted by its position.
  auto column = NewColumn({row});
  track(column);
  draw(column, t, 10, 20);
  EXPECT_EQ(a->DrawRect.X0, 14);
  EXPECT_EQ(a->DrawRect.Y0, 24);
  EXPECT_EQ(b->DrawRect.X0, 118);
  EXPECT_EQ(b->DrawRect.Y0, 24);

  // An overlay places every child at its origin; inside another flow each at its position.
  auto p = box(10, 10, {10, 0}), q = box(10, 10, {0, 10}), r = box(10, 10, {5, 5});
  auto overlay = NewOverlay({p, q, r});
  track(overlay);
  draw(overlay, t, 50, 60);
  for (const auto& c : {p, q, r}) EXPECT_EQ(c->DrawRect, (rect{50, 60, 60, 70}));
  auto outer = NewColumn({overlay});
  track(outer);
  draw(outer, t, 50, 60);
  EXPECT_EQ(p->DrawRect, (rect{60, 60, 70, 70}));
  EXPECT_EQ(q->DrawRect, (rect{50, 70, 60, 80}));
  EXPECT_EQ(r->DrawRect, (rect{55, 65, 65, 75}));
}

TEST_F(FlowDrawing, ScrollBarTakesRoomOnlyWhenNeeded) {
  const float b = ctx().currentStyle->BorderPad.Slider;
  ASSERT_GT(b, 0);
  for (const float last : {50.0f, 51.0f}) {
    SCOPED_TRACE(::testing::Message() << "content " << 150 + last);
    auto list = NewColumn();
    for (int i = 0; i < 3; ++i) list->AddItem(box(100, 50, {0, 0}));
    list->AddItem(box(100, last, {0, 0}));
    list->Scrollable = true;
    list->Fixed = true;
    list->Size = {100, 200};
    track(list);
    engine::Image t = target(400, 300);
    draw(list, t, 10, 10);
    const auto& first = list->Contents.front();
    if (last == 50) {
      EXPECT_EQ(first->DrawRect.X1, 110) << "the children keep the full width";
      EXPECT_NE(px(t, 109, 12), (engine::Color{96, 96, 96, 192})) << "no thumb";
    } else {
      EXPECT_EQ(first->DrawRect.X1, 110 - 2 * b) << "the bar's room is taken from the children";
      const engine::Color thumb = px(t, 109, 12);
      EXPECT_EQ(thumb, (engine::Color{96, 96, 96, 192})) << "the thumb at the top";
    }
  }
}

TEST_F(FlowDrawing, ScrollMarksAndTheThumb) {
  const float b = ctx().currentStyle->BorderPad.Slider;
  auto list = NewColumn();
  for (int i = 0; i < 10; ++i) list->AddItem(box(100, 50, {0, 0}));
  list->Scrollable = true;
  list->Fixed = true;
  list->Size = {100, 200};
  list->ScrollMarks = {-0.1f, 0.5f, 1.2f};
  list->Scroll.Y = 300;  // the bottom: the 40-pixel thumb lies at the bottom of the bar
  track(list);
  engine::Image t = target(400, 300);
  draw(list, t, 10, 10);
  const Color accent = hsvaToRGBA(ctx().accentHSVA[0], ctx().accentHSVA[1], ctx().accentHSVA[2], ctx().accentHSVA[3]);
  const int x = saturateInt(110 - b);
  EXPECT_EQ(px(t, x, 110), libraryColor(accent)) << "the mark at 0.5";
  EXPECT_EQ(px(t, x, 205), (engine::Color{96, 96, 96, 192})) << "the thumb";
  EXPECT_EQ(px(t, x, 60), engine::Color{}) << "the track itself is not drawn";
  EXPECT_EQ(list->Contents[6]->DrawRect.Y0, 10) << "the seventh child at the top";
}

TEST_F(FlowDrawing, OutlinesClipTheirChildren) {
  struct Case {
    point size;
    float border;
    rect child;  // where the child is recorded
  };
  // 10 x 6 with border 5: an outline 3 thick (half the shorter side), children clipped 3
  // pixels inside each edge (here to nothing).
  for (const Case& c : {Case{{10, 6}, 5, {3, 3, 7, 3}}, Case{{40, 30}, 5, {5, 5, 35, 25}}}) {
    auto child = box(100, 100, {0, 0});
    auto frame = NewColumn({child});
    frame->Fixed = frame->ConstrainToSize = true;
    frame->Size = c.size;
    frame->Outlined = true;
    frame->Border = c.border;
    frame->OutlineColor = Color{255, 0, 0, 255};
    track(frame);
    engine::Image t = target(400, 300);
    draw(frame, t);
    EXPECT_EQ(child->DrawRect, c.child);
    EXPECT_EQ(px(t, 0, 0), (engine::Color{255, 0, 0, 255}));
    const int inside = saturateInt(std::min(c.border, 0.5f * std::min(c.size.X, c.size.Y)));
    EXPECT_EQ(px(t, inside - 1, saturateInt(c.size.Y / 2)), (engine::Color{255, 0, 0, 255}));
  }
}

TEST_F(FlowDrawing, RecordsOnlyTheVisiblePart) {
  auto child = box(50, 20, {0, 0});
  auto column = NewColumn({child, box(50, 20, {0, 0})});
  track(column);
  engine::Image t = target(400, 300);
  draw(column, t, 10, -15, 0);
  EXPECT_EQ(column->DrawRect, (rect{10, 0, 60, 25})) << "it starts at the clip's top";
  EXPECT_EQ(child->DrawRect, (rect{10, 0, 60, 5}));
  column->Invisible = true;
  draw(column, t);
  EXPECT_EQ(column->DrawRect, rect{});
  EXPECT_EQ(child->DrawRect, rect{});
}

TEST_F(FlowDrawing, TabStrips) {
  EXPECT_EQ(tabSelectedSurfaceColor(Color{100, 100, 100, 255}, Color{0, 160, 160, 255}), (Color{90, 106, 106, 255}));

  auto flow = NewColumn();
  flow->Theme = std::make_shared<Theme>(*ctx().currentTheme);
  itemData& look = flow->Theme->Tab;
  look.Color = Color{10, 20, 30, 255};
  look.SelectedColor = Color{100, 100, 100, 255};
  look.ClickColor = Color{0, 160, 160, 255};
  look.HoverColor = Color{40, 40, 40, 255};
  look.OutlineColor = Color{255, 0, 0, 255};
  look.Filled = true;
  look.Border = 0;
  std::vector<ItemRef> labels;
  for (const char* name : {"Bag", "Gear", "Notes"}) {
    auto page = NewColumn();
    page->Name = name;
    labels.push_back(NewLabel(name));
    page->AddItem(labels.back());
    flow->Tabs.push_back(page);
  }
  flow->ActiveTab = 5;
  track(flow);

  // Pressed tabs flash the click colour, the active one too; 100 ms later it is selected.
  const Time now = std::chrono::steady_clock::now();
  ctx().frameTime = now;
  flow->Tabs[1]->Clicked = now - 50ms;
  EXPECT_EQ(tabSurfaceColor(flow->Tabs[1].get(), 1, 1, &look), look.ClickColor);
  flow->Tabs[1]->Clicked = now - 100ms;
  EXPECT_EQ(tabSurfaceColor(flow->Tabs[1].get(), 1, 1, &look), (Color{90, 106, 106, 255}));
  flow->Tabs[2]->Hovered = true;
  EXPECT_EQ(tabSurfaceColor(flow->Tabs[2].get(), 2, 1, &look), look.HoverColor);
  flow->Tabs[2]->Hovered = false;

  // ActiveTab past the pages shows page 0 and is stored as 0.
  engine::Image t = target(400, 300);
  draw(flow, t);
  EXPECT_EQ(flow->ActiveTab, 0);
  EXPECT_GT(labels[0]->DrawRect.X1, labels[0]->DrawRect.X0);
  EXPECT_EQ(labels[1]->DrawRect, rect{}) << "other pages are not visited";

  // Unfilled flow, style without a border but filled: every tab's surface is drawn.
  const auto tabs = layoutTabs(flow.get(), &look);
  const rect second = tabs[1];
  const int cx = saturateInt((second.X0 + second.X1) / 2), cy = saturateInt(second.Y0 + 8);
  EXPECT_EQ(px(t, cx, cy), libraryColor(look.Color));
  EXPECT_EQ(flow->Tabs[1]->DrawRect.X0, second.X0);
  // With a border only the active tab's surface is drawn, and every tab is outlined.
  look.Border = 1;
  engine::Image u = target(400, 300);
  draw(flow, u);
  EXPECT_EQ(px(u, cx, cy), engine::Color{});
  bool outlined = false;
  for (int x = saturateInt(second.X0); x < saturateInt(second.X1); ++x) {
    outlined = outlined || px(u, x, saturateInt(second.Y0)).r > 128;
  }
  EXPECT_TRUE(outlined);
}

}  // namespace
}  // namespace vorn
