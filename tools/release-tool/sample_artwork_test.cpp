/*
 * Builds the sample release in a scratch directory, opens it as installed and checks that it gives
 * every release cross-check something to examine: an atlas layout under "clothing/", the shared
 * sprite catalogue, and, among the metadata entries of every pack, a sprite and a skeletal
 * animation document, a shadow document, an outdoor and an interior area that name a sprite
 * catalogue, and the audio banks. It then reads the walker's walk back the way the client does.
 * The picture must decode to a compact source, and each of its eight frames is restored through
 * the pose atlas.
 */
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "game/assetpack/filesystem.h"
#include "game/assetpack/release.h"
#include "internal/artwork/artwork.h"
#include "internal/base/json.h"
#include "internal/compacttex/compacttex.h"
#include "internal/poseatlas/poseatlas.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

struct SampleDir {
  std::string path;
  SampleDir() {
    path = (std::filesystem::temp_directory_path() / "sample-artwork-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so path names the directory it created; the
    // destructor removes that directory with everything in it.
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp");
  }
  ~SampleDir() { std::filesystem::remove_all(path); }
};

// The sample carries every kind of document the release cross-checks examine, and the
// pictures they name read back through the release file system as the client reads them.
TEST(SampleArtwork, EveryCrossCheckHasSomethingToCheck) {
  SampleDir dir;
  // The release is written and opened with the same argument, and it must verify before anything
  // is read from it.
  ASSERT_TRUE(sampleRelease(8).write(dir.path));
  auto rel = assetpack::OpenInstalled(dir.path, 8);
  ASSERT_TRUE(rel) << rel.error().text();
  ASSERT_TRUE(rel->Verify());

  const auto assets = assetpack::Namespace(*rel, "assets", nullptr);
  const auto layouts = artwork::AtlasLayouts(assets);
  ASSERT_TRUE(layouts);
  bool clothing = false;
  // At least one layout name must start with "clothing/", which the walker's boots mask provides.
  for (const auto& [name, layout] : *layouts) clothing |= name.starts_with("clothing/");
  EXPECT_TRUE(clothing);
  EXPECT_TRUE(artwork::ReadSpriteCatalog(assets, "sprites.json"));

  bool sprite = false, skeletal = false, shadow = false, outdoor = false, interior = false, banks = false;
  for (const auto& [pack, reader] : rel->Readers) {
    for (const auto& e : reader->Entries()) {
      if (e.Kind != assetpack::KindMetadata) continue;
      const std::string text = [&] {
        auto b = *reader->Decode(e.Name);
        return std::string(b.begin(), b.end());
      }();
      const auto doc = *base::json::parse(text);
      auto has = [&](std::string_view key) {
        for (const auto& m : doc.members)
          if (m.first == key) return true;
        return false;
      };
      // An animation document with a "mesh" key counts as skeletal; any other counts as a sprite
      // animation.
      if (e.Name.ends_with("/animation.json")) (has("mesh") ? skeletal : sprite) = true;
      shadow |= e.Name.ends_with("/shadow.json");
      if (e.Name.starts_with("areas/") && e.Name.ends_with("/area.json")) {
        (has("sprite_atlas") ? interior : outdoor) = has("sprite_catalog");
      }
      banks |= e.Name == "assets/audio/banks.json";
    }
  }
  EXPECT_TRUE(sprite && skeletal && shadow && outdoor && interior && banks);

  // The walker's walk opens through its layout as a compact picture and restores frames that
  // hold the figure.
  auto file = artwork::OpenArtwork(assets, "characters/walker/walk.png");
  ASSERT_TRUE(file);
  auto picture = artwork::DecodeImage(**file);
  ASSERT_TRUE(picture);
  // The decoded image must be a compacttex source, because the walker sheet is stored
  // compact-encoded.
  ASSERT_NE(dynamic_cast<const compacttex::Source*>(picture->get()), nullptr);
  auto atlas = poseatlas::New(std::shared_ptr<const base::Image>(std::move(*picture)),
                              layouts->at("characters/walker/walk.png"));
  ASSERT_TRUE(atlas) << atlas.error().text();
  auto scratch = poseatlas::Scratch(*atlas, {32, 48});
  for (int i = 0; i < 8; ++i) {
    // Frame i is taken from the 4-column source sheet: frame 5, for example, covers x 32..64 and y
    // 48..96.
    auto [img, r] =
        poseatlas::Restore(*atlas, base::Rectangle{i % 4 * 32, i / 4 * 48, i % 4 * 32 + 32, i / 4 * 48 + 48}, *scratch);
    // (16, 12) lies inside the walker's head in every stride phase, since the bob is at most 2
    // pixels, while the frame's corner stays transparent.
    EXPECT_EQ(img->At(16, 12).a, 255) << "frame " << i;  // the head
    EXPECT_EQ(img->At(0, 0).a, 0) << "frame " << i;
  }
}

}  // namespace
}  // namespace releasetool
