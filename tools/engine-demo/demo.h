#pragma once
// engine-demo: a test scene that draws through every feature of the engine, one function
// per feature, at a fixed logical size. It doubles as documentation of the engine's use
// and, with --screenshot, as a picture test: `probes` lists pixels whose colours the scene
// fixes exactly.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/engine.h"
#include "internal/base/error.h"

namespace engine_demo {

inline constexpr int screenWidth = 480;
inline constexpr int screenHeight = 270;

// A pixel of the logical screen and the straight (opaque) colour the scene gives it.
struct Probe {
  int x;
  int y;
  engine::Color color;
  const char* what;
};
std::span<const Probe> probes();

struct Options {
  std::optional<std::string> screenshot;  // write one frame there and stop
};

// The demo as a game for the engine's loop; made once the window is open.
class Demo : public engine::Game {
 public:
  static base::Result<std::unique_ptr<Demo>> create(const Options& options);
  ~Demo() override;

  base::Status update(const engine::Input& input) override;
  void draw(engine::Image& screen) override;
  engine::Size layout(int outsideWidth, int outsideHeight) override;

 private:
  struct Assets;
  Demo(const Options& options, std::unique_ptr<Assets> assets);

  Options options_;
  std::unique_ptr<Assets> assets_;
  std::uint64_t ticks_ = 0;
  engine::Point cursor_;
  bool screenshotDone_ = false;
  base::Status screenshotResult_ = base::ok();
};

// Exit statuses besides 0 (done) and 1 (an error ended the run).
inline constexpr int usageStatus = 2;     // a malformed command line
inline constexpr int noWindowStatus = 3;  // no window or OpenGL context could be had

// Runs the program with its command line; returns the exit status.
int run(int argc, char** argv);

}  // namespace engine_demo
