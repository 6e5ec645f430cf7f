#pragma once
// Pose crops and atlas layout: the small geometry rules shared by everything that builds or
// draws cropped character rasters (the clothing drawer, the soft shadows, the reflections).
//
// Rectangles are integer pixel rectangles from a minimum to an exclusive maximum corner. A
// character frame may be stored cropped: its `scenery` then has the full frame's size and
// the crop its image holds.

#include <array>

#include "engine/types.h"
#include "game/client/render/scenery.h"
#include "internal/base/image.h"

namespace client {

// The part of a frame that holds every opaque pixel of every cell of a sheet (cells of
// cellWidth by cellHeight, `columns` to a row, `count` of them): a pose atlas answers with
// its layout's crop; any other picture is scanned.
base::Rectangle poseOpacityBounds(const base::Image& sheet, int cellWidth, int cellHeight, int columns, int count);

// A crop in source-frame pixels scaled to a raster frame, widened by 2 pixels on every side
// and clipped to the raster; an empty crop gives the whole raster.
base::Rectangle poseRasterCrop(base::Point cropMin, base::Point cropMax, int sourceWidth, int sourceHeight,
                               base::Point rasterSize);

// The column count of an atlas of `count` cells that wastes the least power-of-two texture
// area with no side beyond 8192 pixels; at least 1.
int poseAtlasColumns(int cellWidth, int cellHeight, int count);
// The size of an atlas of `count` cells of w by h laid in c columns.
base::Point poseAtlasSize(int count, int w, int h, int columns);
// The rectangle of cell i in an atlas of c columns of w by h cells, row by row.
base::Rectangle poseAtlasRect(int i, int columns, int w, int h);

// A crop as fractions of the frame (x, y, width, height); (0, 0, 1, 1) for frame size 0.
std::array<float, 4> normalizedPoseCrop(const base::Rectangle& crop, int frameSize);

// Makes a transform written for the full frame draw the cropped frame image where the full
// frame would put it; nothing for an uncropped frame.
void applyFrameCrop(const scenery& frame, engine::Affine& geo);

}  // namespace client
