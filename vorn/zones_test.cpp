// Zones, move and resize snapping with their release, and tile dividers.

#include <gtest/gtest.h>

#include "vorn/draw_testing.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// Every expected coordinate in this file assumes the 1280 by 800 screen set here; tests that
// change it (ZonePlacement) restore or account for it themselves.
class ZonesTest : public test::Fixture {
 protected:
  void SetUp() override {
    test::Fixture::SetUp();
    SetScreenSize(1280, 800);
  }
};

using test::openWindow;

// One step of a move drag as the input step applies it.
void moveBy(const WindowRef& w, float dx, float dy) { applyWindowDrag(w.get(), PartMove, dx, dy, {}); }
// Same as moveBy but for a resize part; both pass an empty trailing argument, unlike the scroll
// drag below, which passes a pointer position.
void resizeBy(const WindowRef& w, dragType part, float dx, float dy) { applyWindowDrag(w.get(), part, dx, dy, {}); }

TEST_F(ZonesTest, ZonePlacement) {
  auto w = openWindow(0, 0, 400, 300);
  struct Case {
    std::int64_t h, v;
    point at;
  } cases[] = {{3, 3, {440, 250}}, {6, 0, {880, 0}}, {0, 6, {0, 500}}, {9, 9, {440, 250}}};
  for (const auto& c : cases) {
    w->SetZone(HZone{c.h}, VZone{c.v});
    EXPECT_EQ(w->Position, c.at) << c.h << "," << c.v;
  }
  // The offset is added to the zoned spot: 440 + 10 and 250 - 20.
  w->SetZoneOffset({10, -20});
  EXPECT_EQ(w->Position, (point{450, 230}));
  // Re-centred for the narrower screen: (1000 - 400) / 2 = 300, plus the kept offset of 10.
  SetScreenSize(1000, 800);
  EXPECT_EQ(w->Position, (point{310, 230})) << "a zoned window follows a screen change";

  w->ClearZone();
  w->SetZoneOffset({50, 50});
  EXPECT_EQ(w->Position, (point{310, 230})) << "an unzoned window ignores an offset";
  EXPECT_EQ(w->zone, nullptr);

  w->SetZone(HZone{3}, VZone{3});
  // SetZone puts it at (1000 - 400) / 2 = 300 with no offset, so one move of 5 gives 305.
  moveBy(w, 5, 0);
  EXPECT_EQ(w->zone, nullptr) << "moving leaves the zone";
  SetScreenSize(1280, 800);
  EXPECT_EQ(w->Position.X, 305) << "so a screen change no longer re-centres it";
}

TEST_F(ZonesTest, CornerAndEdgeSnaps) {
  auto w = openWindow(100, 100, 200, 150);
  // (10, 12) is within snap range of both the left and top screen edges, so the window takes
  // corner zone 0,0 and is pulled to the origin.
  moveBy(w, -90, -88);  // to (10, 12)
  ASSERT_NE(w->zone, nullptr);
  EXPECT_EQ(w->zone->h, 0);
  EXPECT_EQ(w->zone->v, 0);
  EXPECT_EQ(w->Position, (point{0, 0}));

  auto v = openWindow(100, 100, 200, 150);
  w->RemoveWindow();
  // Only x is near an edge, so x snaps to 0 and y stays at 40, with an anchor on the x axis alone.
  moveBy(v, -90, -60);  // to (10, 40)
  EXPECT_EQ(v->zone, nullptr) << "near one edge only: no corner";
  EXPECT_EQ(v->Position, (point{0, 40}));
  EXPECT_TRUE(v->snapAnchorX && !v->snapAnchorY);

  // With snapping off, a move that would otherwise reach the left edge stops where the drag puts
  // it.
  ctx().windowSnapping = false;
  auto u = openWindow(100, 300, 200, 150);
  moveBy(u, -90, 0);
  EXPECT_EQ(u->Position, (point{10, 300}));
  EXPECT_FALSE(u->snapAnchorActive) << "nothing snaps and no anchors are set";
}

