// Artwork on worker threads, on the sample woodlands.
//
// Load: what building the area's renderer does with its artwork, through
// parallelArtworkLoads: the three terrain masters (painted at 1024, 2048 and 1024 pixels,
// reduced to 768, 1536 and 768), every sprite master of the area (its largest trees and the
// cottage about a million pixels each), then the first textures at the scale of a 1920 by
// 1080 window (prepareArtworkParallel), uploaded on this thread. Run on 1 worker and on 4,
// the runner's limit.
//
// Re-raster: a window resized from 1920 by 1080 to 3840 by 2160 rebuilds every texture of
// the area through a background batch, advanced as the game's frames advance it (each
// install sent to the GPU at its frame's end) but without drawing or waiting between
// frames; run on 1 worker and on 2, the batch's limit. Both with plain textures (the default) and compact ones.
//
// The textures go to a hidden window's GPU (SDL_VIDEODRIVER=offscreen: Mesa's llvmpipe).
// At the end the run prints the times and the speed-ups against the goals, beside the
// speed-up the machine itself gave independent threads of the same pixel work (BM_Ceiling):
// on a shared machine that, not the runner, is often the limit. Then it measures the same
// speed-ups round by round, each configuration right after its one-worker peer, and prints
// the medians (ARTWORK_ROUNDS rounds, 15 by default; 0 skips them).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/summary.h"
#include "engine/engine.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

using namespace client;

const world::Map& woodlands() {
  static const world::Map area = [] {
    releasetool::installSample();
    auto m = world::LoadArea("lantern-woodlands");
    if (!m) {
      std::fprintf(stderr, "load the sample woodlands: %s\n", m.error().text().c_str());
      std::exit(1);
    }
    return std::move(*m);
  }();
  return area;
}

// The sprite loads of the area, each for the largest size an object draws it at (its
// "-picked" form for a berry plant too), as the renderer's construction makes them.
std::vector<artworkLoad> spriteLoads(terrainRenderer& r, const world::Map& area) {
  std::map<std::string, double> sizes;
  for (const world::Object& o : area.Objects) {
    sizes[o.Asset] = std::max(sizes[o.Asset], o.Size);
    if (!o.ForageID.empty()) sizes[o.Asset + "-picked"] = std::max(sizes[o.Asset + "-picked"], o.Size);
  }
  std::vector<artworkLoad> loads;
  for (const auto& [name, size] : sizes) {
    const world::SpriteAsset& asset = area.SpriteAssets.at(name);
    loads.push_back([&r, name, asset, height = groundScale * size]() -> base::Result<artworkInstall> {
      auto loaded = loadSprite(height, asset);
      if (!loaded) return base::fail(loaded.error());
      auto shared = std::make_shared<loadedSprite>(std::move(*loaded));
      return artworkInstall([&r, name, shared] {
        r.spriteSources[name] = shared->raster;
        r.sprites[name] = std::move(shared->sprite);
      });
    });
  }
  return loads;
}

// Sends every upload the loop thread has staged to the GPU and waits for it, as the end of
// a frame would: reading a pixel back flushes the engine's batch.
void gpuFinish(terrainRenderer& r) {
  if (auto px = r.textures[0].readPixels(engine::Rect{0, 0, 1, 1}); !px) {
    std::fprintf(stderr, "read back: %s\n", px.error().text().c_str());
  }
}

// Seconds spent in each phase of loadArtwork; of the rasters' phase, the time of the loop
// thread's uploads and of sending them to the GPU.
struct phases {
  double terrain = 0, sprites = 0, rasters = 0, installs = 0;
};

