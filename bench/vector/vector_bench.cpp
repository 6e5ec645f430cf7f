// Vector shapes per frame, the way speech bubbles, the fishing line and the toolkit's
// vector fallbacks draw them, against sprites in the same run. Into a 1280 x 800 target:
//   lines     1,000 anti-aliased lines 30 pixels long, 1.5 pixels wide, at every angle
//             (split in two for finding where their time goes: their coverage masks
//             rasterised on the processor alone, and the same masks made once and only
//             drawn, which costs their upload and the GPU's fill)
//   rects     200 rounded rectangles, each filled and then outlined (400 shapes)
//   curves    100 anti-aliased quadratic curves, stroked 2 pixels wide
//   scene     all of the above in one frame
//   sprites   1,000 sprites from 16 small managed images
// One frame is: clear, draw, then read one pixel back so that the GPU has finished the
// frame before the clock stops. Each run reports the GPU draw calls per frame. At the end
// the run prints each frame time and the ratios to the sprites (goal: 1,000 lines cost at
// most three times 1,000 sprites).
//
// Run headless with SDL_VIDEODRIVER=offscreen (on Mesa's llvmpipe the GPU is the processor).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "bench/support/summary.h"
#include "engine/engine.h"

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr int lineCount = 1000;
constexpr int rectCount = 200;
constexpr int curveCount = 100;
constexpr int spriteCount = 1000;
constexpr int imageCount = 16;

struct Line {
  float x0, y0, x1, y1;
  engine::Color color;
};
struct RoundRect {
  float x, y, w, h, r;
  engine::Color fill, outline;
};
struct Curve {
  float x0, y0, cx, cy, x1, y1;
  engine::Color color;
};
struct Sprite {
  float x, y;
  int image;
};

struct Scene {
  std::vector<Line> lines;
  std::vector<RoundRect> rects;
  std::vector<Curve> curves;
  std::vector<Sprite> sprites;
};

engine::Color premultiplied(int r, int g, int b, int a) {
  auto c = [a](int v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
  return engine::Color{c(r), c(g), c(b), static_cast<std::uint8_t>(a)};
}

const Scene& scene() {
  static const Scene s = [] {
    Scene sc;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> px(40, width - 40), py(40, height - 40), unit(0, 1);
    for (int i = 0; i < lineCount; i++) {
      const float x = px(rng), y = py(rng), a = unit(rng) * 2 * std::numbers::pi_v<float>;
      sc.lines.push_back({x, y, x + 30 * std::cos(a), y + 30 * std::sin(a), premultiplied(40, 30, 20, 220)});
    }
    for (int i = 0; i < rectCount; i++) {
      const float w = 60 + 100 * unit(rng), h = 24 + 16 * unit(rng);
      sc.rects.push_back({px(rng) - w / 2, py(rng) - h / 2, w, h, 6, premultiplied(240, 230, 210, 230),
                          premultiplied(60, 50, 40, 255)});
    }
    for (int i = 0; i < curveCount; i++) {
      const float x = px(rng), y = py(rng);
      sc.curves.push_back({x, y, x + 40 * unit(rng) - 20, y + 60, x + 40 * unit(rng) - 20, y + 80 * unit(rng),
                           premultiplied(200, 200, 220, 200)});
    }
    for (int i = 0; i < spriteCount; i++) {
      sc.sprites.push_back({px(rng) - 16, py(rng) - 16, static_cast<int>(unit(rng) * imageCount) % imageCount});
    }
    return sc;
  }();
  return s;
}

// The window, target and sprite images every benchmark of the run shares.
struct Gpu {
  engine::Window window;
  engine::Image target;
  std::vector<engine::Image> images;
};

Gpu* gpu() {
  static std::optional<Gpu> g;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto w =
        engine::Window::open({.title = "vector", .width = width, .height = height, .vsync = false, .hidden = true});
    if (!w) return nullptr;
    auto t = engine::Image::create(width, height, engine::ImageKind::Unmanaged);
    if (!t) return nullptr;
    g.emplace(Gpu{std::move(*w), std::move(*t), {}});
    for (int i = 0; i < imageCount; i++) {
      const int side = 16 + i;
      std::vector<std::uint8_t> px;
      for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
          const bool in = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0) < side / 2.0;
          const engine::Color c = in ? premultiplied(i * 15, 200 - i * 10, 90, 255) : engine::Color{};
          px.insert(px.end(), {c.r, c.g, c.b, c.a});
        }
      }
      auto img = engine::Image::fromPixels(side, side, px);
      if (!img) return nullptr;
      g->images.push_back(std::move(*img));
    }
  }
  return g ? &*g : nullptr;
}

