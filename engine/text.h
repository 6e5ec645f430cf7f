#pragma once
// Text drawing of the 2D game library: text laid out by font.h and drawn from glyph
// images cached in atlas textures.
//
// A glyph's grey bitmap is uploaded once as a managed image (white with the glyph's
// coverage, premultiplied; a colour glyph's own premultiplied colours), so that the glyphs
// of many texts share atlas pages and batch into few GPU draw calls; the cache keeps the
// most recently used glyphs and recreates any lost with the window.
//
// Drawing a text draws each glyph's image where layout puts it, with the caller's colour
// scale (a colour glyph only takes its alpha, so it keeps its colours and fades), filter
// and blend. When the transform is a plain translation, the text is laid out at that
// position (font.h: `appendGlyphs` at (tx, ty)), so it lands at the asked sub-pixel
// position and each glyph image is drawn unscaled at its whole-pixel place; the pixels
// then depend only on the fractional part of the position, and the text drawn at (X + fx,
// Y + fy) for whole X and Y is the text drawn at (fx, fy) moved by (X, Y), which is what a
// cache of rendered texts keyed by the fractional parts relies on. Any other transform
// applies to the text laid out at the origin, each glyph translated to its place first.
//
// Game-loop thread only, while a Window is open.

#include <memory>
#include <string_view>

#include "engine/font.h"
#include "engine/image.h"

namespace engine {

// Options of `drawText`: how each glyph image is drawn and how the lines are laid out.
struct DrawTextOptions {
  DrawImageOptions image;
  LayoutOptions layout;
};

// Draws the text with its origin at the transform's (0, 0): lines split at "\n", aligned
// by the layout (start, centre or end along both axes), the first baseline at the ascent
// below the block's top. A face without a source draws nothing.
void drawText(Image& target, std::string_view text, const TextFace& face, const DrawTextOptions& options = {});

// The cached image of a laid-out glyph, made on first use; null for a glyph without an
// image (a space) or when no image can be made. The handle keeps the image alive for as
// long as the caller holds it, even after the cache lets it go (a trim, `clearGlyphCache`),
// so a caller may queue glyphs and draw them later; it must be released before the window
// closes like any other image.
std::shared_ptr<const Image> glyphImage(const Glyph& glyph);

// Releases every cached glyph image (tests that count live GPU objects call it).
void clearGlyphCache();

}  // namespace engine
