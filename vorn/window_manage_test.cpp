// The window list, opening and closing, stacking, placement beside an item, background
// tints and the repaint budget.

#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

class WindowManageTest : public test::Fixture {};

// A button of the window drawn at (200, 150)-(300, 180).
ItemRef buttonIn(const WindowRef& owner) {
  auto button = NewButton();
  owner->AddItem(button);
  // The rectangle is set after AddItem, so the placement tests read exactly these coordinates: the
  // right edge 300 plus a gap of 8 gives the popup's x of 308, and the top 150 gives its y.
  button->DrawRect = {200, 150, 300, 180};
  return button;
}

using test::openWindow;

// Builds a window without listing it. Callers list it with AddWindow, and a window that is never
// listed is what the Stacking test needs for its unlisted case.
WindowRef window(const char* title, bool open, bool first = false) {
  auto w = NewWindow();
  w->Title = title;
  w->Open = open;
  w->AlwaysDrawFirst = first;
  return w;
}

// Joins the titles of ctx().windows with single spaces, in list order, so the first listed window
// comes first. An empty list gives "".
std::string order() {
  std::string s;
  for (const auto& w : ctx().windows) s += (s.empty() ? "" : " ") + w->Title;
  return s;
}

TEST_F(WindowManageTest, Listing) {
  // Both windows are AlwaysDrawFirst, and B, added later, ends up before A.
  window("A", true, true)->AddWindow();
  window("B", true, true)->AddWindow();
  EXPECT_EQ(order(), "B A") << "an AlwaysDrawFirst window goes first of all";
  window("open", true)->AddWindow();
  // Among ordinary windows the closed one is placed before the open one. So "closed" precedes
  // "open" even though it was added after it.
  window("closed", false)->AddWindow();
  EXPECT_EQ(order(), "B A closed open") << "a closed window at the bottom of the ordinary ones";
  // AddWindow(true) places "back" ahead of the ordinary windows, just after the AlwaysDrawFirst
  // layer.
  window("back", true)->AddWindow(true);
  EXPECT_EQ(order(), "B A back closed open");

  // The last entry is the window titled "open". Adding it again must leave the count at 5.
  const WindowRef open = ctx().windows.back();
  open->AddWindow();
  EXPECT_EQ(ctx().windows.size(), 5u) << "listed once only";

  // The window is given a render image so that removing it can be seen to release it.
  open->Render = std::make_shared<engine::Image>();
  open->RemoveWindow();
  EXPECT_EQ(order(), "B A back closed");
  EXPECT_FALSE(open->Open);
  EXPECT_EQ(open->Render, nullptr) << "its render targets are released";
  // The window is no longer listed, so the second removal changes nothing and the count stays at
  // 4.
  open->RemoveWindow();  // only logs
  EXPECT_EQ(ctx().windows.size(), 4u);
}

TEST_F(WindowManageTest, Stacking) {
  for (const char* t : {"A", "B", "C"}) window(t, true, true)->AddWindow();
  window("D", true)->AddWindow();
  ASSERT_EQ(order(), "C B A D");
  // The list is "C B A D", so windows[0] is C. It is the first of the AlwaysDrawFirst layer and
  // moves to that layer's end, still before D.
  ctx().windows[0]->BringForward();
  EXPECT_EQ(order(), "B A C D") << "the first of the bottom layer moves to its end";
  EXPECT_EQ(ctx().activeWindow->Title, "C");
  // The list is now "B A C D", so windows[2] is C again. It is already last in its layer.
  ctx().windows[2]->BringForward();
  EXPECT_EQ(order(), "B A C D") << "the last of the layer stays";
  EXPECT_EQ(ctx().activeWindow->Title, "C") << "but becomes active";
  // windows[0] is B. It moves to the end of its layer, giving "A C B D", and becomes active.
  ctx().windows[0]->BringForward();
  EXPECT_EQ(order(), "A C B D");

  auto unlisted = window("U", true);
  unlisted->BringForward();
  EXPECT_EQ(ctx().activeWindow->Title, "B") << "an unlisted window is left alone";

  // The closed ordinary window E lands before the open D: "A C B E D".
  window("E", false)->AddWindow();
  ASSERT_EQ(order(), "A C B E D");
  ctx().windows.back()->BringForward();  // D active
  // D was active and last. After ToBack it sits before E, and E is asserted active even though it
  // is closed.
  ctx().windows.back()->ToBack();
  EXPECT_EQ(order(), "A C B D E");
  EXPECT_EQ(ctx().activeWindow->Title, "E") << "the window now last becomes active, though closed";
}