// The jobs with their installs timed into `spent` (none when null).
std::vector<artworkJob> timedInstalls(std::vector<artworkJob> jobs, phases* spent) {
  if (!spent) return jobs;
  for (artworkJob& job : jobs) {
    job.install = [install = std::move(job.install), spent](base::RGBA pixels) {
      const auto t0 = std::chrono::steady_clock::now();
      install(std::move(pixels));
      spent->installs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
  }
  return jobs;
}

// Everything the area's renderer loads and first uploads, on `workers` workers.
void loadArtwork(terrainRenderer& r, const world::Map& area, double scale, int workers, phases* spent = nullptr) {
  using clock = std::chrono::steady_clock;
  auto t0 = clock::now();
  if (auto s = r.loadTerrainSources(area, workers); !s) std::fprintf(stderr, "terrain: %s\n", s.error().text().c_str());
  auto t1 = clock::now();
  if (auto s = parallelArtworkLoads(spriteLoads(r, area), workers); !s) {
    std::fprintf(stderr, "sprites: %s\n", s.error().text().c_str());
  }
  auto t2 = clock::now();
  prepareArtworkParallel(timedInstalls(r.artworkResizeJobs(scale), spent), workers);
  const auto sent = clock::now();
  gpuFinish(r);
  auto t3 = clock::now();
  if (spent) {
    spent->terrain += std::chrono::duration<double>(t1 - t0).count();
    spent->sprites += std::chrono::duration<double>(t2 - t1).count();
    spent->rasters += std::chrono::duration<double>(t3 - t2).count();
    spent->installs += std::chrono::duration<double>(t3 - sent).count();
  }
}

const double hdScale = viewportScale(1920, 1080);
const double uhdScale = viewportScale(3840, 2160);

void BM_Load(benchmark::State& state) {
  const world::Map& area = woodlands();
  const int workers = static_cast<int>(state.range(0));
  const bool compact = state.range(1) != 0;
  phases spent;
  for (auto _ : state) {
    terrainRenderer r;
    r.compactTextures = compact;
    loadArtwork(r, area, hdScale, workers, &spent);
    state.PauseTiming();
    r.close();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations()) / 1000;  // milliseconds per iteration
  state.counters["terrain_ms"] = spent.terrain / n;
  state.counters["sprites_ms"] = spent.sprites / n;
  state.counters["rasters_ms"] = spent.rasters / n;
  state.counters["uploads_ms"] = spent.installs / n;
}

// Runs a batch to its end as the game's frames do: `advance` once per frame, and a frame
// that installed a texture ends by sending its uploads to the GPU (as presenting it would),
// without drawing anything else. Results are polled as often as they may come, but without
// spinning: the loop thread must not take a processor from the workers.
void runBatch(terrainRenderer& r, std::vector<artworkJob> jobs, int workers) {
  std::size_t installed = 0, sent = 0;
  for (artworkJob& job : jobs) {
    job.install = [install = std::move(job.install), &installed](base::RGBA pixels) {
      install(std::move(pixels));
      ++installed;
    };
  }
  auto batch = startArtworkBatch(std::move(jobs), workers);
  while (!batch->advance()) {
    if (installed != sent) {
      gpuFinish(r);
      sent = installed;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  gpuFinish(r);
}

// What a batch's jobs cost: the loop thread's installs, the workers' prepares in all and
// the longest single prepare, in seconds.
struct batchCosts {
  std::atomic<std::int64_t> installs{0}, prepares{0}, longest{0};  // nanoseconds
};

std::vector<artworkJob> timedJobs(std::vector<artworkJob> jobs, batchCosts& costs) {
  using clock = std::chrono::steady_clock;
  auto since = [](clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - t0).count();
  };
  for (artworkJob& job : jobs) {
    job.prepare = [prepare = std::move(job.prepare), &costs, since] {
      const auto t0 = clock::now();
      base::RGBA pixels = prepare();
      const std::int64_t spent = since(t0);
      costs.prepares += spent;
      std::int64_t longest = costs.longest.load();
      while (spent > longest && !costs.longest.compare_exchange_weak(longest, spent)) {
      }
      return pixels;
    };
    job.install = [install = std::move(job.install), &costs, since](base::RGBA pixels) {
      const auto t0 = clock::now();
      install(std::move(pixels));
      costs.installs += since(t0);
    };
  }
  return jobs;
}

void BM_Reraster(benchmark::State& state) {
  const world::Map& area = woodlands();
  const int workers = static_cast<int>(state.range(0));
  terrainRenderer r;
  r.compactTextures = state.range(1) != 0;
  loadArtwork(r, area, hdScale, 4);
  std::size_t jobs = 0;
  batchCosts costs;
  for (auto _ : state) {
    std::vector<artworkJob> list = timedJobs(r.artworkResizeJobs(uhdScale), costs);
    jobs = list.size();
    runBatch(r, std::move(list), workers);
    state.PauseTiming();
    prepareArtworkParallel(r.artworkResizeJobs(hdScale), 4);  // back to the first size
    gpuFinish(r);
    state.ResumeTiming();
  }
  state.counters["jobs"] = static_cast<double>(jobs);
  const double n = static_cast<double>(state.iterations()) * 1e6;  // milliseconds per iteration
  state.counters["uploads_ms"] = static_cast<double>(costs.installs.load()) / n;
  state.counters["prepares_ms"] = static_cast<double>(costs.prepares.load()) / n;
  state.counters["longest_ms"] = static_cast<double>(costs.longest.load()) / 1e6;
  r.close();
}

// The machine's own ceiling during the run: k threads each rastering its own copy of the
// same work (a terrain master to 512 pixels, four times), nothing shared. k times the time on
// one thread over the time on k is the most any runner could gain at that moment on this
// (shared) machine.
// `threads` threads each rastering its own copy of the ceiling's work.
void ceilingWork(int threads) {
  static const std::shared_ptr<const compacttex::Source> master = [] {
    terrainRenderer r;
    (void)r.loadTerrainSources(woodlands(), 1);
    return r.terrainSources[0];
  }();
  std::vector<std::jthread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([] {
      for (int k = 0; k < 4; ++k) benchmark::DoNotOptimize(prepareColorRaster(*master, master->Bounds(), {512, 512}, false));
    });
  }
}

void BM_Ceiling(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) ceilingWork(threads);
}

