// The player's movement step and area loading on the sample release's outdoor area.
//
// Writes the sample release to a temporary folder, installs it as the process's area files
// and times:
//  - MovementStep: one 1/60-second step of a running player (4 units) through
//    `MoveWithBodies` among 200 bodies scattered within the player's interest rectangle
//    (none in the way), on "lantern-woodlands" with its trees and pond;
//  - LoadArea: loading "lantern-woodlands" from the release (definition, masks and
//    variation images decoded, every other picture's header checked, indexes built).

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

const world::Map& woodlands() {
  releasetool::installSample();
  static const world::Map map = [] {
    auto m = world::LoadArea("lantern-woodlands");
    if (!m) throw std::runtime_error(m.error().text());
    return std::move(*m);
  }();
  return map;
}

void MovementStep(benchmark::State& state) {
  const world::Map& m = woodlands();
  const double x0 = m.Spawn.X, y0 = m.Spawn.Y;
  // 200 rabbit-sized bodies spread over the interest rectangle, none on the player's line.
  const world::Rect interest = m.InterestRect(x0, y0);
  std::vector<world::Body> bodies;
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  while (bodies.size() < 200) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    const double bx = interest.MinX + (interest.MaxX - interest.MinX) * static_cast<double>(seed % 10007) / 10007;
    const double by =
        interest.MinY + (interest.MaxY - interest.MinY) * static_cast<double>((seed >> 20) % 10007) / 10007;
    if (std::abs(by - y0) < 60) continue;
    bodies.push_back({bodies.size() + 1, bx, by, 6.16, 0, 0});
  }
  const double speed = world::MovementSpeed(false, false) / 60;
  double x = x0, y = y0, dx = 1;
  for (auto _ : state) {
    const world::Sweep s = m.MoveWithBodies(x, y, dx, 0, speed, bodies);
    benchmark::DoNotOptimize(s);
    x = s.X;
    y = s.Y;
    if (std::abs(x - x0) > 200) dx = -dx;  // pace back and forth across the green
  }
  state.SetLabel("200 bodies, 4 units");
}
BENCHMARK(MovementStep);

void LoadArea(benchmark::State& state) {
  releasetool::installSample();
  for (auto _ : state) {
    auto m = world::LoadArea("lantern-woodlands");
    if (!m) {
      state.SkipWithError(m.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(m->Objects.data());
  }
}
BENCHMARK(LoadArea)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
