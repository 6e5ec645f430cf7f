// Reconciliation of the local player's prediction on the sample release's outdoor area.
//
// Writes the sample release to a temporary folder, installs it as the process's area files,
// loads "lantern-woodlands" and times:
//  - Reconcile: one snapshot taken by the prediction with 120 pending inputs (the most it
//    keeps), each replayed through the shared movement step among 50 wildlife colliders
//    spread over the player's interest rectangle, holding the spear (the automatic approach
//    searches for a target before and after every move) or nothing;
//  - StepThrust: one of those inputs alone.
// The goal is well under a tenth of a 16.7 ms frame for a whole reconciliation.

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/client/net/prediction.h"
#include "game/items/items.h"
#include "game/netcode/input.h"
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

// 50 boars and rabbits of levels 1..3 spread over the interest rectangle around (x0, y0),
// some moving, none right on the player's line.
std::vector<world::Body> wildlife(const world::Map& m, double x0, double y0) {
  const world::Rect interest = m.InterestRect(x0, y0);
  std::vector<world::Body> bodies;
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  while (bodies.size() < 50) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    const double bx = interest.MinX + (interest.MaxX - interest.MinX) * static_cast<double>(seed % 10007) / 10007;
    const double by =
        interest.MinY + (interest.MaxY - interest.MinY) * static_cast<double>((seed >> 20) % 10007) / 10007;
    if (std::abs(by - y0) < 80) continue;
    const std::uint64_t level = 1 + seed % 3;
    const bool boar = bodies.size() % 2 == 0;
    const double radius = boar ? world::BoarCollisionRadius(level) : world::RabbitCollisionRadius(level);
    const double v = static_cast<double>(seed % 200) - 100;
    bodies.push_back({(std::uint64_t{1} << 63) | bodies.size(), bx, by, radius, v, -v / 2});
  }
  return bodies;
}

// A prediction started at the spawn with 120 pending inputs: running east, then turning
// north-east after two thirds of a second.
client::prediction loaded(const world::Map& m, const std::string& weapon, protocol::Entity& self) {
  self.ID = 1;
  self.Asset = "wanderer";
  self.X = m.Spawn.X;
  self.Y = m.Spawn.Y;
  self.Generation = 1;
  self.Health = {100, 100};
  self.Weapon = weapon;
  self.Activity = "idle";
  client::prediction p;
  p.reconcile(m, 0, self);
  p.bodies = wildlife(m, self.X, self.Y);
  for (int i = 0; i < 120; ++i) p.update(m, 1, i < 40 ? 0 : -1, false, false, 1.0 / 60);
  if (p.pending.size() != 120) throw std::runtime_error("expected 120 pending inputs");
  return p;
}

void Reconcile(benchmark::State& state, std::string weapon) {
  const world::Map& m = woodlands();
  protocol::Entity self;
  client::prediction p = loaded(m, weapon, self);
  for (auto _ : state) {
    p.reconcile(m, 0, self);  // acknowledges nothing new: all 120 inputs replay
    benchmark::DoNotOptimize(p.position);
  }
  state.counters["inputs"] = static_cast<double>(p.pending.size());
  state.SetLabel("120 inputs, 50 bodies");
}
BENCHMARK_CAPTURE(Reconcile, spear, std::string(items::SpearKind))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Reconcile, unarmed, std::string())->Unit(benchmark::kMicrosecond);

void StepThrust(benchmark::State& state) {
  const world::Map& m = woodlands();
  const std::vector<world::Body> bodies = wildlife(m, m.Spawn.X, m.Spawn.Y);
  netcode::Input in;
  in.Seq = 1;
  in.DX = 1;
  items::Thrust thrust;
  double x = m.Spawn.X, y = m.Spawn.Y;
  for (auto _ : state) {
    const netcode::Moved moved = netcode::StepThrust(m, in, x, y, bodies, &thrust, items::SpearKind);
    benchmark::DoNotOptimize(moved);
    x = moved.X;
    if (std::abs(x - m.Spawn.X) > 200) in.DX = static_cast<std::int8_t>(-in.DX);  // pace back and forth
  }
  state.SetLabel("spear, 50 bodies");
}
BENCHMARK(StepThrust);

}  // namespace

BENCHMARK_MAIN();
