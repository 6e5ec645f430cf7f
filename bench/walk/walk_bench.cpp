// Memory over a long walk through the offline preview of the sample release at 1920 by
// 1080: the player walks a while in each area (every tick run, every 15th drawn), then
// takes the area's next portal (woodlands, cottage, woodlands, meadow and so on), so every
// leg builds an area's artwork again on the artwork workers. After each leg the run notes the live heap
// (the allocator's bytes in use: mallinfo2's uordblks plus its mapped blocks, hblkhd) and
// the resident memory (/proc/self/statm, whole and less its file-backed pages: the code of
// the program and of its libraries, the software GPU's among them), and at the end prints
// them at the start, at the peak and at the end, with the largest ratios of resident to
// live memory after the first round of areas (the goal: the anonymous share at most 1.2).
//
// The process sets the heap as the program does (large freed blocks go back to the system);
// with "-keep-heap" after the minutes it leaves the C library's own policy, to compare.
//
// Runs for the minutes given as the first argument (3 by default). The frames go to a
// hidden window's GPU (SDL_VIDEODRIVER=offscreen); the ticks run as fast as the frames
// allow, not in real time.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "game/client/core/game.h"
#include "game/world/map.h"
#include "internal/base/heap.h"
#include "tools/release-tool/sample_install.h"

namespace {

using namespace client;

constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr int legTicks = 240;  // walking in an area before its portal is taken
constexpr int drawEvery = 15;  // ticks per drawn frame while walking

struct memory {
  double live = 0, resident = 0, anonymous = 0;  // MiB; anonymous: resident less file-backed
};

memory measure() {
  const base::memoryUse m = base::currentMemoryUse();
  constexpr double mib = 1 << 20;
  return memory{static_cast<double>(m.live) / mib, static_cast<double>(m.resident) / mib,
                static_cast<double>(m.resident - m.fileBacked) / mib};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const double minutes = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 3;
  const bool keepHeap = argc > 2 && std::strcmp(argv[2], "-keep-heap") == 0;
  if (!keepHeap) base::returnLargeBlocksToTheSystem();
  auto window = engine::Window::open(engine::WindowOptions{
      .title = "walk", .width = 64, .height = 64, .vsync = false, .hidden = true});
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", window.error().text().c_str());
    return 1;
  }
  releasetool::installSample();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench-walk-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Options o;
  o.preferencesPath = (folder / "preferences.json").string();
  o.loginStatePath = (folder / "login.json").string();
  o.Preview = true;
  o.PreviewBoar = true;  // no player damage: a walker that went down could take no portal
  o.Mute = true;
  o.WindowWidth = screenWidth;
  o.WindowHeight = screenHeight;
  auto built = Game::New(std::move(o));
  if (!built) {
    std::fprintf(stderr, "start the preview: %s\n", built.error().text().c_str());
    return 1;
  }
  Game& g = **built;
  g.Layout(screenWidth, screenHeight);
  g.artworkResize.areaLoaded();  // built at this size already
  auto screen = engine::Image::create(screenWidth, screenHeight, engine::ImageKind::Unmanaged);
  if (!screen) return 1;

  engine::InputSource input;
  // One tick, and a frame when asked (a software GPU draws a frame in about the time the
  // ticks of a whole leg take).
  auto tick = [&](bool draw) {
    if (auto s = g.Update(input.tick()); !s) {
      std::fprintf(stderr, "tick: %s\n", s.error().text().c_str());
      std::exit(1);
    }
    if (!draw) return;
    screen->clear();
    g.Draw(*screen);
    (void)screen->readPixels(engine::Rect{0, 0, 1, 1});  // the frame finished, as a displayed one
  };

  const memory start = measure();
  memory peak = start, last = start;
  double worstRatio = 0, worstAnonymous = 0;
  int legs = 0;
  const int firstRound = 4;  // woodlands, cottage, woodlands, meadow: every area built once
  const auto began = std::chrono::steady_clock::now();
  const engine::Key keys[] = {engine::Key::D, engine::Key::S, engine::Key::A, engine::Key::W};
  std::printf("%5s %-20s %9s %9s %9s %7s %7s\n", "leg", "area", "live MiB", "resident", "anonymous", "ratio",
              "anon.");
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() < minutes * 60) {
    // A walk: a quarter of the leg in each direction, back where it began.
    for (int k = 0; k < 4; ++k) {
      input.keyDown(keys[k]);
      for (int t = 0; t < legTicks / 4; ++t) tick(t % drawEvery == 0);
      input.keyUp(keys[k]);
    }
    // The area's next portal, then the frames until the new area is in.
    const auto& portals = g.area->Portals;
    const std::string from = g.area->ID;
    if (!portals.empty()) {
      g.usePortal(portals[static_cast<std::size_t>(legs / 2) % portals.size()]);
      for (int t = 0; t < 600 && g.areaChange.pendingArea; ++t) tick(true);
    }
    if (g.area->ID == from) {
      std::fprintf(stderr, "no portal taken from %s\n", from.c_str());
      return 1;
    }
    ++legs;
    last = measure();
    peak.live = std::max(peak.live, last.live);
    peak.resident = std::max(peak.resident, last.resident);
    peak.anonymous = std::max(peak.anonymous, last.anonymous);
    if (legs > firstRound) {
      worstRatio = std::max(worstRatio, last.resident / last.live);
      worstAnonymous = std::max(worstAnonymous, last.anonymous / last.live);
    }
    std::printf("%5d %-20s %9.1f %9.1f %9.1f %7.2f %7.2f\n", legs, g.area->ID.c_str(), last.live, last.resident,
                last.anonymous, last.resident / last.live, last.anonymous / last.live);
    std::fflush(stdout);
  }
  std::printf("\n%d legs in %.1f minutes, %s\n", legs, minutes,
              keepHeap ? "the C library's own heap policy" : "large freed blocks returned to the system");
  std::printf("live memory:     start %.1f MiB, peak %.1f MiB, end %.1f MiB\n", start.live, peak.live, last.live);
  std::printf("resident memory: start %.1f MiB, peak %.1f MiB, end %.1f MiB\n", start.resident, peak.resident,
              last.resident);
  std::printf("anonymous resident memory (less program and library files): start %.1f MiB, peak %.1f MiB, end "
              "%.1f MiB\n",
              start.anonymous, peak.anonymous, last.anonymous);
  std::printf("resident / live after the first round of areas: at most %.2f, at the end %.2f\n", worstRatio,
              last.resident / last.live);
  std::printf("anonymous resident / live after the first round: at most %.2f, at the end %.2f (goal: at most 1.2)\n",
              worstAnonymous, last.anonymous / last.live);
  screen->dispose();
  g.Close();
  built->reset();
  std::filesystem::remove_all(folder);
  window->close();
  return 0;
}
