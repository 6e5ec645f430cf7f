#pragma once
// Clothing recolouring: the garment palette, its cache, the preview option, the clothing
// mask's raw form, the gamma table texture and the clothing drawer.
//
// Character artwork is painted in neutral tones and carries a clothing mask: for every pixel
// eight 4-bit weights, one per garment material. A garment palette holds eight linear RGB
// colours in the order boots, shirt, pants, cowl, gloves, skin, bracers, hair. The clothing
// shader (clothing.glsl) multiplies the body colour in linear light by the palette, weighted
// by the mask; the 3D characters take the same palette (character3d's Surface).
//
// Everything here runs on the game loop except `parseClothingColors`, `clothingGammaPixels`
// and `rawClothingMask`, which are pure and run anywhere.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/appearance/appearance.h"
#include "game/client/render/scenery.h"
#include "game/items/items.h"
#include "internal/base/error.h"
#include "internal/base/image.h"

namespace client {

// Eight linear RGB colours: boots, shirt, pants, cowl, gloves, skin, bracers, hair.
using clothingPalette = std::array<float, 24>;

// The default garment colours, as the option writes them.
inline constexpr std::string_view defaultClothingColors = "c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950";

// Eight comma-separated six-digit hex colours (each may have white space around it and one
// leading "#") as a linear palette.
base::Result<clothingPalette> parseClothingColors(std::string_view text);

// The palette of the option `preview-clothing`: it needs an offline preview (`preview`, or
// `preview-boar`, which implies it) and a character other than "painted".
base::Result<clothingPalette> previewClothingColors(bool preview, std::string_view character,
                                                   std::string_view clothing);

// The cache key of a built palette: a valid appearance (else the zero one) and the outfit
// with every colour normalised (else empty).
struct clothingPaletteKey {
  appearance::State appearance;
  items::Outfit outfit;

  friend bool operator<(const clothingPaletteKey& a, const clothingPaletteKey& b);
  friend bool operator==(const clothingPaletteKey&, const clothingPaletteKey&) = default;
};

// The most palettes kept; the cache is emptied whole when it is full.
inline constexpr std::size_t clothingPaletteCacheLimit = 256;

// The palettes and shader a world renderer keeps; they move to the next area's renderer.
struct clothingPalettes {
  engine::Shader shader;                                // clothingShader
  clothingPalette colors{};                             // clothingColors: preview or default
  bool hasColors = false;                               // colors has been set
  std::map<clothingPaletteKey, clothingPalette> cache;  // appearanceColors
};

// The name of the clothing shader's compiled-in source.
inline constexpr std::string_view clothingShaderName = "clothing.glsl";

// Compiles the clothing shader when there is none yet (read from the asset files), then
// stores the palette as `colors`.
base::Status setClothingColors(clothingPalettes& palettes, const clothingPalette& colors);
// The preview palette installed: previewClothingColors, then setClothingColors.
base::Status enableClothingPreview(clothingPalettes& palettes, bool preview, std::string_view character,
                                   std::string_view clothing);

// The palette to draw a character with: the preview palette for everyone when the option is
// set, else the cached or newly built palette of the appearance and outfit.
clothingPalette clothingColorsFor(clothingPalettes& palettes, bool previewClothing, const appearance::State& look,
                                  const items::Outfit& outfit);

// The outfit a vendor figure of a merchant kind wears (no garments for other kinds).
items::Outfit vendorClothing(std::string_view merchantKind);

// The gamma table: 256 by 16 entries of the linear (red, green) and sRGB (blue, alpha) parts
// of v = i / 4095, each 16 bits high byte first.
std::vector<std::uint8_t> clothingGammaPixels();
// The table as a standalone image written byte for byte.
base::Result<engine::Image> newClothingGammaTexture();

// A decoded mask with its bytes as stored: a straight-alpha raster is shared as it is, any
// other picture converted pixel by pixel to straight 8-bit RGBA without touching the bytes
// that carry weights.
base::NRGBA rawClothingMask(const base::Image& mask);

// The draw state of the clothing shader, one per world renderer.
class clothingDrawer {
 public:
  // Draws one clothed body frame (its `image` and `clothingMask`, with their crops) through
  // the shader with the palette (its first 24 numbers at most), the options' transform and
  // colour scale. The gamma texture is made on the first draw.
  base::Status draw(engine::Image& target, const engine::DrawImageOptions& options, const engine::Shader& shader,
                    std::span<const float> palette, const scenery& body);
  // Releases the gamma texture and clears the third source image.
  void close();

 private:
  engine::DrawTrianglesShaderOptions options_;
  engine::Image gamma_;
  std::array<float, 24> colors_{};
  std::array<float, 4> body_{};
  std::array<float, 4> mask_{};
  std::array<float, 4> tint_{};
};

}  // namespace client