// ---- rounds -----------------------------------------------------------------------------------
//
// A shared machine's load changes within seconds, so runs of one configuration after another
// compare different machines. A round runs each piece of work once on one worker (thread)
// and at once after on several, and keeps the ratio; the medians of those ratios over the
// rounds are the speed-ups compared under the same load, the ceiling's among them.

template <class Work>
double secondsOf(Work&& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct roundRatios {
  std::vector<double> ceiling2, ceiling4, load[2], reraster[2];
};

void rounds(int count) {
  const world::Map& area = woodlands();
  roundRatios got;
  // The renderers re-rastered, loaded once at the first size.
  terrainRenderer held[2];
  for (int compact = 0; compact < 2; ++compact) {
    held[compact].compactTextures = compact != 0;
    loadArtwork(held[compact], area, hdScale, 4);
  }
  phases spent[2][2];  // by compaction, then one worker or several
  auto load = [&](bool compact, int workers) {
    terrainRenderer r;
    r.compactTextures = compact;
    phases* p = &spent[compact ? 1 : 0][workers > 1 ? 1 : 0];
    const double t = secondsOf([&] { loadArtwork(r, area, hdScale, workers, p); });
    r.close();
    return t;
  };
  auto reraster = [&](terrainRenderer& r, int workers) {
    const double t = secondsOf([&] { runBatch(r, r.artworkResizeJobs(uhdScale), workers); });
    prepareArtworkParallel(r.artworkResizeJobs(hdScale), 4);
    gpuFinish(r);
    return t;
  };
  for (int i = 0; i < count; ++i) {
    const double c1 = secondsOf([] { ceilingWork(1); });
    got.ceiling2.push_back(2 * c1 / secondsOf([] { ceilingWork(2); }));
    const double c1again = secondsOf([] { ceilingWork(1); });
    got.ceiling4.push_back(4 * c1again / secondsOf([] { ceilingWork(4); }));
    for (int compact = 0; compact < 2; ++compact) {
      const double l1 = load(compact != 0, 1);
      got.load[compact].push_back(l1 / load(compact != 0, maxLoadWorkers));
      const double r1 = reraster(held[compact], 1);
      got.reraster[compact].push_back(r1 / reraster(held[compact], maxBatchWorkers));
    }
  }
  for (terrainRenderer& r : held) r.close();
  using benchsupport::median;
  std::printf("\nround by round (%d rounds, medians of each round's ratio):\n", count);
  std::printf("machine ceiling: %.2fx on 2 threads, %.2fx on 4 (independent pixel work)\n", median(got.ceiling2),
              median(got.ceiling4));
  for (int compact = 0; compact < 2; ++compact) {
    std::printf("%s textures: load 4 workers against 1: %.2fx (goal: at least 3); re-raster 2 against 1: %.2fx (goal: "
                "at least 1.8)\n",
                compact ? "compact" : "plain", median(got.load[compact]), median(got.reraster[compact]));
    for (int several = 0; several < 2; ++several) {
      const phases& p = spent[compact][several];
      const double n = count / 1000.0;  // milliseconds per load
      std::printf("  load on %d: terrain %.1f ms, sprites %.1f ms, first rasters %.1f ms (of which the loop thread's "
                  "uploads %.1f ms)\n",
                  several ? maxLoadWorkers : 1, p.terrain / n, p.sprites / n, p.rasters / n, p.installs / n);
    }
  }
}

BENCHMARK(BM_Ceiling)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Load)->ArgsProduct({{1, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Reraster)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto window = engine::Window::open(
      engine::WindowOptions{.title = "artwork", .width = 64, .height = 64, .vsync = false, .hidden = true});
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", window.error().text().c_str());
    return 1;
  }
  woodlands();  // the sample release is written and opened before any timing
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The time of the run whose name begins with the prefix ("BM_Load/4/0/").
  auto time = [&](const std::string& prefix) {
    for (const auto& [name, t] : reporter.times) {
      if (name.starts_with(prefix)) return t;
    }
    return 0.0;
  };
  std::printf("\nartwork of the sample woodlands (usable processors: %d)\n", usableProcessors());
  const double c1 = time("BM_Ceiling/1/"), c2 = time("BM_Ceiling/2/"), c4 = time("BM_Ceiling/4/");
  if (c1 > 0 && c2 > 0 && c4 > 0) {
    std::printf("machine ceiling now: %.2fx on 2 threads, %.2fx on 4 (independent pixel work)\n", 2 * c1 / c2,
                4 * c1 / c4);
  }
  for (const char* mode : {"0", "1"}) {
    const std::string suffix = std::string("/") + mode + "/";
    const double l1 = time("BM_Load/1" + suffix), l4 = time("BM_Load/4" + suffix);
    const double r1 = time("BM_Reraster/1" + suffix), r2 = time("BM_Reraster/2" + suffix);
    std::printf("%s textures:\n", mode[0] == '1' ? "compact" : "plain");
    if (l1 > 0 && l4 > 0) {
      std::printf("  load on 1 worker %.1f ms, on 4 %.1f ms: %.2fx (goal: at least 3)\n", l1, l4, l1 / l4);
    }
    if (r1 > 0 && r2 > 0) {
      std::printf("  re-raster on 1 worker %.1f ms, on 2 %.1f ms: %.2fx (goal: at least 1.8)\n", r1, r2, r1 / r2);
    }
  }
  if (const char* n = std::getenv("ARTWORK_ROUNDS"); n == nullptr || std::atoi(n) > 0) {
    rounds(n ? std::atoi(n) : 15);
  }
  window->close();
  return 0;
}
