/*
 * Tests the game-loop parts that need no GPU, then the loop itself on the shared hidden window.
 * The parts are the fixed-step tick clock, the frame pacer, letterboxing, scancode mapping and the
 * termination error. The loop tests drive `window_.run` with a game that records each call. That
 * game ends the loop by returning its `result` from update number `stopAfter`. It checks the tick
 * order, the screen size handed to draw and the sizes passed to layout.
 */
#include "engine/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/loop_internal.h"
#include "engine/window_testing.h"

namespace engine {
namespace {

// Integer division truncates 16666666.67 to 16666666, so one of these is slightly shorter than a
// real tick; the clock tests rely on that shortfall.
constexpr std::int64_t tickNanos = 1'000'000'000 / 60;  // a little under 1/60 s

TEST(TickClock, RunsOneTickFirstThenWholeTicksAndCapsCatchUp) {
  detail::TickClock c;
  // A fresh clock yields one tick even for zero elapsed time, so the first frame always updates.
  EXPECT_EQ(c.advance(0), 1);
  EXPECT_EQ(c.advance(tickNanos), 0) << "16666666 ns is a hair short of a tick";
  // 16666666 + 1 = 16666667 ns passes the 16666666.67 ns tick, so one tick falls due.
  EXPECT_EQ(c.advance(1), 1) << "the remainder carries over";
  EXPECT_EQ(c.advance(tickNanos * 3 + 3), 3);
  // A negative step yields no ticks.
  EXPECT_EQ(c.advance(-5), 0);
  EXPECT_EQ(c.advance(1'000'000'000), maxCatchUpTicks) << "a long stall is not replayed";
  // Only the stall's leftover time is dropped; these 8333333 ns stay and count toward the loop
  // below.
  EXPECT_EQ(c.advance(tickNanos / 2), 0) << "and its remainder is dropped";
  int total = 0;
  for (int i = 0; i < 600; ++i) total += c.advance(1'000'000'000 / 600);
  // 8333333 + 600 × 1666666 = 1008332933 ns, which lies between 60 and 61 ticks.
  EXPECT_EQ(total, 60) << "a second of small frames is exactly 60 ticks";
}

TEST(TickClock, TellsWhenTheNextTickIsDue) {
  detail::TickClock c;
  c.advance(0);
  // One tick is 16666666.67 ns, which rounds up to 16666667 = tickNanos + 1.
  EXPECT_EQ(c.nanosUntilNextTick(), tickNanos + 1) << "rounded up: a tick is 16666666.67 ns";
  c.advance(10'000'000);
  // 16666667 − 10000000 leaves 6666667 ns.
  EXPECT_EQ(c.nanosUntilNextTick(), tickNanos + 1 - 10'000'000);
  // Adding the 6666667 ns that remained lands exactly on the tick, so a full interval is due
  // again.
  c.advance(tickNanos - 10'000'000 + 1);  // the tick that was due
  EXPECT_EQ(c.nanosUntilNextTick(), tickNanos + 1);
}

TEST(FramePacer, OneFramePerIntervalWithoutBursts) {
  detail::FramePacer p(10);
  p.restart(100);
  EXPECT_TRUE(p.frameDue(100));
  EXPECT_FALSE(p.frameDue(105));
  EXPECT_EQ(p.nextFrame(), 110);
  // A frame served at 112 schedules the next one at 120, not 122.
  EXPECT_TRUE(p.frameDue(112)) << "a late wake-up keeps the cadence";
  EXPECT_EQ(p.nextFrame(), 120);
  EXPECT_TRUE(p.frameDue(175));
  // At 175 the pacer is five intervals behind; it grants one frame now instead of replaying the
  // missed ones.
  EXPECT_EQ(p.nextFrame(), 175) << "far behind: due again at once, not five times";
  EXPECT_TRUE(p.frameDue(175));
  // The frame at 175 restarts the schedule from there, so the next is due at 185.
  EXPECT_FALSE(p.frameDue(180));
  // A refresh rate of 0 falls back to a 60 Hz interval.
  EXPECT_EQ(detail::refreshIntervalNanos(0), 1'000'000'000 / 60) << "unknown rate: 60 Hz";
  EXPECT_EQ(detail::refreshIntervalNanos(144), 1'000'000'000 / 144);
}

TEST(Letterbox, KeepsAspectAndMapsThePointerBack) {
  // Each case gives the window size, the logical size, the expected drawn rectangle as x0, y0, x1,
  // y1, and one pointer position with its logical equivalent.
  struct Case {
    Size outside, logical;
    Rect pixels;
    Point window, logicalPoint;
  } cases[] = {
      {{1280, 800}, {1280, 800}, {0, 0, 1280, 800}, {10, 20}, {10, 20}},
      {{2560, 1600}, {1280, 800}, {0, 0, 2560, 1600}, {100, 50}, {50, 25}},
      {{1600, 800}, {1280, 800}, {160, 0, 1440, 800}, {160, 400}, {0, 400}},   // bars left and right
      {{1280, 1000}, {1280, 800}, {0, 100, 1280, 900}, {640, 100}, {640, 0}},  // bars above and below
  };
  for (const Case& c : cases) {
    // Third case: the scale is the smaller of 1600/1280 and 800/800, so 1. The 1280-wide picture
    // leaves 320 pixels, 160 per side, and pointer x 160 maps to logical 0.
    const detail::Letterbox b = detail::letterbox(c.outside, c.logical);
    EXPECT_EQ(b.pixels(), c.pixels);
    EXPECT_EQ(b.toLogical(c.window), c.logicalPoint);
  }
}

TEST(Scancodes, MapToPhysicalKeys) {
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_W), Key::W);
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_0), Key::Digit0);
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_9), Key::Digit9);
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_F24), Key::F24);
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_KP_7), Key::Numpad7);
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_RGUI), Key::MetaRight);
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_GRAVE), Key::Backquote);
  // Keys with no engine equivalent map to nullopt.
  EXPECT_EQ(detail::keyFromScancode(SDL_SCANCODE_MUTE), std::nullopt);
}