TEST_F(ZonesTest, SnapToAnotherWindowAndRelease) {
  auto other = openWindow(300, 200, 200, 200);  // right edge at 500
  auto w = openWindow(600, 250, 100, 100);
  // 600 - 85 = 515, which the snap pulls back to the other window's right edge.
  moveBy(w, -85, 0);  // 15 right of the other window's right edge
  EXPECT_EQ(w->Position.X, 500);
  moveBy(w, 4, 0);
  EXPECT_EQ(w->Position.X, 500) << "19 from the anchor: held";
  // While held, the unsnapped drag position keeps accumulating in snapDragPosition: 515 + 4 = 519.
  EXPECT_EQ(w->snapDragPosition.X, 519);
  moveBy(w, 4, 0);
  EXPECT_FALSE(w->snapAnchorX) << "23 from the anchor: released after 8 units";
  EXPECT_EQ(w->Position.X, 523) << "it jumps to where the drag has taken it";
  // After the release the window moves by the raw deltas from 523, 250.
  moveBy(w, 10, 5);
  EXPECT_EQ(w->Position, (point{533, 255})) << "then it follows the pointer";
}

TEST_F(ZonesTest, EqualCandidatesFirstWins) {
  // 12 from the screen's left edge and 12 from the left edge of a window to the right:
  // the screen, found first, wins.
  auto right = openWindow(124, 280, 176, 100);
  // w's left edge ends at 12, which is 12 from the screen edge, and its right edge at 112, which
  // is 12 from right's left edge at 124; their rows overlap, so both edges are candidates.
  auto w = openWindow(60, 300, 100, 50);
  moveBy(w, -48, 0);
  EXPECT_EQ(w->Position.X, 0);

  // 12 from two windows, one on each side: the earlier in the list wins.
  auto a = openWindow(400, 300, 188, 100);  // right edge 588
  auto b = openWindow(712, 300, 188, 100);  // left edge 712
  auto v = openWindow(650, 500, 100, 50);
  // v ends at x 600 with a right edge of 700, so it is 12 from a's right edge (588) and 12 from
  // b's left edge (712); a was opened first.
  moveBy(v, -50, -200);  // to x 600: -12 to a, +12 to b
  EXPECT_EQ(v->Position.X, 588);
}

TEST_F(ZonesTest, ResizeSnapping) {
  auto w = openWindow(1000, 100, 200, 200);  // right edge at 1200
  // 1200 + 72 = 1272 is pulled out to the screen edge at 1280.
  resizeBy(w, PartResizeRight, 72, 0);       // 8 short of the screen edge
  EXPECT_EQ(w->Position.X + w->Size.X, 1280);
  EXPECT_TRUE(w->resizeSnapAnchorX);
  resizeBy(w, PartResizeRight, -10, 0);
  EXPECT_EQ(w->Position.X + w->Size.X, 1270) << "held axes are not snapped again; the edge follows";
  EXPECT_TRUE(w->resizeSnapAnchorX);
  // The raw edge is now 1267, which is 13 from 1280, far enough to drop the resize anchor.
  resizeBy(w, PartResizeRight, -3, 0);
  EXPECT_FALSE(w->resizeSnapAnchorX) << "13 from where it snapped";

  auto v = openWindow(1000, 400, 200, 200);
  // 1269 is 11 from the edge, outside the resize snap range, so it stays put.
  resizeBy(v, PartResizeRight, 69, 0);  // 11 short
  EXPECT_EQ(v->Position.X + v->Size.X, 1269);

  // Against another window only with a strict overlap on the other axis.
  auto left = openWindow(100, 100, 200, 100);    // right edge 300, rows 100..200
  auto touching = openWindow(400, 200, 200, 100);  // rows 200..300: touches only
  // 400 - 95 = 305, 5 from left's right edge, but rows 200..300 only touch left's rows 100..200,
  // so there is no snap.
  resizeBy(touching, PartResizeLeft, -95, 0);     // left edge to 305
  EXPECT_EQ(touching->Position.X, 305);
  auto overlapping = openWindow(400, 150, 200, 100);
  resizeBy(overlapping, PartResizeLeft, -95, 0);
  EXPECT_EQ(overlapping->Position.X, 300);
  // Rows 150..250 strictly overlap 100..200, so the left edge snaps to 300.
  EXPECT_FALSE(overlapping->snapAnchorActive) << "a resize ends the move snap";
}

