// The population over ten simulated minutes in the sample release's outdoor area, loaded
// through the release file systems as the client loads it.

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/npc/population.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace npc {
namespace {

// "lantern-woodlands" of the sample release, installed once as the process's area files.
const world::Map& woodlands() {
  static const world::Map map = [] {
    releasetool::installSample();
    auto m = world::LoadArea("lantern-woodlands");
    if (!m) throw std::runtime_error(m.error().text());
    return std::move(*m);
  }();
  return map;
}

// The area with its own spawns and `extra` more, rabbits and boars of every level, at
// seeded places where the largest boar can stand: among the trees, on the green and along
// the pond's shore.
std::shared_ptr<const world::Map> populated(std::size_t extra) {
  auto m = std::make_shared<world::Map>(woodlands());
  std::uint64_t seed = 0x2545F4914F6CDD1DULL;
  std::size_t k = 0;
  while (k < extra) {
    const double x = 40 + static_cast<double>(xorshift(seed) % 4016);
    const double y = 40 + static_cast<double>(xorshift(seed) % 2992);
    if (!m->WalkableRadius(x, y, 16)) continue;
    const bool boar = k % 5 == 0;
    m->Wildlife.push_back({static_cast<std::uint32_t>(k % 4), boar ? "boar" : "rabbit", x, y,
                           boar ? 0.0 : 120.0 + static_cast<double>(k % 7) * 30, static_cast<std::int64_t>(k % 8)});
    ++k;
  }
  return m;
}

double radiusOf(const protocol::Entity& e) {
  return e.Asset == "boar" ? world::BoarCollisionRadius(e.Level) : world::RabbitCollisionRadius(e.Level);
}

// FNV-1a over the bytes of a value.
void mix(std::uint64_t& h, const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ULL;
}

struct RunSummary {
  std::vector<std::uint64_t> trace;  // one hash per simulated second
  std::size_t hits = 0, strikes = 0, kills = 0, hops = 0;
  std::vector<std::string> faults;  // animals found on ground they cannot stand on
};

// Ten minutes of frames of uneven length (1/60, 1/30, 1/20 and 1/10 s in turn, so that the
// population carries remainders between frames): a player walks from boar to boar and back
// to the green; whenever an animal comes within reach it stops and thrusts at the nearest
// once a second, and every four seconds it shoots at the nearest animal in bow range.
RunSummary run(const std::shared_ptr<const world::Map>& area) {
  RunSummary out;
  Population p = New(area);
  std::vector<world::Point> waypoints{area->Spawn};
  for (const auto& s : area->Wildlife) {
    if (s.Asset == "boar") waypoints.push_back({s.X, s.Y});
  }
  world::Body player{1, area->Spawn.X, area->Spawn.Y, world::PlayerRadius, 0, 0};
  std::size_t next = 1;
  std::uint64_t h = 0xCBF29CE484222325ULL;
  const world::Rect everywhere{0, 0, area->Width, area->Height};
  std::vector<protocol::Entity> seen;
  std::vector<world::Point> checked(area->Wildlife.size(), world::Point{-1, -1});
  constexpr double kFrames[] = {1.0 / 60, 1.0 / 30, 1.0 / 20, 1.0 / 10};  // 0.2 s together
  for (int frame = 0; frame < 4 * 5 * 600; ++frame) {
    const double dt = kFrames[frame % 4];
    // Thrust at the nearest animal in reach; shoot at the nearest one in bow range.
    auto aimAt = [&](double range) -> std::optional<std::int64_t> {
      const world::Rect r{player.X - range, player.Y - range, player.X + range, player.Y + range};
      std::optional<std::int64_t> best;
      double bestD = range;
      for (const world::Body& b : p.Colliders(r)) {
        const double bd = std::hypot(b.X - player.X, b.Y - player.Y);
        if (bd >= bestD) continue;
        bestD = bd;
        best = (std::lround(std::atan2(b.X - player.X, b.Y - player.Y) / (std::numbers::pi / 4)) + 8) % 8;
      }
      return best;
    };
    const std::optional<std::int64_t> inReach = aimAt(80);
    const world::Point goal = waypoints[next % waypoints.size()];
    const double dx = goal.X - player.X, dy = goal.Y - player.Y, d = std::hypot(dx, dy);
    if (d < 40 || frame % 600 == 599) {
      ++next;
    } else if (!inReach) {  // the player stands and fights whatever comes within reach
      const world::Point moved = area->Move(player.X, player.Y, dx / d, dy / d, 240 * dt);
      player.X = moved.X;
      player.Y = moved.Y;
    }
    if (frame % 20 == 0) {
      if (inReach) {
        const SpearHit hit = p.StrikeSpearAt(player, *inReach, dt);
        if (hit.ID != 0) ++out.strikes;
        if (hit.BoarLevel != 0) ++out.kills;
      }
    }
    if (frame % 80 == 40) {
      if (const auto f = aimAt(600)) {
        const BowHit shot = p.StrikeBow(player, *f, 1.25);
        if (shot.ID != 0) ++out.strikes;
        if (shot.BoarLevel != 0) ++out.kills;
      }
    }
    p.Update(dt, std::span(&player, 1));
    out.hits += p.Hits().size();

    seen.clear();
    p.AppendNearby(seen, everywhere);
    for (const protocol::Entity& e : seen) {
      if (e.Activity == "hop") ++out.hops;
      mix(h, &e.ID, sizeof e.ID);
      mix(h, &e.X, sizeof e.X);
      mix(h, &e.Y, sizeof e.Y);
      mix(h, &e.Facing, sizeof e.Facing);
      mix(h, e.Activity.data(), e.Activity.size());
      mix(h, &e.Health.Current, sizeof e.Health.Current);
      // Ground is checked wherever an animal arrives.
      world::Point& last = checked[e.ID & ~WildlifeBit];
      if (last == world::Point{e.X, e.Y}) continue;
      last = {e.X, e.Y};
      if (!area->WalkableRadius(e.X, e.Y, radiusOf(e)) && out.faults.size() < 10) {
        out.faults.push_back(e.Asset + " " + std::to_string(e.ID & ~WildlifeBit) + " at " + std::to_string(e.X) + ", " +
                             std::to_string(e.Y) + " (" + e.Activity + ") on frame " + std::to_string(frame));
      }
    }
    for (const Hit& hit : p.Hits()) mix(h, &hit, sizeof hit);
    if (frame % 20 == 19) out.trace.push_back(h);  // one each simulated second
  }
  return out;
}

TEST(SampleArea, TenMinutesTwiceGiveTheSameTraceOnWalkableGround) {
  const auto area = populated(12);
  ASSERT_EQ(area->Wildlife.size(), woodlands().Wildlife.size() + 12);
  const RunSummary a = run(area);
  const RunSummary b = run(area);
  ASSERT_EQ(a.trace.size(), 600u);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.hits, b.hits);
  EXPECT_EQ(a.faults, std::vector<std::string>{});
  // The run exercised the rules: rabbits hopped, blows landed both ways.
  EXPECT_GT(a.hops, 0u);
  EXPECT_GT(a.strikes, 0u);
  EXPECT_GT(a.hits, 0u);
  RecordProperty("hits", static_cast<int>(a.hits));
  RecordProperty("strikes", static_cast<int>(a.strikes));
  RecordProperty("kills", static_cast<int>(a.kills));
}

}  // namespace
}  // namespace npc
