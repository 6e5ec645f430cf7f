#pragma once
// Internal: the two halves of rasterising a path, for drawing that puts coverage straight
// into the mask atlas (vector.cpp) instead of a mask of its own (vector_path.h).

#include <cstddef>
#include <cstdint>

#include "engine/types.h"
#include "engine/vector_path.h"

namespace engine::detail {

// The rectangle of pixels within `clip` that holds all of the path's coverage, filled
// (stroke null) or stroked: the rectangle a mask of the path has. False when there is
// none: an empty path, a non-finite coordinate, a bad stroke width or nothing in the clip.
bool coverageBox(const Path& path, const StrokeOptions* stroke, const Rect& clip, Rect& box);

// Rasterises the path's coverage of `box` into zeroed bytes: box.width() x box.height(),
// rows `stride` apart. `bytes` is 4-byte aligned, `stride` a multiple of 4, and the room is
// read and may be written up to the row's width rounded up to 4.
void rasteriseCoverage(const Path& path, const StrokeOptions* stroke, bool antialias, const Rect& box,
                       std::uint8_t* bytes, std::size_t stride);

}  // namespace engine::detail
