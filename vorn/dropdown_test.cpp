// Where dropdown lists lie, and dropdowns and context menus under the pointer.

#include <gtest/gtest.h>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

using engine::Key;
using test::openWindow;

// Fixes the screen height at 800, which all the layout arithmetic below relies on.
class DropdownTest : public test::Fixture {
 protected:
  void SetUp() override {
    test::Fixture::SetUp();
    SetScreenSize(1280, 800);
  }
  test::Ticks in;
};

// A dropdown of the options drawn at a box of the given rectangle.
ItemRef dropdown(const WindowRef& w, rect box, std::vector<std::string> options) {
  auto d = NewDropdown();
  d->Size = {box.X1 - box.X0, box.Y1 - box.Y0};
  d->Options = std::move(options);
  d->MaxVisible = 0;
  d->Label.clear();
  if (w) w->AddItem(d);
  d->DrawRect = box;
  return d;
}

TEST_F(DropdownTest, ListLayout) {
  // Traces: rows of 24 fit trunc((800 - 48) / 24) = 31, so all 30 show from 24 to 744. Rows of 30
  // fit 24, from 30 to 750. MaxVisible 4 at y 100 gives 124 to 220. At 770, 794 to 866 passes 776
  // and moves up by 90. The menu at 5 runs 5 to 65 and moves down to 20.
  struct Case {
    const char* name;
    float boxHeight;
    std::int64_t options, maxVisible;
    bool contextMenu;
    float y;
    std::int64_t visible;
    float top, bottom;
  } cases[] = {
      {"30 rows of 24 fit", 24, 30, 0, false, 0, 30, 24, 744},
      {"24 rows of 30 fit", 30, 30, 0, false, 0, 24, 30, 750},
      {"MaxVisible", 24, 30, 4, false, 100, 4, 124, 220},
      {"moved up near the bottom", 24, 3, 0, false, 770, 3, 704, 776},
      {"a context menu at the top", 20, 3, 0, true, 5, 3, 20, 80},
  };
  for (const auto& c : cases) {
    auto d = dropdown(nullptr, {10, c.y, 110, c.y + c.boxHeight}, std::vector<std::string>(static_cast<std::size_t>(c.options), "x"));
    d->MaxVisible = c.maxVisible;
    d->contextMenu = c.contextMenu;
    const dropdownLayout l = dropdownMenuLayout(d.get(), 10, c.y);
    EXPECT_EQ(l.visible, c.visible) << c.name;
    EXPECT_EQ(l.bounds, (rect{10, c.top, 110, c.bottom})) << c.name;
    EXPECT_EQ(l.rowHeight, c.boxHeight) << c.name;
  }

  auto labelled = dropdown(nullptr, {0, 0, 100, 40}, {"a"});
  labelled->Label = "Size";
  labelled->FontSize = 12;
  // GetSize adds the label line above the box, while dropdownOptionHeight takes it back out.
  EXPECT_EQ(labelled->GetSize().Y, 40 + 2 + 12 + ctx().currentStyle->TextPadding);
  EXPECT_EQ(dropdownOptionHeight(labelled.get()), 40) << "less the label line above the box";

  // With a hover callback the layout is kept while the list is open.
  auto cached = dropdown(nullptr, {0, 100, 100, 120}, {"a", "b"});
  cached->OnHover = [](std::int64_t) {};
  cached->Open = true;
  const dropdownLayout first = dropdownMenuLayout(cached.get(), 0, 100);
  // The box grows, but the open list with a hover callback keeps its first layout.
  cached->Size.Y = 50;
  EXPECT_EQ(dropdownMenuLayout(cached.get(), 0, 100).bounds, first.bounds);
  cached->Open = false;
  // Once closed, clearing the hover drops the cached layout.
  clearDropdownHover(cached.get());
  EXPECT_EQ(cached->dropdownLayout, nullptr);
}

