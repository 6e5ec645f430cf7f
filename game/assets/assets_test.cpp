/*
 * Tests AssetFiles in two states. The first is the compiled-in shader folder alone. The second is
 * a small installed release holding a shader override, atlas layouts, a sprite catalogue and two
 * packed images. Installed's setup replaces the process-wide AssetFiles for the rest of the run,
 * so the first test is only meaningful while nothing has been installed yet.
 */
#include "game/assets/assets.h"

#include <gtest/gtest.h>

#include "game/assetpack/pack_testing.h"
#include "game/assets/shaders.h"
#include "internal/compacttex/compacttex.h"

namespace assets {
namespace {

using namespace assetpack::test;
using assetpack::CodecZstd;
using assetpack::PixelCompact;

// Runs first in this program: before installation AssetFiles is the compiled-in shader folder.
TEST(AssetFiles, BeforeInstallationServesTheCompiledInShaders) {
  // The root "." opens, because before installation the file system is the plain compiled-in tree.
  EXPECT_TRUE(AssetFiles().Open("."));
  // The shaders the client compiles; each must be compiled in and served as it stands.
  const std::map<std::string, std::string, std::less<>> sources = compiledShaderSources();
  for (const char* name : {"ambient_fish.glsl", "antialiasing.glsl", "character3d.glsl", "clothing.glsl",
                           "compact_sprite.glsl", "compact_texture.glsl", "forage.glsl", "ground_material.glsl",
                           "ground_patches.glsl", "levelup.glsl", "reflection_blur.glsl", "shadow.glsl", "terrain.glsl"}) {
    ASSERT_TRUE(sources.contains(name)) << name;
    auto served = AssetFiles().ReadFile(name);
    ASSERT_TRUE(served) << name;
    EXPECT_EQ(*served, sources.at(name)) << name;
    // Equality alone would also pass if a generated source were empty, so emptiness is checked
    // separately.
    EXPECT_FALSE(served->empty()) << name;
  }
  for (const auto& [name, source] : sources) {
    EXPECT_TRUE(name.ends_with(ShaderExtension)) << name;
    EXPECT_EQ(*AssetFiles().ReadFile(name), source) << name;
  }
  // Before installation, non-shader names, a path leaving the root and the empty name all report
  // NotExist rather than an invalid argument.
  for (const char* name : {"sprites.json", "ui/login-woodland.png", "../terrain.glsl", ""}) {
    auto f = AssetFiles().Open(name);
    ASSERT_FALSE(f) << name;
    EXPECT_TRUE(f.error().is(base::ErrorKind::NotExist)) << name;
  }
  // With no release, the catalogue is reported missing rather than malformed.
  EXPECT_TRUE(LoadSpriteCatalog().error().is(base::ErrorKind::NotExist));
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder and release are static pointers so they outlive every test of the suite. The
    // release must stay open while AssetFiles reads from it.
    dir_ = new TempDir();
    // Frames of 8 by 6, three per sheet row, five frames; crop 6 by 4 packed two per row.
    const std::string layouts = R"({
      "characters/ranger/walk.png": {"file": "packed/ranger-walk.png", "frame_size": [8, 6],
        "source_columns": 3, "count": 5, "crop": [1, 1, 7, 5], "columns": 2},
      "characters/ranger/run.png": {"file": "packed/missing.png", "frame_size": [8, 6],
        "source_columns": 3, "count": 5, "crop": [1, 1, 7, 5], "columns": 2},
      "characters/ranger/idle.png": {"file": "packed/wide.png", "frame_size": [8, 6],
        "source_columns": 3, "count": 5, "crop": [1, 1, 7, 5], "columns": 2}})";
    // Five frames at two per row need three rows of the 6 by 4 crop, so the packed walk sheet is
    // 12 by 12. The idle sheet's 13 by 12 is deliberately one column too wide.
    writeRelease(dir_->path(), 8,
                 {{"content.pak",
                   {jsonItem("assets/terrain.glsl", "release terrain"), jsonItem("assets/atlas-layouts.json", layouts),
                    jsonItem("assets/sprites.json",
                             R"({"version": 1, "sprites": {"oak": {"size": [4, 8], "source_size": [4, 8],
                                 "source_crop": [0, 0, 4, 8], "anchor": [0.5, 1]}}})"),
                    imageItem("assets/packed/ranger-walk.png", PixelCompact, 12, 12, CodecZstd),
                    imageItem("assets/packed/wide.png", PixelCompact, 13, 12)}}});
    auto r = assetpack::LoadRelease(dir_->path());
    ASSERT_TRUE(r) << r.error().text();
    release_ = new assetpack::Release(std::move(*r));
    // From here on AssetFiles is the release's assets namespace; tear-down does not restore the
    // compiled-in folder.
    UsePacks(*release_);
  }
  static void TearDownTestSuite() {
    delete release_;
    delete dir_;
  }
  static TempDir* dir_;
  static assetpack::Release* release_;
};
TempDir* Installed::dir_ = nullptr;
assetpack::Release* Installed::release_ = nullptr;

