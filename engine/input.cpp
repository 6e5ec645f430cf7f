// Per-tick input: key names and the sampling of events into one Input per tick.

#include "engine/input.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// keyName indexes this table by a Key's integer value, so entry k is the name of Key value k.
// Entries out of step with Key shift every later name. The last four are the side-independent keys
// that setSide drives.
constexpr std::string_view keyNames[keyCount] = {
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "AltLeft",
    "AltRight",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "Backquote",
    "Backslash",
    "Backspace",
    "BracketLeft",
    "BracketRight",
    "CapsLock",
    "Comma",
    "ContextMenu",
    "ControlLeft",
    "ControlRight",
    "Delete",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "End",
    "Enter",
    "Equal",
    "Escape",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "Home",
    "Insert",
    "IntlBackslash",
    "MetaLeft",
    "MetaRight",
    "Minus",
    "NumLock",
    "Numpad0",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadAdd",
    "NumpadDecimal",
    "NumpadDivide",
    "NumpadEnter",
    "NumpadEqual",
    "NumpadMultiply",
    "NumpadSubtract",
    "PageDown",
    "PageUp",
    "Pause",
    "Period",
    "PrintScreen",
    "Quote",
    "ScrollLock",
    "Semicolon",
    "ShiftLeft",
    "ShiftRight",
    "Slash",
    "Space",
    "Tab",
    "Alt",
    "Control",
    "Shift",
    "Meta",
};

// Decodes one UTF-8 sequence at s[i] and advances i past it; an invalid sequence gives -1
// and advances past its first byte only.
long decodeUtf8(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int len = 0;
  long cp = 0;
  // Single bytes below 0x80 are ASCII and are their own code point.
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return -1;
  }
  // A sequence cut off by the end of the string is invalid.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    // Every following byte must have the form 10xxxxxx, contributing 6 bits. For example, C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Indexed by sequence length, these reject overlong forms: C0 80 decodes to 0, below 0x80, and
  // is refused. Values past 0x10FFFF and surrogates are refused too.
  static constexpr long minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

}  // namespace

std::string_view keyName(Key key) {
  const int k = static_cast<int>(key);
  // A value outside the table gives an empty name rather than reading out of bounds.
  return k >= 0 && k < keyCount ? keyNames[k] : std::string_view();
}

void Input::appendJustPressedKeys(std::vector<Key>& out) const {
  for (int k = 0; k < keyCount; ++k) {
    // A duration of exactly 1 is what advance gives in the tick a press happened.
    if (keys_[k] == 1) out.push_back(static_cast<Key>(k));
  }
}

Modifiers Input::modifiers() const {
  // These are the combined keys, so either side of a modifier counts.
  return Modifiers{keyDown(Key::Shift), keyDown(Key::Control), keyDown(Key::Alt), keyDown(Key::Meta)};
}

// ---- InputSource --------------------------------------------------------------------------

InputSource::InputSource() = default;

void InputSource::press(Switch& s) {
  // A press while already down changes nothing, so repeated down events do not restart a key's
  // count.
  if (s.down) return;
  s.down = true;
  s.pressed = true;
}

void InputSource::release(Switch& s) {
  // A release while up is ignored, so release can be applied to every switch (as releaseAll does).
  if (!s.down) return;
  s.down = false;
  s.released = true;
}

// The duration after a tick: a press since the last tick starts a new count at 1 (also when
// the key was already released again); a held key counts on; anything else is 0.
int InputSource::advance(Switch& s, int previous) {
  // For example, a key held through three ticks goes 1, 2, 3, then 4 on the next tick. A press and
  // release within one tick still gives 1 for that tick, then 0. The latched flags are cleared for
  // the next tick.
  int d = 0;
  if (s.pressed && (s.released || previous == 0)) {
    d = 1;
  } else if (s.down) {
    d = previous + 1;
  }
  s.pressed = false;
  s.released = false;
  return d;
}

void InputSource::setSide(Key side, Key either, Key other, bool down) {
  Switch& s = keys_[static_cast<int>(side)];
  if (down) {
    press(s);
  } else {
    release(s);
  }
  // The combined key stays down while either side is down. Releasing ShiftLeft while ShiftRight is
  // held keeps Shift down, and press on an already down Shift does not restart its count.
  Switch& e = keys_[static_cast<int>(either)];
  if (s.down || keys_[static_cast<int>(other)].down) {
    press(e);
  } else {
    release(e);
  }
}

void InputSource::keyDown(Key key) {
  switch (key) {
    case Key::ShiftLeft:
      return setSide(key, Key::Shift, Key::ShiftRight, true);
    case Key::ShiftRight:
      return setSide(key, Key::Shift, Key::ShiftLeft, true);
    case Key::ControlLeft:
      return setSide(key, Key::Control, Key::ControlRight, true);
    case Key::ControlRight:
      return setSide(key, Key::Control, Key::ControlLeft, true);
    case Key::AltLeft:
      return setSide(key, Key::Alt, Key::AltRight, true);
    case Key::AltRight:
      return setSide(key, Key::Alt, Key::AltLeft, true);
    case Key::MetaLeft:
      return setSide(key, Key::Meta, Key::MetaRight, true);
    case Key::MetaRight:
      return setSide(key, Key::Meta, Key::MetaLeft, true);
    // The combined keys follow only their sides, so direct events for them are dropped.
    case Key::Shift:
    case Key::Control:
    case Key::Alt:
    case Key::Meta:
      return;  // sides only
    default:
      press(keys_[static_cast<int>(key)]);
  }
}

