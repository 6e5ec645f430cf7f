#pragma once
// The scene scale, the camera and the sizes of artwork rasters.
//
// The world is drawn at one scale, screen pixels per world unit, that follows the logical
// scene size so that every window shows about the same ground (`viewportScale`). The camera
// is the view's top-left world point, centred on the focus and kept inside the area
// (`cameraFor`); `project` places a world point on the screen. Artwork textures are made at
// a few tiered sides (`textureRasterTier`) for the smaller of the scale and the cap
// `maxTextureScale`, so that a small change of window size rebuilds nothing. Pure
// functions: nothing here is cached, callers recompute what they need.

#include <utility>

#include "game/client/core/position.h"

namespace world {
class Map;
}

namespace client {

// cos 45 degrees: the foreshortening of world y and of heights on screen.
inline constexpr double groundScale = 0.7071067811865476;

// The scene scale of a scene of width by height logical pixels (the world model's
// ViewScale): 1 for an empty scene.
double viewportScale(double width, double height);

// The camera (top-left world point of the view) for a focus: the view of width / scale by
// height / (scale x groundScale) world units centred on the focus and kept inside the area;
// an area smaller than the view keeps the camera at 0 on that axis.
position cameraFor(const world::Map& area, position focus, double width, double height, double scale);

// A world point (x, y) at height z above the ground, on the screen of a camera at scale s:
// ((x - camera x) s, ((y - camera y) groundScale - z groundScale) s).
position project(double x, double y, double z, position camera, double s);

// The artwork scale cap: the scale of a 3840 by 2160 scene. Rasters use the smaller of the
// scene scale and this.
double maxTextureScale();

// The raster side for a wanted side: the next power of two, or three quarters of it when
// that suffices (1, 2, 3, 4, 6, 8, 12, 16, 24, ...).
int textureRasterTier(double size);

// The texture size of a sprite master of sourceWidth by sourceHeight pixels wanted at
// wantedWidth by wantedHeight: per axis the tier of the smaller of wanted and master size.
std::pair<int, int> spriteRasterSize(int sourceWidth, int sourceHeight, double wantedWidth, double wantedHeight);

// The texture side of a repeating terrain layer whose texture repeats every `base` world
// units: the tier of base x min(scale, maxTextureScale()).
int terrainRasterSize(double base, double scale);

}  // namespace client
