/*
 * Tests for the soft-shadow module: raster sizing over render scales, four-poses-to-a-texel
 * packing, area averaging when shrinking, the document and sheet checks with their exact error
 * texts, and textures built from the sample release. The pure tests build grey sheets and
 * documents in memory. The document table applies one change per row to a fresh fixture, so rows
 * never affect each other. The release-backed tests switch the global asset packs, so each
 * reinstalls or installs the sample release itself.
 */
#include "game/client/render/shadow_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/window_testing.h"
#include "game/assetpack/pack_testing.h"
#include "game/assets/assets.h"
#include "game/client/characters/animation.h"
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
  // With DetailScale 0 the artwork cap takes the detail scale's place, and this scale yields the
  // full 256 by 128 frame.
  m.DetailScale = 0;  // the artwork cap
  EXPECT_EQ(shadowRasterSize(m, 2.4128491224382533), (base::Point{256, 128}));
}

// A grey sheet of `poses` frames of 8 by 8, two to a row, pose p filled with 10 (p + 1).
base::Gray sheet(int poses) {
  // Rows are rounded up: five poses two to a row need three rows, a sheet of 16 by 24.
  base::Gray g(base::Rectangle{0, 0, 16, (poses + 1) / 2 * 8});
  for (int p = 0; p < poses; ++p) {
    for (int y = 0; y < 8; ++y) {
      // Pose p sits at column p mod 2 and row p / 2, so pose 4 starts at (0, 16) with value 50.
      for (int x = 0; x < 8; ++x) g.Pix[g.PixOffset(p % 2 * 8 + x, p / 2 * 8 + y)] = static_cast<std::uint8_t>(10 * (p + 1));
    }
  }
  return g;
}

TEST(ShadowRasters, FivePosesPackIntoTwoCells) {
  const base::Gray g = sheet(5);
  const base::Rectangle crop{1, 1, 7, 7};
  // The raster equals the frame, so no resampling happens, and each pose keeps its flat value
  // inside the 6 by 6 crop. Five poses need ceil(5 / 4) = 2 cells.
  const base::RGBA packed = packCroppedShadowAtlas(g, {8, 8}, 2, 5, {8, 8}, crop);
  // The packed texture is a whole number of 6-pixel cells across, whatever the grid's column
  // count.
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
  // Cell 1 starts one crop width (6) after cell 0 along the grid's axis.
  const std::uint8_t* c1 = beside ? at(6 + 2, 2) : at(2, 6 + 2);
  EXPECT_EQ(c1[0], 50);
  EXPECT_EQ(c1[1], 0);
  EXPECT_EQ(c1[2], 0);
  EXPECT_EQ(c1[3], 0);
}

// Shrinking 32 to 8 is a factor of four. A kernel not widened would hit single texels and read 0
// or 200 depending on alignment; averaging each 4 by 4 block gives (0 + 200) / 2 = 100.
TEST(ShadowRasters, ShrinkingAveragesTheArea) {
  // A checkerboard of 0 and 200 shrunk by four is flat grey: every output pixel weighs a
  // whole block, not four texels.
  base::Gray g(base::Rectangle{0, 0, 32, 32});
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) g.Pix[g.PixOffset(x, y)] = (x + y) % 2 ? 200 : 0;
  }
  const base::RGBA packed = packCroppedShadowAtlas(g, {8, 8}, 1, 1, {32, 32}, {0, 0, 8, 8});
  // Only interior pixels are checked; border pixels may blend with the zero outside the sheet.
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) EXPECT_NEAR(packed.Pix[packed.PixOffset(x, y)], 100, 2) << x << "," << y;
  }
}

