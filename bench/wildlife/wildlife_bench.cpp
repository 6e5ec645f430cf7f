// One step of the wildlife rules with 500 animals in the sample release's outdoor area.
//
// Writes the sample release to a temporary folder, installs it as the process's area files,
// loads "lantern-woodlands" and adds spawns to its own until 500 animals live there (one in
// five a boar, levels 1..3, homes on ground where the largest boar can stand). A minute is
// simulated first so that the animals are spread over their cycles; the player stands on
// the green, provoking the boars near it. Then times:
//  - PopulationStep: one `Update` of 1/60 second (exactly one tick) of the whole population,
//    the player's body passed as the only obstacle and target.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/npc/population.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

constexpr std::size_t kAnimals = 500;

std::shared_ptr<const world::Map> woodlands() {
  static const std::shared_ptr<const world::Map> map = [] {
    releasetool::installSample();
    auto m = world::LoadArea("lantern-woodlands");
    if (!m) throw std::runtime_error(m.error().text());
    std::uint64_t seed = 0x2545F4914F6CDD1DULL;
    for (std::size_t k = m->Wildlife.size(); m->Wildlife.size() < kAnimals; ++k) {
      const double x = 40 + static_cast<double>(npc::xorshift(seed) % static_cast<std::uint64_t>(m->Width - 80));
      const double y = 40 + static_cast<double>(npc::xorshift(seed) % static_cast<std::uint64_t>(m->Height - 80));
      if (!m->WalkableRadius(x, y, 16)) continue;
      const bool boar = k % 5 == 0;
      m->Wildlife.push_back({static_cast<std::uint32_t>(k % 3 + 1), boar ? "boar" : "rabbit", x, y,
                             boar ? 160.0 : 200.0, static_cast<std::int64_t>(k % 8)});
    }
    return std::make_shared<const world::Map>(std::move(*m));
  }();
  return map;
}

void PopulationStep(benchmark::State& state) {
  const auto area = woodlands();
  npc::Population p = npc::New(area);
  const world::Body player{1, area->Spawn.X, area->Spawn.Y, world::PlayerRadius, 0, 0};
  // A minute of play first; the player's spear provokes whatever comes near.
  for (int tick = 0; tick < 3600; ++tick) {
    if (tick % 30 == 0) p.StrikeSpear(player, tick / 30 % 8);
    p.Update(1.0 / 60, std::span(&player, 1));
  }
  for (auto _ : state) {
    p.Update(1.0 / 60, std::span(&player, 1));
    benchmark::DoNotOptimize(p.Hits());
  }
  state.SetLabel(std::to_string(area->Wildlife.size()) + " animals, one tick");
}
BENCHMARK(PopulationStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
