#include "game/client/render/shadow_animation.h"

#include <gtest/gtest.h>

#include "engine/test_window.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

TEST(ShadowRasters, FrameSizeFollowsTheScale) {
  shadowMetadata m;
  m.FrameSize = {256, 128};
  m.DetailScale = 2;
  const struct {
    double scale;
    base::Point size;
  } rows[] = {{0.25, {32, 16}}, {0.1, {32, 16}}, {1.4, {192, 96}}, {2, {256, 128}}, {5, {256, 128}}};
  for (const auto& r : rows) EXPECT_EQ(shadowRasterSize(m, r.scale), r.size) << r.scale;
  m.DetailScale = 0;  // the artwork cap
  EXPECT_EQ(shadowRasterSize(m, 2.4128491224382533), (base::Point{256, 128}));
}

// A grey sheet of `poses` frames of 8 by 8, two to a row, pose p filled with 10 (p + 1).
base::Gray sheet(int poses) {
  base::Gray g(base::Rectangle{0, 0, 16, (poses + 1) / 2 * 8});
  for (int p = 0; p < poses; ++p) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) g.Pix[g.PixOffset(p % 2 * 8 + x, p / 2 * 8 + y)] = static_cast<std::uint8_t>(10 * (p + 1));
    }
  }
  return g;
}

TEST(ShadowRasters, FivePosesPackIntoTwoCells) {
  const base::Gray g = sheet(5);
  const base::Rectangle crop{1, 1, 7, 7};
  const base::RGBA packed = packCroppedShadowAtlas(g, {8, 8}, 2, 5, {8, 8}, crop);
  ASSERT_EQ(packed.Rect.dx() % 6, 0);
  auto at = [&](int x, int y) { return &packed.Pix[packed.PixOffset(x, y)]; };
  // Cell 0: poses 0..3 in red, green, blue and alpha, each its flat value.
  const std::uint8_t* c0 = at(2, 2);
  EXPECT_EQ(c0[0], 10);
  EXPECT_EQ(c0[1], 20);
  EXPECT_EQ(c0[2], 30);
  EXPECT_EQ(c0[3], 40);
  // Cell 1 (right of or below cell 0): pose 4 in red, the other channels zero.
  const bool beside = packed.Rect.dx() >= 12;
  const std::uint8_t* c1 = beside ? at(6 + 2, 2) : at(2, 6 + 2);
  EXPECT_EQ(c1[0], 50);
  EXPECT_EQ(c1[1], 0);
  EXPECT_EQ(c1[2], 0);
  EXPECT_EQ(c1[3], 0);
}

TEST(ShadowRasters, ShrinkingAveragesTheArea) {
  // A checkerboard of 0 and 200 shrunk by four is flat grey: every output pixel weighs a
  // whole block, not four texels.
  base::Gray g(base::Rectangle{0, 0, 32, 32});
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) g.Pix[g.PixOffset(x, y)] = (x + y) % 2 ? 200 : 0;
  }
  const base::RGBA packed = packCroppedShadowAtlas(g, {8, 8}, 1, 1, {32, 32}, {0, 0, 8, 8});
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) EXPECT_NEAR(packed.Pix[packed.PixOffset(x, y)], 100, 2) << x << "," << y;
  }
}

class ShadowTextures : public engine::testing::GpuTest {};

TEST_F(ShadowTextures, LoadAnimationBuildsEveryClipOnceAScale) {
  releasetool::installSample();
  auto boar = loadAnimation("boar", boarClips, false, 1.0);
  ASSERT_TRUE(boar.has_value()) << boar.error().text();
  shadowAnimation& s = *(*boar)->shadow;
  ASSERT_EQ(s.images.size(), boarClips.size());
  const base::Point raster = shadowRasterSize(s.metadata, 1.0);
  for (std::string_view clip : boarClips) {
    const std::string name(clip);
    ASSERT_TRUE(s.images[name]) << name;
    EXPECT_EQ(s.sizes[name], raster);
    const auto poses = static_cast<std::size_t>(s.metadata.Clips[name].Frames) * s.metadata.Directions.size();
    ASSERT_EQ(s.frames[name].size(), poses);
    EXPECT_EQ(s.frames[name][5].bounds(), s.frames[name][4].bounds()) << "poses 4..7 share cell 1";
  }
  // Some pose casts a shadow somewhere in its cell.
  const auto px = *s.images["idle"].readPixels();
  EXPECT_NE(*std::max_element(px.begin(), px.end()), 0);
  EXPECT_TRUE(s.resizeJobs(1.0).empty()) << "nothing to rebuild at the same scale";
  EXPECT_EQ(s.resizeJobs(0.3).size(), boarClips.size());
  EXPECT_TRUE((*boar)->compressionMatches(true));
  s.close();
  EXPECT_TRUE(s.images.empty());
  EXPECT_TRUE(s.frames.empty());
  (*boar)->close();
}

}  // namespace
}  // namespace client
