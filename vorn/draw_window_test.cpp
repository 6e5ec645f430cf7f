/*
 * Tests window drawing through Draw and the helpers it uses, checked by reading pixels of small
 * screens and the windows' repaint counters. The WindowDrawing fixture gives a 200 × 150 screen
 * with shadows off. Its plain helper builds windows of one flat colour, so a pixel tells which
 * window covered it. Cases cover repainting only dirty windows, refresh intervals and the pixel
 * budget, collecting open lists, drawing order and opacity, non-finite geometry, and title bar
 * caching and hover. They also cover tooltip placement and dropdown list scrolling. Several tests
 * put shared context back at their end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "vorn/draw_testing.h"

namespace vorn {
namespace {

using test::openWindow;
using test::px;
using namespace std::chrono_literals;

// SetUp stops early when the base fixture has skipped the test. TearDown turns shadows back on for
// later tests.
class WindowDrawing : public test::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    if (IsSkipped()) return;
    SetScreenSize(200, 150);
    ctx().shadowsEnabled = false;
  }
  void TearDown() override {
    ctx().shadowsEnabled = true;
    DrawFixture::TearDown();
  }

  // A plain window: one background colour, no title bar, no border, no shadow.
  WindowRef plain(float x, float y, float w, float h, Color bg) {
    // Everything that would draw over the background is turned off, so the window's whole area is
    // BGColor.
    auto win = openWindow(x, y, w, h);
    win->TitleHeight = 0;
    win->Fillet = 0;
    win->BorderPad = 0;
    win->Resizable = false;
    win->Outlined = false;
    win->BGColor = bg;
    return win;
  }
};

TEST(WindowGeometry, SizesAndThumbs) {
  // renderImageSize rounds each side up and keeps it at least 1, so 10.5 × 0.2 becomes 11 × 1. A
  // 200 track over content 1000 gives a 40 thumb: 200 × 200 / 1000.
  EXPECT_EQ(renderImageSize(10.5f, 0.2f), (std::pair{11, 1}));
  const scrollThumb t = placeScrollThumb(200, 1000, 400, 1);
  EXPECT_EQ(t.offset, 80);  // (200 - 40) x 400 / 800
}

TEST_F(WindowDrawing, RepaintsOnlyWhenDirty) {
  auto win = plain(10, 10, 60, 40, Color{200, 0, 0, 255});
  engine::Image screen = target(200, 150);
  int hooked = 0;
  // The hook fires once per repaint, so two repaints give two calls.
  ctx().repaintHook = [&](const RepaintStats&) { ++hooked; };
  Draw(screen);
  EXPECT_EQ(win->repaintStats.Count, 1u);
  EXPECT_FALSE(win->Dirty);
  Draw(screen);
  Draw(screen);
  EXPECT_EQ(win->repaintStats.Count, 1u) << "a clean window with its image is not repainted";
  markDirty(win.get());
  Draw(screen);
  Draw(screen);
  EXPECT_EQ(win->repaintStats.Count, 2u) << "a dirty one exactly once";
  EXPECT_EQ(hooked, 2);
  EXPECT_EQ(win->repaintStats.LastPixels, 60 * 40);
  EXPECT_EQ(win->repaintStats.LastReason, "window");
  EXPECT_EQ(px(screen, 20, 20), (engine::Color{200, 0, 0, 255}));
  ctx().repaintHook = nullptr;

  // An animated progress bar repaints its window every frame.
  auto bar = NewProgressBar();
  bar->Indeterminate = true;
  win->AddItem(bar);
  ASSERT_TRUE(win->HasIndeterminate);
  Draw(screen);
  Draw(screen);
  Draw(screen);
  // Two earlier repaints, plus one for each of the three animated frames.
  EXPECT_EQ(win->repaintStats.Count, 5u);
}

TEST_F(WindowDrawing, CleanWindowsKeepTheirOpenListsFound) {
  auto win = plain(10, 10, 150, 100, Color{200, 0, 0, 255});
  auto column = NewColumn();
  auto d = NewDropdown();
  d->Size = {120, 20};
  d->Options = {"One", "Two"};
  column->AddItem(d);
  win->AddItem(column);
  engine::Image screen = target(200, 150);
  // Draws a frame and reports whether d is the only list in the frame's set.
  auto listed = [&] {
    Draw(screen);
    return ctx().frameDropdowns.size() == 1 && ctx().frameDropdowns[0].item == d;
  };
  EXPECT_FALSE(listed());
  EXPECT_FALSE(listed()) << "clean, nothing open";

  d->Open = true;
  markDirty(d.get());
  EXPECT_TRUE(listed()) << "the repaint finds the open list";
  EXPECT_TRUE(listed()) << "and a clean frame keeps it";
  EXPECT_TRUE(listed());
  EXPECT_EQ(ctx().frameDropdowns[0].offset, (point{d->DrawRect.X0, d->DrawRect.Y0}));

  d->Open = false;
  markDirty(d.get());
  EXPECT_FALSE(listed()) << "closed";
  EXPECT_FALSE(listed());
  d->Open = true;
  d->Invisible = true;
  markDirty(d.get());
  EXPECT_FALSE(listed()) << "hidden";
  // One repaint each for the first frame and the three changes. The clean frames in between reuse
  // the stored list.
  EXPECT_EQ(win->repaintStats.Count, 4u);
}

TEST_F(WindowDrawing, RefreshIntervalHoldsRepaintsBack) {
  auto win = plain(10, 10, 60, 40, Color{200, 0, 0, 255});
  win->refreshInterval = 1h;
  engine::Image screen = target(200, 150);
  Draw(screen);
  ASSERT_EQ(win->repaintStats.Count, 1u);
  // With an interval set, markDirty leaves refreshPending rather than a repaint. Moving
  // lastRefresh two hours back makes the refresh due.
  markDirty(win.get());
  EXPECT_TRUE(win->refreshPending);
  Draw(screen);
  EXPECT_EQ(win->repaintStats.Count, 1u) << "the interval has not passed";
  win->lastRefresh = std::chrono::steady_clock::now() - 2h;
  Draw(screen);
  EXPECT_EQ(win->repaintStats.Count, 2u);
  EXPECT_FALSE(win->refreshPending);
}

// Calls shouldDeferRepaint directly with a 30,000-pixel window. At 980,000 already spent it is
// deferred, while at 970,000 it may reach exactly 1,000,000. Interactive, animating and
// long-waiting windows are repainted past the budget. Each deferral adds one to DeferredFrames,
// and each repaint adds the window's pixels to the budget.
TEST_F(WindowDrawing, RepaintBudgetDefersPatientWindows) {
  const Time now = std::chrono::steady_clock::now();
  auto win = plain(0, 0, 200, 150, Color{1, 2, 3, 255});  // 30,000 pixels
  win->Render = acquireRenderTarget(200, 150);
  win->DeferRepaint = true;
  win->Dirty = true;
  struct Case {
    const char* what;
    std::int64_t budget;
    bool interactive, indeterminate;
    Duration waited;
    bool deferred;
    std::int64_t after;
  };
  const Case cases[] = {
      {"over a million", 980000, false, false, 0ms, true, 980000},
      {"first repaint of the frame", 0, false, false, 0ms, false, 30000},
      {"still within the budget", 970000, false, false, 0ms, false, 1000000},
      {"interactive", 980000, true, false, 0ms, false, 1010000},
      {"animating", 980000, false, true, 0ms, false, 1010000},
      {"asked 50 ms ago", 980000, false, false, 50ms, false, 1010000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win->HasIndeterminate = c.indeterminate;
    // Sets the repaint request back by the case's wait, so the request is that old.
    win->repaintRequested = now - c.waited;
    std::int64_t budget = c.budget;
    const auto deferredBefore = win->repaintStats.DeferredFrames;
    EXPECT_EQ(shouldDeferRepaint(win.get(), now, c.interactive, budget), c.deferred);
    EXPECT_EQ(budget, c.after);
    EXPECT_EQ(win->repaintStats.DeferredFrames, deferredBefore + (c.deferred ? 1 : 0));
  }
  // A clean window is not deferred and spends nothing.
  win->Dirty = false;
  std::int64_t budget = 5;
  EXPECT_FALSE(shouldDeferRepaint(win.get(), now, false, budget)) << "nothing to repaint";
  EXPECT_EQ(budget, 5);
}

TEST_F(WindowDrawing, DrawingOrderAndOpacity) {
  // D (docked) under A under B; each later window covers the earlier.
  auto d = plain(0, 0, 100, 100, Color{0, 0, 200, 255});
  d->Docked = true;
  auto a = plain(40, 40, 100, 60, Color{0, 200, 0, 255});
  auto b = plain(80, 60, 100, 60, Color{200, 0, 0, 255});
  ctx().windows = {a, b, d};  // the docked one is listed last and still drawn first
  // A divider band is added so its pixel can be checked over the docked window, and it is removed
  // right after the frame.
  ctx().tileDividers.push_back(tileDivider{1, 20, 0, 150, 4, 0, nullptr});
  engine::Image screen = target(200, 150, {255, 255, 255, 255});
  Draw(screen);
  ctx().tileDividers.clear();
  EXPECT_EQ(px(screen, 10, 10), (engine::Color{0, 0, 200, 255}));
  EXPECT_EQ(px(screen, 18, 120), (engine::Color{24, 27, 32, 255})) << "the divider's band over the docked window";
  EXPECT_EQ(px(screen, 50, 50), (engine::Color{0, 200, 0, 255}));
  EXPECT_EQ(px(screen, 90, 70), (engine::Color{200, 0, 0, 255}));

  // Opacity 0.5 over white is a true fade: every channel halfway to white.
  b->Opacity = 0.5f;
  engine::Image faded = target(200, 150, {255, 255, 255, 255});
  Draw(faded);
  EXPECT_TRUE(engine::testing::near(px(faded, 150, 110), engine::Color{228, 128, 128, 255}, 1))
      << ::testing::PrintToString(px(faded, 150, 110));
  // Opacity 0: nothing shown, though a dirty window is still repainted.
  b->Opacity = 0;
  markDirty(b.get());
  const auto count = b->repaintStats.Count;
  engine::Image fresh = target(200, 150, {255, 255, 255, 255});
  Draw(fresh);
  EXPECT_EQ(px(fresh, 150, 110), (engine::Color{255, 255, 255, 255}));
  EXPECT_EQ(b->repaintStats.Count, count + 1);
}

// Geometry and values that are not finite (or far past any screen) in a window, its flows
// and its items: the frame is drawn, the poisoned window shows nothing it should not, and the
// window beside it is drawn as ever.
TEST_F(WindowDrawing, NonFiniteGeometryAndValuesDrawNothingBroken) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Parts {
    WindowRef window;
    ItemRef column, label, button, input, slider, progress, check, editor;
  };
  const struct {
    const char* name;
    std::function<void(Parts&)> poison;
  } cases[] = {
      {"window x NaN", [&](Parts& p) { p.window->Position.X = nan; }},
      {"window y -inf", [&](Parts& p) { p.window->Position.Y = -inf; }},
      {"window width inf", [&](Parts& p) { p.window->Size.X = inf; }},
      {"window height 1e30", [&](Parts& p) { p.window->Size.Y = 1e30f; }},
      {"window scroll NaN", [&](Parts& p) { p.window->Scroll = {nan, nan}; }},
      {"window opacity NaN", [&](Parts& p) { p.window->Opacity = nan; }},
      {"window fillet and border NaN", [&](Parts& p) { p.window->Fillet = p.window->Border = nan; }},
      {"shadow size inf", [&](Parts& p) { p.window->ShadowSize = inf; }},
      {"title height NaN", [&](Parts& p) { p.window->TitleHeight = nan; }},
      {"column scroll -inf", [&](Parts& p) { p.column->Scroll.Y = -inf; }},
      {"label position NaN", [&](Parts& p) { p.label->Position = {nan, nan}; }},
      {"label font size inf", [&](Parts& p) { p.label->FontSize = inf; }},
      {"button size inf", [&](Parts& p) { p.button->Size = {inf, inf}; }},
      {"button fillet NaN", [&](Parts& p) { p.button->Fillet = nan; }},
      {"input size NaN", [&](Parts& p) { p.input->Size = {nan, 20}; }},
      {"slider range NaN", [&](Parts& p) { p.slider->MinValue = nan; p.slider->Value = inf; }},
      {"progress value -inf", [&](Parts& p) { p.progress->Value = -inf; }},
      {"check box border 1e30", [&](Parts& p) { p.check->Border = 1e30f; }},
      {"editor width NaN", [&](Parts& p) { p.editor->Size.X = nan; }},
      {"editor font size -inf", [&](Parts& p) { p.editor->FontSize = -inf; }},
      {"editor line spacing inf", [&](Parts& p) { p.editor->LineSpace = inf; }},
  };
  // Shadows are on here so the poisoned shadow size reaches the drawing code.
  ctx().shadowsEnabled = true;
  // Each case builds a fresh window holding one of each kind of item, with a plain window beside
  // it, then poisons one value and draws two frames.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parts p;
    p.window = openWindow(10, 10, 90, 120);
    p.label = NewLabel("Bait");
    p.button = NewButton();
    p.button->Text = "Cast";
    p.input = NewInput();
    p.input->Text = "worms";
    p.slider = std::make_shared<itemData>(ctx().currentTheme->Slider);
    p.slider->Theme = ctx().currentTheme;
    p.slider->MaxValue = 10, p.slider->Value = 4, p.slider->Size = {80, 16};
    p.progress = NewProgressBar();
    p.progress->Value = 0.5f, p.progress->Size = {80, 10};
    p.check = NewCheckbox();
    p.editor = NewText().first;
    p.editor->EditableText = p.editor->Multiline = p.editor->WordWrap = true;
    p.editor->Text = "Two perch\nfrom the mill pond";
    p.editor->Size = {80, 40};
    p.column = NewColumn({p.label, p.button, p.input, p.slider, p.progress, p.check, p.editor});
    p.column->Scrollable = true;
    p.window->AddItem(p.column);
    auto beside = plain(130, 80, 50, 40, Color{200, 0, 0, 255});
    Focus(p.editor);  // its caret and selection drawn as well
    p.editor->CursorPos = 4;
    c.poison(p);
    markDirty(p.window.get());
    engine::Image screen = target(200, 150, {255, 255, 255, 255});
    Draw(screen);
    Draw(screen);
    // The plain window must show its colour, and a point right of the poisoned window must stay
    // white.
    EXPECT_EQ(px(screen, 155, 100), (engine::Color{200, 0, 0, 255})) << "the window beside it";
    EXPECT_EQ(px(screen, 195, 60), (engine::Color{255, 255, 255, 255})) << "the screen right of the poisoned window";
    // Windows are freed and the active window dropped, so the next case starts from an empty
    // screen.
    ClearFocus(p.editor);
    for (const auto& w : ctx().windows) deallocate(w.get());
    ctx().windows.clear();
    ctx().activeWindow = nullptr;
  }
}

TEST_F(WindowDrawing, UncachedAndTinyWindows) {
  auto direct = plain(10, 10, 50, 50, Color{0, 0, 200, 255});
  direct->NoCache = true;
  // tiny is 0.4 wide with a shadow. It gets no render target, its shadow darkens the pixel left of
  // it, and x 100 shows no green background, only the same shadow as x 99.
  auto tiny = plain(100, 10, 0.4f, 50, Color{0, 200, 0, 255});
  tiny->ShadowSize = 8;
  tiny->ShadowColor = Color{0, 0, 0, 255};
  ctx().shadowsEnabled = true;
  engine::Image screen = target(200, 150, {255, 255, 255, 255});
  Draw(screen);
  EXPECT_EQ(direct->Render, nullptr) << "a NoCache window at opacity 1 never takes a render target";
  EXPECT_EQ(px(screen, 30, 30), (engine::Color{0, 0, 200, 255}));
  EXPECT_EQ(tiny->Render, nullptr) << "under a pixel wide: no render target";
  EXPECT_LT(px(screen, 98, 30).r, 255) << "but its shadow";
  EXPECT_EQ(px(screen, 100, 30).g, px(screen, 99, 30).g) << "and no background";
}

TEST_F(WindowDrawing, TitleBarIsCachedByItsKey) {
  auto win = openWindow(10, 10, 150, 100);
  win->TitleHeight = 24;
  win->Maximizable = true;
  win->Movable = win->ShowDragbar = true;
  win->DragbarSpacing = 0;
  win->Title = std::string(100, 'x');  // 600 pixels in the fixed font: too wide to draw
  win->TitleBGColor = Color{10, 10, 10, 255};
  engine::Image screen = target(200, 150);
  Draw(screen);
  EXPECT_EQ(win->titleRenderCount, 1u);
  markDirty(win.get());
  Draw(screen);
  EXPECT_EQ(win->titleRenderCount, 1u) << "a repaint with the same key reuses the title image";
  // The grip starts at T / 1.5 = 16 when the title is not drawn, lines 5 apart.
  const engine::Color grip = libraryColor(windowTemplate(win.get()).DragbarColor);
  EXPECT_EQ(px(screen, 10 + 16, 20), grip);
  EXPECT_EQ(px(screen, 10 + 21, 20), grip);
  EXPECT_NE(px(screen, 10 + 18, 20), grip);

  // Setting HoverMax changes the key and repaints the bar. Drawing clears the flag, so the next
  // repaint changes the key back.
  win->HoverMax = true;
  markDirty(win.get());
  Draw(screen);
  EXPECT_EQ(win->titleRenderCount, 2u);
  EXPECT_FALSE(win->HoverMax) << "cleared after the title bar showed it";
  markDirty(win.get());
  Draw(screen);
  EXPECT_EQ(win->titleRenderCount, 3u) << "and shown plain again";
}

// Pointing at the maximise button, the search button or the grip lights it in the cached
// title bar, and leaving puts it out again.
TEST_F(WindowDrawing, TitleButtonsLightWhenPointedAt) {
  auto win = openWindow(10, 10, 180, 100);
  win->Maximizable = win->Searchable = win->ShowDragbar = true;
  win->Title.clear();
  // A copied theme makes the title buttons and grip green and the hover colour magenta over a dark
  // bar, so lit pixels have red and blue well above green.
  auto look = std::make_shared<Theme>(*ctx().currentTheme);
  look->Window.TitleBGColor = Color{10, 10, 10, 255};
  look->Window.TitleColor = look->Window.DragbarColor = Color{0, 200, 0, 255};
  look->Window.HoverTitleColor = Color{255, 0, 255, 255};
  win->Theme = look;
  win->TitleBGColor = Color{};
  engine::Image screen = target(200, 150);
  // in drives the pointer: each frame moves it, advances one input tick and draws.
  test::Ticks in;
  // Pixels of the hover colour (blended or not) inside a rectangle of the screen.
  auto lit = [&](rect r) {
    int n = 0;
    for (int y = static_cast<int>(r.Y0); y < static_cast<int>(r.Y1); ++y) {
      for (int x = static_cast<int>(r.X0); x < static_cast<int>(r.X1); ++x) {
        const engine::Color c = px(screen, x, y);
        if (c.r > c.g + 60 && c.b > c.g + 60) ++n;
      }
    }
    return n;
  };
  auto frameWithPointerAt = [&](point p) {
    in.move(p.X, p.Y);
    in.tick();
    Draw(screen);
  };
  const point outside{5, 140};
  // Each part is checked unlit, then lit with the pointer at its centre, then unlit again.
  const std::pair<const char*, rect> parts[] = {
      {"maximise", maxRect(win.get())}, {"search", searchRect(win.get())}, {"grip", dragbarRect(win.get())}};
  for (const auto& [what, r] : parts) {
    ASSERT_LT(r.X0, r.X1) << what;
    frameWithPointerAt(outside);
    ASSERT_EQ(lit(r), 0) << what;
    frameWithPointerAt({(r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2});
    EXPECT_GT(lit(r), 0) << what << " lights up";
    frameWithPointerAt(outside);
    EXPECT_EQ(lit(r), 0) << what << " goes out";
  }
  // With the pointer staying outside, nothing changes and the window is not repainted.
  const std::uint64_t repaints = win->repaintStats.Count;
  frameWithPointerAt(outside);
  EXPECT_EQ(win->repaintStats.Count, repaints) << "no repaint while nothing changes";
}

TEST(Tooltips, Placement) {
  ctx().screenWidth = 400, ctx().screenHeight = 300;
  struct Case {
    const char* what;
    rect drawn;
    float bw, bh;
    point at;
  };
  // On a 400 × 300 screen with a 4-pixel pad, below the item means its bottom plus 4: 70 + 4 = 74.
  // Crossing the bottom puts the tip above: 260 − 30 − 4 = 226.
  const Case cases[] = {
      {"below the item", {50, 50, 150, 70}, 100, 30, {50, 74}},
      {"above when it would cross the bottom", {50, 260, 150, 280}, 100, 30, {50, 226}},
      {"never above the top", {50, 10, 150, 290}, 100, 30, {50, 0}},
      {"moved left to end at the right edge", {350, 50, 390, 70}, 100, 30, {300, 74}},
      {"never past the left edge", {350, 50, 390, 70}, 500, 30, {0, 74}},
  };
  for (const Case& c : cases) EXPECT_EQ(tooltipPosition(c.drawn, c.bw, c.bh), c.at) << c.what;
  // The screen size is put back for later tests.
  ctx().screenWidth = ctx().screenHeight = 1024;
}

TEST_F(WindowDrawing, TooltipWaitsForOpenLists) {
  auto win = plain(0, 0, 200, 150, Color{0, 0, 0, 255});
  auto button = NewButton();
  button->Size = {60, 20};
  button->SetTooltip("A tip");
  win->AddItem(button);
  ctx().hoveredItem = button;
  engine::Image screen = target(200, 150);
  Draw(screen);
  // A point just inside the box under the button: 2 right of its left edge, and 6 below its
  // bottom, past the 4-pixel pad.
  const int boxX = saturateInt(button->DrawRect.X0) + 2, boxY = saturateInt(button->DrawRect.Y1) + 6;
  EXPECT_EQ(px(screen, boxX, boxY), (engine::Color{16, 18, 22, 255}));

  // An open context menu in the overlays must hide the tooltip.
  auto menu = NewDropdown();
  menu->contextMenu = true;
  menu->Options = {"One"};
  menu->Open = true;
  menu->DrawRect = {150, 100, 150, 100};
  ctx().overlays.push_back(menu);
  engine::Image again = target(200, 150);
  Draw(again);
  EXPECT_NE(px(again, boxX, boxY), (engine::Color{16, 18, 22, 255})) << "no tooltip while a menu is open";
  ctx().hoveredItem = nullptr;
}

TEST_F(WindowDrawing, DropdownListScrollsAndClips) {
  auto d = NewDropdown();
  d->Size = {120, 20};
  for (int i = 0; i < 10; ++i) d->Options.push_back("Option " + std::to_string(i));
  d->MaxVisible = 3;
  d->HeaderCount = 1;
  d->Selected = 0;  // a heading: never highlighted
  d->HoverIndex = 4;
  d->Open = true;
  track(d);
  const auto look = themeStyle(d.get());
  const engine::Color list = libraryColor(look->Color), hover = libraryColor(look->HoverColor);
  ASSERT_NE(list, hover);
  // Three rows of 20 under the 20-high field at (10, 10), 120 wide.
  const dropdownLayout L = dropdownMenuLayout(d.get(), 10, 10);
  EXPECT_EQ(L.visible, 3);
  EXPECT_EQ(L.rowHeight, 20);
  EXPECT_EQ(L.bounds, (rect{10, 30, 130, 90}));

  engine::Image top = target(200, 150);
  drawDropdownOptions(d.get(), top, 10, 10, 0, 0, 200, 150);
  // Above the list nothing is drawn, and option 0, the selected heading, keeps the list colour.
  EXPECT_EQ(px(top, 50, 29), engine::Color{}) << "clipped to the list";
  EXPECT_EQ(px(top, 50, 40), list) << "the heading row is not highlighted";

  // Scrolled by a row and a half: option 1 starts half a row above the list; the three rows
  // drawn are options 1 to 3, the hovered option 4 is not among them.
  d->HoverIndex = 3;
  d->Scroll.Y = 30;
  engine::Image scrolled = target(200, 150);
  drawDropdownOptions(d.get(), scrolled, 10, 10, 0, 0, 200, 150);
  // Rows drawn are 20–40 (cut at 30), 40–60 and 60–80 for options 1 to 3. So y 70 is the hovered
  // option 3, and y 85 lies past the last drawn row.
  EXPECT_EQ(px(scrolled, 50, 70), hover);
  EXPECT_EQ(px(scrolled, 50, 58), list);
  EXPECT_EQ(px(scrolled, 50, 85), list);
  // The thumb: 60 x 60 / 200 = 18, raised to min(40, 60) = 40; offset (60 - 40) x 30 / 140,
  // so it covers rows 34 to 73.
  const int x = saturateInt(130 - L.scrollbarWidth / 2);
  // The thumb's premultiplied colour over a row keeps 63/255 of the row's red.
  EXPECT_NEAR(px(scrolled, x, 34).r, 96 + list.r * 63 / 255, 1);
  EXPECT_NEAR(px(scrolled, x, 73).r, 96 + hover.r * 63 / 255, 1) << "over the hovered row";
  EXPECT_EQ(px(scrolled, x, 33), list) << "above the thumb";
  EXPECT_EQ(px(scrolled, x, 74), hover) << "below it";
}

}  // namespace
}  // namespace vorn
