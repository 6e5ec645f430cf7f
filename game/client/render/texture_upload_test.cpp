/*
 * Tests how shader sources are joined to the shader libraries and how artwork rasters are prepared
 * for upload. The libraries are added only when a source calls them, with the compact library
 * before the ground-material library. A compact master asked for whole at its own size is uploaded
 * from its own storage, and any other size or crop is resampled. A plain picture is encoded into a
 * compact Source, and pose crops are widened to whole 2 by 2 blocks.
 */
#include "game/client/render/texture_upload.h"

#include <gtest/gtest.h>

#include "game/assets/assets.h"
#include "game/client/render/render_testing.h"

namespace client {
namespace {

TEST(TextureShader, CompactLibraryGoesFirstOnlyWhenCalled) {
  const std::string plain = "vec4 fragment(vec2 d, vec2 s, vec4 c, vec4 x) { return c; }\n";
  EXPECT_EQ(withShaderLibraries(plain).value(), plain);

  const std::string user = "vec4 fragment(vec2 d, vec2 s, vec4 c, vec4 x) { return compactSample(s, x, 0, false); }\n";
  const std::string library = assets::AssetFiles().ReadFile(compactLibraryFile).value();
  EXPECT_EQ(withShaderLibraries(user).value(), library + "\n#line 1\n" + user);
  // The library defines the four functions the shaders call.
  for (const char* fn : {"vec4 compactFetch(", "vec2 compactChroma(", "vec4 compactTexel(", "vec4 compactSample("}) {
    EXPECT_NE(library.find(fn), std::string::npos) << fn;
  }
  // The terrain and the ground patches also call the ground-material library, which comes
  // after the compact one.
  const std::string ground = user + "vec3 g() { return groundTint(0, vec4(1.0), vec2(0.0), vec2(1.0), 3, 1.0); }\n";
  const std::string material = assets::AssetFiles().ReadFile(groundMaterialLibraryFile).value();
  EXPECT_EQ(withShaderLibraries(ground).value(), library + "\n" + material + "\n#line 1\n" + ground);
}

TEST(ColorRaster, CompactMasterAtItsOwnSizeIsUploadedFromItsStorage) {
  const auto master = std::make_shared<const compacttex::Source>(compacttex::Encode(testing::picture(256, 256, 1)));
  const base::Rectangle whole = master->Bounds();

  const base::RGBA same = prepareColorRaster(*master, whole, {256, 256}, true);
  EXPECT_EQ(same.Pix.data(), master->Pixels.Pix.data());  // no work, no copy

  const base::RGBA smaller = prepareColorRaster(*master, whole, {192, 192}, true);
  EXPECT_NE(smaller.Pix.data(), master->Pixels.Pix.data());
  // Resampled to 192 by 192 and encoded again, the storage raster of the compact form is 192 by
  // 96.
  EXPECT_EQ(smaller.Rect, (base::Rectangle{0, 0, 192, 96}));  // resampled, then encoded again

  const base::RGBA plain = prepareColorRaster(*master, whole, {256, 256}, false);
  EXPECT_EQ(plain.Rect, (base::Rectangle{0, 0, 256, 256}));
  const base::Color want = master->NRGBAAt(17, 40).convert(base::Model::RGBA);
  const std::uint8_t* got = &plain.Pix[plain.PixOffset(17, 40)];
  // Each colour channel may differ by one from the decoded colour, but alpha must match exactly.
  EXPECT_NEAR(got[0], want.r, 1);
  EXPECT_NEAR(got[1], want.g, 1);
  EXPECT_NEAR(got[2], want.b, 1);
  EXPECT_EQ(got[3], want.a);

  // A crop of the master is resampled even at its own size.
  EXPECT_NE(prepareColorRaster(*master, {0, 0, 128, 256}, {128, 256}, true).Pix.data(), master->Pixels.Pix.data());
}

TEST(ColorRaster, CompactSourceKeepsACompactPicture) {
  auto encoded = std::make_unique<compacttex::Source>(compacttex::Encode(testing::picture(5, 3, 2)));
  const compacttex::Source* raw = encoded.get();
  EXPECT_EQ(compactSource(std::move(encoded)).get(), raw);

  auto plain = std::make_unique<base::NRGBA>(testing::picture(5, 3, 2));
  const auto made = compactSource(std::move(plain));
  EXPECT_EQ(made->Bounds(), (base::Rectangle{0, 0, 5, 3}));
  // A 5 by 3 picture is stored as a 6 by 2 raster, while Bounds still reports the picture's own 5
  // by 3.
  EXPECT_EQ(made->Pixels.Rect, (base::Rectangle{0, 0, 6, 2}));
}

TEST(ColorRaster, EvenPoseCrop) {
  struct Case {
    base::Rectangle crop;
    base::Point frame;
    base::Rectangle want;
  } cases[] = {
      {{3, 5, 17, 20}, {32, 32}, {2, 4, 18, 20}},
      {{2, 4, 18, 20}, {32, 32}, {2, 4, 18, 20}},  // already whole blocks
      {{1, 1, 31, 31}, {31, 31}, {0, 0, 31, 31}},  // kept within an odd frame
      {{-3, -1, 5, 7}, {8, 8}, {-4, -2, 6, 8}},
  };
  // Tracing the first case: x0 3 rounds down to 2, y0 5 to 4, x1 17 up to 18, and y1 20 stays. In
  // the third case 31 rounds up to 32 and is then held to the frame's 31. Negative minima round
  // down too, so -3 becomes -4.
  for (const auto& c : cases) EXPECT_EQ(evenPoseCrop(c.crop, c.frame), c.want) << c.crop.str();
}

}  // namespace
}  // namespace client
