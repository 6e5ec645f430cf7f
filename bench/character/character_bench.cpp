// 3D characters per frame: 50 walking rangers of the sample release (about 2,100 vertices
// each), every one posed at its own phase and facing, skinned and projected on the
// processor, drawn into the family's surface in the renderer's three passes and then into a
// 1280 x 800 world view, as the world pass does. Frame clock: until one pixel has been read
// back, so that the GPU has finished.
//
//   BM_Pose            one character sampled, skinned and projected (no GPU work)
//   BM_RecordPasses    the library's share of a frame: its three passes of 50 characters
//                      recorded from one pose (one vertex list drawn three times),
//                      processor time per character
//   BM_Frame           the whole frame of 50 characters; counter cpu_us_per_character is the
//                      processor time of posing and recording the draws (the thread's own
//                      clock, before the flush hands the frame to the GL driver);
//                      flush_cpu_us_per_character is the same clock while the driver takes
//                      the frame (Mesa's software GL shades the vertices on this thread),
//                      draw_calls_per_character and flushes_per_frame count the GL work
//
// Goal: under 20 µs of processor time per 1,000 vertices. Run headless with
// SDL_VIDEODRIVER=offscreen (Mesa's llvmpipe draws on the processor too).

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "bench/support/summary.h"
#include "engine/engine.h"
#include "game/assets/assets.h"
#include "game/character3d/character3d.h"
#include "game/client/characters/clothing.h"
#include "tools/release-tool/sample_install.h"

namespace {

constexpr int characters = 50;
constexpr int viewWidth = 1280, viewHeight = 800;

struct scene {
  engine::Window window;
  std::unique_ptr<character3d::ActorLoader> loader;
  std::unique_ptr<character3d::Actor> actor;
  character3d::Surface surface;
  engine::Image view;
  client::clothingPalette palette{};
  double scale = 1.5;  // a 1920 by 1080 scene's render scale is about 1.2; rasters go up to 2.4
};

scene& theScene() {
  static scene* s = [] {
    auto* sc = new scene;
    auto w = engine::Window::open(
        engine::WindowOptions{.title = "bench", .width = 64, .height = 64, .vsync = false, .hidden = true});
    if (!w) throw std::runtime_error(w.error().text());
    sc->window = std::move(*w);
    releasetool::installSample();
    sc->loader = std::make_unique<character3d::ActorLoader>(assets::AssetFiles());
    auto actor = sc->loader->Load("characters/ranger/mesh.json");
    if (!actor) throw std::runtime_error(actor.error().text());
    sc->actor = std::move(*actor);
    sc->actor->PrepareMaterial();
    auto surface = character3d::Surface::NewSurface(*sc->actor, sc->actor->Bounds, sc->scale);
    if (!surface) throw std::runtime_error(surface.error().text());
    sc->surface = std::move(*surface);
    sc->view = *engine::Image::create(viewWidth, viewHeight, engine::ImageKind::Unmanaged);
    sc->palette = *client::parseClothingColors(client::defaultClothingColors);
    return sc;
  }();
  return *s;
}

// Processor time of this thread: the posing and recording, not the time other processes
// took from it.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Pose(benchmark::State& state) {
  scene& s = theScene();
  character3d::Actor& a = *s.actor;
  (void)a.pose.selectClip("walk");
  int k = 0;
  for (auto _ : state) {
    a.pose.samplePhase(k % 8, (k % 97) / 97.0);
    benchmark::DoNotOptimize(a.pose.vertices.data());
    ++k;
  }
  state.counters["vertices"] = static_cast<double>(a.mesh.Vertices.size());
}
BENCHMARK(BM_Pose)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
  scene& s = theScene();
  character3d::Actor& a = *s.actor;
  const engine::Size cell = s.surface.Size();
  double cpu = 0, flushCpu = 0;
  int frame = 0;
  const engine::GpuStats before = engine::gpuStats();
  for (auto _ : state) {
    const double start = threadSeconds();
    s.view.clear();
    for (int i = 0; i < characters; ++i) {
      const double phase = std::fmod(frame * 0.02 + i * 0.137, 1.0);
      auto img = s.surface.Draw(a, "walk", phase, (i + frame / 30) % 8, s.palette);
      if (!img) state.SkipWithError(img.error().text().c_str());
      engine::DrawImageOptions o;
      o.geo.translate((i % 10) * (viewWidth - cell.width) / 9.0, (i / 10) * (viewHeight - cell.height) / 4.0);
      o.filter = engine::Filter::Linear;
      s.view.drawImage(**img, o);
    }
    const double recorded = threadSeconds();
    cpu += recorded - start;
    auto px = s.view.readPixels(engine::Rect{0, 0, 1, 1});  // waits for the GPU
    benchmark::DoNotOptimize(px);
    flushCpu += threadSeconds() - recorded;
    ++frame;
  }
  const engine::GpuStats after = engine::gpuStats();
  const double frames = static_cast<double>(state.iterations());
  state.counters["draw_calls_per_character"] = static_cast<double>(after.drawCalls - before.drawCalls) / frames / characters;
  state.counters["flushes_per_frame"] = static_cast<double>(after.flushes - before.flushes) / frames;
  state.counters["flush_cpu_us_per_character"] = flushCpu * 1e6 / characters / frames;
  state.counters["cpu_us_per_character"] =
      benchmark::Counter(cpu * 1e6 / characters / static_cast<double>(state.iterations()));
  state.counters["cpu_us_per_1000_vertices"] = benchmark::Counter(
      cpu * 1e6 / characters / static_cast<double>(state.iterations()) / (a.mesh.Vertices.size() / 1000.0));
  state.counters["surface_px"] = cell.width * cell.height;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(3);

