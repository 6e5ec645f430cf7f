#pragma once
// The render scale of a scene: how many screen pixels one world unit takes, chosen so that
// every scene shows about the same world area whatever the window's size. The world and the
// artwork rasterisers both size by it (the world as `world::ViewScale`).

namespace viewscale {

// The render scale of a scene of width by height pixels. The aspect width / height is
// clamped to 1.6..7/3 and the scale is the larger of width / sqrt(1424704 * aspect) and
// height / sqrt(1424704 / aspect), so a scene within the clamp always spans 1424704 square
// world units; an empty scene (either side 0 or less) has scale 1, and so has a side that
// is not a finite number.
double ViewScale(double width, double height);

}  // namespace viewscale
