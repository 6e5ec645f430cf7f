#pragma once
// The pictures a world renderer computes once per area from the area's masks and variation
// maps: the control texture that the terrain and ground-patch shaders read, the minimap,
// the colour tint of each tree, and the contact-shadow ellipse. Pure processor work on the
// game-loop thread; the renderer uploads the results (renderer_build.cpp).
//
// Control texture, 1024 by 1792 RGBA:
//   (0, 0, 1024, 1024)       R dirt, G stone, B water mask, A 255
//   (0, 1024, 512, 384)      variation map 0 (grass)     (512, 1024) map 1 (dirt)
//   (0, 1408, 512, 384)      variation map 2 (stone)     (512, 1408) water depth
// Water depth: per 512 by 384 cell, the distance to the nearest land cell in world units,
// capped at 192 (12 feet), stored as round(distance x 255 / 192) in R, G and B.

#include "engine/types.h"
#include "internal/base/image.h"

namespace world {
class Map;
struct Object;
}  // namespace world

namespace client {

inline constexpr int controlWidth = 1024, controlHeight = 1792;
inline constexpr int maskSide = 1024;  // the mask tile's side
inline constexpr int variationWidth = 512, variationHeight = 384;
inline constexpr int minimapWidth = 256, minimapHeight = 192;
inline constexpr int contactShadowWidth = 128, contactShadowHeight = 64;
// The distance from land at which water counts as deep: 12 feet.
inline constexpr double waterDepthCap = 192;

// The area's control texture (see the header comment), water depth included.
base::RGBA controlTexturePixels(const world::Map& area);
// Control values for a place without masks: no dirt, stone or water, neutral variation
// (128), no depth. Ground patches of an interior read it, so they are neither hidden nor
// darkened.
base::RGBA neutralControlPixels();
// Writes the water-depth tile of a control texture from the area's water mask.
void packWaterDepth(base::RGBA& control, const world::Map& area);

// The 256 by 192 minimap of the whole area, opaque.
base::RGBA minimapPixels(const world::Map& area);

// The colour scale of an object: the identity for everything but trees, which take a shade
// from the grass variation map under them.
engine::ColorScale sceneryTint(const world::Map& area, const world::Object& object);

// The 128 by 64 contact-shadow ellipse: black, densest in the middle, premultiplied.
base::RGBA contactShadowPixels();

}  // namespace client
