// The window, its GPU context and the game loop.
//
// Index of this file: loop arithmetic (tick clock, letterbox, scancodes); window state and
// process-wide settings; opening and closing; events; the loop.

#include "engine/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cassert>
#include <chrono>
#include <cmath>

#include "engine/gpu_internal.h"
#include "engine/loop_internal.h"

namespace engine {

// ---- Loop arithmetic ----------------------------------------------------------------------

namespace detail {

// On the first call, one tick is returned whatever the elapsed time, and the carry is zeroed.
// After that, carry_ holds tick fractions scaled by one second. Example: 25 ms adds 25e6 * 60 =
// 1.5e9, giving 1 tick and carry 0.5e9; a further 8.4 ms adds 0.504e9, giving 1 tick and carry
// 0.004e9.
int TickClock::advance(std::int64_t elapsedNanos) {
  if (!started_) {
    started_ = true;
    carry_ = 0;
    return 1;
  }
  constexpr std::int64_t second = 1'000'000'000;
  // Anything beyond a second is dropped anyway; the cap also keeps the product in range.
  const std::int64_t elapsed = std::clamp<std::int64_t>(elapsedNanos, 0, second);
  carry_ += elapsed * ticksPerSecond;
  std::int64_t ticks = carry_ / second;
  carry_ %= second;
  // Past the cap the remainder is dropped, not carried: 0.2 s gives 12 ticks, of which 5 are
  // returned and the carry restarts at 0.
  if (ticks > maxCatchUpTicks) {
    ticks = maxCatchUpTicks;
    carry_ = 0;
  }
  return static_cast<int>(ticks);
}

std::int64_t TickClock::nanosUntilNextTick() const {
  constexpr std::int64_t second = 1'000'000'000;
  // This is the time left to the next whole tick, rounded up. With carry 0.5e9 it is (0.5e9 + 59)
  // / 60 = 8,333,334 ns; with carry 0 it is 16,666,667 ns.
  return (second - carry_ + ticksPerSecond - 1) / ticksPerSecond;
}

bool FramePacer::frameDue(std::int64_t now) {
  if (now < next_) return false;
  // With an interval of 16.67 ms and next_ at 100 ms, a call at 101 ms moves next_ to 116.67 ms. A
  // call at 150 ms moves it to 150 ms, so a late loop gets no burst of back-to-back frames.
  next_ = std::max(next_ + interval_, now);
  return true;
}

std::int64_t refreshIntervalNanos(int refreshRate) {
  constexpr std::int64_t second = 1'000'000'000;
  // A refresh rate of zero or below falls back to 60 Hz, giving 16,666,666 ns; 144 Hz gives
  // 6,944,444 ns.
  return second / (refreshRate > 0 ? refreshRate : 60);
}

// This undoes the letterbox placement. Points in the bars map outside the logical range, to
// negative values or beyond the logical size.
Point Letterbox::toLogical(Point w) const { return Point{(w.x - x) / scale, (w.y - y) / scale}; }

Rect Letterbox::pixels() const {
  auto r = [](double v) { return static_cast<int>(std::lround(v)); };
  // The far edges x + width and y + height are rounded on their own rather than adding a rounded
  // size, so each edge lands on the pixel nearest its exact position.
  return Rect{r(x), r(y), r(x + width), r(y + height)};
}

Letterbox letterbox(Size outside, Size logical) {
  Letterbox b;
  // Any non-positive size returns a default-constructed Letterbox.
  if (outside.width <= 0 || outside.height <= 0 || logical.width <= 0 || logical.height <= 0) return b;
  // The one scale that fits both axes is the smaller ratio. Example: a 1280x800 window and a
  // 320x240 logical screen give min(4, 3.33) = 3.33, a 1066.67x800 image, x = 106.67 and y = 0.
  b.scale = std::min(static_cast<double>(outside.width) / logical.width,
                     static_cast<double>(outside.height) / logical.height);
  b.width = logical.width * b.scale;
  b.height = logical.height * b.scale;
  b.x = (outside.width - b.width) / 2;
  b.y = (outside.height - b.height) / 2;
  return b;
}

// The ranges rely on runs of Key enumerators that follow SDL's order. A to Z is cast directly, so
// those letters are Key values 0 to 25. F13 to F24 need their own range because SDL does not
// number them right after F12. The digit 0 and keypad 0 come after 9 in SDL and are cased
// separately below.
std::optional<Key> keyFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<Key>(sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    return static_cast<Key>(static_cast<int>(Key::Digit1) + (sc - SDL_SCANCODE_1));
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
  }
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
    return static_cast<Key>(static_cast<int>(Key::F13) + (sc - SDL_SCANCODE_F13));
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    return static_cast<Key>(static_cast<int>(Key::Numpad1) + (sc - SDL_SCANCODE_KP_1));
  }
  switch (sc) {
    case SDL_SCANCODE_0:
      return Key::Digit0;
    case SDL_SCANCODE_KP_0:
      return Key::Numpad0;
    case SDL_SCANCODE_LALT:
      return Key::AltLeft;
    case SDL_SCANCODE_RALT:
      return Key::AltRight;
    case SDL_SCANCODE_DOWN:
      return Key::ArrowDown;
    case SDL_SCANCODE_LEFT:
      return Key::ArrowLeft;
    case SDL_SCANCODE_RIGHT:
      return Key::ArrowRight;
    case SDL_SCANCODE_UP:
      return Key::ArrowUp;
    case SDL_SCANCODE_GRAVE:
      return Key::Backquote;
    case SDL_SCANCODE_BACKSLASH:
      return Key::Backslash;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_LEFTBRACKET:
      return Key::BracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET:
      return Key::BracketRight;
    case SDL_SCANCODE_CAPSLOCK:
      return Key::CapsLock;
    case SDL_SCANCODE_COMMA:
      return Key::Comma;
    case SDL_SCANCODE_APPLICATION:
      return Key::ContextMenu;
    case SDL_SCANCODE_LCTRL:
      return Key::ControlLeft;
    case SDL_SCANCODE_RCTRL:
      return Key::ControlRight;
    case SDL_SCANCODE_DELETE:
      return Key::Delete;
    case SDL_SCANCODE_END:
      return Key::End;
    case SDL_SCANCODE_RETURN:
      return Key::Enter;
    case SDL_SCANCODE_EQUALS:
      return Key::Equal;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_HOME:
      return Key::Home;
    case SDL_SCANCODE_INSERT:
      return Key::Insert;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return Key::IntlBackslash;
    case SDL_SCANCODE_LGUI:
      return Key::MetaLeft;
    case SDL_SCANCODE_RGUI:
      return Key::MetaRight;
    case SDL_SCANCODE_MINUS:
      return Key::Minus;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return Key::NumLock;
    case SDL_SCANCODE_KP_PLUS:
      return Key::NumpadAdd;
    case SDL_SCANCODE_KP_PERIOD:
      return Key::NumpadDecimal;
    case SDL_SCANCODE_KP_DIVIDE:
      return Key::NumpadDivide;
    case SDL_SCANCODE_KP_ENTER:
      return Key::NumpadEnter;
    case SDL_SCANCODE_KP_EQUALS:
      return Key::NumpadEqual;
    case SDL_SCANCODE_KP_MULTIPLY:
      return Key::NumpadMultiply;
    case SDL_SCANCODE_KP_MINUS:
      return Key::NumpadSubtract;
    case SDL_SCANCODE_PAGEDOWN:
      return Key::PageDown;
    case SDL_SCANCODE_PAGEUP:
      return Key::PageUp;
    case SDL_SCANCODE_PAUSE:
      return Key::Pause;
    case SDL_SCANCODE_PERIOD:
      return Key::Period;
    case SDL_SCANCODE_PRINTSCREEN:
      return Key::PrintScreen;
    case SDL_SCANCODE_APOSTROPHE:
      return Key::Quote;
    case SDL_SCANCODE_SCROLLLOCK:
      return Key::ScrollLock;
    case SDL_SCANCODE_SEMICOLON:
      return Key::Semicolon;
    case SDL_SCANCODE_LSHIFT:
      return Key::ShiftLeft;
    case SDL_SCANCODE_RSHIFT:
      return Key::ShiftRight;
    case SDL_SCANCODE_SLASH:
      return Key::Slash;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    default:
      // pumpEvents drops keys that map to nothing.
      return std::nullopt;
  }
}

