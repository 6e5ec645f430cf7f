#include "game/client/screens/stats.h"

#include <gtest/gtest.h>

namespace client {
namespace {

TEST(StatsWindow, CollectingBeforeAnySample) {
  frameStats frames, draws;
  const statsText t = statsLines(3 * 1048576 + 600000, frames, draws);
  EXPECT_EQ(t.lines[0], "VRAM 4m");
  EXPECT_EQ(t.lines[1], "FPS: collecting…");
  EXPECT_EQ(t.lines[2], "Time: collecting…");
  EXPECT_EQ(t.lines[3], "RPS: collecting…");
  for (const std::string& tip : t.tooltips) EXPECT_FALSE(tip.empty());
}

TEST(StatsWindow, RatesAndNinetyFifthPercentile) {
  frameStats frames, draws;
  // 19 frames of 10 ms and one of 40 ms: mean 11.5, p95 at index ceil(19) - 1 = 18 of the
  // sorted samples, which is 10; the rate is 20 × 1000 / 230.
  for (int i = 0; i < 19; ++i) frames.recordDuration(std::chrono::milliseconds(10));
  frames.recordDuration(std::chrono::milliseconds(40));
  // 100 draws 1..100 ms: p95 is the 95th, 95 ms.
  for (int i = 1; i <= 100; ++i) draws.recordDuration(std::chrono::milliseconds(i));
  const statsText t = statsLines(0, frames, draws);
  EXPECT_EQ(t.lines[0], "VRAM 0m");
  EXPECT_EQ(t.lines[1], "FPS: 87.0 p95: 100.0");
  EXPECT_EQ(t.lines[2], "Time: 11.50ms p95: 10.00ms");
  EXPECT_EQ(t.lines[3], "RPS: 19.8 p95: 10.5");
}

}  // namespace
}  // namespace client
