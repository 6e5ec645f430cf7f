// The world pass of the sample woodlands at 1920 by 1080: terrain, ground patches, flat
// ground artwork, scenery with static and contact shadows and swaying trees (no
// characters), against the terrain pass alone in the same run. Each frame ends with one
// pixel read back, so that the GPU has finished it before the clock stops.
//
// The frames go to a hidden window's GPU (SDL_VIDEODRIVER=offscreen: Mesa's llvmpipe, on
// the processor). The camera stands between the green and the pond, where the view holds
// the most: the pond, the path, patches, stalls, berry plants and some forty trees.
// At the end the run prints both times and their ratio against the goal.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/support/summary.h"
#include "engine/engine.h"
#include "game/client/core/game.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

using namespace client;

// The game object showing the sample woodlands at 1920 by 1080, built once.
Game& game() {
  static std::unique_ptr<Game> g = [] {
    releasetool::installSample();
    auto area = world::LoadArea("lantern-woodlands");
    if (!area) {
      std::fprintf(stderr, "load the sample woodlands: %s\n", area.error().text().c_str());
      std::exit(1);
    }
    auto made = std::make_unique<Game>(Options{});
    made->area = std::make_shared<world::Map>(std::move(*area));
    made->sceneWidth = 1920, made->sceneHeight = 1080;
    auto r = newTerrainWithShared(*made->area, false, nullptr, made->renderScale());
    if (!r) {
      std::fprintf(stderr, "build the renderer: %s\n", r.error().text().c_str());
      std::exit(1);
    }
    made->terrain = std::move(*r);
    made->terrain->deferArtworkResize = true;  // as the frame's draw sets it
    made->camera = cameraFor(*made->area, {2300, 1800}, 1920, 1080, made->renderScale());
    return made;
  }();
  return *g;
}

engine::Image& screen() {
  static engine::Image s = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  return s;
}

void BM_WorldPass(benchmark::State& state) {
  Game& g = game();
  for (auto _ : state) {
    ++g.tick;
    g.drawWorld(screen());
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
  }
  state.counters["items"] = static_cast<double>(g.terrain->visibleIDs.size());
}

void BM_TerrainPass(benchmark::State& state) {
  Game& g = game();
  for (auto _ : state) {
    ++g.tick;
    g.drawTerrain(screen());
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
  }
}

BENCHMARK(BM_TerrainPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_WorldPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto window = engine::Window::open(
      engine::WindowOptions{.title = "frame_world", .width = 64, .height = 64, .vsync = false, .hidden = true});
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", window.error().text().c_str());
    return 1;
  }
  game();  // the release and the renderer are built before any timing
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double world = reporter.functionTimes["BM_WorldPass"], terrain = reporter.functionTimes["BM_TerrainPass"];
  if (world > 0 && terrain > 0) {
    std::printf("\nworld pass %.2f ms, terrain pass alone %.2f ms: %.2fx (goal: at most 2)\n", world, terrain,
                world / terrain);
  }
  screen().dispose();
  game().Close();
  window->close();
  return 0;
}
