// Memory over a long walk through the offline preview of the sample release at 1920 by
// 1080: the player walks a while in each area (every tick run, every 15th drawn), then
// takes the area's next portal (woodlands, cottage, woodlands, meadow and so on), so every
// leg builds an area's artwork again on the artwork workers. The walk starts away from the
// doorway the player came in by, so it never goes back through it; a walk that leaves its
// area, or a leg that ends in the area it began in, stops the run.
//
// After each leg the run prints the area walked in and the one entered, the live heap (the
// allocator's bytes in use: mallinfo2's uordblks plus its mapped blocks, hblkhd) and the
// resident memory (/proc/self/statm, whole and less its file-backed pages: the code of the
// program and of its libraries, the software GPU's among them). At the end it prints them
// at the start, at the peak and at the end, with the largest ratios of resident to live
// memory after the first round of areas (the goal: the anonymous share at most 1.2), and
// where the resident memory is: the kernel's totals, the heap's free space, the files with
// the most resident pages, the anonymous memory by kind and its largest mappings.
//
// The process sets the heap as the program does (large freed blocks go back to the system);
// with "-keep-heap" after the minutes it leaves the C library's own policy, to compare.
//
// Runs for the minutes given as the first argument (3 by default). The frames go to a
// hidden window's GPU (SDL_VIDEODRIVER=offscreen); the ticks run as fast as the frames
// allow, not in real time.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// The keys of a walk from where the player stands: a quarter of the leg in each direction,
// back where it began. The walk turns clockwise (east, south, west, north) and starts away
// from the nearest doorway, so that the quarter back toward it ends short of it.
std::vector<engine::Key> walkKeys(const world::Map& area, position at) {
  static constexpr engine::Key clockwise[] = {engine::Key::D, engine::Key::S, engine::Key::A, engine::Key::W};
  static constexpr std::string_view away[] = {"west", "north", "east", "south"};  // the doorway a key walks from
  std::size_t first = 0;
  double nearest = 2.0 * legTicks;  // doorways further off than a leg's walk are no danger
  for (const world::Portal& p : area.Portals) {
    if (!p.AutoEnter) continue;
    const auto& b = p.AutoEnter->Bounds;
    const double d = std::max(std::abs((b[0] + b[2]) / 2 - at.X), std::abs((b[1] + b[3]) / 2 - at.Y));
    if (d >= nearest) continue;
    for (std::size_t k = 0; k < std::size(away); ++k) {
      if (away[k] == p.AutoEnter->Direction) {
        nearest = d;
        first = k;
      }
    }
  }
  std::vector<engine::Key> keys;
  for (std::size_t k = 0; k < 4; ++k) keys.push_back(clockwise[(first + k) % 4]);
  return keys;
}

// Whether an anonymous mapping holds only blocks that the heap mapped on their own: each
// begins with a chunk header whose size covers whole pages and whose flag says "mapped",
// and the blocks fill the mapping (the kernel joins neighbouring ones into one mapping).
bool heapBlocksOnly(unsigned long start, unsigned long end) {
  constexpr std::size_t mappedFlag = 2, flags = 7;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  unsigned long at = start;
  while (at < end) {
    std::size_t header = 0;
    std::memcpy(&header, reinterpret_cast<const void*>(at + sizeof(std::size_t)), sizeof header);
    const std::size_t size = header & ~flags;
    if (!(header & mappedFlag) || size == 0 || size % page != 0 || size > end - at) return false;
    at += size;
  }
  return true;
}

