// Window rectangles, hit tests, sizing and scroll offsets.

#include <gtest/gtest.h>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// Each test here calls the geometry functions directly on windows from the shared fixture, with no
// input ticks, and compares the rectangles or parts they return.
class GeometryTest : public test::Fixture {};

using test::openWindow;

TEST_F(GeometryTest, TitleBarParts) {
  auto w = openWindow(100, 50, 300, 200);
  // With a border of 1 the buttons sit one pixel in: the window spans x 100..400, so the close
  // button runs 377..399 and y 51..73, 22 square.
  w->Border = 1;
  w->Closable = w->Maximizable = w->Searchable = w->Movable = true;
  EXPECT_EQ(xRect(w.get()), (rect{377, 51, 399, 73}));
  // Further left, each button is 24 wide: maximise covers 351..375 and search 327..351.
  EXPECT_EQ(maxRect(w.get()), (rect{351, 51, 375, 73}));
  EXPECT_EQ(searchRect(w.get()), (rect{327, 51, 351, 73}));
  EXPECT_EQ(dragbarRect(w.get()), (rect{100, 50, 327, 74})) << "the drag bar ends at the leftmost button";
  w->Searchable = false;
  // Without the search button the drag bar runs on to the maximise button's left edge, 351.
  EXPECT_EQ(dragbarRect(w.get()), (rect{100, 50, 351, 74}));

  // The top-edge point at y 48 and the right-edge point at x 402 lie outside the window's
  // rectangle, so the resize bands reach a little past the window on each side.
  struct Case {
    const char* name;
    point at;
    dragType part;
  } cases[] = {
      {"close", {390, 60}, PartClose},      {"maximise", {360, 60}, PartMaximize}, {"drag bar", {200, 60}, PartMove},
      {"content", {200, 150}, PartNone},    {"top edge", {200, 48}, PartResizeTop}, {"right edge", {402, 150}, PartResizeRight},
      {"corner", {395, 245}, PartResizeBottomRight},
  };
  for (const auto& c : cases) EXPECT_EQ(getWindowPart(w.get(), c.at), c.part) << c.name;
  // HoverMax and HoverDragbar are set by the hit tests in the loop above, through the points on
  // the maximise button and the drag bar.
  EXPECT_TRUE(w->HoverMax && w->HoverDragbar) << "the hit tests light the buttons they find";

  w->Movable = false;
  EXPECT_EQ(getWindowPart(w.get(), {200, 60}), PartNone) << "an immovable window has no drag bar";
}

TEST_F(GeometryTest, SearchBox) {
  auto w = openWindow(100, 50, 400, 200);
  w->Border = 0;
  w->Searchable = true;
  EXPECT_EQ(searchBoxRect(w.get()), rect{}) << "closed";
  OpenSearch(w);
  // The face of size 12 measures 6 per letter: an empty box is 2 × 24 wide, ending at the
  // search button (x 452).
  EXPECT_EQ(searchBoxRect(w.get()), (rect{404, 50, 452, 74}));
  w->SearchText = "abcdefgh";
  // An empty box is 48 wide and eight letters make it 8 × 6 + 24 = 72, so X0 is 452 - 72 = 380.
  EXPECT_EQ(searchBoxRect(w.get()), (rect{380, 50, 452, 74})) << "48 of text + 24";
  w->SearchText = std::string(100, 'x');
  // A hundred letters are measured as 64 of the widest letter: 64 × 6 + 24 = 408, so X0 is 452 -
  // 408 = 44.
  EXPECT_EQ(searchBoxRect(w.get()).X0, 452 - (64 * 6 + 24)) << "at most 64 letters W";
  // The close mark is the box's rightmost 24 pixels, next to the search button.
  EXPECT_EQ(searchCloseRect(w.get()), (rect{428, 50, 452, 74}));
  EXPECT_EQ(getTitlebarPart(w.get(), {430, 60}), PartNone) << "the step handles the box itself";
}

