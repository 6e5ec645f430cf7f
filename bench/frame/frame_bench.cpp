// The full frame of the offline preview of the sample woodlands at 1920 by 1080, with 20
// characters and 30 animals in view, and the world pass without characters (terrain,
// ground patches, scenery and their shadows), each against the terrain pass alone in the
// same run.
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
// At the end the run prints the three times, the two ratios and the CPU time against the
// goals.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support/summary.h"
#include "engine/engine.h"
#include "game/client/core/game.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

using namespace client;
using namespace std::chrono_literals;

constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr int people = 20, animals = 30;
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

// Places the people on a loose grid across the view and the animals between them.
std::vector<walker> cast(const protocol::Entity& own) {
  std::vector<walker> out;
  walker self{own};
  self.entity.X = focusX, self.entity.Y = focusY;
  self.homeX = focusX, self.homeY = focusY;
  out.push_back(self);
  const char* assets[] = {"wanderer", "wizard", "rogue"};
  const char* weapons[] = {"", "woodland-spear", "woodland-bow", "", "fishing-rod"};
  for (int i = 1; i < people; ++i) {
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
    w.homeX = focusX - 600 + (i % 5) * 300;
    w.homeY = focusY - 420 + (i / 5) * 240;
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
    made.walkers = cast(game.online.entities.front());
    // Settle: the animals fade in over the first ticks, and the variants the view asks for
    // are loaded and built (by the loader's own steps, then by frames until the entity
    // pass asks for nothing more).
    for (int i = 0; i < 180; ++i) step(made);
    int steps = 1, frames = 0;
    game.updateVariantAnimations(std::chrono::steady_clock::now());  // asks for the first set
    for (; steps < 100000 && game.terrain->variants.busy(); ++steps) {
      game.updateVariantAnimations(std::chrono::steady_clock::now());
      std::this_thread::sleep_for(1ms);
    }
    for (; frames < 1000; ++frames) {
      step(made);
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
    return made;
  }();
  return s;
}

void BM_FullFrame(benchmark::State& state) {
  scene& s = theScene();
  Game& g = *s.game;
  for (auto _ : state) {
    step(s);
    g.Draw(screen());
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
  }
  if (g.renderErr) state.SkipWithError(g.renderErr->text().c_str());
  state.counters["entities"] = static_cast<double>(g.online.entities.size());
}

void BM_TerrainPass(benchmark::State& state) {
  scene& s = theScene();
  Game& g = *s.game;
  for (auto _ : state) {
    ++g.tick;
    g.drawTerrain(screen());
    benchmark::DoNotOptimize(screen().readPixels(engine::Rect{0, 0, 1, 1}));
  }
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

BENCHMARK(BM_TerrainPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_WorldPass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
  const double frame = reporter.functionTimes["BM_FullFrame"], terrain = reporter.functionTimes["BM_TerrainPass"];
  for (const auto& [name, c] : reporter.counters) {
    if (!name.starts_with("BM_WorldPass") || !c.contains("world_ms")) continue;
    std::printf("\nworld pass without characters %.2f ms, terrain pass alone %.2f ms in the same %zu frames: %.2fx "
                "(median of the frames: %.2fx; goal: at most 2)\n",
                c.at("world_ms"), c.at("terrain_ms"), worldRatios.size(), c.at("world_ms") / c.at("terrain_ms"),
                benchsupport::median(worldRatios));
    std::printf("world pass with the area's stall keepers and resident %.2f ms: %.2fx (median %.2fx)\n",
                c.at("figures_ms"), c.at("figures_ms") / c.at("terrain_ms"), benchsupport::median(figuresRatios));
  }
  if (frame > 0 && terrain > 0) {
    double cpu = 0;
    for (const auto& [name, t] : reporter.cpuTimes) {
      if (name.starts_with("BM_FullFrame")) cpu = t;
    }
    std::printf("\nfull frame %.2f ms, terrain pass alone %.2f ms: %.2fx (goal: at most 3)\n", frame, terrain,
                frame / terrain);
    std::printf("CPU time of the game loop per frame %.2f ms (goal: under 4)\n", cpu);
  }
  scene& s = theScene();
  screen().dispose();
  s.game->Close();
  s.game.reset();
  std::filesystem::remove_all(s.folder);
  window->close();
  return 0;
}