// A body animation of two clips and a shadow document that matches it.
struct shadowFixture {
  animationMetadata body;
  shadowMetadata shadow, crouch;
  // The body's eight directions are copied into both shadow documents, so direction checks pass
  // until a row changes them. The crouch document shares the canvas and swaps in the two crouch
  // clips.
  shadowFixture() {
    body.Directions = {"s", "se", "e", "ne", "n", "nw", "w", "sw"};
    body.Clips["idle"] = {"idle.png", 8, 8, 4, 0};
    body.Clips["walk"] = {"walk.png", 8, 8, 8, 5};
    shadow.Version = 1;
    shadow.FrameSize = {64, 64};
    shadow.GroundBoundsFeet = {-4, -4, 4, 4};
    shadow.Directions = body.Directions;
    shadow.Clips["idle"] = {"idle.png", 8, 8, 0, 0};
    shadow.Clips["walk"] = {"walk.png", 8, 8, 0, 0};
    crouch = shadow;
    crouch.Clips = {{"crouch_idle", {"crouch_idle.png", 4, 4, 0, 0}}, {"crouch_walk", {"crouch_walk.png", 8, 8, 0, 0}}};
  }
};

// Each row's text is compared after the folder prefix. Accepted rows cover frame widths 64, 96 and
// 384 and heights 32 to 512; rejected rows cover widths 80 and 768 and heights 31 and 513.
TEST(ShadowDocuments, EachRuleHasItsText) {
  const std::string ok;
  const struct {
    const char* name;
    std::function<void(shadowFixture&)> change;
    bool withCrouch;
    std::string want;  // after "shadows/boar/: "; empty: accepted
  } rows[] = {
      {"as made", [](shadowFixture&) {}, false, ok},
      {"with crouch", [](shadowFixture&) {}, true, ok},
      {"version 2", [](shadowFixture& f) { f.shadow.Version = 2; }, false, "shadow directions/clips do not match body"},
      {"directions reordered", [](shadowFixture& f) { std::swap(f.shadow.Directions[0], f.shadow.Directions[1]); },
       false, "shadow directions/clips do not match body"},
      {"a clip short", [](shadowFixture& f) { f.shadow.Clips.erase("walk"); }, false,
       "shadow directions/clips do not match body"},
      {"width 96", [](shadowFixture& f) { f.shadow.FrameSize = {96, 32}; f.crouch.FrameSize = {96, 32}; }, true, ok},
      {"width 384, height 512", [](shadowFixture& f) { f.shadow.FrameSize = {384, 512}; }, false, ok},
      {"width 80", [](shadowFixture& f) { f.shadow.FrameSize = {80, 64}; }, false, "invalid shadow canvas"},
      {"width 768", [](shadowFixture& f) { f.shadow.FrameSize = {768, 64}; }, false, "invalid shadow canvas"},
      {"height 31", [](shadowFixture& f) { f.shadow.FrameSize = {64, 31}; }, false, "invalid shadow canvas"},
      {"height 513", [](shadowFixture& f) { f.shadow.FrameSize = {64, 513}; }, false, "invalid shadow canvas"},
      {"bound not finite", [](shadowFixture& f) { f.shadow.GroundBoundsFeet[2] = INFINITY; }, false,
       "invalid shadow ground bounds"},
      {"min x at the origin", [](shadowFixture& f) { f.shadow.GroundBoundsFeet = {0, -1, 1, 1}; }, false,
       "shadow canvas must contain the ground origin"},
      {"max y at the origin", [](shadowFixture& f) { f.shadow.GroundBoundsFeet = {-1, -1, 1, 0}; }, false,
       "shadow canvas must contain the ground origin"},
      {"crouch bounds differ", [](shadowFixture& f) { f.crouch.GroundBoundsFeet[0] = -4.5; }, true,
       "mismatched crouch shadow canvas"},
      {"crouch version differs", [](shadowFixture& f) { f.crouch.Version = 2; }, true, "mismatched crouch shadow canvas"},
      {"crouch of three clips", [](shadowFixture& f) { f.crouch.Clips["idle"] = f.shadow.Clips["idle"]; }, true,
       "mismatched crouch shadow canvas"},
      {"crouch without its walk",
       [](shadowFixture& f) {
         // Still two clips, so the canvas matches, but the pair is not the crouch pair; this fails
         // as invalid crouch shadows, not as a mismatched canvas.
         f.crouch.Clips.erase("crouch_walk");
         f.crouch.Clips["idle"] = f.shadow.Clips["idle"];
       },
       true, "invalid crouch shadows"},
      {"crouch of one frame", [](shadowFixture& f) { f.crouch.Clips["crouch_idle"].Frames = 1; }, true,
       "invalid crouch shadows"},
      {"crouch of 33 frames", [](shadowFixture& f) { f.crouch.Clips["crouch_walk"].Frames = 33; }, true,
       "invalid crouch shadows"},
      {"six columns", [](shadowFixture& f) { f.shadow.Clips["idle"].Columns = 6; }, false, "mismatched shadow idle"},
      {"columns not the body's", [](shadowFixture& f) { f.shadow.Clips["walk"].Columns = 4; }, false,
       "mismatched shadow walk"},
      {"frames not the body's", [](shadowFixture& f) { f.shadow.Clips["walk"].Frames = 7; }, false,
       "mismatched shadow walk"},
      {"file in another case", [](shadowFixture& f) { f.shadow.Clips["idle"].File = "Idle.png"; }, false,
       "mismatched shadow idle"},
      {"crouch clip of 6 columns", [](shadowFixture& f) { f.crouch.Clips["crouch_walk"].Columns = 6; }, true,
       "mismatched shadow crouch_walk"},
      // A clip counts its frames as its body's does; the clip's pose atlas must agree with it.
      {"40 frames", [](shadowFixture& f) { f.body.Clips["walk"].Frames = f.shadow.Clips["walk"].Frames = 40; }, false,
       ok},
      {"no frames", [](shadowFixture& f) { f.body.Clips["walk"].Frames = f.shadow.Clips["walk"].Frames = 0; }, false,
       ok},
  };
  for (const auto& r : rows) {
    shadowFixture f;
    r.change(f);
    // The crouch document is passed only for rows that ask for it; otherwise null.
    const base::Status s = checkShadowDocuments("shadows/boar/", f.shadow, r.withCrouch ? &f.crouch : nullptr, f.body);
    if (r.want.empty()) {
      EXPECT_TRUE(s) << r.name << ": " << s.error().text();
      if (r.withCrouch) {
        // Two shadow clips plus two crouch clips merge into four.
        EXPECT_EQ(f.shadow.Clips.size(), 4u) << r.name << ": crouch clips merged";
      }
    } else {
      ASSERT_FALSE(s) << r.name;
      EXPECT_EQ(s.error().text(), "shadows/boar/: " + r.want) << r.name;
    }
  }
}

