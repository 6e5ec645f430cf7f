#pragma once
// Helpers shared by the sample's artwork generators: pose sheets stored as pose atlases the
// way the release keeps them (cropped to every visible pixel, re-packed), and the byte
// rasters the packs take.

#include <string>

#include "internal/base/image.h"
#include "internal/poseatlas/poseatlas.h"
#include "tools/release-tool/builder.h"

namespace releasetool {

// The smallest rectangle within `within` holding every pixel with alpha above 0 (`within`
// itself when there is none).
base::Rectangle opaqueBounds(const base::NRGBA& img, base::Rectangle within);

// The layout of a full sheet of `count` frames of frameW by frameH, `sourceColumns` to a
// row, stored as `file` in `columns` cells to a row: its crop holds every visible pixel of
// every frame.
poseatlas::Layout sheetLayout(const base::NRGBA& full, std::string file, int frameW, int frameH, int sourceColumns,
                              int count, int columns);
// The packed picture of a sheet: the crop of frame i in cell i.
base::NRGBA packSheet(const base::NRGBA& full, const poseatlas::Layout& l);

// The bytes of a raster, rows from its top-left.
Bytes rasterBytes(const base::Raster& img);
// The compact storage raster of a picture.
Bytes compactBytes(const base::Image& img);
// A grey raster with the alpha of a picture (shadow atlases are grey opacity).
base::Gray alphaOf(const base::NRGBA& img);

}  // namespace releasetool
