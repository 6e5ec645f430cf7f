#pragma once
// Input, sampled once per tick.
//
// `InputSource` collects device events between ticks (the Window feeds it from SDL; tests
// feed it by hand, without any window) and `tick()` turns them into one `Input`: the state
// every part of the game reads during that tick.
//
// Durations count ticks: 1 in the tick a key, button or touch went down, 2 in the next tick
// it is still held, and so on; 0 when up. A press and release that both happen between two
// ticks still counts as one tick of duration 1. Keys are physical positions (the key where
// "A" sits on a US layout is Key::A whatever the layout prints on it). Positions are logical
// pixels of the game's screen. Touches are not reported as mouse presses.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace engine {

// Keyboard keys in key-code order. The last four stand for either side of a modifier and
// are held while either side is held.
// clang-format off
enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  AltLeft, AltRight, ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Backquote, Backslash, Backspace,
  BracketLeft, BracketRight, CapsLock, Comma, ContextMenu, ControlLeft, ControlRight, Delete,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  End, Enter, Equal, Escape,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  Home, Insert, IntlBackslash, MetaLeft, MetaRight, Minus, NumLock,
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadAdd, NumpadDecimal, NumpadDivide, NumpadEnter, NumpadEqual, NumpadMultiply, NumpadSubtract,
  PageDown, PageUp, Pause, Period, PrintScreen, Quote, ScrollLock, Semicolon, ShiftLeft, ShiftRight,
  Slash, Space, Tab,
  Alt, Control, Shift, Meta,
};
// clang-format on
inline constexpr int keyCount = static_cast<int>(Key::Meta) + 1;

// The key's name: "A" to "Z", "ArrowLeft", "Digit1", "F10", "ShiftLeft", "Shift" and so on.
std::string_view keyName(Key key);

// Mouse buttons.
enum class MouseButton : std::uint8_t { Left, Right, Middle };
inline constexpr int mouseButtonCount = 3;

// One active touch.
struct Touch {
  std::int64_t id = 0;
  Point position;    // logical pixels
  int duration = 0;  // ticks since it began (1 in its first tick)
  friend bool operator==(const Touch&, const Touch&) = default;
};

// Modifier keys held in this tick (either side).
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
};

// The input of one tick.
class Input {
 public:
  int keyDuration(Key key) const { return keys_[index(key)]; }
  bool keyDown(Key key) const { return keyDuration(key) > 0; }
  bool keyJustPressed(Key key) const { return keyDuration(key) == 1; }
  bool keyJustReleased(Key key) const { return keyDuration(key) == 0 && prevKeys_[index(key)] > 0; }
  // Appends the keys that went down in this tick, in key-code order.
  void appendJustPressedKeys(std::vector<Key>& out) const;

  int mouseDuration(MouseButton b) const { return buttons_[static_cast<int>(b)]; }
  bool mouseDown(MouseButton b) const { return mouseDuration(b) > 0; }
  bool mouseJustPressed(MouseButton b) const { return mouseDuration(b) == 1; }
  bool mouseJustReleased(MouseButton b) const { return mouseDuration(b) == 0 && prevButtons_[static_cast<int>(b)] > 0; }

  // The mouse position in logical pixels.
  Point cursor() const { return cursor_; }
  // Wheel movement since the last tick; y positive away from the user, x positive right.
  Point wheel() const { return wheel_; }
  // The active touches, in the order they began.
  std::span<const Touch> touches() const { return touches_; }
  // Characters typed since the last tick, in order.
  std::u32string_view chars() const { return chars_; }
  Modifiers modifiers() const;
  // The tick's number, counting from 1.
  std::uint64_t tick() const { return tick_; }

  friend bool operator==(const Input&, const Input&) = default;

 private:
  friend class InputSource;
  static int index(Key k) { return static_cast<int>(k); }
  std::array<int, keyCount> keys_{};
  std::array<int, keyCount> prevKeys_{};
  std::array<int, mouseButtonCount> buttons_{};
  std::array<int, mouseButtonCount> prevButtons_{};
  Point cursor_;
  Point wheel_;
  std::vector<Touch> touches_;
  std::u32string chars_;
  std::uint64_t tick_ = 0;
};

// Collects events between ticks and produces each tick's Input.
class InputSource {
 public:
  InputSource();

  void keyDown(Key key);
  void keyUp(Key key);
  void mouseButtonDown(MouseButton button);
  void mouseButtonUp(MouseButton button);
  void mouseMove(Point logical);
  void wheel(double dx, double dy);
  // Typed text as UTF-8; invalid bytes are dropped.
  void typeText(std::string_view utf8);
  void typeChar(char32_t c);
  void touchDown(std::int64_t id, Point logical);
  void touchMove(std::int64_t id, Point logical);
  void touchUp(std::int64_t id);
  // Lets go of every key, button and touch (the window lost focus).
  void releaseAll();

  // Turns the events since the previous tick into the next tick's Input.
  const Input& tick();
  // The Input of the last tick.
  const Input& current() const { return input_; }

 private:
  struct Switch {
    bool down = false;
    bool pressed = false;   // went down since the last tick
    bool released = false;  // went up since the last tick
  };
  struct TouchState {
    std::int64_t id;
    Point position;
    Switch sw;
    int duration = 0;
  };
  static void press(Switch& s);
  static void release(Switch& s);
  static int advance(Switch& s, int previous);
  void setSide(Key side, Key either, Key other, bool down);

  std::array<Switch, keyCount> keys_{};
  std::array<Switch, mouseButtonCount> buttons_{};
  std::vector<TouchState> touches_;
  Point cursor_;
  Point wheel_;
  std::u32string chars_;
  Input input_;
};

}  // namespace engine