// The library's share: the three passes of 50 characters recorded from one pose (no
// posing), the same draws the surface makes; processor time per character before the flush.
void BM_RecordPasses(benchmark::State& state) {
  scene& s = theScene();
  character3d::Actor& a = *s.actor;
  auto source = assets::AssetFiles().ReadFile("character3d.glsl");
  auto shader = engine::Shader::compile(*source);
  const engine::Size size = s.surface.Size();
  std::array<engine::Image, 3> images;
  for (auto& img : images) img = *engine::Image::create(size.width, size.height, engine::ImageKind::Unmanaged);
  std::array<engine::DrawTrianglesShaderOptions, 3> options;
  std::array<engine::ShaderPass, 3> passes;
  for (std::size_t pass = 0; pass < 3; ++pass) {
    options[pass].uniforms.set("GarmentColors", s.palette);
    options[pass].uniforms.set("Pass", static_cast<float>(pass));
    options[pass].blend = pass < 2 ? engine::Blend::Max : engine::Blend::SourceOver;
    passes[pass] = engine::ShaderPass{&images[pass], &options[pass]};
  }
  double cpu = 0;
  for (auto _ : state) {
    const double start = threadSeconds();
    for (int i = 0; i < characters; ++i) {
      for (auto& img : images) img.clear();
      engine::drawTrianglesShaderPasses(a.pose.vertices, a.mesh.Indices, *shader, passes);
    }
    cpu += threadSeconds() - start;
    benchmark::DoNotOptimize(images[2].readPixels(engine::Rect{0, 0, 1, 1}));
  }
  state.counters["cpu_us_per_character"] = cpu * 1e6 / characters / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordPasses)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto countersOf = [&](std::string_view function) {
    for (const auto& [name, c] : reporter.counters) {
      if (name.starts_with(function)) return c;
    }
    return std::map<std::string, double>{};
  };
  const auto pose = countersOf("BM_Pose"), frame = countersOf("BM_Frame"), passes = countersOf("BM_RecordPasses");
  const double vertices = pose.count("vertices") ? pose.at("vertices") : 0;
  std::printf("\ncharacters: %d rangers of %.0f vertices per frame\n", characters, vertices);
  if (vertices > 0) {
    std::printf("posing alone: %.1f us per character, %.1f us per 1,000 vertices\n", reporter.functionTimes["BM_Pose"],
                reporter.functionTimes["BM_Pose"] / vertices * 1000);
  }
  if (frame.count("cpu_us_per_character")) {
    std::printf("frame: %.2f ms; processor %.1f us per character, %.1f us per 1,000 vertices (goal: under 20)\n",
                reporter.functionTimes["BM_Frame"], frame.at("cpu_us_per_character"),
                frame.at("cpu_us_per_1000_vertices"));
  }
  if (passes.count("cpu_us_per_character")) {
    std::printf("of which the library records the three passes in %.1f us per character\n",
                passes.at("cpu_us_per_character"));
  }
  theScene().surface.Close();
  theScene().view.dispose();
  return 0;
}