TEST_F(ZonesTest, ResizeLimits) {
  struct Case {
    const char* name;
    dragType part;
    float dx, dy;
    // The expected results show a 64 unit minimum on each axis (for example 300 - 64 = 236) and
    // clamping to the 1280 by 800 screen.
    rect want;  // left, top, right, bottom
  } cases[] = {
      {"left past the right edge", PartResizeLeft, 500, 0, {236, 200, 300, 400}},
      {"right past the left edge", PartResizeRight, -500, 0, {100, 200, 164, 400}},
      {"top past the bottom", PartResizeTop, 0, 500, {100, 336, 300, 400}},
      {"bottom past the top", PartResizeBottom, 0, -500, {100, 200, 300, 264}},
      {"right past the screen", PartResizeRight, 5000, 0, {100, 200, 1280, 400}},
      {"top-left past the screen", PartResizeTopLeft, -500, -500, {0, 0, 300, 400}},
      {"bottom-right past the screen", PartResizeBottomRight, 2000, 2000, {100, 200, 1280, 800}},
  };
  // Snapping is turned off so that only the size limits and the screen bounds shape the results.
  ctx().windowSnapping = false;
  for (const auto& c : cases) {
    auto w = openWindow(100, 200, 200, 200);
    EXPECT_TRUE(dragWindowResize(w.get(), c.part, c.dx, c.dy)) << c.name;
    const rect got{w->Position.X, w->Position.Y, w->Position.X + w->Size.X, w->Position.Y + w->Size.Y};
    EXPECT_EQ(got, c.want) << c.name;
    w->RemoveWindow();
  }
  auto w = openWindow(100, 200, 200, 200);
  // A zero delta changes nothing, so the call reports false; the second call reports false once
  // Resizable is cleared, even with a real delta.
  EXPECT_FALSE(dragWindowResize(w.get(), PartResizeLeft, 0, 0)) << "nothing changed";
  w->Resizable = false;
  EXPECT_FALSE(dragWindowResize(w.get(), PartResizeLeft, -10, 0));
}

TEST_F(ZonesTest, DragsTheWindowNoLongerAllows) {
  auto w = openWindow(100, 100, 200, 200);
  ctx().dragPart = PartMove;
  ctx().dragWindow = w;
  w->Movable = false;
  // The move drag is cancelled rather than applied once Movable is cleared mid-drag.
  moveBy(w, 10, 0);
  EXPECT_EQ(ctx().dragPart, PartNone) << "the drag ends";
  EXPECT_EQ(w->Position.X, 100);

  auto big = NewLabel("");
  // The label is taller than the 200 unit window, so there is content to scroll to.
  big->Size = {100, 1000};
  w->AddItem(big);
  w->Docked = true;
  ctx().dragPart = PartScrollVertical;
  ctx().dragWindow = w;
  applyWindowDrag(w.get(), PartScrollVertical, 0, 0, {290, 400});
  EXPECT_GT(w->Scroll.Y, 0) << "a docked window's scroll bar still scrolls";
  EXPECT_EQ(ctx().dragPart, PartScrollVertical);
}

