#pragma once
// Texture mipmaps built on the processor, with kept coverage for alpha-tested textures.
//
// Characters are drawn small and at many scales, so the character shader samples their
// textures through mip levels chosen per pixel. Each material builds its levels once: box
// filtered in linear light with premultiplied alpha, packed one under the other into one
// atlas with a rectangle per level. For a cutout (alpha-tested) texture each level's alpha
// is rescaled so that the share of texels passing the 0.5 test stays that of the full-size
// texture: thin hair and fur neither vanish nor thicken at a distance.

#include <array>
#include <memory>
#include <mutex>

#include "internal/base/image.h"

namespace character3d {

// At most twelve levels fit the rectangle table; textures within the 2048-pixel limit make
// at most eleven.
inline constexpr int maxMipLevels = 12;

// The built levels of one texture.
struct textureMipmaps {
  std::shared_ptr<const base::RGBA> image;  // the atlas (premultiplied), absent without levels
  std::array<float, 4 * maxMipLevels> rects{};  // x, y, width, height of levels 1 to 12
  int count = 0;                                // levels built, 0 to 12
};

// The texture shared by every actor of one loader that names the same file with the same
// cutout flag, and its levels.
struct actorMaterial {
  std::shared_ptr<const base::Image> texture;
  bool cutout = false;
  std::once_flag once;
  textureMipmaps mips;

  // Builds the levels on the first call; every later call does nothing.
  void prepare();
};

// linear(i / 255) for every byte value i: the sRGB decoding of the transfer function.
const std::array<float, 256>& srgbToLinearTable();
// The sRGB encoding of a linear value clamped to 0..1.
float linearToSRGB(float x);

// The levels of a texture (see the header comment).
textureMipmaps buildTextureMipmaps(const base::Image& texture, bool cutout);

// The alpha scale of a level whose averaged alphas are `alpha` (count values) that keeps
// the share of texels at 0.5 or more closest to `coverage`.
float mipCoverageScale(const float* alpha, std::size_t count, float coverage);

}  // namespace character3d
