// Text throughput: lays out and draws 2,000 short labels per frame into a 1280 x 800
// target with the glyph cache warm, the way the toolkit's windows and the game's name
// plates do. Reports frames per second and the time per label (whole frame, GPU included),
// and the CPU time per label spent laying out and recording the draws.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/fonts.h"
#include "engine/text.h"
#include "engine/window.h"

namespace {

constexpr int labelsPerFrame = 2000;

void BM_Labels(benchmark::State& state) {
  auto window = engine::Window::open({.title = "bench", .width = 1280, .height = 800, .vsync = false, .hidden = true});
  if (!window) {
    state.SkipWithError(window.error().text().c_str());
    return;
  }
  auto target = engine::Image::create(1280, 800, engine::ImageKind::Unmanaged);
  auto source = engine::FaceSource::parse(engine::regularFontData());
  if (!target || !source) {
    state.SkipWithError("setup failed");
    return;
  }
  engine::TextFace face{*source, 14};
  const char* words[] = {"Boar", "Rabbit", "Copper", "Spear", "Bow", "Arrows", "Berries", "Cowl"};
  std::vector<std::string> labels;
  std::vector<engine::DrawTextOptions> options;
  for (int i = 0; i < labelsPerFrame; i++) {
    labels.push_back(fmt::format("{} {}", words[i % 8], i % 250));
    engine::DrawTextOptions op;
    op.image.geo.translate((i % 16) * 80 + 0.25 * (i % 4), (i / 16) * 6.4);
    op.image.colorScale = {0.9f, 0.85f, 0.7f, 1};
    op.layout.primaryAlign = i % 3 == 0 ? engine::Align::Start : engine::Align::Center;
    options.push_back(op);
  }
  double recordSeconds = 0;  // layout and recording of the draws, without the GPU's work
  auto frame = [&] {
    target->clear();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < labelsPerFrame; i++) engine::drawText(*target, labels[i], face, options[i]);
    recordSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(target->readPixels(engine::Rect{0, 0, 1, 1}));  // waits for the GPU
  };
  frame();  // warms the glyph and shaping caches
  recordSeconds = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto frames = static_cast<double>(state.iterations());
  state.counters["fps"] = frames / seconds;
  state.counters["us_per_label"] = seconds * 1e6 / (frames * labelsPerFrame);
  state.counters["cpu_us_per_label"] = recordSeconds * 1e6 / (frames * labelsPerFrame);
  engine::clearGlyphCache();
}
BENCHMARK(BM_Labels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