TEST_F(DropdownTest, ChooseNearTheBottom) {
  auto w = openWindow(100, 600, 300, 200);
  auto d = dropdown(w, {110, 770, 210, 794}, {"small", "medium", "large"});
  int actions = 0;
  std::vector<std::int64_t> selected;
  d->Action = [&] { ++actions; };
  d->OnSelect = [&](std::int64_t i) { selected.push_back(i); };
  std::vector<UIEvent> events;
  d->Handler->Handle = [&](const UIEvent& e) { events.push_back(e); };

  // Opens the list, which is moved up to 704 to 776.
  in.click(150, 780);
  ASSERT_TRUE(d->Open);
  EXPECT_EQ(dropdownMenuLayout(d.get(), 110, 770).bounds.Y1, 776) << "it ends one row above the bottom";
  // y 740 is 36 below 704, so row 1, "medium".
  in.click(150, 704 + 24 + 12);
  EXPECT_FALSE(d->Open);
  EXPECT_EQ(d->Selected, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, EventDropdownSelected);
  EXPECT_EQ(events[0].Index, 1);
  EXPECT_EQ(selected, std::vector<std::int64_t>{1});
  // Action ran on the opening press and on the choosing press.
  EXPECT_EQ(actions, 2) << "the action runs on every press";

  // Reopening keeps Scroll.Y. y 716 gives (12 + 24) / 24 = 1.
  d->Scroll.Y = 24;
  in.click(150, 780);
  in.click(150, 704 + 12);
  EXPECT_EQ(d->Selected, 1) << "the first visible row of a list scrolled by one row";

  // The second press lands on the box, outside the list at 704 to 776, so it only closes it.
  in.click(150, 780);
  in.click(150, 780);
  EXPECT_FALSE(d->Open) << "a press on the box closes it";
  in.click(150, 780);
  in.click(600, 300);
  EXPECT_FALSE(d->Open) << "so does a press elsewhere";
}

TEST_F(DropdownTest, HoverPreviewAndRestore) {
  auto w = openWindow(0, 0, 400, 400);
  auto d = dropdown(w, {10, 100, 110, 120}, {"a", "b", "c", "d"});
  d->Selected = 0;
  std::vector<std::int64_t> previews;
  d->OnHover = [&](std::int64_t i) { previews.push_back(i); };
  in.click(50, 110);
  ASSERT_TRUE(d->Open);
  // The list starts at 120 with rows of 20, so y 165 is row 2. The extra tick must not preview
  // again.
  in.move(50, 120 + 2 * 20 + 5);
  in.tick();
  in.tick();
  EXPECT_EQ(d->HoverIndex, 2);
  EXPECT_EQ(previews, std::vector<std::int64_t>{2}) << "once per new row";
  in.move(300, 300);
  in.tick();
  EXPECT_EQ(d->HoverIndex, -1);
  // Leaving the list restores the preview to Selected 0.
  EXPECT_EQ(previews, (std::vector<std::int64_t>{2, 0})) << "the preview returns to the chosen entry";
}

TEST_F(DropdownTest, WheelOverAList) {
  auto w = openWindow(0, 0, 400, 600);
  auto d = dropdown(w, {10, 300, 110, 320}, std::vector<std::string>(10, "x"));
  d->MaxVisible = 4;
  d->Open = true;
  // The list runs from 320 to 400, so the pointer is inside.
  in.move(50, 350);
  for (int i = 0; i < 3; ++i) {
    in.source.wheel(0, -1);
    in.tick();
  }
  // Three notches of 16.
  EXPECT_EQ(d->Scroll.Y, 48);
  for (int i = 0; i < 6; ++i) {
    in.source.wheel(0, -1);
    in.tick();
  }
  // Six more would reach 144 and are clamped to 120.
  EXPECT_EQ(d->Scroll.Y, 120) << "10 rows of 20 less the 80 shown";
  EXPECT_EQ(w->Scroll.Y, 0) << "the list took the wheel";
  // One notch of +20 scrolls up by 320, clamped to 0.
  in.source.wheel(0, 20);
  in.tick();
  EXPECT_EQ(d->Scroll.Y, 0);
}

