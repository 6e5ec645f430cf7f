#pragma once
// Test support of the toolkit: fonts with fixed metrics, so that layout expectations are
// exact arithmetic, and a fixture that starts every test from fresh package state.
//
// The regular stand-in advances 0.5 × size per code point, with ascent 0.75 × size and
// descent 0.25 × size: at the label size 14 a character is 7 pixels wide and a line
// ceil(14 + 2) = 16 high. The bold stand-in advances 0.6 × size per code point.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/input.h"
#include "vorn/internal.h"

namespace vorn::test {

class FixedFont final : public FontSource {
 public:
  explicit FixedFont(double advancePerSize) : perSize_(advancePerSize) {}
  engine::FaceMetrics metrics(double size) const override { return {0, 0.75 * size, 0.25 * size}; }
  double advance(std::string_view line, double size) const override {
    return static_cast<double>(codePointCount(line)) * perSize_ * size;
  }

 private:
  double perSize_;
};

inline std::shared_ptr<const FontSource> regularFont() {
  static const auto f = std::make_shared<const FixedFont>(0.5);
  return f;
}
inline std::shared_ptr<const FontSource> boldFont() {
  static const auto f = std::make_shared<const FixedFont>(0.6);
  return f;
}

// An open, listed window at (x, y) of w by h with a title bar of 24 and no border or
// padding; closable, movable and resizable.
inline WindowRef openWindow(float x, float y, float w, float h) {
  auto win = NewWindow();
  win->Position = {x, y};
  win->Size = {w, h};
  win->TitleHeight = 24;
  win->Border = win->Padding = win->BorderPad = 0;
  win->Closable = win->Movable = win->Resizable = true;
  win->Open = true;
  win->AddWindow();
  return win;
}

// Drives the input step tick by tick through the engine's fake input, 1/60 s apart.
class Ticks {
 public:
  engine::InputSource source;
  Time now = Time{} + std::chrono::hours(1);

  // One tick of the input step with the events given since the last one.
  void tick() {
    (void)updateAt(source.tick(), now);
    now += std::chrono::microseconds(16667);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  void move(float x, float y) { source.mouseMove({x, y}); }
  // Moves there and presses the left button in one tick.
  void press(float x, float y) {
    move(x, y);
    source.mouseButtonDown(engine::MouseButton::Left);
    tick();
  }
  // Moves there with the button held, one tick.
  void drag(float x, float y) {
    move(x, y);
    tick();
  }
  void release() {
    source.mouseButtonUp(engine::MouseButton::Left);
    tick();
  }
  // A press and release at a point over two ticks.
  void click(float x, float y) {
    press(x, y);
    release();
  }
  // A key pressed in one tick and let go before the next.
  void tap(engine::Key key) {
    source.keyDown(key);
    tick();
    source.keyUp(key);
  }
  // A key pressed while another is held.
  void chord(engine::Key held, engine::Key key) {
    source.keyDown(held);
    tap(key);
    source.keyUp(held);
  }
};

// Fresh package state (the start-up palette and style loaded from the compiled-in set,
// no windows), the fixed fonts, and a working folder of its own for theme files and dumps.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorn-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    resetPackageState();
    installFontSources(regularFont(), boldFont());
  }
  void TearDown() override {
    resetPackageState();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Writes a file under the test's working folder.
  void writeFile(const std::string& path, std::string_view bytes) {
    const std::filesystem::path p = dir_ / path;
    std::filesystem::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::filesystem::path dir_, previous_;
};

}  // namespace vorn::test
