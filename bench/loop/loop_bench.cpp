// The game loop's processor use while the game is idle: a hidden window runs the loop for
// a few seconds (3 by default, or the first argument) with V-sync off and a game that does
// nothing in its ticks and draws one small rectangle per frame into a 640 x 400 screen.
// Reports the frames drawn, the ticks run and the processor time the process used after
// the first second (shader compilation and driver start-up excluded), as a share of one
// core.
//
// Run headless with SDL_VIDEODRIVER=offscreen.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>

#include "engine/engine.h"

namespace {

int seconds = 3;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

class Idle : public engine::Game {
 public:
  int ticks = 0;
  int frames = 0;
  // Measured from the end of the first second.
  double cpuStart = 0;
  std::chrono::steady_clock::time_point wallStart;
  int framesStart = 0;

  base::Status update(const engine::Input&) override {
    if (++ticks == engine::ticksPerSecond) {
      cpuStart = cpuSeconds();
      wallStart = std::chrono::steady_clock::now();
      framesStart = frames;
    }
    if (ticks >= (seconds + 1) * engine::ticksPerSecond) return std::unexpected(engine::termination());
    return base::ok();
  }
  void draw(engine::Image& screen) override {
    ++frames;
    screen.fillRect(10, 10, 20, 20, engine::Color{200, 40, 40, 255});
  }
  engine::Size layout(int, int) override { return {640, 400}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) seconds = std::max(1, std::atoi(argv[1]));
  auto window = engine::Window::open({.title = "loop", .width = 640, .height = 400, .vsync = false, .hidden = true});
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", window.error().text().c_str());
    return 1;
  }
  Idle game;
  if (auto st = window->run(game); !st) {
    std::fprintf(stderr, "loop: %s\n", st.error().text().c_str());
    return 1;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - game.wallStart).count();
  const double cpu = cpuSeconds() - game.cpuStart;
  const int frames = game.frames - game.framesStart;
  std::printf("idle loop, V-sync off: %.2f s, %d frames (%.0f per second), processor %.2f s = %.0f %% of a core\n",
              wall, frames, frames / wall, cpu, 100 * cpu / wall);
  window->close();
  return 0;
}