TEST_F(GeometryTest, ResizeParts) {
  auto w = openWindow(100, 100, 200, 300);
  // With no title bar only the resize bands decide the parts; the window spans x 100..300 and y
  // 100..400.
  w->TitleHeight = 0;
  // The side bands reach only a few pixels out: x 97 hits the left band and x 90 misses it. The
  // corners reach further: (80, 80) is 20 outside on both axes and still the top-left corner.
  // Points just inside near a corner, such as (120, 390), count as corners too.
  struct Case {
    const char* name;
    point at;
    dragType part;
  } cases[] = {
      {"beyond the band", {90, 200}, PartNone},
      {"left band", {97, 200}, PartResizeLeft},
      {"inside", {110, 200}, PartNone},
      {"top-left corner, outside", {80, 80}, PartResizeTopLeft},
      {"top-right corner", {310, 110}, PartResizeTopRight},
      {"bottom-left corner", {120, 390}, PartResizeBottomLeft},
      {"bottom band", {200, 402}, PartResizeBottom},
  };
  for (const auto& c : cases) EXPECT_EQ(getResizePart(w.get(), c.at), c.part) << c.name;
  EXPECT_TRUE(containsPointer(w.get(), {80, 80})) << "the corners reach 24 outside";
  EXPECT_EQ(getWindowPart(w.get(), {80, 80}), PartResizeTopLeft) << "no title bar, still resizable";

  w->Docked = true;
  EXPECT_FALSE(containsPointer(w.get(), {80, 80})) << "a docked window has no margins";
  w->Docked = false;
  w->Resizable = false;
  w->Movable = true;
  // Without resizing, a movable window turns its corner zones into move parts: (105, 380) is near
  // the bottom-left corner, while the middle at (200, 250) stays PartNone.
  EXPECT_EQ(getWindowPart(w.get(), {105, 380}), PartMove) << "a fixed-size movable window moves by its corners";
  EXPECT_EQ(getWindowPart(w.get(), {200, 250}), PartNone);
}

TEST_F(GeometryTest, ScrollbarThumbs) {
  // The thumb is the track times the view over the content: 200 × 200 / 1000 = 40 and 200 × 200 /
  // 250 = 160. Content that fits fills the track (200), and a track of 0 gives 0.
  EXPECT_EQ(scrollbarThumbLength(1000, 200, 1), 40);
  EXPECT_EQ(scrollbarThumbLength(250, 200, 1), 160);
  EXPECT_EQ(scrollbarThumbLength(100, 200, 1), 200);
  EXPECT_EQ(scrollbarThumbLength(100, 0, 1), 0);

  // Content 400 × 1000 in a view of 200 × 176 (window 200 × 200, title 24, no padding).
  auto w = openWindow(0, 0, 200, 200);
  w->Padding = w->BorderPad = 0;
  auto big = NewLabel("");
  big->Size = {400, 1000};
  w->AddItem(big);
  // Points at 200 - bar / 2 lie ScrollbarWidth in from the window's right edge, the middle of the
  // bar.
  const float bar = 2 * ScrollbarWidth();
  ASSERT_GT(bar, 0);
  // y 30 is just below the 24-pixel title bar, where the thumb starts while the scroll is 0.
  EXPECT_EQ(getScrollbarPart(w.get(), {200 - bar / 2, 30}), PartScrollVertical);
  EXPECT_EQ(getScrollbarPart(w.get(), {200 - bar / 2, 150}), PartNone) << "the track beside the thumb";
  EXPECT_EQ(getScrollbarPart(w.get(), {20, 200 - bar / 2}), PartScrollHorizontal)
      << "the horizontal thumb is found while the vertical bar shows too";
  // NoScroll takes the bars away, so the point that hit the vertical thumb now finds nothing.
  w->NoScroll = true;
  EXPECT_EQ(getScrollbarPart(w.get(), {200 - bar / 2, 30}), PartNone);
}