TEST_F(WindowManageTest, OpeningAndClosing) {
  auto a = openWindow(0, 0, 200, 200);
  auto b = openWindow(10, 10, 200, 200);
  int opened = 0, closed = 0, changes = 0;
  bool allow = false;
  b->OnOpen = [&] { ++opened; };
  b->OnClose = [&] { ++closed; };
  // BeforeClose returns allow, which starts false, so the first Close below is vetoed.
  b->BeforeClose = [&] { return allow; };
  ctx().windowChangeHook = [&] { ++changes; };
  // b is already open, so OnOpen is not run. It still becomes active with the repaint reason
  // "layout".
  b->MarkOpen();
  EXPECT_EQ(opened, 0) << "already open";
  EXPECT_EQ(ctx().activeWindow, b);
  EXPECT_EQ(b->repaintReason, "layout");

  auto dropdown = NewDropdown();
  dropdown->Open = true;
  b->AddItem(dropdown);
  b->Render = std::make_shared<engine::Image>();
  // The veto leaves everything as it was: b stays open, keeps its render image and stays active,
  // and the dropdown inside stays open.
  b->Close();
  EXPECT_TRUE(b->Open && b->Render && dropdown->Open) << "vetoed";
  EXPECT_EQ(ctx().activeWindow, b);
  allow = true;
  // Once allowed, the close also shuts the open dropdown inside b, drops b's render image and runs
  // OnClose once.
  b->Close();
  EXPECT_FALSE(b->Open || dropdown->Open);
  EXPECT_EQ(b->Render, nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ctx().activeWindow, a) << "the topmost open window";
  EXPECT_EQ(ctx().windows.back(), b) << "a closed window keeps its place";

  b->Toggle();
  EXPECT_TRUE(b->Open);
  EXPECT_EQ(opened, 1);
  // The hook has run three times over the four calls MarkOpen, vetoed Close, Close and Toggle.
  EXPECT_EQ(changes, 3);
}

TEST_F(WindowManageTest, PlacementBesideAnItem) {
  SetScreenSize(1280, 800);
  auto owner = openWindow(100, 100, 200, 200);
  auto button = buttonIn(owner);
  auto popup = NewWindow();
  popup->Size = {150, 100};
  popup->MarkOpenNear(button);
  EXPECT_EQ(popup->Position, (point{308, 150})) << "8 right of the item";
  EXPECT_TRUE(popup->Open);

  // Against the screen's right and bottom edges the right and lower places overlap the
  // owner; the left one does not.
  owner->Position = {1080, 600};
  button->DrawRect = {1085, 700, 1180, 780};
  popup->Close();
  popup->Size = {80, 80};
  popup->MarkOpenNear(button);
  // The button now spans 1085–1180 by 700–780. The popup goes to its left: x = 1085 − 80 − 8 =
  // 997, with its top at the button's top, 700.
  EXPECT_EQ(popup->Position, (point{1085 - 80 - 8, 700}));
}

TEST_F(WindowManageTest, MaximizeAndToggleNear) {
  SetScreenSize(1280, 800);
  auto w = openWindow(100, 100, 200, 200);
  // A zone is set first so the test can see Maximize drop it.
  w->SetZone(HZone{3}, VZone{3});
  int resized = 0;
  w->OnResize = [&] { ++resized; };
  w->Maximize();
  EXPECT_EQ(w->zone, nullptr);
  EXPECT_EQ(w->Position, point{});
  EXPECT_EQ(w->Size, (point{1280, 800}));
  EXPECT_EQ(resized, 1);

  auto owner = openWindow(100, 100, 200, 200);
  auto button = buttonIn(owner);
  auto popup = NewWindow();
  popup->Size = {150, 100};
  // The window is closed, so ToggleNear opens it beside the button, at the same (308, 150) as
  // MarkOpenNear.
  popup->ToggleNear(button);
  EXPECT_TRUE(popup->Open);
  EXPECT_EQ(popup->Position, (point{308, 150}));
  popup->ToggleNear(button);
  EXPECT_FALSE(popup->Open);
  popup->SetZone(HZone{0}, VZone{0});
  popup->ToggleNear(button);
  EXPECT_TRUE(popup->Open);
  // With zone (0, 0) the anchor is the screen corner. updateZonePosition centres the 150×100
  // window there (−75, −50) and clamps that to (0, 0).
  EXPECT_EQ(popup->Position, point{}) << "a zoned window opens at its zone";
}

TEST_F(WindowManageTest, ColoursAndIntervals) {
  auto w = NewWindow();
  w->BackgroundTransparency = 0.92f;
  // The expected values match an alpha of 255 × 0.08 ≈ 20, with each channel scaled by 20/255 and
  // truncated. For example 200 × 20 / 255 ≈ 15.7 gives 15.
  EXPECT_EQ(backgroundTint(*w, Color{100, 200, 50, 255}), (Color{7, 15, 3, 20}));
  w->BackgroundTransparency = 1.5f;
  // A transparency above 1 gives the all-zero colour.
  EXPECT_EQ(backgroundTint(*w, Color{100, 200, 50, 255}), Color{});
  EXPECT_EQ(BackgroundColor(nullptr), Color{});
  EXPECT_EQ(BackgroundColor(w.get()), ctx().currentTheme->Window.BGColor) << "a zero colour is the theme's";
  w->BGColor = Color{1, 2, 3, 4};
  EXPECT_EQ(BackgroundColor(w.get()), (Color{1, 2, 3, 4}));

  // A negative interval is read back as zero.
  w->SetRefreshInterval(std::chrono::milliseconds(-5));
  EXPECT_EQ(w->RefreshInterval(), Duration::zero());
  w->refreshPending = true;
  w->Dirty = false;
  // Setting an interval while a refresh is pending clears the pending flag and marks the window
  // dirty.
  w->SetRefreshInterval(Duration::zero());
  EXPECT_TRUE(w->Dirty && !w->refreshPending);
}