// ---- Window state and process-wide settings ----------------------------------------------

struct WindowState {
  // The window and context are owned here and released by destroy.
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<Device> device;
  // SDL cursors are indexed by CursorShape, created on first use by applyCursor and freed in
  // destroy.
  std::array<SDL_Cursor*, 8> cursors{};
  InputSource input;
  // This is kept across frames so run can remap it to logical units after a resize, even when the
  // mouse has not moved.
  Point mouseWindow;  // last mouse position in window units
  // This guards run against being entered twice and is reset by the Running guard on every exit.
  bool running = false;
};

}  // namespace detail

namespace {

// This points at the open window's state while one exists and is null otherwise. The settings
// setters and the real clipboard use it to tell whether a window is open.
detail::WindowState* g_open = nullptr;
// A value set with no window open is remembered here, but open overwrites it with options.vsync.
bool g_vsync = true;
CursorShape g_cursor = CursorShape::Default;

const base::Error& terminationValue() {
  // There is one instance; isTermination compares each error in a chain against it with Error's
  // ==.
  static const base::Error e("engine: regular termination");
  return e;
}

void applyVsync() {
  if (g_open) SDL_GL_SetSwapInterval(g_vsync ? 1 : 0);
}

void applyCursor() {
  if (!g_open) return;
  // The order must match the enumerators of CursorShape, since the shape's value indexes this
  // table and the cursor cache.
  static constexpr SDL_SystemCursor system[8] = {
      SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_SIZEALL,
      SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENWSE,
  };
  const auto i = static_cast<std::size_t>(g_cursor);
  // If creation fails, the current cursor stays as it is, and the next call tries again.
  if (!g_open->cursors[i]) g_open->cursors[i] = SDL_CreateSystemCursor(system[i]);
  if (g_open->cursors[i]) SDL_SetCursor(g_open->cursors[i]);
}

// This is also called on open's failure paths with a partly built state, so every member is
// checked. The context is made current before the device is released, so the device is torn down
// while its own context is current. The video subsystem is quit only when a window exists, which
// balances open's SDL_InitSubSystem.
void destroy(detail::WindowState& s) {
  if (g_open == &s) g_open = nullptr;
  if (s.device) {
    if (s.context) SDL_GL_MakeCurrent(s.window, s.context);
    s.device.reset();
  }
  detail::setDevice(nullptr);
  for (SDL_Cursor*& c : s.cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  if (s.context) SDL_GL_DeleteContext(s.context);
  s.context = nullptr;
  if (s.window) {
    SDL_DestroyWindow(s.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  s.window = nullptr;
}

Size windowSize(SDL_Window* w) {
  Size s;
  SDL_GetWindowSize(w, &s.width, &s.height);
  return s;
}

// Keeps the OpenGL driver's libraries loaded for the rest of the process once a context has
// loaded them. Closing the last context would otherwise unload them, and reopening a window
// (tests and tools do) pays for loading them again; Mesa's drivers also leave allocations
// behind that are reported as leaks once their library is gone.
int pinDriverLibrary(dl_phdr_info* info, std::size_t, void*) {
  // An entry without a name is treated as empty and matches no driver library.
  const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
  for (std::string_view part : {"_dri.so", "libEGL_mesa", "libGLX_mesa", "libgallium"}) {
    if (name.find(part) != std::string_view::npos) {
      // RTLD_NOLOAD loads nothing new and only takes another reference; RTLD_NODELETE keeps the
      // library mapped after that reference and all others are dropped.
      dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      break;
    }
  }
  // Returning 0 keeps dl_iterate_phdr going over every loaded library.
  return 0;
}

// Each dimension is kept at 1 or more, so a layout returning {0, 240} gives {1, 240} and
// Image::create always gets a positive size.
Size sanitize(Size s) { return Size{std::max(s.width, 1), std::max(s.height, 1)}; }

// The refresh rate of the window's display in hertz, 0 when unknown.
int refreshRate(SDL_Window* w) {
  SDL_DisplayMode mode{};
  // On failure the result is 0, which makes refreshIntervalNanos fall back to 60 Hz.
  if (SDL_GetWindowDisplayMode(w, &mode) != 0) return 0;
  return mode.refresh_rate;
}

}  // namespace

base::Error termination() { return terminationValue(); }

bool isTermination(const base::Error& error) {
  // The error and each of its causes are checked, so a wrapped termination still ends the loop
  // normally.
  for (const base::Error* e = &error; e; e = e->cause()) {
    if (*e == terminationValue()) return true;
  }
  return false;
}

void setVsync(bool on) {
  g_vsync = on;
  applyVsync();
}
bool vsync() { return g_vsync; }

void setCursorShape(CursorShape shape) {
  // An unchanged shape does not call SDL_SetCursor again. With no window open, the shape is
  // applied when open calls applyCursor.
  if (shape == g_cursor) return;
  g_cursor = shape;
  applyCursor();
}
CursorShape cursorShape() { return g_cursor; }

namespace {
FakeClipboard* g_fakeClipboard = nullptr;
}  // namespace

FakeClipboard::FakeClipboard() {
  assert(g_fakeClipboard == nullptr && "one fake clipboard at a time");
  g_fakeClipboard = this;
}

FakeClipboard::~FakeClipboard() { g_fakeClipboard = nullptr; }

base::Result<std::string> clipboardText() {
  if (g_fakeClipboard) {
    // The fake takes precedence over any open window.
    if (g_fakeClipboard->failReads) return base::failf("engine: reading the clipboard: refused");
    return g_fakeClipboard->text;
  }
  if (!g_open) return base::failf("engine: the clipboard needs an open window");
  char* text = SDL_GetClipboardText();
  if (!text) return base::failf("engine: reading the clipboard: {}", SDL_GetError());
  std::string out(text);
  // SDL allocates the returned text, so it is copied and then released with SDL_free.
  SDL_free(text);
  return out;
}

base::Status setClipboardText(std::string_view text) {
  if (g_fakeClipboard) {
    if (g_fakeClipboard->failWrites) return base::failf("engine: writing the clipboard: refused");
    g_fakeClipboard->text = std::string(text);
    return base::ok();
  }
  if (!g_open) return base::failf("engine: the clipboard needs an open window");
  // The view is copied into a std::string because SDL needs a null-terminated string and a
  // string_view need not end in one.
  if (SDL_SetClipboardText(std::string(text).c_str()) != 0) {
    return base::failf("engine: writing the clipboard: {}", SDL_GetError());
  }
  return base::ok();
}

// ---- Opening and closing ------------------------------------------------------------------

Window::Window() = default;
Window::~Window() { close(); }
// The source is left with a null state_, so its destructor's close does nothing.
Window::Window(Window&& o) noexcept : state_(std::move(o.state_)) {}
Window& Window::operator=(Window&& o) noexcept {
  if (this != &o) {
    // The window this object holds is closed first, so its global state is released before another
    // window's state takes its place.
    close();
    state_ = std::move(o.state_);
  }
  return *this;
}

base::Result<Window> Window::open(const WindowOptions& options) {
  if (g_open) return base::failf("engine: a window is already open");
  // Touch no longer produces mouse events and mouse no longer produces touch events. pumpEvents
  // still skips SDL_TOUCH_MOUSEID as well.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return base::failf("engine: starting video: {}", SDL_GetError());
  auto state = std::make_unique<detail::WindowState>();
  // Attributes set earlier in the process are cleared, so only the ones below apply to this
  // context.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  state->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(options.width, 1), std::max(options.height, 1), flags);
  if (!state->window) {
    base::Error e = base::errorf("engine: opening the window: {}", SDL_GetError());
    // destroy quits video only when a window exists, so this path quits it itself.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::unexpected(e);
  }
  if (options.minWidth > 0 || options.minHeight > 0) {
    SDL_SetWindowMinimumSize(state->window, std::max(options.minWidth, 1), std::max(options.minHeight, 1));
  }
  state->context = SDL_GL_CreateContext(state->window);
  if (!state->context) {
    base::Error e = base::errorf("engine: no OpenGL 3.3 core context: {}", SDL_GetError());
    destroy(*state);
    return std::unexpected(e);
  }
  SDL_GL_MakeCurrent(state->window, state->context);
  // By this point the context has loaded the driver's libraries, so they can be found and pinned.
  dl_iterate_phdr(pinDriverLibrary, nullptr);
  // Context creation can still yield a GL ES or an older context. libepoxy reports a version as
  // major * 10 + minor, so 33 means 3.3.
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
    base::Error e = base::errorf("engine: OpenGL 3.3 core is needed, the context offers {}",
                                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    destroy(*state);
    return std::unexpected(e);
  }
  state->device = std::make_unique<detail::Device>();
  detail::setDevice(state->device.get());
  if (auto st = state->device->init(); !st) {
    base::Error e = base::Error::wrap("engine: preparing the GPU", st.error());
    destroy(*state);
    return std::unexpected(e);
  }
  // g_open is set only after every step has succeeded, so applyVsync and applyCursor act on this
  // window and no failure path leaves it set.
  g_open = state.get();
  g_vsync = options.vsync;
  applyVsync();
  applyCursor();
  // Without text input started, SDL sends no SDL_TEXTINPUT events and typeText is never fed.
  SDL_StartTextInput();
  Window w;
  w.state_ = std::move(state);
  return w;
}

void Window::close() {
  if (!state_) return;
  destroy(*state_);
  state_.reset();
}

bool Window::isOpen() const { return state_ && state_->window; }

Size Window::size() const { return isOpen() ? windowSize(state_->window) : Size{}; }

// ---- Events -------------------------------------------------------------------------------

namespace {

struct FrameEvents {
  bool quit = false;
  bool resized = false;
};

// Every queued event is drained. Keyboard, text, mouse and touch go into the InputSource, while
// quit and resize come back as flags. The letterbox comes from the size before this frame's
// events.
FrameEvents pumpEvents(detail::WindowState& s, const detail::Letterbox& box) {
  FrameEvents out;
  SDL_Event e;
  InputSource& in = s.input;
  const Size outside = windowSize(s.window);
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        out.quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.quit = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) out.resized = true;
        // All inputs are released on focus loss, so a key whose release goes to another window
        // does not stay held.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.releaseAll();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Key repeats are ignored, so InputSource sees only the press and the release.
        if (e.key.repeat) break;
        if (auto k = detail::keyFromScancode(e.key.keysym.scancode)) {
          if (e.type == SDL_KEYDOWN) {
            in.keyDown(*k);
          } else {
            in.keyUp(*k);
          }
        }
        break;
      case SDL_TEXTINPUT:
        in.typeText(e.text.text);
        break;
      case SDL_MOUSEMOTION:
        // Mouse events synthesized from touch are skipped; touch arrives only as finger events.
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        // Motion only records the position; run maps it to logical units after any resize is
        // handled.
        s.mouseWindow = Point{static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)};
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        // Buttons other than left, right and middle leave the event without recording position or
        // press.
        MouseButton b;
        if (e.button.button == SDL_BUTTON_LEFT) {
          b = MouseButton::Left;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
          b = MouseButton::Right;
        } else if (e.button.button == SDL_BUTTON_MIDDLE) {
          b = MouseButton::Middle;
        } else {
          break;
        }
        s.mouseWindow = Point{static_cast<double>(e.button.x), static_cast<double>(e.button.y)};
        // The pointer is moved before the button changes state, so the press or release is
        // recorded where it happened.
        in.mouseMove(box.toLogical(s.mouseWindow));
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          in.mouseButtonDown(b);
        } else {
          in.mouseButtonUp(b);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // Flipped scrolling is negated, so the signs do not depend on the system's
        // natural-scrolling setting.
        const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
        in.wheel(flip * e.wheel.preciseX, flip * e.wheel.preciseY);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger coordinates are fractions of the window, scaled here to window units: x = 0.5 in
        // a 1280-wide window is 640 before letterboxing.
        const Point p = box.toLogical(
            Point{e.tfinger.x * static_cast<double>(outside.width), e.tfinger.y * static_cast<double>(outside.height)});
        const auto id = static_cast<std::int64_t>(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
          in.touchDown(id, p);
        } else if (e.type == SDL_FINGERMOTION) {
          in.touchMove(id, p);
        } else {
          // A final move comes before the release, so the last position of the touch is recorded.
          in.touchMove(id, p);
          in.touchUp(id);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace

// ---- The loop -----------------------------------------------------------------------------

base::Status Window::run(Game& game) {
  if (!isOpen()) return base::failf("engine: run needs an open window");
  detail::WindowState& s = *state_;
  if (s.running) return base::failf("engine: the loop is already running");
  s.running = true;
  // This clears running on every return path, including the error returns below.
  struct Running {
    detail::WindowState& s;
    ~Running() { s.running = false; }
  } running{s};
  s.device->checkThread();
  SDL_GL_MakeCurrent(s.window, s.context);  // another library may have made its own current
  s.input = InputSource();                  // each run counts its ticks from 1

  Size outside = windowSize(s.window);
  Size logical = sanitize(game.layout(outside.width, outside.height));
  auto screen = Image::create(logical.width, logical.height, ImageKind::Unmanaged);
  if (!screen) return std::unexpected(screen.error());
  detail::TickClock clock;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto nanos = [start](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t - start).count();
  };
  // The first advance returns one tick whatever the gap, so starting from start is enough.
  auto last = start;
  // With V-sync off, frames are paced to the display's refresh rate and the loop sleeps
  // between ticks and frames; with V-sync on, the buffer swap paces it.
  detail::FramePacer pacer(detail::refreshIntervalNanos(refreshRate(s.window)));
  bool paced = false;

  while (true) {
    const detail::Letterbox box = detail::letterbox(outside, logical);
    const FrameEvents ev = pumpEvents(s, box);
    if (ev.quit) return base::ok();
    const Size now = windowSize(s.window);
    // A size that differs from the last one counts as a resize even without a size-changed event.
    if (ev.resized || now != outside) {
      outside = now;
      const Size want = sanitize(game.layout(outside.width, outside.height));
      if (want != logical) {
        logical = want;
        // The old screen is disposed before the new one is created; if creation fails, run returns
        // that error.
        screen->dispose();
        screen = Image::create(logical.width, logical.height, ImageKind::Unmanaged);
        if (!screen) return std::unexpected(screen.error());
      }
      // The pacer is rebuilt and paced cleared, so it restarts at the next frame with the new
      // display's rate.
      pacer = detail::FramePacer(detail::refreshIntervalNanos(refreshRate(s.window)));  // maybe another display
      paced = false;
    }
    // This is remapped every frame, so a resize that moves the bars also updates the logical
    // pointer without any motion.
    s.input.mouseMove(detail::letterbox(outside, logical).toLogical(s.mouseWindow));

    const auto t = std::chrono::steady_clock::now();
    const int ticks = clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(t - last).count());
    last = t;
    for (int i = 0; i < ticks; ++i) {
      if (auto st = game.update(s.input.tick()); !st) {
        if (isTermination(st.error())) return base::ok();
        return st;
      }
    }

    // The pacer restarts from this frame's time when V-sync has just been turned off or the pacer
    // was rebuilt.
    if (!g_vsync && !paced) pacer.restart(nanos(t));
    paced = !g_vsync;
    // With V-sync on, every iteration draws and the buffer swap does the waiting.
    if (!paced || pacer.frameDue(nanos(t))) {
      screen->clear();
      game.draw(*screen);
      int dw = 0, dh = 0;
      SDL_GL_GetDrawableSize(s.window, &dw, &dh);
      // The drawable size is in pixels, which on high-DPI displays differs from window units, so
      // the bars are recomputed in pixels.
      const detail::Letterbox pixels = detail::letterbox(Size{dw, dh}, logical);
      s.device->present(*detail::ImageAccess::node(*screen)->storage, dw, dh, pixels.pixels());
      SDL_GL_SwapWindow(s.window);
    }
    if (paced) {
      // Sleep until the next tick or frame is due; an event (input, a resize) wakes the
      // loop earlier.
      const std::int64_t due =
          std::min(nanos(last) + clock.nanosUntilNextTick(), pacer.nextFrame()) - nanos(Clock::now());
      // The wait is rounded up to whole milliseconds so the loop does not wake just before the
      // deadline and spin, and is capped at one second. 8,333,334 ns becomes 9 ms. With a null
      // event pointer, an event that wakes the loop stays queued for pumpEvents.
      if (due > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>((due + 999'999) / 1'000'000, 1000)));
    }
  }
}

}  // namespace engine