// 2^62 frames times eight directions is 2^65 poses. That overflows int, yet the document checks
// pass. The failure comes from the packed layout, which counts 256 poses.
TEST(ShadowDocuments, CountsBeyondAnyAtlasMeetTheAtlasRule) {
  // A clip that its body's caller did not ask to be checked, counted beyond the int range:
  // the documents pass, and its pose atlas, which holds at most 256 poses, disagrees.
  using namespace assetpack::test;
  const std::string huge = "4611686018427387904";  // 2^62 frames, 2^65 poses
  const std::string clip = R"({"file": "emote.png", "frames": )" + huge + R"(, "columns": 8})";
  const std::string shadow = R"({"version": 1, "frame_size": [64, 64], "ground_bounds_feet": [-4, -4, 4, 4],
    "directions": ["s", "se", "e", "ne", "n", "nw", "w", "sw"], "clips": {"emote": )" + clip + "}}";
  const std::string layouts = R"({"shadows/x/emote.png": {"file": "packed/x-emote.png", "frame_size": [64, 64],
    "source_columns": 8, "count": 256, "crop": [0, 0, 64, 64], "columns": 16}})";
  TempDir dir;
  writeRelease(dir.path(), 8,
               {{"content.pak",
                 {jsonItem("assets/shadows/x/shadow.json", shadow), jsonItem("assets/atlas-layouts.json", layouts)}}});
  auto release = assetpack::LoadRelease(dir.path());
  ASSERT_TRUE(release) << release.error().text();
  assets::UsePacks(*release);
  characterAnimation body;
  body.asset = "x";
  body.metadata.Directions = {"s", "se", "e", "ne", "n", "nw", "w", "sw"};
  // The body clip carries the same huge frame count, so the shadow clip agrees with it frame for
  // frame.
  body.metadata.Clips["emote"] = {"emote.png", std::int64_t{1} << 62, 8, 8, 0};
  auto loaded = prepareShadowAnimation(body);
  // This runs before the ASSERT, which can return early, so the sample packs are always restored.
  releasetool::installSample();  // before this release closes
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().text(), "packed layout disagrees with animation metadata: shadows/x/emote.png");
}

