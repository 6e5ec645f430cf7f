#pragma once
// Text faces as the toolkit measures and draws with them.
//
// A `FontSource` is one parsed font: in the program the 2D library's TrueType source (one
// regular and one bold font compiled in), in tests a stand-in with fixed metrics so that
// layout expectations are exact arithmetic. A `Face` is a source at a size in pixels; a
// face without a source (no font loaded) measures 0.6 × size per character, has zero
// metrics and draws nothing.

#include <memory>
#include <string_view>

#include "engine/font.h"

namespace vorn {

// A parsed font.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // Horizontal metrics of the font at a size in pixels (unrounded).
  virtual engine::FaceMetrics metrics(double size) const = 0;
  // The advance of the text shaped as one line at a size in pixels.
  virtual double advance(std::string_view line, double size) const = 0;
  // The library's source that draws this font; none for a measuring stand-in.
  virtual std::shared_ptr<engine::FaceSource> library() const { return nullptr; }
};

// The library's TrueType source as a toolkit font.
std::shared_ptr<const FontSource> libraryFont(std::shared_ptr<engine::FaceSource> source);

// A font source at a size in pixels.
struct Face {
  std::shared_ptr<const FontSource> source;  // none: no font loaded
  double size = 0;

  engine::FaceMetrics Metrics() const;
  // The advance of one line; 0.6 × size per code point without a source.
  double Advance(std::string_view line) const;
  // The library face that draws this one (no source for a stand-in).
  engine::TextFace Library() const;
};
using FacePtr = std::shared_ptr<const Face>;

// The face's advance of the text with no line spacing.
double MeasureTextWidth(std::string_view text, const Face& face);

// The block of a text split at "\n": the widest line's advance by (lines − 1) × spacing +
// ascent + descent; 0 by 0 for the empty text.
engine::TextSize measureText(std::string_view text, const Face& face, double lineSpacing);

}  // namespace vorn