TEST_F(Installed, ReleaseEntriesTakePrecedence) {
  EXPECT_EQ(*AssetFiles().ReadFile("terrain.glsl"), "release terrain");
  for (const auto& [name, source] : compiledShaderSources()) {
    if (name != "terrain.glsl") {
      EXPECT_EQ(*AssetFiles().ReadFile(name), source) << name;
    }
  }
  // Once installed, the release namespace rejects malformed paths with InvalidArgument, where the
  // bare shader folder answered NotExist.
  for (const char* bad : {"", "a/../b", "/terrain.glsl", "terrain.glsl/", "a//b"}) {
    EXPECT_EQ(AssetFiles().Open(bad).error().kind(), base::ErrorKind::InvalidArgument) << bad;
  }
  // ".glsl" is no shader name because a shader name must be longer than the extension. It
  // therefore falls through to NotExist, as does "clothing.txt", which neither the release nor the
  // shader fallback holds.
  EXPECT_TRUE(AssetFiles().Open(".glsl").error().is(base::ErrorKind::NotExist));
  EXPECT_TRUE(AssetFiles().Open("clothing.txt").error().is(base::ErrorKind::NotExist));
  auto catalog = LoadSpriteCatalog();
  ASSERT_TRUE(catalog) << catalog.error().text();
  // The oak sprite is 4 by 8, which gives an aspect of 0.5.
  EXPECT_DOUBLE_EQ(catalog->Sprites.at("oak").Aspect(), 0.5);
  EXPECT_EQ(AtlasLayouts()->size(), 3u);
}

TEST_F(Installed, DecodePoseAtlas) {
  auto atlas = DecodePoseAtlas("characters/ranger/walk.png", 8, 6, 3, 5);
  ASSERT_TRUE(atlas) << atlas.error().text();
  // The bounds are the full unpacked sheet, not the packed 12 by 12. Three source columns of width
  // 8 give 24, and five frames at three per row need two rows of height 6, giving 12.
  EXPECT_EQ((*atlas)->Bounds(), (base::Rectangle{0, 0, 24, 12}));
  // The walk image was packed as PixelCompact, and the atlas keeps its pixels as a compacttex
  // source.
  EXPECT_NE(dynamic_cast<const compacttex::Source*>((*atlas)->Pixels.get()), nullptr);
  EXPECT_EQ((*atlas)->Layout.Crop, (std::array<std::int64_t, 4>{1, 1, 7, 5}));

  // Each case breaks exactly one thing: an unknown name, each of the three checked metadata values
  // in turn, a layout whose file is absent, and a picture whose size disagrees with the layout.
  struct Case {
    const char* name;
    int fw, fh, columns, count;
    const char* err;
  } cases[] = {
      {"characters/ranger/swim.png", 8, 6, 3, 5, "missing packed layout: characters/ranger/swim.png"},
      {"characters/ranger/walk.png", 8, 8, 3, 5,
       "packed layout disagrees with animation metadata: characters/ranger/walk.png"},
      {"characters/ranger/walk.png", 8, 6, 4, 5,
       "packed layout disagrees with animation metadata: characters/ranger/walk.png"},
      {"characters/ranger/walk.png", 8, 6, 3, 6,
       "packed layout disagrees with animation metadata: characters/ranger/walk.png"},
      {"characters/ranger/run.png", 8, 6, 3, 5, "open packed/missing.png: file does not exist"},
      {"characters/ranger/idle.png", 8, 6, 3, 5, "packed atlas dimensions (0,0)-(13,12), want (0,0)-(12,12)"},
  };
  for (const auto& c : cases) {
    auto r = DecodePoseAtlas(c.name, c.fw, c.fh, c.columns, c.count);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.err) << c.name;
  }
}

TEST_F(Installed, ArtworkOpensThroughTheLayouts) {
  // Opening the sheet's name through the layouts yields the packed file, so the decoded image is
  // 12 by 12 and not the 24 by 12 sheet.
  auto f = OpenArtwork(AssetFiles(), "characters/ranger/walk.png");
  ASSERT_TRUE(f) << f.error().text();
  auto img = DecodeImage(**f);
  ASSERT_TRUE(img);
  EXPECT_EQ((*img)->Bounds(), (base::Rectangle{0, 0, 12, 12}));
}

}  // namespace
}  // namespace assets
