#pragma once
// Synthetic input for a scripted gallery run: a small text script read into ticks, each a
// list of input events fed to the engine's fake input before the tick is taken.
//
// One command a line; "#" starts a comment. Events gather in the current tick until a
// command lets ticks pass:
//
//   move X Y            the pointer goes to (X, Y), logical pixels
//   press [BUTTON]      a mouse button goes down (left, right or middle; left by default)
//   release [BUTTON]    and up
//   down KEY / up KEY   a key goes down / up (names as the engine's: A, Enter, ShiftLeft)
//   key KEY             a key goes down in this tick and up before the next
//   type TEXT           the rest of the line is typed ("#" included)
//   wheel DX DY         the wheel turns
//   tick [N]            this tick ends, and N - 1 empty ticks follow (N at least 1)
//   glide X Y N         the pointer moves to (X, Y) in N equal steps, one tick each
//
// Events left after the last command make one more tick.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "internal/base/error.h"

namespace vorn_gallery {

class Script {
 public:
  // Reads a script; an error names the line ("line 3: unknown key \"Foo\"").
  static base::Result<Script> parse(std::string_view text);

  // Gives the events of the next tick to the source; false when the script is over.
  bool feed(engine::InputSource& source);
  bool done() const { return next_ >= ticks_.size(); }

 private:
  using Event = std::function<void(engine::InputSource&)>;
  std::vector<std::vector<Event>> ticks_;
  std::size_t next_ = 0;
};

}  // namespace vorn_gallery
