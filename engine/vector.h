#pragma once
// Vector drawing of the 2D game library: paths, rectangles, lines and circles filled or
// stroked into an image, with or without anti-aliasing.
//
// Each shape is rasterised on the CPU into 8-bit coverage (as the masks of vector_path.h,
// limited to the target's bounds) and drawn as white with that coverage, with the colour
// as its colour scale: the colour is four premultiplied bytes and is used as given. The
// coverage is rasterised straight into a mask atlas that lives for one batch (one byte per
// texel, sent to the GPU once per page and batch), so that consecutive shapes drawn into
// one target cost one GPU draw call; a shape larger than a page of the atlas goes in
// page-sized tiles. A stroked straight segment draws only the rectangle around its stroke,
// not the whole of its mask, which for a thin slanted line is mostly empty. Filled
// rectangles on whole pixels skip the mask and draw a plain quad, with the same result.
//
// Game-loop thread only, while a Window is open.

#include "engine/image.h"
#include "engine/types.h"
#include "engine/vector_path.h"

namespace engine {

// The path filled with the non-zero rule.
void drawFilledPath(Image& target, const Path& path, Color color, bool antialias);
// The path stroked.
void strokePath(Image& target, const Path& path, Color color, bool antialias, const StrokeOptions& options);

// A filled rectangle; a stroked one centred on its edges (miter joins).
void drawFilledRect(Image& target, float x, float y, float width, float height, Color color, bool antialias);
void strokeRect(Image& target, float x, float y, float width, float height, float strokeWidth, Color color,
                bool antialias);
// A straight line with flat ends.
void strokeLine(Image& target, float x0, float y0, float x1, float y1, float strokeWidth, Color color, bool antialias);
// A filled circle; a stroked one centred on its radius.
void drawFilledCircle(Image& target, float cx, float cy, float radius, Color color, bool antialias);
void strokeCircle(Image& target, float cx, float cy, float radius, float strokeWidth, Color color, bool antialias);

// Draws a coverage mask at its place, tinted with the colour.
void drawCoverageMask(Image& target, const CoverageMask& mask, Color color);

}  // namespace engine
