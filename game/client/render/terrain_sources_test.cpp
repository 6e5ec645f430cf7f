/*
 * Exercises terrain loading and resizing. loadTerrainSources either keeps each layer's picture or
 * reduces it to that layer's cap, failing with the file system's error when a picture is missing.
 * The sample woodlands must end up capped too. On the GPU side, a fixture preloads masters at
 * their caps, then checks how terrainResizeJobs and resizeTerrain choose texture sides by scale
 * and rebuild layers when compaction changes.
 */
#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/render_testing.h"
#include "game/client/render/renderer.h"
#include "game/world/world_testing.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// An area whose three terrain pictures are the given PNG files.
world::Map areaWith(const base::NRGBA& grass, const base::NRGBA& dirt, const base::NRGBA& stone) {
  // Only the terrain paths are replaced in the meadow definition, so the three layers read from
  // in-memory files.
  world::Definition d = world::testing::meadow();
  d.Terrain = {"assets/terrain/grass.png", "assets/terrain/dirt.png", "assets/terrain/stone.png"};
  auto files = testing::filesOf({{d.Terrain.Grass, testing::pngOf(grass)},
                                 {d.Terrain.Dirt, testing::pngOf(dirt)},
                                 {d.Terrain.Stone, testing::pngOf(stone)}});
  return world::mapBuilder::assemble(d, files);
}

TEST(TerrainSources, ReducedOnceToTheLargestSideAnyScaleNeeds) {
  terrainRenderer r;
  const base::NRGBA grass = testing::picture(512, 512, 1);
  // One size per case: 512 is kept whole. The 1600-wide dirt is reduced only along that side,
  // while its height of 40 stays. The stone is reduced to 768 × 500.
  ASSERT_TRUE(r.loadTerrainSources(areaWith(grass, testing::picture(1600, 40, 2), testing::picture(2000, 500, 3))));
  ASSERT_TRUE(r.terrainSources[0] && r.terrainSources[1] && r.terrainSources[2]);
  EXPECT_EQ(r.terrainSources[0]->Bounds(), (base::Rectangle{0, 0, 512, 512}));  // under the 768 cap: kept
  EXPECT_EQ(r.terrainSources[1]->Bounds(), (base::Rectangle{0, 0, 1536, 40}));  // dirt's cap is 1536
  EXPECT_EQ(r.terrainSources[2]->Bounds(), (base::Rectangle{0, 0, 768, 500}));
  // A kept picture is its own compact encoding.
  EXPECT_EQ(r.terrainSources[0]->Pixels.Pix.size(), compacttex::Encode(grass).Pixels.Pix.size());
  EXPECT_EQ(r.terrainSources[0]->NRGBAAt(100, 100), compacttex::Encode(grass).NRGBAAt(100, 100));

  // A missing picture fails with the file system's error; what loaded before stays.
  world::Definition d = world::testing::meadow();
  d.Terrain = {"assets/terrain/grass.png", "assets/terrain/dirt.png", "assets/terrain/gone.png"};
  terrainRenderer partial;
  // This uses one processor; no file exists at the stone path.
  auto err = partial.loadTerrainSources(
      world::mapBuilder::assemble(d, testing::filesOf({{d.Terrain.Grass, testing::pngOf(grass)},
                                                       {d.Terrain.Dirt, testing::pngOf(grass)}})),
      1);
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().is(base::ErrorKind::NotExist)) << err.error().text();
  EXPECT_TRUE(partial.terrainSources[0] && partial.terrainSources[1]);
}