void drawLines(engine::Image& target) {
  for (const Line& l : scene().lines) engine::strokeLine(target, l.x0, l.y0, l.x1, l.y1, 1.5f, l.color, true);
}

// The toolkit's rounded rectangle: lines with quadratic corners.
engine::Path roundRectPath(float x, float y, float w, float h, float r) {
  engine::Path p;
  p.addRoundRect(x, y, w, h, r);
  return p;
}

// A line's coverage mask as strokeLine rasterises it.
engine::CoverageMask lineMask(const Line& l) {
  engine::Path p;
  p.moveTo(l.x0, l.y0);
  p.lineTo(l.x1, l.y1);
  return engine::strokeMask(p, {1.5f, engine::LineJoin::Miter, engine::LineCap::Butt, 10}, true,
                            engine::Rect{0, 0, width, height});
}

// The lines' coverage masks, rasterised on the processor without drawing them.
void rasteriseLines() {
  for (const Line& l : scene().lines) benchmark::DoNotOptimize(lineMask(l));
}

// The same masks made once: drawing them costs only their upload and the GPU's fill.
void drawPremaskedLines(engine::Image& target) {
  static const std::vector<engine::CoverageMask> masks = [] {
    std::vector<engine::CoverageMask> m;
    for (const Line& l : scene().lines) m.push_back(lineMask(l));
    return m;
  }();
  for (std::size_t i = 0; i < masks.size(); i++) engine::drawCoverageMask(target, masks[i], scene().lines[i].color);
}

void drawRects(engine::Image& target) {
  for (const RoundRect& r : scene().rects) {
    engine::drawFilledPath(target, roundRectPath(r.x, r.y, r.w, r.h, r.r), r.fill, true);
    engine::strokePath(target, roundRectPath(r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1, r.r - 0.5f), r.outline, true,
                       {1, engine::LineJoin::Miter, engine::LineCap::Butt, 10});
  }
}

void drawCurves(engine::Image& target) {
  for (const Curve& c : scene().curves) {
    engine::Path p;
    p.moveTo(c.x0, c.y0);
    p.quadTo(c.cx, c.cy, c.x1, c.y1);
    engine::strokePath(target, p, c.color, true, {2, engine::LineJoin::Round, engine::LineCap::Round, 10});
  }
}

