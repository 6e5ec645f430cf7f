// The full frame of the offline preview of the sample woodlands at 1920 by 1080, with 0,
// 20, 50 and 100 people besides the own player and 30 animals in view, and the world pass
// without characters (terrain, ground patches, scenery and their shadows), each against
// the terrain pass alone, timed alternately in the same loop: the load of a shared machine
// changes within seconds, so separate runs would compare different machines.
//
// The game is the one the preview runs (`Game::New`: world renderer, 3D characters, the
// HUD and the chat window). Each timed frame does what a displayed frame of the running
// preview does with its entities: the people walk a little circle, the rabbits hop and the
// boars trot, the tick's displayed-entity step poses them, and `Draw` draws the frame
// (world, shadows, nameplates, windows). Before any timing the animals have faded in and
// the character variants the view asks for (wizards and rogues with their weapons, the fall
// sets) are loaded and built.
//
// The frames go to a hidden window's GPU (SDL_VIDEODRIVER=offscreen: Mesa's llvmpipe, on
// the processor). Each frame ends with one pixel read back, so that the GPU has finished it
// before the clock stops. CPU time is the game loop's thread alone: the client's own work
// plus what the GL driver does on the calling thread (with llvmpipe that includes vertex
// processing and binning); the rasterising threads of the software GPU are not counted.
// The world pass is `drawWorld` as the frame's draw calls it (rasters never resized inside
// it) with no entity listed and the 3D figure renderer set aside, so no person, animal,
// nameplate or speech bubble is drawn, nor the area's own figures (they are measured apart).
// For each number of people the full frame also reports the game loop's CPU time, the draw
// calls and the render-target switches per frame. At the end the run prints the times, the
// ratios (the median of each frame's ratio beside the ratio of the means) and the CPU time
// against the goals.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "bench/support/summary.h"
#include "engine/engine.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/core/game.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

using namespace client;
using namespace std::chrono_literals;

constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr int animals = 30;
// The numbers of people in view the full frame is measured with; the scene is first built
// with the number the goals are set for.
constexpr int peopleCounts[] = {0, 20, 50, 100};
constexpr int goalPeople = 20;
constexpr double tickSeconds = 1.0 / 60;
// Where the own player stands: between the green and the pond, where the view holds the
// most scenery.
constexpr double focusX = 2300, focusY = 1800;

// One listed entity and where it moves around.
struct walker {
  protocol::Entity entity;
  double homeX = 0, homeY = 0, radius = 0, phase = 0, speed = 0;  // a circle, radians a second
};

struct scene {
  std::unique_ptr<Game> game;
  std::vector<walker> walkers;  // the own player first
  std::filesystem::path folder;
  double seconds = 0;
};

