// Reading a gallery script into ticks of input events.

#include "tools/vorn-gallery/script.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "internal/base/text.h"

namespace vorn_gallery {

namespace {

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> words(std::string_view line) {
  // Runs of spaces and tabs count as one separator, and leading or trailing ones are ignored: "
  // a\tb " gives {"a", "b"}. The results are views into `line`, so that text must outlive them.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole word must parse: "1x" fails because parsing stops before x. "nan" and "inf" parse but
// fail the isfinite check.
std::optional<double> number(std::string_view s) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Only whole numbers from 1 to 1,000,000 pass, so "0", "-2" and "3.5" are rejected.
std::optional<int> count(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > 1'000'000) return std::nullopt;
  return v;
}

// Scans every key code in order and compares the engine's name for it, so the match is
// case-sensitive and the first match wins.
std::optional<engine::Key> keyNamed(std::string_view name) {
  for (int k = 0; k < engine::keyCount; ++k) {
    if (engine::keyName(static_cast<engine::Key>(k)) == name) return static_cast<engine::Key>(k);
  }
  return std::nullopt;
}

std::optional<engine::MouseButton> buttonNamed(std::string_view name) {
  if (name == "left") return engine::MouseButton::Left;
  if (name == "right") return engine::MouseButton::Right;
  if (name == "middle") return engine::MouseButton::Middle;
  return std::nullopt;
}

}  // namespace

base::Result<Script> Script::parse(std::string_view text) {
  Script script;
  // Events of the tick being built.
  std::vector<Event> current;
  std::vector<Event> carried;  // keys let go at the start of the next tick
  engine::Point pointer;
  // Closes the current tick, then opens the next one with the key releases carried from "key"
  // commands, so they run first in that tick.
  auto endTick = [&] {
    script.ticks_.push_back(std::move(current));
    current = std::move(carried);
    carried.clear();
  };

  int lineNumber = 0;
  // lineNumber counts every line, including blank and comment-only ones, so errors point at the
  // line in the text.
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line with no newline takes the rest of the text and ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A comment runs from "#" to the line's end, except in the text of "type".
    if (const auto first = words(line); first.empty() || first[0] != "type") {
      if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& what) {
      return base::fail(base::Error(fmt::format("line {}: {}", lineNumber, what)));
    };
    const std::string_view cmd = w[0];
    const std::size_t args = w.size() - 1;

    // "move" changes the pointer within the current tick. "glide" starts from the pointer as the
    // earlier commands left it.
    if (cmd == "move" || cmd == "glide") {
      const bool glide = cmd == "glide";
      if (args != (glide ? 3u : 2u))
        return fail(fmt::format("{} needs {}", cmd, glide ? "X, Y and a tick count" : "X and Y"));
      const auto x = number(w[1]), y = number(w[2]);
      if (!x || !y) return fail(fmt::format("{} needs numbers, not {} {}", cmd, base::quote(w[1]), base::quote(w[2])));
      if (!glide) {
        pointer = {*x, *y};
        current.push_back([p = pointer](engine::InputSource& s) { s.mouseMove(p); });
        continue;
      }
      const auto n = count(w[3]);
      if (!n) return fail(fmt::format("glide needs a tick count of at least 1, not {}", base::quote(w[3])));
      // Each step ends a tick, so events queued before the glide share its first step. From (100,
      // 20) to (200, 60) in 4 steps, step 1 has f = 0.25 and gives (125, 30); the last step lands
      // exactly on the target.
      const engine::Point from = pointer;
      for (int i = 1; i <= *n; ++i) {
        const double f = static_cast<double>(i) / *n;
        const engine::Point p{from.x + (*x - from.x) * f, from.y + (*y - from.y) * f};
        current.push_back([p](engine::InputSource& s) { s.mouseMove(p); });
        endTick();
      }
      pointer = {*x, *y};
    } else if (cmd == "press" || cmd == "release") {
      if (args > 1) return fail(fmt::format("{} takes at most a button", cmd));
      // With no argument, the button is left.
      const auto button = args == 0 ? std::optional(engine::MouseButton::Left) : buttonNamed(w[1]);
      if (!button) return fail(fmt::format("unknown button {}", base::quote(w[1])));
      if (cmd == "press") {
        current.push_back([b = *button](engine::InputSource& s) { s.mouseButtonDown(b); });
      } else {
        current.push_back([b = *button](engine::InputSource& s) { s.mouseButtonUp(b); });
      }
    } else if (cmd == "down" || cmd == "up" || cmd == "key") {
      if (args != 1) return fail(fmt::format("{} needs one key", cmd));
      const auto key = keyNamed(w[1]);
      if (!key) return fail(fmt::format("unknown key {}", base::quote(w[1])));
      if (cmd == "up") {
        current.push_back([k = *key](engine::InputSource& s) { s.keyUp(k); });
      } else {
        current.push_back([k = *key](engine::InputSource& s) { s.keyDown(k); });
      }
      // The release is queued in carried, which endTick moves into the next tick.
      if (cmd == "key") carried.push_back([k = *key](engine::InputSource& s) { s.keyUp(k); });
    } else if (cmd == "type") {
      // The text after the command and one separating space, as written.
      std::string_view rest = line.substr(line.find("type") + 4);
      // The first "type" in the line is the command word, since only blanks can come before it.
      // One space or tab after it is dropped, and any further ones are typed.
      if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      current.push_back([t = std::string(rest)](engine::InputSource& s) { s.typeText(t); });
    } else if (cmd == "wheel") {
      if (args != 2) return fail("wheel needs DX and DY");
      const auto dx = number(w[1]), dy = number(w[2]);
      if (!dx || !dy) return fail(fmt::format("wheel needs numbers, not {} {}", base::quote(w[1]), base::quote(w[2])));
      current.push_back([dx = *dx, dy = *dy](engine::InputSource& s) { s.wheel(dx, dy); });
    } else if (cmd == "tick") {
      if (args > 1) return fail("tick takes at most a count");
      const auto n = args == 0 ? std::optional(1) : count(w[1]);
      if (!n) return fail(fmt::format("tick needs a count of at least 1, not {}", base::quote(w[1])));
      // After "key Enter", "tick 3" gives one tick with the press, one with the release, and one
      // empty tick.
      for (int i = 0; i < *n; ++i) endTick();
    } else {
      return fail(fmt::format("unknown command {}", base::quote(cmd)));
    }
  }
  // Flushes the events left after the last command. If that tick had a "key" press, endTick has
  // moved its release into current, and the next line flushes that as one more tick.
  if (!current.empty()) endTick();
  if (!current.empty()) endTick();  // keys tapped in the last tick are let go
  return script;
}

// Runs the events of the next tick in the order they were queued, then moves on to the following
// tick.
bool Script::feed(engine::InputSource& source) {
  if (done()) return false;
  for (const Event& e : ticks_[next_]) e(source);
  ++next_;
  return true;
}

}  // namespace vorn_gallery
