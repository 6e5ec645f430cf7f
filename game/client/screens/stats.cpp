// The Stats window: its lines, refreshed at most four times a second while it is open.

#include "game/client/screens/stats.h"

#include <fmt/format.h>

namespace client {

namespace {

constexpr const char* vramTip =
    "Estimated GPU image allocations in MiB, including texture padding. Excludes driver overhead and does not "
    "measure physical VRAM residency.";
constexpr const char* fpsTip =
    "Actual frames per second, including V-sync and frame pacing. p95 is the rate corresponding to the "
    "95th-percentile frame time (1000 / p95 milliseconds), not the 95th percentile of FPS. Up to 300 recent frames.";
constexpr const char* timeTip =
    "Average and 95th-percentile time between rendered frames in milliseconds, including V-sync and frame pacing. "
    "95% of sampled intervals are at or below p95.";
constexpr const char* rpsTip =
    "Estimated CPU Draw throughput per second. p95 is 1000 / the 95th-percentile Draw time in milliseconds. "
    "Excludes work and waits outside Draw; asynchronous GPU execution is not measured.";

}  // namespace

// Each rate line pairs the rate from fps() with 1000 divided by the 95th-percentile time in
// milliseconds; a set with a count of zero shows a "collecting…" line instead. The frame and draw
// sets are read the same way but only the frames give a Time line.
statsText statsLines(std::int64_t imageBytes, frameStats& frames, frameStats& draws) {
  statsText t;
  // Bytes become MiB rounded to whole numbers: 3 MiB plus 600000 bytes is about 3.57 and prints as
  // "VRAM 4m".
  t.lines[0] = fmt::format("VRAM {:.0f}m", static_cast<double>(imageBytes) / 1048576);
  if (frames.count == 0) {
    t.lines[1] = "FPS: collecting…";
    t.lines[2] = "Time: collecting…";
  } else {
    const auto [mean, p95] = frames.summary();
    // The p95 here is a time, so its rate is the inverse: 19 frames of 10 ms and one of 40 ms give
    // a p95 of 10 ms, shown as 100.0.
    t.lines[1] = fmt::format("FPS: {:.1f} p95: {:.1f}", frames.fps(), 1000 / p95);
    t.lines[2] = fmt::format("Time: {:.2f}ms p95: {:.2f}ms", mean, p95);
  }
  if (draws.count == 0) {
    t.lines[3] = "RPS: collecting…";
  } else {
    const auto [mean, p95] = draws.summary();
    // With draws of 1 to 100 ms the p95 is 95 ms, shown as 1000 / 95 = 10.5.
    t.lines[3] = fmt::format("RPS: {:.1f} p95: {:.1f}", draws.fps(), 1000 / p95);
  }
  t.tooltips = {vramTip, fpsTip, timeTip, rpsTip};
  return t;
}

}  // namespace client

// ---- the window ----------------------------------------------------------------------------

#include "engine/stats.h"
#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

void Game::makeStatsUI() {
  auto parts = vorn::NewTextWindow("Stats", vorn::HZone{6}, vorn::VZone{0}, false);
  ui.statsWindow = parts.window;
  ui.statsList = parts.list;
  parts.window->BackgroundTransparency = 0.18f;
  // Opening or resizing the window rewrites its lines right away.
  parts.window->OnOpen = [this] { refreshStats(); };
  parts.window->OnResize = [this] { refreshStats(); };
}

void Game::refreshStats() {
  const statsText t = statsLines(engine::gpuStats().textureBytes, frameStats, renderStats);
  // The time is stamped before the window check, so it moves on even while no window exists.
  ui.statsUpdated = std::chrono::steady_clock::now();
  if (!ui.statsWindow) return;
  vorn::textWindowOptions o;
  o.LineTooltips.assign(t.tooltips.begin(), t.tooltips.end());
  o.FontSize = 13;
  const std::vector<std::string> lines(t.lines.begin(), t.lines.end());
  vorn::UpdateTextWindow(ui.statsWindow, ui.statsList, nullptr, lines, &ui.statsCache, std::move(o));
  ui.statsWindow->RefreshWithReason("layout");
}

}  // namespace client