// Where the resident memory is: the kernel's totals for the process, the heap's own
// figures, the files with the most resident pages and the anonymous memory by kind (the
// stacks of threads told by their stack pointers, the heap's arenas by their alignment, its
// blocks mapped on their own by their chunk headers), with the largest mappings.
void printResidentMemory() {
  constexpr double kib = 1024;
  std::printf("\nwhere the resident memory is at the end (MiB)\n");
  if (std::ifstream rollup("/proc/self/smaps_rollup"); rollup) {
    std::string line;
    while (std::getline(rollup, line)) {
      std::istringstream fields(line);
      std::string key;
      double kb = 0;
      if (!(fields >> key >> kb)) continue;
      for (std::string_view shown : {"Rss:", "Anonymous:", "Shared_Clean:", "Private_Clean:", "Private_Dirty:",
                                     "Shared_Dirty:", "Pss_Shmem:", "Swap:"}) {
        if (key == shown) std::printf("  %-16s %9.1f\n", key.c_str(), kb / kib);
      }
    }
  }
  const struct mallinfo2 heap = mallinfo2();
  constexpr double mib = 1 << 20;
  std::printf("  heap: %.1f in arenas (%.1f of it free, %.1f free at the arenas' tops), %.1f in %zu blocks "
              "mapped on their own\n",
              static_cast<double>(heap.arena) / mib, static_cast<double>(heap.fordblks) / mib,
              static_cast<double>(heap.keepcost) / mib, static_cast<double>(heap.hblkhd) / mib, heap.hblks);

  // Every thread's stack pointer, for those waiting in a system call (the others are running).
  std::vector<unsigned long> stackPointers;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream syscall(task.path() / "syscall");
    std::vector<std::string> fields{std::istream_iterator<std::string>(syscall), std::istream_iterator<std::string>()};
    if (fields.size() >= 9) stackPointers.push_back(std::stoul(fields[7], nullptr, 16));
  }

  struct mapping {
    unsigned long start = 0, end = 0;
    std::string permissions, name;
    double rss = 0, anonymous = 0;  // KiB
  };
  std::vector<mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (const auto dash = first.find('-'); dash != std::string::npos && first.back() != ':') {
      mapping m;
      m.start = std::stoul(first.substr(0, dash), nullptr, 16);
      m.end = std::stoul(first.substr(dash + 1), nullptr, 16);
      std::string offset, device, inode;
      fields >> m.permissions >> offset >> device >> inode;
      std::getline(fields >> std::ws, m.name);
      mappings.push_back(std::move(m));
    } else if (!mappings.empty() && first == "Rss:") {
      fields >> mappings.back().rss;
    } else if (!mappings.empty() && first == "Anonymous:") {
      fields >> mappings.back().anonymous;
    }
  }
  std::map<std::string, double> files, kinds;
  std::vector<std::pair<double, std::string>> anonymous;
  for (const mapping& m : mappings) {
    if (!m.name.empty() && m.name.front() == '/') files[m.name] += m.rss - m.anonymous;
    if (m.anonymous == 0) continue;
    std::string what = m.name, kind;
    if (what.empty()) {
      const bool stack =
          std::ranges::any_of(stackPointers, [&](unsigned long sp) { return m.start <= sp && sp < m.end; });
      constexpr unsigned long arenaAlignment = 64ul << 20;
      if (stack) {
        what = kind = "thread stacks";
      } else if (m.start % arenaAlignment == 0) {
        what = "a thread arena of the heap";
        kind = "the heap's thread arenas";
      } else if (m.permissions == "rw-p" && heapBlocksOnly(m.start, m.end)) {
        what = "heap blocks mapped on their own";
        kind = what;
      } else {
        what = "anonymous";
        kind = "other anonymous memory (the GPU driver's buffers, compiled shaders, stacks of running threads)";
      }
    } else if (what.front() == '/') {
      what = "written pages of " + std::filesystem::path(what).filename().string();
      kind = "written pages of program and library files (relocations, data)";
    } else {
      kind = what == "[heap]" ? "the heap's main arena ([heap])" : what;
    }
    kinds[kind] += m.anonymous;
    char label[160];
    std::snprintf(label, sizeof label, "%s %s, %.1f mapped", what.c_str(), m.permissions.c_str(),
                  static_cast<double>(m.end - m.start) / mib);
    anonymous.emplace_back(m.anonymous, label);
  }
  std::vector<std::pair<double, std::string>> byFile;
  for (const auto& [name, kb] : files) byFile.emplace_back(kb, name);
  std::ranges::sort(byFile, std::greater{});
  std::ranges::sort(anonymous, std::greater{});
  double fileTotal = 0;
  for (const auto& f : byFile) fileTotal += f.first;
  std::printf("  file-backed: %.1f in %zu files; the largest:\n", fileTotal / kib, byFile.size());
  for (std::size_t k = 0; k < std::min<std::size_t>(8, byFile.size()); ++k) {
    std::printf("    %9.1f  %s\n", byFile[k].first / kib, byFile[k].second.c_str());
  }
  double anonymousTotal = 0;
  for (const auto& a : anonymous) anonymousTotal += a.first;
  std::printf("  anonymous: %.1f in %zu mappings; by kind:\n", anonymousTotal / kib, anonymous.size());
  std::vector<std::pair<double, std::string>> byKind;
  for (const auto& [kind, kb] : kinds) byKind.emplace_back(kb, kind);
  std::ranges::sort(byKind, std::greater{});
  for (const auto& [kb, kind] : byKind) std::printf("    %9.1f  %s\n", kb / kib, kind.c_str());
  std::printf("  the largest anonymous mappings:\n");
  for (std::size_t k = 0; k < std::min<std::size_t>(12, anonymous.size()); ++k) {
    std::printf("    %9.1f  %s\n", anonymous[k].first / kib, anonymous[k].second.c_str());
  }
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
  std::map<std::string, std::size_t> portalsTaken;  // per area, so each of its portals in turn
  std::printf("%5s %-20s %-20s %9s %9s %9s %7s %7s\n", "leg", "walked in", "entered", "live MiB", "resident",
              "anonymous", "ratio", "anon.");
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() < minutes * 60) {
    // A walk: a quarter of the leg in each direction, back where it began.
    const std::string from = g.area->ID;
    const std::vector<engine::Key> keys = walkKeys(*g.area, g.focus);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      input.keyDown(keys[k]);
      for (int t = 0; t < legTicks / 4; ++t) {
        tick(t % drawEvery == 0);
        if (g.area->ID != from || g.areaChange.pendingArea) {
          std::fprintf(stderr, "leg %d: the walk in %s went through a doorway\n", legs + 1, from.c_str());
          return 1;
        }
      }
      input.keyUp(keys[k]);
    }
    // The area's next portal, then the frames until the new area is in.
    const auto& portals = g.area->Portals;
    if (!portals.empty()) {
      g.usePortal(portals[portalsTaken[from]++ % portals.size()]);
      for (int t = 0; t < 600 && g.areaChange.pendingArea; ++t) tick(true);
    }
    if (g.area->ID == from) {
      std::fprintf(stderr, "leg %d: no portal taken from %s\n", legs + 1, from.c_str());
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
    std::printf("%5d %-20s %-20s %9.1f %9.1f %9.1f %7.2f %7.2f\n", legs, from.c_str(), g.area->ID.c_str(), last.live,
                last.resident, last.anonymous, last.resident / last.live, last.anonymous / last.live);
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
  printResidentMemory();
  screen->dispose();
  g.Close();
  built->reset();
  std::filesystem::remove_all(folder);
  window->close();
  return 0;
}
