#pragma once
// Internal: the game loop's pure arithmetic, kept apart from SDL so that it can be tested
// without a window: the fixed-rate tick clock, the frame pacing with V-sync off, the
// letterbox that keeps the logical screen's aspect inside the window, and the mapping of
// SDL scancodes to keys.

#include <cstdint>
#include <optional>

#include "engine/input.h"
#include "engine/types.h"

namespace engine::detail {

// Turns elapsed real time into a number of 1/60-second ticks to run now.
class TickClock {
 public:
  // Ticks due after `elapsedNanos` more nanoseconds: the first call gives 1; later calls give
  // every whole tick that has built up, at most `maxCatchUpTicks`, dropping the rest of a
  // longer delay. Negative time counts as none.
  int advance(std::int64_t elapsedNanos);
  // Nanoseconds from the last `advance` until the next tick is due (rounded up).
  std::int64_t nanosUntilNextTick() const;

 private:
  bool started_ = false;
  std::int64_t carry_ = 0;  // nanoseconds x ticksPerSecond not yet turned into a tick
};

// Frames with V-sync off: one per display refresh interval instead of as many as the loop
// can spin. Times are nanoseconds on one steady clock.
class FramePacer {
 public:
  explicit FramePacer(std::int64_t intervalNanos) : interval_(intervalNanos > 0 ? intervalNanos : 1) {}
  // Whether a frame is due at `now`. A due frame moves the next one an interval on, or to
  // `now` when the loop has fallen more than an interval behind (no burst to catch up).
  bool frameDue(std::int64_t now);
  std::int64_t nextFrame() const { return next_; }
  // Starts over: the next frame is due at `now`.
  void restart(std::int64_t now) { next_ = now; }

 private:
  std::int64_t interval_;
  std::int64_t next_ = 0;
};

// The refresh interval for a display refresh rate in hertz; 60 Hz when unknown.
std::int64_t refreshIntervalNanos(int refreshRate);

// Where a logical screen of `logical` size sits in a window area of `outside` size: scaled
// by the largest factor that fits both sides, centred.
struct Letterbox {
  double scale = 1;
  double x = 0;  // top-left of the screen in the window area
  double y = 0;
  double width = 0;
  double height = 0;
  Point toLogical(Point window) const;
  // The area rounded to whole window pixels.
  Rect pixels() const;
};
Letterbox letterbox(Size outside, Size logical);

// The key at an SDL scancode, if the engine has one for it.
std::optional<Key> keyFromScancode(int scancode);

}  // namespace engine::detail