TEST(TerrainSources, TheSampleWoodlandsAreCapped) {
  // The sample must be installed for LoadArea to find the area.
  releasetool::installSample();
  auto area = world::LoadArea("lantern-woodlands");
  ASSERT_TRUE(area) << area.error().text();
  terrainRenderer r;
  ASSERT_TRUE(r.loadTerrainSources(*area));
  EXPECT_EQ(r.terrainSources[0]->Bounds(), (base::Rectangle{0, 0, 768, 768}));    // painted at 1024
  EXPECT_EQ(r.terrainSources[1]->Bounds(), (base::Rectangle{0, 0, 1536, 1536}));  // painted at 2048
  EXPECT_EQ(r.terrainSources[2]->Bounds(), (base::Rectangle{0, 0, 768, 768}));
}

class TerrainTextures : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    engine::testing::GpuTest::SetUp();
    // Without a GPU the masters are never filled, and every test body is skipped.
    if (IsSkipped()) return;
    for (int i = 0; i < 3; ++i) {
      // Layer 1 uses 1536 and the others 768, so each master is built at its layer's cap.
      const int side = i == 1 ? 1536 : 768;
      r.terrainSources[static_cast<std::size_t>(i)] =
          std::make_shared<const compacttex::Source>(compacttex::Encode(testing::picture(side, side, i)));
    }
  }
  void TearDown() override {
    r.close();
    engine::testing::GpuTest::TearDown();
  }
  std::vector<int> sides() {
    std::vector<int> out;
    for (int i = 0; i < 3; ++i) out.push_back(r.textures[static_cast<std::size_t>(i)].width());
    return out;
  }
  terrainRenderer r;
};

TEST_F(TerrainTextures, SidesFollowTheScale) {
  struct Case {
    double scale;
    std::vector<int> sides;
    std::size_t jobs;  // layers that differ from the case before
  } cases[] = {
      {1, {256, 512, 256}, 3},
      {viewportScale(1280, 800), {256, 512, 256}, 0},
      {viewportScale(1920, 1080), {384, 768, 384}, 3},
      {viewportScale(3840, 2160), {768, 1536, 768}, 3},
      {7, {768, 1536, 768}, 0},
  };
  for (const auto& c : cases) {
    // Jobs are counted before resizeTerrain applies them; an empty list right after shows the
    // resize leaves nothing pending.
    EXPECT_EQ(r.terrainResizeJobs(c.scale).size(), c.jobs) << c.scale;
    r.resizeTerrain(c.scale);
    EXPECT_EQ(sides(), c.sides) << c.scale;
    EXPECT_TRUE(r.terrainResizeJobs(c.scale).empty()) << c.scale;
    // Uncompacted textures are square: height equals the side.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.textures[i].height(), c.sides[i]);
  }
}

TEST_F(TerrainTextures, CompactionSwitchRebuildsEveryLayer) {
  r.resizeTerrain(1);
  r.compactTextures = true;
  // Widths stay the same (256 and 512 are even), yet all three layers differ in terrainCompact, so
  // each one gets a job.
  std::vector<artworkJob> jobs = r.terrainResizeJobs(1);
  ASSERT_EQ(jobs.size(), 3u);
  runArtworkJobs(std::move(jobs));
  EXPECT_EQ(sides(), (std::vector<int>{256, 512, 256}));
  EXPECT_EQ(r.textures[1].height(), 256);  // compact storage: half height
  EXPECT_EQ(r.terrainCompact, (std::array<bool, 3>{true, true, true}));
  EXPECT_TRUE(r.terrainResizeJobs(1).empty());

  // At the cap a compact master is uploaded from its own storage.
  jobs = r.terrainResizeJobs(3);
  ASSERT_EQ(jobs.size(), 3u);
  // At scale 3 each side equals its master, so the test expects the prepared pixels to share
  // storage with the master's own pixels instead of a resample.
  EXPECT_EQ(jobs[1].prepare().Pix.data(), r.terrainSources[1]->Pixels.Pix.data());

  // Without masters (an interior, or released) there is nothing to make.
  terrainRenderer interior;
  // A default-constructed renderer holds no masters, so every layer is skipped.
  EXPECT_TRUE(interior.terrainResizeJobs(1).empty());
}

}  // namespace
}  // namespace client