TEST_F(DropdownTest, WheelOverAContextMenu) {
  auto w = openWindow(0, 0, 1280, 800);
  // The tall label makes the window scrollable, so a notch that reached it would show.
  auto tall = NewLabel("");
  tall->Size = {100, 2000};
  tall->Position = {};
  w->AddItem(tall);
  auto menu = dropdown(nullptr, {500, 300, 620, 320}, std::vector<std::string>(10, "x"));
  menu->contextMenu = menu->Open = true;
  menu->MaxVisible = 4;  // rows of 20 from y 300 to 380
  ctx().overlays.push_back(menu);
  in.move(550, 350);
  // 9 x 16 = 144, clamped to 120.
  for (int i = 0; i < 9; ++i) {
    in.source.wheel(0, -1);
    in.tick();
  }
  EXPECT_EQ(menu->Scroll.Y, 120);
  EXPECT_EQ(w->Scroll.Y, 0) << "the menu above the window took every notch";
  in.move(550, 500);
  in.source.wheel(0, -1);
  in.tick();
  EXPECT_EQ(w->Scroll.Y, 16) << "beside it the window scrolls";
  EXPECT_EQ(menu->Scroll.Y, 120);
}

TEST_F(DropdownTest, ContextMenuWithAHeading) {
  auto w = openWindow(0, 0, 1280, 800);
  auto menu = dropdown(nullptr, {500, 300, 620, 320}, {"Traveler", "Trade", "Inspect"});
  menu->contextMenu = true;
  menu->HeaderCount = 1;
  menu->Open = true;
  std::vector<std::int64_t> chosen;
  std::vector<UIEvent> events;
  menu->OnSelect = [&](std::int64_t i) { chosen.push_back(i); };
  menu->Handler->Handle = [&](const UIEvent& e) { events.push_back(e); };
  ctx().overlays.push_back(menu);

  // Context-menu rows start at the DrawRect top of 300, so y 330 is row 1.
  in.move(550, 330);
  in.tick();
  EXPECT_EQ(menu->HoverIndex, 1);
  // y 310 is row 0, the heading. The move there clears the hover, and the press is taken without
  // choosing.
  in.click(550, 310);
  EXPECT_TRUE(menu->Open) << "a heading cannot be chosen";
  EXPECT_EQ(ctx().overlays.size(), 1u);
  EXPECT_EQ(menu->HoverIndex, -1);
  EXPECT_TRUE(chosen.empty());
  in.click(550, 330);
  EXPECT_FALSE(menu->Open);
  EXPECT_TRUE(ctx().overlays.empty());
  EXPECT_EQ(chosen, std::vector<std::int64_t>{1});
  // Only OnSelect runs for a context menu.
  EXPECT_TRUE(events.empty()) << "context menus emit no event";

  menu->Open = true;
  ctx().overlays.push_back(menu);
  in.click(50, 600);
  EXPECT_TRUE(ctx().overlays.empty()) << "a press outside dismisses it";

  menu->Open = true;
  // With 3 rows the list ends at 360. So (630, 390) is outside it but inside this rectangle.
  menu->DismissOnPointerLeave({480, 280, 640, 400});
  ctx().overlays.push_back(menu);
  in.move(630, 390);
  in.tick();
  EXPECT_EQ(ctx().overlays.size(), 1u) << "inside the dismiss rectangle";
  // Outside both the list and the rectangle, the menu is closed and erased.
  in.move(700, 500);
  in.tick();
  EXPECT_TRUE(ctx().overlays.empty());
  EXPECT_FALSE(menu->Open);
}

TEST_F(DropdownTest, EscapeClosesHiddenPagesToo) {
  auto w = openWindow(0, 0, 400, 400);
  auto tabs = NewColumn();
  auto shown = NewColumn(), hidden = NewColumn();
  shown->Name = "A";
  hidden->Name = "B";
  auto a = dropdown(nullptr, {10, 100, 110, 120}, {"x"});
  auto b = dropdown(nullptr, {10, 100, 110, 120}, {"y"});
  shown->AddItem(a);
  hidden->AddItem(b);
  tabs->Tabs = {shown, hidden};
  w->AddItem(tabs);
  a->Open = b->Open = true;
  // Both must close, matching closeDropdowns walking every tab page and not only the active one.
  in.tap(Key::Escape);
  EXPECT_FALSE(a->Open);
  EXPECT_FALSE(b->Open);
}

}  // namespace
}  // namespace vorn