void InputSource::keyUp(Key key) {
  switch (key) {
    case Key::ShiftLeft:
      return setSide(key, Key::Shift, Key::ShiftRight, false);
    case Key::ShiftRight:
      return setSide(key, Key::Shift, Key::ShiftLeft, false);
    case Key::ControlLeft:
      return setSide(key, Key::Control, Key::ControlRight, false);
    case Key::ControlRight:
      return setSide(key, Key::Control, Key::ControlLeft, false);
    case Key::AltLeft:
      return setSide(key, Key::Alt, Key::AltRight, false);
    case Key::AltRight:
      return setSide(key, Key::Alt, Key::AltLeft, false);
    case Key::MetaLeft:
      return setSide(key, Key::Meta, Key::MetaRight, false);
    case Key::MetaRight:
      return setSide(key, Key::Meta, Key::MetaLeft, false);
    case Key::Shift:
    case Key::Control:
    case Key::Alt:
    case Key::Meta:
      return;
    default:
      release(keys_[static_cast<int>(key)]);
  }
}

void InputSource::mouseButtonDown(MouseButton b) { press(buttons_[static_cast<int>(b)]); }
void InputSource::mouseButtonUp(MouseButton b) { release(buttons_[static_cast<int>(b)]); }
void InputSource::mouseMove(Point p) { cursor_ = p; }

void InputSource::wheel(double dx, double dy) {
  // Wheel motion adds up over all events of a tick. A NaN or infinite delta would poison the sum,
  // so it is skipped.
  if (std::isfinite(dx)) wheel_.x += dx;
  if (std::isfinite(dy)) wheel_.y += dy;
}

void InputSource::typeText(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const long cp = decodeUtf8(utf8, i);
    // Invalid sequences (-1) are dropped, and decoding resumes at the next byte.
    if (cp >= 0) typeChar(static_cast<char32_t>(cp));
  }
}

void InputSource::typeChar(char32_t c) {
  // Characters past the Unicode range and surrogate halves are never queued.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  chars_.push_back(c);
}

void InputSource::touchDown(std::int64_t id, Point p) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [id](const TouchState& t) { return t.id == id; });
  // A touch id still listed, for example down again before a tick removed it, reuses its entry.
  if (it == touches_.end()) {
    touches_.push_back(TouchState{id, p, {}, 0});
    it = touches_.end() - 1;
  }
  it->position = p;
  press(it->sw);
}

void InputSource::touchMove(std::int64_t id, Point p) {
  for (TouchState& t : touches_) {
    // A move for an id that is not listed changes nothing.
    if (t.id == id) t.position = p;
  }
}

void InputSource::touchUp(std::int64_t id) {
  for (TouchState& t : touches_) {
    if (t.id == id) release(t.sw);
  }
}

void InputSource::releaseAll() {
  // Going through keyUp, the sides update the combined keys via setSide.
  for (int k = 0; k < keyCount; ++k) keyUp(static_cast<Key>(k));
  for (Switch& b : buttons_) release(b);
  for (TouchState& t : touches_) release(t.sw);
}

const Input& InputSource::tick() {
  Input& in = input_;
  // The last tick's durations are saved first, because advance counts on from them.
  in.prevKeys_ = in.keys_;
  in.prevButtons_ = in.buttons_;
  for (int k = 0; k < keyCount; ++k) in.keys_[k] = advance(keys_[k], in.prevKeys_[k]);
  for (int b = 0; b < mouseButtonCount; ++b) in.buttons_[b] = advance(buttons_[b], in.prevButtons_[b]);
  in.touches_.clear();
  for (TouchState& t : touches_) {
    t.duration = advance(t.sw, t.duration);
    // Touches counting 0 (up and not newly pressed) are left out of this tick's Input.
    if (t.duration > 0) in.touches_.push_back(Touch{t.id, t.position, t.duration});
  }
  // Entries are removed only after a tick has reported them at 0. A touch pressed and lifted
  // within one tick is reported once with duration 1, then removed a tick later.
  std::erase_if(touches_, [](const TouchState& t) { return t.duration == 0 && !t.sw.down; });
  in.cursor_ = cursor_;
  in.wheel_ = wheel_;
  // Wheel motion and typed characters belong to one tick only.
  wheel_ = Point{};
  in.chars_ = std::move(chars_);
  // A moved-from vector has no guaranteed contents, so it is cleared explicitly before new
  // characters arrive.
  chars_.clear();
  ++in.tick_;
  return in;
}

}  // namespace engine
