#pragma once
// Text faces of the 2D game library, on the CPU: TrueType fonts parsed once (`FaceSource`),
// faces at a pixel size (`TextFace`), their metrics, advances with kerning, measuring with
// a line spacing, and glyph layout with fractional pen positions, byte offsets and grey
// glyph bitmaps.
//
// Shaping is HarfBuzz's (advances and kerning in 1/64 pixel); glyph images are FreeType's
// unhinted grey rendering, made at a few horizontal sub-pixel phases that depend on the
// face's size and cached per source. Drawing glyphs on the GPU (atlas textures, alignment,
// colour) is text.h; this header has no GPU dependency and serves measuring on any thread.
//
// Rules every caller relies on:
// - metrics are the font's units scaled by size / units per em, unrounded;
// - `measure` gives the advance of the widest line and (lines - 1) x spacing + ascent +
//   descent; an empty text measures 0 x 0;
// - a face without a source has zero metrics, advances 0 and lays out no glyphs.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace engine {

class FaceSource;

namespace detail {
struct FaceAccess;  // the engine's way into a FaceSource
}  // namespace detail

// Horizontal font metrics of a face in pixels (unrounded).
struct FaceMetrics {
  double hLineGap = 0;  // gap between one line's descent and the next line's ascent
  double hAscent = 0;   // baseline to the top of the tallest glyphs, positive
  double hDescent = 0;  // baseline to the bottom of the lowest glyphs, positive
};

// A face: a font source at a size in pixels. Copyable; faces of one source share its caches.
struct TextFace {
  std::shared_ptr<FaceSource> source;  // none: zero metrics, nothing drawn
  double size = 0;

  FaceMetrics metrics() const;
};

// Where text is placed relative to its origin along one axis.
enum class Align {
  Start,   // left edge / top of the first line's ascent
  Center,  // middle of each line / middle of the whole block
  End,     // right edge / bottom of the last line's descent
};

// How lines are laid out: the distance between baselines, and the primary (horizontal)
// and secondary (vertical) alignment.
struct LayoutOptions {
  double lineSpacing = 0;
  Align primaryAlign = Align::Start;
  Align secondaryAlign = Align::Start;
};

// A glyph image: for an ordinary glyph one coverage byte per pixel (rows of `width`
// bytes); for a colour glyph (a glyph with its own colours, such as an emoji, from a font
// with colour layers) premultiplied RGBA, four bytes per pixel.
struct GlyphBitmap {
  // Identifies the rendering: source, size in 1/64 pixel, glyph and sub-pixel phase.
  struct Key {
    std::uint64_t source = 0;
    std::int32_t size64 = 0;
    std::uint32_t gid = 0;
    std::int32_t phase64 = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key key;
  int width = 0;
  int height = 0;
  int left = 0;  // image left edge relative to the whole-pixel pen position
  int top = 0;   // image top edge relative to the baseline, downwards positive
  bool color = false;
  std::vector<std::uint8_t> coverage;  // ordinary glyphs
  std::vector<std::uint8_t> rgba;      // colour glyphs
};

// One glyph placed by layout.
struct Glyph {
  int startIndexInBytes = 0;  // the glyph's cluster in the text, in bytes
  int endIndexInBytes = 0;
  std::uint32_t gid = 0;
  std::shared_ptr<const GlyphBitmap> bitmap;  // none for blank glyphs (spaces)
  bool colorGlyph = false;                    // the bitmap has colours of its own
  double x = 0;                               // whole-pixel top-left of the bitmap
  double y = 0;
  double originX = 0;        // the pen position before the glyph
  double originY = 0;        // (the baseline)
  double originOffsetX = 0;  // the shaper's offset of the glyph from the pen
  double originOffsetY = 0;
};

// A parsed TrueType font.
class FaceSource {
 public:
  // Parses TrueType or OpenType bytes (copied). Fails with "font: ..." for data that is
  // not a scalable font.
  static base::Result<std::shared_ptr<FaceSource>> parse(std::string_view bytes);

  ~FaceSource();
  FaceSource(const FaceSource&) = delete;
  FaceSource& operator=(const FaceSource&) = delete;

  int unitsPerEm() const;
  // A number unique to this source in the process.
  std::uint64_t id() const;

 private:
  struct Impl;  // FreeType and HarfBuzz state with the shaping and glyph caches
  friend struct detail::FaceAccess;
  explicit FaceSource(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The advance of the text shaped as one line, in pixels (kerning included).
double advance(std::string_view text, const TextFace& face);

// The size of the text's block: width of the widest line, height (lines - 1) x spacing +
// ascent + descent; 0 x 0 for the empty text.
struct TextSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};
TextSize measure(std::string_view text, const TextFace& face, double lineSpacing);

// Lays the text out with the origin at (x, y) and appends its glyphs: lines split at "\n",
// each aligned along the primary axis by its advance, the block aligned along the
// secondary axis by its measured height, the first baseline at the ascent. Glyph images
// are rendered (or taken from the source's cache) as needed.
//
// Sub-pixel placement: each glyph's pen position is kept in 1/64 pixel; horizontally the
// glyph image is rendered at the pen's sub-pixel phase, rounded down to a few phases per
// pixel (8 for small faces, fewer for large ones), and placed at a whole pixel; vertically
// the baseline goes down to a whole pixel. The glyphs therefore depend only on the
// fractional part of (x, y): laid out at (X + fx, Y + fy) with whole X and Y they are the
// glyphs at (fx, fy) moved by (X, Y).
void appendGlyphs(std::vector<Glyph>& out, std::string_view text, const TextFace& face, const LayoutOptions& options,
                  double x = 0, double y = 0);

// The grey bitmap of one glyph at a sub-pixel phase (0..63, 1/64 pixel), uncached; none
// for a glyph without an outline. Tests compare cached drawing against it.
std::shared_ptr<const GlyphBitmap> renderGlyphUncached(const TextFace& face, std::uint32_t gid, int phase64);

}  // namespace engine