TEST(ShadowDocuments, SheetsMustBeGreyOfTheExactSize) {
  // 10 poses of 32 by 16, four to a row: 128 by 48.
  const base::Gray grey(base::Rectangle{0, 0, 128, 48});
  // Ten poses at four columns need three rows: 4 × 32 = 128 by 3 × 16 = 48, exactly this sheet.
  EXPECT_TRUE(checkShadowSheet("shadows/rabbit/", "hop", grey, {32, 16}, 4, 10));
  const std::string bad = "shadows/rabbit/: invalid grayscale shadow atlas hop";
  // A colour image of the right size is still rejected; only 8-bit grey passes.
  const base::NRGBA colour(base::Rectangle{0, 0, 128, 48});
  EXPECT_EQ(checkShadowSheet("shadows/rabbit/", "hop", colour, {32, 16}, 4, 10).error().text(), bad);
  // One extra row of frames (64 high) fails the exact-size rule, even though every pose would fit.
  const base::Gray tall(base::Rectangle{0, 0, 128, 64});
  EXPECT_EQ(checkShadowSheet("shadows/rabbit/", "hop", tall, {32, 16}, 4, 10).error().text(), bad);
}

class ShadowTextures : public engine::testing::GpuTest {};

TEST_F(ShadowTextures, LoadAnimationBuildsEveryClipOnceAScale) {
  releasetool::installSample();
  // Loading at render scale 1.0 builds every clip's texture once at that scale's raster size.
  auto boar = loadAnimation("boar", boarClips, false, 1.0);
  ASSERT_TRUE(boar.has_value()) << boar.error().text();
  shadowAnimation& s = *(*boar)->shadow;
  ASSERT_EQ(s.images.size(), boarClips.size());
  const base::Point raster = shadowRasterSize(s.metadata, 1.0);
  for (std::string_view clip : boarClips) {
    const std::string name(clip);
    ASSERT_TRUE(s.images[name]) << name;
    EXPECT_EQ(s.sizes[name], raster);
    // Each clip has one view per pose: frames times directions.
    const auto poses = static_cast<std::size_t>(s.metadata.Clips[name].Frames) * s.metadata.Directions.size();
    ASSERT_EQ(s.frames[name].size(), poses);
    // Poses 4 and 5 are channels of the same cell, so their views share bounds.
    EXPECT_EQ(s.frames[name][5].bounds(), s.frames[name][4].bounds()) << "poses 4..7 share cell 1";
  }
  // Some pose casts a shadow somewhere in its cell.
  const auto px = *s.images["idle"].readPixels();
  EXPECT_NE(*std::max_element(px.begin(), px.end()), 0);
  // Every clip already holds a texture at this raster size, so no job is made. Scale 0.3 gives
  // another size and rebuilds all clips.
  EXPECT_TRUE(s.resizeJobs(1.0).empty()) << "nothing to rebuild at the same scale";
  EXPECT_EQ(s.resizeJobs(0.3).size(), boarClips.size());
  EXPECT_TRUE((*boar)->compressionMatches(true));
  // close empties the texture and view maps; the loaded animation is closed after it.
  s.close();
  EXPECT_TRUE(s.images.empty());
  EXPECT_TRUE(s.frames.empty());
  (*boar)->close();
}

}  // namespace
}  // namespace client