void drawSprites(engine::Image& target) {
  const Gpu& g = *gpu();
  for (const Sprite& s : scene().sprites) {
    engine::DrawImageOptions op;
    op.geo.translate(s.x, s.y);
    target.drawImage(g.images[static_cast<std::size_t>(s.image)], op);
  }
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void runFrames(benchmark::State& state, void (*draw)(engine::Image&)) {
  Gpu* g = gpu();
  if (!g) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const engine::Rect probe{0, 0, 1, 1};
  auto frame = [&] {
    g->target.fill(engine::Color{30, 40, 30, 255});
    draw(g->target);
    benchmark::DoNotOptimize(g->target.readPixels(probe));
  };
  frame();  // warms caches and makes the atlas pages
  const auto before = engine::gpuStats();
  const double cpuBefore = processCpuMs();
  for (auto _ : state) frame();
  const double cpuAfter = processCpuMs();
  const auto after = engine::gpuStats();
  const auto frames = static_cast<double>(state.iterations());
  // The processor time of every thread, the software GPU's included: the work a frame
  // costs, which other programs on a busy machine stretch less than its wall time.
  state.counters["all_threads_cpu_ms"] = (cpuAfter - cpuBefore) / frames;
  // One readPixels per frame sends the batch; present() does the same in the game loop.
  state.counters["draw_calls_per_frame"] = static_cast<double>(after.drawCalls - before.drawCalls) / frames;
  state.counters["flushes_per_frame"] = static_cast<double>(after.flushes - before.flushes) / frames;
}

void BM_Lines(benchmark::State& state) { runFrames(state, drawLines); }
void BM_LinesRasterOnly(benchmark::State& state) {
  for (auto _ : state) rasteriseLines();
}
void BM_LinesPremasked(benchmark::State& state) { runFrames(state, drawPremaskedLines); }
void BM_RoundRects(benchmark::State& state) { runFrames(state, drawRects); }
void BM_Curves(benchmark::State& state) { runFrames(state, drawCurves); }
void BM_Scene(benchmark::State& state) {
  runFrames(state, [](engine::Image& t) {
    drawLines(t);
    drawRects(t);
    drawCurves(t);
  });
}
void BM_Sprites(benchmark::State& state) { runFrames(state, drawSprites); }

BENCHMARK(BM_Sprites)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Lines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LinesRasterOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LinesPremasked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RoundRects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Curves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Scene)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ms = [&](const char* name) { return reporter.functionTimes.count(name) ? reporter.functionTimes[name] : 0.0; };
  // A counter of the benchmark, or -1 for one it does not report.
  auto counter = [&](std::string_view name, const std::string& key) {
    for (auto& [benchmark, counters] : reporter.counters) {
      if (benchmark.starts_with(name) && benchmark.substr(name.size()).starts_with("/") && counters.contains(key)) {
        return counters[key];
      }
    }
    return -1.0;
  };
  auto cpu = [&](std::string_view name) {
    const double all = counter(name, "all_threads_cpu_ms");
    if (all >= 0) return all;
    for (auto& [benchmark, t] : reporter.cpuTimes) {
      if (benchmark.starts_with(name) && benchmark.substr(name.size()).starts_with("/")) return t;
    }
    return 0.0;
  };
  const double sprites = ms("BM_Sprites"), spritesCpu = cpu("BM_Sprites");
  std::printf("\nvector: per frame at %dx%d (CPU: the processor time of all threads, the software GPU's included)\n",
              width, height);
  for (const char* name : {"BM_Sprites", "BM_Lines", "BM_LinesRasterOnly", "BM_LinesPremasked", "BM_RoundRects",
                           "BM_Curves", "BM_Scene"}) {
    const double t = ms(name);
    if (t <= 0) continue;
    const double drawCalls = counter(name, "draw_calls_per_frame");
    std::printf("  %-18s %8.2f ms  CPU %6.2f ms", name + 3, t, cpu(name));
    if (drawCalls >= 0) {
      std::printf("  %5.1f draw calls", drawCalls);
    } else {
      std::printf("  %16s", "(no GPU)");
    }
    if (sprites > 0 && spritesCpu > 0)
      std::printf("  %5.2f x sprites (CPU %5.2f x)", t / sprites, cpu(name) / spritesCpu);
    std::printf("\n");
  }
  if (sprites > 0 && ms("BM_Lines") > 0) {
    std::printf("1,000 lines cost %.2f x 1,000 sprites (goal: at most 3); in processor time %.2f x\n",
                ms("BM_Lines") / sprites, spritesCpu > 0 ? cpu("BM_Lines") / spritesCpu : 0.0);
  }
  if (ms("BM_Scene") > 0) {
    std::printf(
        "the scene (%d lines, %d rounded rectangles filled and outlined, %d curves) takes %.1f GPU draw calls "
        "per frame\n",
        lineCount, rectCount, curveCount, counter("BM_Scene", "draw_calls_per_frame"));
  }
  if (Gpu* g = gpu()) {
    g->images.clear();
    g->target.dispose();
    g->window.close();
  }
  return 0;
}