// The budget needs render targets of real sizes, so a GPU context.
class RepaintBudgetTest : public test::Fixture {
 protected:
  void SetUp() override {
    test::Fixture::SetUp();
    // One hidden 64×64 window is opened and kept in the shared slot, so later tests reuse its
    // OpenGL context.
    if (!engine::testing::sharedWindow().isOpen()) {
      auto win = engine::Window::open(
          engine::WindowOptions{.title = "vorn test", .width = 64, .height = 64, .vsync = false, .hidden = true});
      // GTEST_SKIP inside SetUp skips the test body when no context can be created.
      if (!win) GTEST_SKIP() << "no OpenGL context: " << win.error().text();
      engine::testing::sharedWindow() = std::move(*win);
    }
  }
};

TEST_F(RepaintBudgetTest, PostponesPastAMillionPixels) {
  auto image = [](int w, int h) { return std::make_shared<engine::Image>(engine::testing::makeImage(w, h)); };
  auto a = openWindow(0, 0, 800, 600);
  auto b = openWindow(0, 0, 900, 700);
  // An hour past the zero Time, so subtracting 10 ms below still gives a time after Time{}.
  const Time now = Time{} + std::chrono::hours(1);
  for (const auto& w : {a, b}) {
    w->DeferRepaint = w->Dirty = true;
    w->repaintRequested = now - std::chrono::milliseconds(10);
  }
  a->Render = image(800, 600);
  b->Render = image(900, 700);
  std::int64_t budget = 0;
  // a is 800 × 600 = 480,000 pixels. It fits an empty budget, so it is painted now and its pixels
  // are added.
  EXPECT_FALSE(shouldDeferRepaint(a.get(), now, false, budget));
  EXPECT_EQ(budget, 480'000);
  // b would add 900 × 700 = 630,000 pixels. It is deferred, the budget is left unchanged, and b's
  // deferred frame count becomes 1.
  EXPECT_TRUE(shouldDeferRepaint(b.get(), now, false, budget)) << "480,000 + 630,000 > 1,000,000";
  EXPECT_EQ(budget, 480'000);
  EXPECT_EQ(b->repaintStats.DeferredFrames, 1u);

  budget = 480'000;
  // At now + 40 ms the request is 50 ms old, and b is painted despite the full budget.
  EXPECT_FALSE(shouldDeferRepaint(b.get(), now + std::chrono::milliseconds(40), false, budget))
      << "50 ms after its request it is repainted regardless";
  budget = 480'000;
  EXPECT_FALSE(shouldDeferRepaint(b.get(), now, true, budget)) << "an interactive window never waits";
  budget = 480'000;
  // The 900×700 window now has a 900×699 target, and a target of a different size is not deferred.
  b->Render = image(900, 699);
  EXPECT_FALSE(shouldDeferRepaint(b.get(), now, false, budget)) << "a target of another size never waits";

  budget = 0;
  b->Dirty = false;
  // A window that is not dirty is neither deferred nor charged, so the budget stays 0.
  EXPECT_FALSE(shouldDeferRepaint(b.get(), now, false, budget));
  EXPECT_EQ(budget, 0) << "nothing to repaint";

  RepaintStats seen;
  ctx().repaintHook = [&](const RepaintStats& st) { seen = st; };
  a->Title = "Chat";
  a->repaintReason = "item";
  // Two records add up to 480,000 + 10 = 480,010 pixels over a count of 2. The "item" reason goes
  // to the first record, and the second falls back to "window".
  recordRepaint(a.get(), std::chrono::steady_clock::now(), 480'000);
  recordRepaint(a.get(), std::chrono::steady_clock::now(), 10);
  EXPECT_EQ(seen.Title, "Chat");
  EXPECT_EQ(seen.Count, 2u);
  EXPECT_EQ(seen.Pixels, 480'010u);
  EXPECT_EQ(seen.LastPixels, 10);
  EXPECT_EQ(seen.LastReason, "window") << "the reason is used once";
  EXPECT_EQ(a->repaintRequested, Time{});
  a->Render = b->Render = nullptr;
}

TEST_F(WindowManageTest, RenderImageSize) {
  // 10.5 rounds up to 11, and 0.2 rounds up to at least 1.
  EXPECT_EQ(renderImageSize(10.5f, 0.2f), (std::pair{11, 1}));
  // NaN and negative sizes both become 1.
  EXPECT_EQ(renderImageSize(std::nanf(""), -3), (std::pair{1, 1}));
}

}  // namespace
}  // namespace vorn
