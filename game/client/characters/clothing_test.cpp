/*
 * Tests clothing recolouring from text to pixels. They cover colour-text parsing, both its error
 * messages and its linear values, and gating of the preview option. They also check per-appearance
 * palette building with its case-folded cache keys and whole-cache clearing, vendor outfits, and
 * exact gamma-table bytes. Further cases check that a straight mask raster is shared while other
 * masks are converted, and a GPU draw confirms that mask nibbles weigh the garment colours.
 */
#include "game/client/characters/clothing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/window_testing.h"

namespace client {
namespace {

// An empty want means the text must parse. Otherwise the exact error text is compared.
TEST(ClothingColors, ParseTable) {
  const std::string invalidCount =
      "clothing colors must be boots,shirt,pants,cowl,gloves,skin,bracers,hair in six-digit hex";
  const struct {
    std::string text, want;
  } cases[] = {
      {"c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950", ""},
      {" #A1B2C3 ,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,\t#d87950\n", ""},
      {"abc,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950", "invalid clothing color \"abc\": use six-digit hex"},
      {"##a1b2c3,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950",
       "invalid clothing color \"#a1b2c3\": use six-digit hex"},
      {"0xabcd,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950", "invalid clothing color \"0xabcd\": use six-digit hex"},
      {"+a1b2c,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950", "invalid clothing color \"+a1b2c\": use six-digit hex"},
      {"c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d8795g",
       "invalid clothing color \"d8795g\": use six-digit hex"},
      {"c9bda4,,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950", "invalid clothing color \"\": use six-digit hex"},
      {"c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4", invalidCount},
      {"c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950,d87950", invalidCount},
      {"", invalidCount},
  };
  for (const auto& c : cases) {
    auto got = parseClothingColors(c.text);
    if (c.want.empty()) {
      EXPECT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().text(), c.want);
    }
  }
  // Slot 0 is 0x80, decoding to 0.215861. Slots 3–5 are the shirt c9bda4: 201, 189 and 164 decode
  // to 0.584078, 0.508881 and 0.371238.
  auto grey = parseClothingColors("808080,c9bda4,808080,808080,808080,808080,808080,808080");
  ASSERT_TRUE(grey.has_value());
  EXPECT_NEAR((*grey)[0], 0.215861, 1e-6);
  EXPECT_NEAR((*grey)[3], 0.584078, 1e-6);
  EXPECT_NEAR((*grey)[4], 0.508881, 1e-6);
  EXPECT_NEAR((*grey)[5], 0.371238, 1e-6);
}

TEST(ClothingColors, PreviewOptionNeedsAPreviewAndTheAnimatedRanger) {
  const std::string colours(defaultClothingColors);
  // true stands for the preview flag that -preview-boar also sets.
  EXPECT_TRUE(previewClothingColors(true, "ranger", colours).has_value()) << "-preview-boar implies -preview";
  for (auto [preview, character] : {std::pair{true, "painted"}, {false, "ranger"}}) {
    EXPECT_EQ(previewClothingColors(preview, character, colours).error().text(),
              "clothing colors require -preview and the animated ranger");
  }
  // Once the option is allowed, the parser's own error passes through unchanged.
  EXPECT_EQ(previewClothingColors(true, "ranger", "red").error().text(), parseClothingColors("red").error().text());
}

TEST(ClothingColors, PalettesForAppearanceAndOutfit) {
  clothingPalettes palettes;
  items::Outfit outfit;
  outfit[0] = "A1B2C3";  // boots
  outfit[5] = "a1b2c";   // bracers: not a colour
  // Model 3 normalises to the zero appearance, the invalid bracers text becomes empty, and only
  // the boots override the defaults.
  const clothingPalette p = clothingColorsFor(palettes, false, appearance::State{3, 5, 6}, outfit);
  const clothingPalette want =
      *parseClothingColors("a1b2c3,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950");
  EXPECT_EQ(p, want) << "model 3 is not a valid appearance: default skin and hair";
  outfit[0] = "a1b2c3";
  EXPECT_EQ(palettes.cache.size(), 1u);
  // Lowercase boots and the zero appearance normalise to the first key, so no second entry
  // appears.
  EXPECT_EQ(clothingColorsFor(palettes, false, appearance::State{}, outfit), want);
  EXPECT_EQ(palettes.cache.size(), 1u) << "the same key in other letter case";

  // A valid appearance swaps in skin 503322 and hair 35302e, in palette slots 5 and 7.
  const clothingPalette dark = clothingColorsFor(palettes, false, appearance::State{2, 7, 1}, items::Outfit{});
  EXPECT_EQ(dark, *parseClothingColors("c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,503322,c9bda4,35302e"));

  palettes.colors = *parseClothingColors("111111,222222,333333,444444,555555,666666,777777,888888");
  // With the preview flag, look and outfit are ignored.
  EXPECT_EQ(clothingColorsFor(palettes, true, appearance::State{2, 7, 1}, outfit), palettes.colors)
      << "the preview palette for everyone";
}

TEST(ClothingColors, CacheIsEmptiedWhenFull) {
  clothingPalettes palettes;
  // Shirt colours 000000 to 0000ff give 256 distinct keys, which fill the cache exactly to its
  // limit.
  for (int k = 0; k < 256; ++k) {
    items::Outfit outfit;
    outfit[1] = fmt::format("{:06x}", k);
    clothingColorsFor(palettes, false, appearance::State{}, outfit);
  }
  EXPECT_EQ(palettes.cache.size(), 256u);
  items::Outfit another;
  another[2] = "abcdef";
  clothingColorsFor(palettes, false, appearance::State{}, another);
  EXPECT_EQ(palettes.cache.size(), 1u) << "the 257th key empties the cache";
}

TEST(ClothingColors, VendorsWearTheirKindsOutfit) {
  EXPECT_EQ(vendorClothing("outfitter")[1], "6b3f79");
  EXPECT_TRUE(vendorClothing("juggler").isZero());
}

TEST(ClothingGamma, TableEntries) {
  const auto px = clothingGammaPixels();
  ASSERT_EQ(px.size(), 16384u);
  auto entry = [&](std::size_t i) {
    return std::array<int, 4>{px[i * 4], px[i * 4 + 1], px[i * 4 + 2], px[i * 4 + 3]};
  };
  EXPECT_EQ(entry(0), (std::array<int, 4>{0, 0, 0, 0}));
  // v = 1/4095: the linear value 1.24 rounds to 1, giving bytes 0,1. The sRGB value 12.92v × 65535
  // ≈ 206.8 rounds to 207, giving bytes 0,207.
  EXPECT_EQ(entry(1), (std::array<int, 4>{0, 1, 0, 207}));
  // Entry 2048 holds linear 54×256+211 = 14035 and sRGB 188×256+69 = 48197.
  EXPECT_EQ(entry(2048), (std::array<int, 4>{54, 211, 188, 69}));
  EXPECT_EQ(entry(4095), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(ClothingMasks, RawBytesAreKept) {
  base::NRGBA straight(base::Rectangle{2, 3, 4, 5});
  // Alpha 0 with a non-zero weight byte checks that weights survive in texels that read as
  // transparent.
  straight.Pix[0] = 0x3f, straight.Pix[3] = 0;  // weights in a fully "transparent" texel
  const base::NRGBA shared = rawClothingMask(straight);
  EXPECT_EQ(shared.Pix.data(), straight.Pix.data()) << "a straight raster is shared";
  EXPECT_EQ(shared.Rect, straight.Rect);
  base::Gray grey(base::Rectangle{0, 0, 2, 1});
  grey.Pix[1] = 0x5a;
  // Gray pixel 1 lands in bytes 4–7: red carries the grey byte and alpha is opaque.
  const base::NRGBA converted = rawClothingMask(grey);
  EXPECT_EQ(converted.Pix[4], 0x5a);
  EXPECT_EQ(converted.Pix[7], 0xff);
}

// The colour the clothing shader gives a straight grey body byte under a multiplier.
int shaded(int body, double multiplier) {
  // Mirrors the shader's path: decode to linear, multiply, re-encode, and round to a byte.
  const double c = body / 255.0;
  const double linear = (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92) * multiplier;
  const double s = linear > 0.0031308 ? 1.055 * std::pow(linear, 1 / 2.4) - 0.055 : 12.92 * linear;
  return static_cast<int>(std::lround(s * 255));
}

class ClothingDrawerTest : public engine::testing::GpuTest {};

TEST_F(ClothingDrawerTest, MasksWeighTheGarmentColours) {
  clothingPalettes palettes;
  clothingPalette colours{};
  // All white except boots (1,0,0) and gloves (0,0,1), so red can only come from boots and blue
  // only from gloves.
  colours.fill(1);
  colours[0 * 3 + 1] = colours[0 * 3 + 2] = 0;  // boots red
  colours[4 * 3 + 0] = colours[4 * 3 + 1] = 0;  // gloves blue
  ASSERT_TRUE(setClothingColors(palettes, colours).has_value());
  engine::Image body = engine::testing::solid(4, 2, engine::Color{128, 128, 128, 255});
  // Left half: boots alone; right half: boots 15 and gloves 3 (0x3f), normalised to 5/6 and 1/6.
  std::vector<std::uint8_t> bytes(4 * 2 * 4, 0);
  for (int y = 0; y < 2; ++y) {
    // The first byte of each pixel holds boots in the low nibble and gloves in the high one: 0x3f
    // gives 15 and 3, normalised over 18 to 5/6 and 1/6.
    for (int x = 0; x < 4; ++x) bytes[static_cast<std::size_t>((y * 4 + x) * 4)] = x < 2 ? 0x0f : 0x3f;
  }
  engine::Image mask = engine::testing::makeImage(4, 2, engine::ImageKind::Unmanaged);
  ASSERT_TRUE(mask.writePixels(bytes).has_value());
  engine::Image target = engine::testing::makeImage(4, 2, engine::ImageKind::Unmanaged);
  scenery frame;
  frame.image = &body;
  frame.clothingMask = &mask;
  clothingDrawer drawer;
  ASSERT_TRUE(drawer.draw(target, {}, palettes.shader, palettes.colors, frame).has_value());

  const engine::Color left = engine::testing::pixelAt(target, 0, 0);
  // Boots alone at weight 1 keep the grey 128 in red and zero green and blue.
  EXPECT_NEAR(left.r, 128, 1);
  EXPECT_EQ(left.g, 0);
  EXPECT_EQ(left.b, 0);
  const engine::Color right = engine::testing::pixelAt(target, 3, 1);
  // Red comes only from boots, scaled 5/6 in linear light; blue comes only from gloves at 1/6.
  EXPECT_NEAR(right.r, shaded(128, 5.0 / 6), 1);
  EXPECT_EQ(right.g, 0);
  EXPECT_NEAR(right.b, shaded(128, 1.0 / 6), 1);
  EXPECT_EQ(right.a, 255);
  drawer.close();
  // The second close runs after the texture is already disposed, and the test expects it to
  // finish.
  drawer.close();
}

}  // namespace
}  // namespace client