TEST(Termination, IsRecognisedAlsoWhenWrapped) {
  EXPECT_TRUE(isTermination(termination()));
  EXPECT_TRUE(isTermination(base::Error::wrap("screenshot", termination())));
  // The error itself is recognised, not its wording: a plain error whose text mentions termination
  // is not one.
  EXPECT_FALSE(isTermination(base::Error("regular termination")));
}

// A game that records what the loop asks of it.
struct RecordingGame : Game {
  int updates = 0;
  int draws = 0;
  // The update number on which `result` is returned instead of success.
  int stopAfter = 3;
  // By default the game ends the loop with termination, which run reports as success.
  base::Status result = base::fail(termination());
  std::vector<Size> layouts;
  Size screenSeen;
  // The size layout returns; draw must receive a screen of this size.
  Size logical{40, 30};
  base::Status update(const Input& in) override {
    ++updates;
    // Tick numbers start at 1 and rise by one per update.
    EXPECT_EQ(in.tick(), static_cast<std::uint64_t>(updates));
    if (updates == 1) {
      EXPECT_EQ(draws, 0) << "the first frame ticks before it draws";
    }
    if (updates >= stopAfter) return result;
    return base::ok();
  }
  void draw(Image& screen) override {
    ++draws;
    screenSeen = Size{screen.width(), screen.height()};
    screen.fillRect(0, 0, 5, 5, Color{255, 0, 0, 255});
  }
  Size layout(int w, int h) override {
    layouts.push_back(Size{w, h});
    return logical;
  }
};

class LoopTest : public testing::GpuTest {};

TEST_F(LoopTest, RunsTicksDrawsAndLayoutUntilTermination) {
  RecordingGame g;
  // Ending by termination makes run succeed.
  ASSERT_TRUE(window_.run(g).has_value());
  EXPECT_EQ(g.updates, 3);
  EXPECT_GE(g.draws, 1);
  ASSERT_FALSE(g.layouts.empty());
  // The first layout call receives the window size.
  EXPECT_EQ(g.layouts.front(), window_.size());
  EXPECT_EQ(g.screenSeen, (Size{40, 30}));
  EXPECT_EQ(liveGpuObjects(), 0) << "the loop releases its screen";
}

TEST_F(LoopTest, WithoutVsyncFramesArePacedInsteadOfSpinning) {
  // A third of a second of ticks with V-sync off draws about one frame per tick at the
  // offscreen display's 60 Hz, where a spinning loop draws hundreds.
  setVsync(false);
  RecordingGame g;
  g.stopAfter = 20;
  ASSERT_TRUE(window_.run(g).has_value());
  EXPECT_GE(g.draws, 1);
  // Paced drawing stays near one frame per tick; spinning would far exceed updates + 3.
  EXPECT_LE(g.draws, g.updates + 3);
}

TEST_F(LoopTest, AnUpdateErrorEndsTheLoopWithThatError) {
  RecordingGame g;
  g.stopAfter = 2;
  g.result = base::failf("boar escaped");
  auto st = window_.run(g);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text(), "boar escaped");
  // No update runs after the failing one.
  EXPECT_EQ(g.updates, 2);
}

TEST_F(LoopTest, ClosingTheWindowEndsTheLoopNormally) {
  RecordingGame g;
  g.stopAfter = 1'000'000;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // The quit event is queued before run starts, so the loop sees it almost at once.
  SDL_PushEvent(&quit);
  EXPECT_TRUE(window_.run(g).has_value());
  // Closing ends the loop with success after at most one update.
  EXPECT_LE(g.updates, 1);
}

TEST_F(LoopTest, SettingsAreRememberedAndASecondWindowIsRefused) {
  setVsync(true);
  EXPECT_TRUE(vsync());
  setVsync(false);
  EXPECT_FALSE(vsync());
  setCursorShape(CursorShape::ResizeNWSE);
  EXPECT_EQ(cursorShape(), CursorShape::ResizeNWSE);
  setCursorShape(CursorShape::Default);
  // A second window is refused while the shared one is open.
  auto second = Window::open(WindowOptions{.hidden = true});
  EXPECT_FALSE(second.has_value());
}

TEST_F(LoopTest, ClipboardKeepsText) {
  ASSERT_TRUE(setClipboardText("Lantern Green \xE2\x80\x94 7777").has_value());
  auto text = clipboardText();
  ASSERT_TRUE(text.has_value()) << text.error().text();
  EXPECT_EQ(*text, "Lantern Green \xE2\x80\x94 7777");
}

TEST(FakeClipboard, StandsInForTheSystemOneWithoutAWindow) {
  {
    // While the fake is in scope, clipboard reads and writes go to its text.
    FakeClipboard fake;
    fake.text = "before";
    EXPECT_EQ(clipboardText().value(), "before");
    ASSERT_TRUE(setClipboardText("after").has_value());
    EXPECT_EQ(fake.text, "after");
    fake.failWrites = true;
    // A failed write leaves the stored text as it was.
    EXPECT_FALSE(setClipboardText("lost").has_value());
    EXPECT_EQ(fake.text, "after");
    fake.failReads = true;
    EXPECT_FALSE(clipboardText().has_value());
  }
  // Gone with the fake: the real clipboard needs a window again.
  if (!testing::sharedWindow().isOpen()) {
    // This only holds when no shared window is open.
    EXPECT_FALSE(clipboardText().has_value());
  }
}

}  // namespace
}  // namespace engine
