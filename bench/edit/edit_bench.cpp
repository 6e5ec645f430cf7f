// Typing into a long text: one character typed at the end, and at the start, of a
// 20,000-line, 1 MiB text in a word-wrapped multi-line editor, with what the toolkit does
// for it: the tick's editing step (the keystroke and the caret blink), then the next frame,
// in which the layout is brought up to date (only the touched line is laid out again), the
// view follows the caret and the visible lines are drawn.
//
// Counters per keystroke: "tick_us" (the editing step), "frame_us" (re-layout and drawing,
// recorded), "cpu_us" (both, mean) and "cpu_median_us" (both, median, steadier on a busy
// machine). The real time per iteration also waits for the GPU to finish the frame; the
// "redraw_only" case is the same frame with nothing typed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/text.h"
#include "engine/window.h"
#include "vorn/draw_internal.h"
#include "vorn/edit.h"

namespace {

using namespace std::chrono_literals;

constexpr int textLines = 20000;
constexpr std::size_t textBytes = 1 << 20;
constexpr float areaWidth = 560, areaHeight = 700;

// 20,000 lines of words, 1 MiB in all; about one line in six is long enough to wrap.
std::string longText() {
  static const char* words[] = {"lantern", "green", "boar", "rabbit", "copper", "spear", "bow", "arrows",
                                "berries", "cowl", "pond", "shore", "vendor", "trade", "fish", "the", "and", "of"};
  std::mt19937 rng(1);
  std::string text;
  text.reserve(textBytes);
  for (int line = 0; line < textLines; ++line) {
    const std::size_t remainingLines = static_cast<std::size_t>(textLines - line);
    const std::size_t target = (textBytes - text.size()) / remainingLines - 1;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(target / 3, target * 5 / 3)(rng);
    const std::size_t start = text.size();
    while (text.size() - start < length) {
      text += words[rng() % std::size(words)];
      text += ' ';
    }
    text.resize(start + std::min(length, text.size() - start));
    if (line + 1 < textLines) text += '\n';
  }
  return text;
}

void BM_Keystroke(benchmark::State& state, bool atEnd, bool type) {
  auto window = engine::Window::open({.title = "bench", .width = 1280, .height = 800, .vsync = false, .hidden = true});
  if (!window) {
    state.SkipWithError(window.error().text().c_str());
    return;
  }
  auto target = engine::Image::create(static_cast<int>(areaWidth), static_cast<int>(areaHeight),
                                      engine::ImageKind::Unmanaged);
  if (!target || !vorn::Init()) {
    state.SkipWithError("setup failed");
    return;
  }
  auto item = vorn::NewText().first;
  item->EditableText = item->Multiline = item->WordWrap = true;
  item->FontSize = 12;
  item->Text = longText();
  item->DrawRect = {0, 0, areaWidth, areaHeight};
  vorn::Focus(item);
  vorn::editMove(item.get(), atEnd ? vorn::codePointCount(item->Text) : 0, false);
  vorn::ctx().inputTime = vorn::Time{} + 1s;
  const vorn::rect clip{0, 0, areaWidth, areaHeight};
  const vorn::Color text{230, 230, 230, 255}, selection{60, 90, 140, 255};
  // The next frame: the window's target is cleared and the editing area drawn again.
  auto frame = [&] {
    target->fill(engine::Color{30, 26, 23, 255});
    vorn::drawEditableText(item.get(), *target, text, 0, 0, areaWidth, areaHeight, clip, selection);
  };
  frame();  // the first layout of the whole text, and warm glyph caches
  benchmark::DoNotOptimize(target->readPixels(engine::Rect{0, 0, 1, 1}));

  // What is typed: words and line breaks, one code point a keystroke.
  const std::u32string typing = U"the boar ran to the pond and the rabbit hid in the berries\n";
  std::size_t next = 0;
  std::vector<double> tick, drawn;
  for (auto _ : state) {
    vorn::ctx().inputTime += 16667us;
    const auto t0 = std::chrono::steady_clock::now();
    if (type) {
      vorn::updateTextEditing(item.get(), std::u32string_view(typing).substr(next, 1), {}, false);
      next = (next + 1) % typing.size();
    }
    vorn::updateCaretBlink(item.get(), vorn::ctx().inputTime);
    const auto t1 = std::chrono::steady_clock::now();
    frame();
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(target->readPixels(engine::Rect{0, 0, 1, 1}));  // waits for the GPU
    tick.push_back(std::chrono::duration<double>(t1 - t0).count() * 1e6);
    drawn.push_back(std::chrono::duration<double>(t2 - t1).count() * 1e6);
  }
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
  };
  std::vector<double> both(tick.size());
  for (std::size_t i = 0; i < tick.size(); ++i) both[i] = tick[i] + drawn[i];
  state.counters["tick_us"] = mean(tick);
  state.counters["frame_us"] = mean(drawn);
  state.counters["cpu_us"] = mean(both);
  if (!both.empty()) {
    std::nth_element(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(both.size() / 2), both.end());
    state.counters["cpu_median_us"] = both[both.size() / 2];
  }
  state.counters["lines"] = static_cast<double>(vorn::editLayout(item.get()).lines.size());
  item.reset();
  vorn::ctx().focusedItem = vorn::ctx().selectionItem = nullptr;
  vorn::clearTextCache();
  vorn::clearPrimitiveCache();
  engine::clearGlyphCache();
}
BENCHMARK_CAPTURE(BM_Keystroke, at_end, true, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, at_start, false, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The same frame with nothing typed: what drawing the view costs by itself.
BENCHMARK_CAPTURE(BM_Keystroke, redraw_only, true, false)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
