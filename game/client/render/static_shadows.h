#pragma once
// Static shadows of scenery: which sprite assets cast one, how a generated shadow is cast
// from the sprite's silhouette, authored shadow masks, and the masters of small plants.
//
// Shadow geometry is in units of the object's size around its anchor on the ground (x east,
// y south). A sprite is an upright card 1 unit high and groundScale x aspect wide; the sun
// lays it on the ground along a fixed direction with its height tripled (`shadowPoint`).
// A generated shadow is rastered once per sprite asset at 192 pixels per unit, faded with
// height and blurred more the higher it is; small plants keep that raster as a master and
// are resampled for each render scale, every other shadow is uploaded once. An authored
// shadow is an opacity picture the area names for a sprite, with its extent in feet.

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/image.h"
#include "game/world/geometry.h"
#include "internal/base/error.h"
#include "internal/base/fs.h"
#include "internal/base/image.h"

namespace client {

struct scenery;

// The ground shadow of a sprite asset: its opacity texture (white with alpha, drawn black;
// empty for a small plant until its first resize job) and its extent around the object's
// anchor in units of the object's size.
struct staticShadow {
  const engine::Image* image = nullptr;
  world::Rect bounds;
};

// The master of a small plant's shadow and the object size it is drawn at.
struct plantShadowRaster {
  std::shared_ptr<const base::Gray> master;  // 192 pixels per unit; empty once trimmed
  double height = 0;
};

// The sun: cos and sin of atan(8 / 3).
inline constexpr double shadowCos = 0.3511234415883917, shadowSin = 0.9363291775690445;
// Pixels per unit of a generated shadow's raster.
inline constexpr double shadowPixelsPerUnit = 192;

// Where a point at horizontal offset x from the anchor and height h falls on the ground.
inline std::pair<double, double> shadowPoint(double x, double h) {
  return {shadowCos * x - shadowSin * 3 * h, shadowSin * x + shadowCos * 3 * h};
}

// Whether a shadow is generated from the asset's own silhouette: trees, shrubs, ferns, berry
// plants, the waystone and the three market stands.
bool hasStaticShadow(std::string_view name);
// Whether a generated shadow is kept as a master and resampled for each render scale: the
// small plants (ferns, shrubs, berry plants).
bool isSmallPlantShadow(std::string_view name);

// An opacity image and its extent in units of the object's size.
struct shadowRaster {
  base::Gray alpha;
  world::Rect bounds;
};

// The extent of an authored mask in object-size units: each bound in feet x 16 / size.
world::Rect authoredShadowBounds(const std::array<double, 4>& boundsFeet, double size);
// Reads an authored mask: its opacity is the decoded picture's red channel. Open and decode
// errors are returned unchanged; the file is closed on every way out.
base::Result<shadowRaster> loadAuthoredShadow(const base::fs::FS& files, double size, std::string_view path,
                                              const std::array<double, 4>& boundsFeet);
// The generated shadow of a sprite master with the sprite's anchor and aspect, before its
// blur: each pixel 0.22 of the casting alpha, fading to 0.55 of that at the card's top.
shadowRaster castStaticShadow(const base::Image& master, const scenery& sprite);
// The generated shadow: the cast blurred with radius 2 at the foot and 6 at the top.
shadowRaster makeStaticShadow(const base::Image& master, const scenery& sprite);
// A box blur of radius r, horizontal then vertical, as if the image were surrounded by zeros.
base::Gray blurStaticShadow(const base::Gray& alpha, int radius);

// The raster size of a small plant's shadow at a render scale: the tier of its screen size,
// never above half the master's size.
std::pair<int, int> plantShadowRasterSize(int masterWidth, int masterHeight, const world::Rect& bounds, double size,
                                          double scale);

// Premultiplied white with the opacity as alpha: how an opacity picture is uploaded.
base::RGBA shadowPixels(const base::Gray& alpha);

}  // namespace client