TEST_F(GeometryTest, Sizing) {
  auto w = openWindow(10, 10, 100, 100);
  int resized = 0;
  w->OnResize = [&] { ++resized; };
  // resize returns whether it took the size. A width of 30 is raised to the 64 minimum of a
  // resizable window, and OnResize runs once.
  EXPECT_TRUE(resize(w.get(), false, 30, 500));
  EXPECT_EQ(w->Size, (point{64, 500})) << "a resizable window is at least 64 wide";
  EXPECT_EQ(resized, 1);
  // A width under 1 and a NaN are both refused: false is returned and the size stays 64 by 500.
  EXPECT_FALSE(resize(w.get(), false, 0.5f, 500));
  EXPECT_FALSE(resize(w.get(), false, std::nanf(""), 500));
  EXPECT_EQ(w->Size, (point{64, 500}));
  w->Resizable = false;
  // Once Resizable is off the 64 minimum no longer applies, and 30 is kept.
  EXPECT_TRUE(resize(w.get(), false, 30, 500));
  EXPECT_EQ(w->Size, (point{30, 500}));

  EXPECT_TRUE(w->SetPos({40, 60}));
  EXPECT_EQ(w->Position, (point{40, 60}));
  // A window placed in a zone refuses SetPos and returns false.
  w->SetZone(HZone{3}, VZone{3});
  EXPECT_FALSE(w->SetPos({0, 0})) << "a zoned window refuses";

  SetScreenSize(1600, 900);
  auto wide = openWindow(100, 0, 2000, 100);
  int wideResized = 0;
  wide->OnResize = [&] { ++wideResized; };
  // clampToScreen narrows the 2000-wide window to the 1600 screen width and moves it to x 0; the
  // narrowing counts as one resize.
  clampToScreen(wide.get());
  EXPECT_EQ(wide->Size.X, 1600);
  EXPECT_EQ(wide->Position.X, 0);
  EXPECT_EQ(wideResized, 1);
}

TEST_F(GeometryTest, ScrollOffsets) {
  // For (500, 200, 299) the end is 500 - 200 = 300; 299 is within one pixel of it and counts,
  // while 298 does not. Content of 100 in a view of 200 counts as at the bottom at scroll 0, and
  // so does a null item.
  EXPECT_TRUE(scrolledToBottom(500, 200, 299));
  EXPECT_FALSE(scrolledToBottom(500, 200, 298));
  EXPECT_TRUE(scrolledToBottom(100, 200, 0));
  EXPECT_TRUE(ScrollAtBottom(nullptr));

  // A scrolling list of ten rows of 20 in a view of 100, scrolled to 90; a refresh after
  // three rows are taken out clamps the scroll to the new end instead of resetting it.
  auto w = openWindow(0, 0, 300, 300);
  auto list = NewColumn();
  list->Scrollable = list->Fixed = true;
  list->Size = {100, 100};
  std::vector<ItemRef> rows;
  for (int i = 0; i < 10; ++i) {
    auto row = NewLabel("row");
    row->Size = {100, 20};
    row->Position = {};
    rows.push_back(row);
    list->AddItem(row);
  }
  w->AddItem(list);
  list->Scroll.Y = 90;
  // The scroll is set to 90 again after the removals, so the clamp checked below comes from
  // Refresh and not from RemoveItem.
  for (int i = 0; i < 3; ++i) list->RemoveItem(rows[static_cast<std::size_t>(i)]);
  list->Scroll.Y = 90;
  w->Refresh();
  // Seven rows of 20 make 140 in a view of 100, so the largest scroll is 140 - 100 = 40.
  EXPECT_EQ(list->Scroll.Y, 40) << "7 rows of 20 in a view of 100";
  EXPECT_EQ(w->repaintReason, "layout");
}

}  // namespace
}  // namespace vorn