TEST_F(ZonesTest, TileDividers) {
  // With no dividers registered there is nothing to hit or drag, and the cursor stays at its
  // default.
  EXPECT_EQ(updateTileDividerInput(true, true, {500, 300}), std::pair(false, engine::CursorShape::Default));
  std::vector<float> seen;
  ctx().tileDividers.push_back(tileDivider{
      .orientation = 1, .coord = 500, .spanStart = 0, .spanEnd = 800, .onDrag = [&](float x) { seen.push_back(x); }});
  // The vertical divider at x 500 is hit 6 units either side of its coordinate: 494 and 506 hit,
  // but 507 does not.
  EXPECT_TRUE(tileDividerHit(ctx().tileDividers[0], {494, 10}));
  EXPECT_TRUE(tileDividerHit(ctx().tileDividers[0], {506, 10}));
  EXPECT_FALSE(tileDividerHit(ctx().tileDividers[0], {507, 10}));
  // A hover with no press reports the east-west cursor but no drag.
  EXPECT_EQ(updateTileDividerInput(false, false, {495, 100}), std::pair(false, engine::CursorShape::ResizeEW));
  EXPECT_EQ(updateTileDividerInput(true, true, {495, 100}), std::pair(true, engine::CursorShape::ResizeEW));
  auto w = openWindow(600, 0, 300, 300);
  EXPECT_TRUE(updateTileDividerInput(false, true, {700, 100}).first) << "the drag goes on over a window";
  EXPECT_FALSE(updateTileDividerInput(false, false, {700, 100}).first) << "until the release";
  // onDrag got the press point and the point of the continued drag; the release at 700 added no
  // call.
  EXPECT_EQ(seen, (std::vector<float>{495, 700}));
  EXPECT_EQ(updateTileDividerInput(true, true, {700, 100}), std::pair(false, engine::CursorShape::Default))
      << "a window above the divider takes the pointer";
}


class TileDividerDrawing : public test::DrawFixture {};

TEST_F(TileDividerDrawing, BandAndAccentLine) {
  // A fresh 40 by 40 target reads as the zero colour wherever nothing is drawn.
  engine::Image screen = target(40, 40);
  drawTileDividers(screen);
  EXPECT_EQ(test::px(screen, 20, 10), engine::Color{}) << "no dividers, nothing drawn";

  // The first divider has no thickness set; its probes show a 4 wide band at x 18..21 with the
  // line at x 19. The second, 2 thick at 35, gives a band at y 34..35 with the line at y 34.
  ctx().tileDividers.push_back(tileDivider{.orientation = 1, .coord = 20, .spanStart = 0, .spanEnd = 30});
  ctx().tileDividers.push_back(
      tileDivider{.orientation = 0, .coord = 35, .spanStart = 0, .spanEnd = 10, .thickness = 2});
  SetAccentColor(Color{255, 0, 0, 255});
  drawTileDividers(screen);
  const engine::Color band{24, 27, 32, 255};
  // The accent at alpha 150, its bytes used as given, over the band.
  const engine::Color idleLine{255, 11, 13, 255};
  struct Probe {
    int x, y;
    engine::Color want;
    const char* what;
  } probes[] = {
      {17, 10, {}, "left of the band, 4 wide from x 18"},
      {18, 10, band, "the band"},
      {19, 10, idleLine, "the line along its middle, 1 wide"},
      {20, 10, band, "the band right of the line"},
      {21, 10, band, "the band's last column"},
      {22, 10, {}, "right of the band"},
      {19, 31, {}, "past the end of its span"},
      {5, 33, {}, "above the horizontal one, 2 thick from y 34"},
      {5, 34, idleLine, "its line"},
      {5, 35, band, "its band"},
      {5, 36, {}, "below it"},
      {11, 34, {}, "past its span"},
  };
  for (const auto& p : probes) EXPECT_EQ(test::px(screen, p.x, p.y), p.want) << p.what;

  // Marks divider index 0, the vertical one, as hovered. The horizontal one checked below still
  // draws its idle line.
  ctx().hoveredDivider = 0;
  engine::Image lit = target(40, 40);
  drawTileDividers(lit);
  EXPECT_EQ(test::px(lit, 19, 10), (engine::Color{255, 0, 0, 255})) << "the hovered divider keeps the accent's alpha";
  EXPECT_EQ(test::px(lit, 5, 34), idleLine);
}

}  // namespace
}  // namespace vorn