std::string scratchFolder() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-frame-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Places the people on a loose grid across the view (five columns for up to 20, ten for
// more, the rows closing up as they are added) and the animals between them.
std::vector<walker> cast(const protocol::Entity& own, int people) {
  std::vector<walker> out;
  walker self{own};
  self.entity.X = focusX, self.entity.Y = focusY;
  self.homeX = focusX, self.homeY = focusY;
  out.push_back(self);
  const char* assets[] = {"wanderer", "wizard", "rogue"};
  const char* weapons[] = {"", "woodland-spear", "woodland-bow", "", "fishing-rod"};
  const int columns = people <= 20 ? 5 : 10, rows = std::max(1, (people + columns - 1) / columns);
  for (int i = 1; i <= people; ++i) {
    const int slot = i - 1;
    walker w;
    protocol::Entity& e = w.entity;
    e.ID = 100 + static_cast<std::uint64_t>(i);
    e.Asset = assets[i % 3];
    e.Appearance = appearance::State{.Model = static_cast<std::uint8_t>(i % 3), .Skin = static_cast<std::uint8_t>(i % 8),
                                     .Hair = static_cast<std::uint8_t>((i * 3) % 8)};
    e.Weapon = weapons[i % 5];
    e.Name = "Walker " + std::to_string(i);
    e.Health = {100, 100};
    e.Level = 1 + static_cast<std::uint64_t>(i % 7);
    w.homeX = focusX - 600 + (slot % columns) * 1200.0 / (columns - 1);
    w.homeY = focusY - 420 + (rows > 1 ? (slot / columns) * 720.0 / (rows - 1) : 0);
    w.radius = 30 + 4 * (i % 4);
    w.phase = i;
    w.speed = i % 4 == 0 ? 0 : 0.8 + 0.1 * (i % 3);  // some stand still
    out.push_back(w);
  }
  for (int i = 0; i < animals; ++i) {
    walker w;
    protocol::Entity& e = w.entity;
    e.ID = 1000 + static_cast<std::uint64_t>(i);
    const bool boar = i % 5 == 0;
    e.Asset = boar ? "boar" : "rabbit";
    e.Level = 1 + static_cast<std::uint64_t>(i % 3);
    e.Health = boar && i % 10 == 0 ? health::State{60, 100} : health::State{100, 100};
    e.Activity = boar ? "" : (i % 3 == 0 ? "graze" : (i % 3 == 1 ? "hop" : "idle"));
    w.homeX = focusX - 660 + (i % 6) * 260 + 80;
    w.homeY = focusY - 400 + (i / 6) * 190 + 60;
    w.radius = boar ? 40 : 20;
    w.phase = 0.7 * i;
    w.speed = boar ? 0.7 : (e.Activity == "hop" ? 1.2 : 0);
    out.push_back(w);
  }
  return out;
}

// One tick of the scene's movement, then the displayed-entity step as the tick does it.
void step(scene& s) {
  Game& g = *s.game;
  s.seconds += tickSeconds;
  ++g.tick;
  g.online.entities.clear();
  for (walker& w : s.walkers) {
    protocol::Entity& e = w.entity;
    const double a = w.phase + w.speed * s.seconds;
    e.X = w.homeX + w.radius * std::cos(a);
    e.Y = w.homeY + w.radius * std::sin(a);
    // Facing along the circle's tangent, in the eight directions.
    const double heading = std::atan2(std::cos(a), -std::sin(a));
    e.Facing = static_cast<std::int64_t>(std::lround(heading / (std::numbers::pi / 4)) + 8) % 8;
    e.AnimationTime += tickSeconds;
    g.online.entities.push_back(e);
  }
  g.shown.appearances.update(g.online.entities, tickSeconds);
  g.updateDisplayedEntities(tickSeconds);
  g.camera = cameraFor(*g.area, g.focus, g.sceneWidth, g.sceneHeight, g.renderScale());
}

engine::Image& screen() {
  static engine::Image s = engine::Image::create(screenWidth, screenHeight, engine::ImageKind::Unmanaged).value();
  return s;
}

// Runs the scene until the animals have faded in and the variants the view asks for are
// loaded and built (by the loader's own steps, then by frames until the entity pass asks
// for nothing more).
void settle(scene& s) {
  Game& game = *s.game;
  for (int i = 0; i < 180; ++i) step(s);
  int steps = 1, frames = 0;
  game.updateVariantAnimations(std::chrono::steady_clock::now());  // asks for the first set
  for (; steps < 100000 && game.terrain->variants.busy(); ++steps) {
    game.updateVariantAnimations(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(1ms);
  }
  for (; frames < 1000; ++frames) {
    step(s);
    game.Draw(screen());
    // Each frame finished before the next, as in the timed runs.
    (void)screen().readPixels(engine::Rect{0, 0, 1, 1});
    if (game.renderErr) {
      std::fprintf(stderr, "draw: %s\n", game.renderErr->text().c_str());
      std::exit(1);
    }
    if (!game.terrain->variants.busy() && !game.artworkResize.busy()) break;
  }
  std::printf("settled after %d loader steps and %d frames: %zu variant sets loaded, %zu entities listed\n", steps,
              frames + 1, game.terrain->variants.variants.size(), game.online.entities.size());
}

// The own player as the preview made it, before any walker was cast.
protocol::Entity ownAtStart;

scene& theScene() {
  static scene s = [] {
    scene made;
    releasetool::installSample();
    made.folder = scratchFolder();
    Options o;
    o.preferencesPath = (made.folder / "preferences.json").string();
    o.loginStatePath = (made.folder / "login.json").string();
    o.Preview = true;
    o.Mute = true;
    o.WindowWidth = screenWidth;
    o.WindowHeight = screenHeight;
    auto g = Game::New(std::move(o));
    if (!g) {
      std::fprintf(stderr, "start the preview: %s\n", g.error().text().c_str());
      std::exit(1);
    }
    made.game = std::move(*g);
    Game& game = *made.game;
    game.Layout(screenWidth, screenHeight);
    game.artworkResize.areaLoaded();  // built at this size already
    ownAtStart = game.online.entities.front();
    made.walkers = cast(ownAtStart, goalPeople);
    settle(made);
    return made;
  }();
  return s;
}

// Seconds of processor time the calling thread has used.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What each number of people's frames measured.
struct frameFigures {
  std::vector<double> ratios;  // each frame's full frame time over its terrain pass
  double frameMs = 0, terrainMs = 0, cpuMs = 0, flushCpuMs = 0, drawCalls = 0, targetSwitches = 0;
  std::size_t entities = 0;
};
std::map<int, frameFigures> figures;

// Frames in pairs, in one loop: the terrain pass alone in one tick, then the next tick's
// movement and the full frame, each finished on the GPU before its clock stops. Around the
// full frame are counted the GPU work it sent and this thread's processor time: the game
// loop's (the movement and the draw, which records the frame), and apart from it the flush
// and the wait for the GPU (on a software GPU the driver's share of the frame, which
// grows while other work holds the processors).
void BM_FullFrame(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int people = static_cast<int>(state.range(0));
  scene& s = theScene();
  Game& g = *s.game;
  if (static_cast<int>(s.walkers.size()) != people + 1 + animals) {
    s.walkers = cast(ownAtStart, people);
    settle(s);
  }
  frameFigures f;
  double frameSeconds = 0, terrainSeconds = 0, cpuSeconds = 0, flushCpuSeconds = 0;
  std::uint64_t drawCalls = 0, targetSwitches = 0;
  for (auto _ : state) {
    ++g.tick;
    const auto t0 = clock::now();
    g.drawTerrain(screen());
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
    const auto t1 = clock::now();
    const engine::GpuStats before = engine::gpuStats();
    const double cpu0 = threadSeconds();
    step(s);
    g.Draw(screen());
    const double cpu1 = threadSeconds();
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
    const double cpu2 = threadSeconds();
    const auto t2 = clock::now();
    const engine::GpuStats after = engine::gpuStats();
    const double terrain = std::chrono::duration<double>(t1 - t0).count();
    const double frame = std::chrono::duration<double>(t2 - t1).count();
    terrainSeconds += terrain;
    frameSeconds += frame;
    cpuSeconds += cpu1 - cpu0;
    flushCpuSeconds += cpu2 - cpu1;
    drawCalls += after.drawCalls - before.drawCalls;
    targetSwitches += after.targetSwitches - before.targetSwitches;
    f.ratios.push_back(frame / terrain);
    state.SetIterationTime(frame);
  }
  if (g.renderErr) state.SkipWithError(g.renderErr->text().c_str());
  const double n = static_cast<double>(state.iterations());
  f.frameMs = frameSeconds * 1000 / n;
  f.terrainMs = terrainSeconds * 1000 / n;
  f.cpuMs = cpuSeconds * 1000 / n;
  f.flushCpuMs = flushCpuSeconds * 1000 / n;
  f.drawCalls = static_cast<double>(drawCalls) / n;
  f.targetSwitches = static_cast<double>(targetSwitches) / n;
  f.entities = g.online.entities.size();
  state.counters["terrain_ms"] = f.terrainMs;
  state.counters["cpu_ms"] = f.cpuMs;
  state.counters["flush_cpu_ms"] = f.flushCpuMs;
  state.counters["draw_calls"] = f.drawCalls;
  state.counters["target_switches"] = f.targetSwitches;
  state.counters["entities"] = static_cast<double>(f.entities);
  figures[people] = std::move(f);
}

// Frames in threes: the terrain pass alone; the world pass without characters; the world
// pass with the area's own figures (the stall keepers and the resident), each timed on its
// own. The load of a shared machine changes within seconds, so the passes are compared
// frame by frame (the median of each three's ratio), not from separate runs.
std::vector<double> worldRatios, figuresRatios;

void BM_WorldPass(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  scene& s = theScene();
  Game& g = *s.game;
  std::vector<protocol::Entity> listed;
  listed.swap(g.online.entities);
  g.terrain->deferArtworkResize = true;
  double terrainSeconds = 0, worldSeconds = 0, figuresSeconds = 0;
  worldRatios.clear();
  figuresRatios.clear();
  auto timed = [](auto&& draw) {
    const auto t0 = clock::now();
    draw();
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  for (auto _ : state) {
    ++g.tick;
    const double terrain = timed([&] { g.drawTerrain(screen()); });
    // Without the 3D figure renderer the area's figures have nothing to draw them with.
    auto figures = std::move(g.mobile3D);
    const double world = timed([&] { g.drawWorld(screen()); });
    g.mobile3D = std::move(figures);
    const double withFigures = timed([&] { g.drawWorld(screen()); });
    terrainSeconds += terrain;
    worldSeconds += world;
    figuresSeconds += withFigures;
    worldRatios.push_back(world / terrain);
    figuresRatios.push_back(withFigures / terrain);
    state.SetIterationTime(world);
  }
  g.terrain->deferArtworkResize = false;
  listed.swap(g.online.entities);
  const double n = static_cast<double>(state.iterations()) / 1000;  // milliseconds per frame
  state.counters["terrain_ms"] = terrainSeconds / n;
  state.counters["world_ms"] = worldSeconds / n;
  state.counters["figures_ms"] = figuresSeconds / n;
  // The objects the last frame found in view (before culling by draw bounds).
  state.counters["objects"] = static_cast<double>(g.terrain->visibleIDs.size());
}

BENCHMARK(BM_WorldPass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_FullFrame)
    ->ArgName("people")
    ->Arg(peopleCounts[0])
    ->Arg(peopleCounts[1])
    ->Arg(peopleCounts[2])
    ->Arg(peopleCounts[3])
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto window = engine::Window::open(engine::WindowOptions{
      .title = "frame", .width = 64, .height = 64, .vsync = false, .hidden = true});
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", window.error().text().c_str());
    return 1;
  }
  theScene();  // the release, the game and its artwork are ready before any timing
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [name, c] : reporter.counters) {
    if (!name.starts_with("BM_WorldPass") || !c.contains("world_ms")) continue;
    std::printf("\nworld pass without characters %.2f ms, terrain pass alone %.2f ms in the same %zu frames: %.2fx "
                "(median of the frames: %.2fx; goal: at most 2)\n",
                c.at("world_ms"), c.at("terrain_ms"), worldRatios.size(), c.at("world_ms") / c.at("terrain_ms"),
                benchsupport::median(worldRatios));
    std::printf("world pass with the area's stall keepers and resident %.2f ms: %.2fx (median %.2fx)\n",
                c.at("figures_ms"), c.at("figures_ms") / c.at("terrain_ms"), benchsupport::median(figuresRatios));
  }
  if (!figures.empty()) {
    std::printf("\nfull frame against the terrain pass alone, timed alternately in the same frames "
                "(and %d animals):\n", animals);
    std::printf("%7s %7s %9s %10s %8s %13s %8s %12s %11s %8s\n", "people", "frames", "frame ms", "terrain ms",
                "ratio", "median ratio", "CPU ms", "flush CPU ms", "draw calls", "targets");
    for (const auto& [people, f] : figures) {
      std::printf("%7d %7zu %9.2f %10.2f %7.2fx %12.2fx %8.2f %12.2f %11.1f %8.1f\n", people, f.ratios.size(),
                  f.frameMs, f.terrainMs, f.frameMs / f.terrainMs, benchsupport::median(f.ratios), f.cpuMs,
                  f.flushCpuMs, f.drawCalls, f.targetSwitches);
    }
    if (figures.contains(goalPeople)) {
      const frameFigures& f = figures.at(goalPeople);
      std::printf("with %d people: full frame %.2fx the terrain pass (median of the frames %.2fx; goal: at most 3); "
                  "CPU time of the game loop per frame %.2f ms (goal: under 4)\n",
                  goalPeople, f.frameMs / f.terrainMs, benchsupport::median(f.ratios), f.cpuMs);
    }
  }
  scene& s = theScene();
  screen().dispose();
  s.game->Close();
  s.game.reset();
  std::filesystem::remove_all(s.folder);
  window->close();
  return 0;
}
