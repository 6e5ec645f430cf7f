#pragma once
// The window, its GPU context and the game loop.
//
// A `Window` owns the OS window and the OpenGL context that every Image and Shader lives
// in: open it first, release GPU objects before it closes. Tests, tools and benchmarks open
// a hidden window just for the context.
//
// `run` drives a `Game` until it ends:
//   - update: exactly 60 times per second of real time, on this thread, each with that tick's
//     Input; after a slow frame the missed ticks run back to back, at most `maxCatchUpTicks`
//     of them, and the rest of the delay is dropped. The first frame runs one tick.
//   - draw: once per displayed frame, after the frame's ticks, into the logical screen (an
//     offscreen image of the size `layout` gave, cleared to transparent before each draw).
//     With V-sync on, the buffer swap paces the frames; with it off, a frame is due once
//     per refresh interval of the window's display (60 Hz when unknown), and between ticks
//     and frames the loop sleeps (an event wakes it) instead of spinning.
//   - layout: before the first frame and whenever the window's size changes, with the size
//     in window units; it returns the logical screen size. The screen is scaled into the
//     window with its aspect kept (bars around it) and the pointer is mapped back.
// An update that returns an error ends the loop with that error; returning `termination()`
// (or an error that wraps it) ends it normally, as does closing the window.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/types.h"
#include "internal/base/error.h"

namespace engine {

namespace detail {
struct WindowState;
}

inline constexpr int ticksPerSecond = 60;
inline constexpr int maxCatchUpTicks = 5;

struct WindowOptions {
  std::string title;
  int width = 1280;  // window units
  int height = 800;
  int minWidth = 0;  // 0: no minimum
  int minHeight = 0;
  bool resizable = true;
  bool vsync = true;
  bool hidden = false;  // no visible window: tests, benchmarks, screenshot runs
};

// What the loop calls; see the header comment.
class Game {
 public:
  virtual ~Game() = default;
  virtual base::Status update(const Input& input) = 0;
  virtual void draw(Image& screen) = 0;
  virtual Size layout(int outsideWidth, int outsideHeight) = 0;
};

// Mouse cursor shapes.
enum class CursorShape { Default, Text, Pointer, Move, ResizeNS, ResizeEW, ResizeNESW, ResizeNWSE };

// The window with its GPU context; move-only. At most one is open at a time.
class Window {
 public:
  Window();
  ~Window();
  Window(Window&&) noexcept;
  Window& operator=(Window&&) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and an OpenGL 3.3 core context; fails with the platform's reason when
  // either cannot be had or when a window is already open.
  static base::Result<Window> open(const WindowOptions& options);

  // Runs the game loop until it ends (see the header comment).
  base::Status run(Game& game);

  // Closes the window and its context. GPU objects still alive become empty. Safe twice.
  void close();
  bool isOpen() const;

  // The window's size in window units.
  Size size() const;

 private:
  std::unique_ptr<detail::WindowState> state_;
};

// The value an update returns to end the loop normally.
base::Error termination();
// True when the error is `termination()` or wraps it.
bool isTermination(const base::Error& error);

// Settings of the open window, usable from anywhere on the game-loop thread. Without an open
// window the setters only remember the value.
void setVsync(bool on);
bool vsync();
void setCursorShape(CursorShape shape);
CursorShape cursorShape();

// The system clipboard (needs an open window).
base::Result<std::string> clipboardText();
base::Status setClipboardText(std::string_view text);

// A stand-in for the system clipboard, for tests: while one exists, `clipboardText` and
// `setClipboardText` read and write its `text` instead (no window needed), or fail when
// told to. One at a time; not copyable.
class FakeClipboard {
 public:
  FakeClipboard();
  ~FakeClipboard();
  FakeClipboard(const FakeClipboard&) = delete;
  FakeClipboard& operator=(const FakeClipboard&) = delete;

  std::string text;
  bool failReads = false;   // clipboardText fails
  bool failWrites = false;  // setClipboardText fails and leaves `text` alone
};

}  // namespace engine
