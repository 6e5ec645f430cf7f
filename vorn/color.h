#pragma once
// Colours of the toolkit: the `Color` record with its conversions to and from hue,
// saturation and value, its JSON forms, the syntax colours of a highlighter, and the
// contrast rules that keep text readable on the surface behind it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace base::json {
struct Value;
}

namespace vorn {

// An 8-bit colour with straight (not premultiplied) alpha. The all-zero colour means "not
// set": the slot takes its theme template's colour when drawn.
struct Color {
  std::uint8_t R = 0, G = 0, B = 0, A = 0;

  friend bool operator==(const Color&, const Color&) = default;
  bool isZero() const { return R == 0 && G == 0 && B == 0 && A == 0; }

  // The four channels widened to 16 bits (x × 257), not premultiplied.
  std::array<std::uint32_t, 4> RGBA() const;
  // The four bytes as they are.
  std::array<std::uint8_t, 4> ToRGBA() const { return {R, G, B, A}; }
  // Hue in degrees (0 up to 360), saturation, value and alpha in 0..1.
  std::array<double, 4> HSVA() const;

  // {"HSV":[h,s,v,a]}.
  std::string MarshalJSON() const;
  // Reads one colour value (see `colorFromJSON`) with the names of the loaded palette; on
  // failure the colour is unchanged.
  base::Status UnmarshalJSON(std::string_view json);
};

// The colour written #RRGGBBAA.
constexpr Color colorHex(std::uint32_t rrggbbaa) {
  return Color{static_cast<std::uint8_t>(rrggbbaa >> 24), static_cast<std::uint8_t>(rrggbbaa >> 16),
               static_cast<std::uint8_t>(rrggbbaa >> 8), static_cast<std::uint8_t>(rrggbbaa)};
}

// The named colours of a palette, by lower-case name.
using PaletteColors = std::map<std::string, Color, std::less<>>;

// One colour value of a palette or style document, trying in order:
//  1. {"HSV": [h, s, v, a]} with at least one number not 0;
//  2. {"R", "G", "B", "A"} of integers 0..255, missing members 0 (null and {} end here);
//  3. a string, trimmed: a name of `names` (lower case), "#RRGGBB" or "#RRGGBBAA", or
//     three or four comma-separated numbers hue, saturation, value[, alpha];
// else "invalid color format: <the value as JSON>". Member names match in any case.
base::Result<Color> colorFromJSON(const base::json::Value& v, const PaletteColors& names);
// The string forms of step 3 alone (the text untrimmed); none when it fits none.
bool parseColorString(std::string_view text, const PaletteColors& names, Color& out);

// The colours of a syntax highlighter.
struct SyntaxColors {
  Color Comments, Strings, Keywords, Numbers, Variables, Bindings;
  friend bool operator==(const SyntaxColors&, const SyntaxColors&) = default;

  // {"Comments":"#rrggbbaa",...} in field order.
  std::string MarshalJSON() const;
};

// Colour from hue (degrees, any value), saturation, value and alpha (0..1): each channel
// × 255, clamped and truncated; a non-finite input counts as 0.
Color hsvaToRGBA(double h, double s, double v, double a);
std::array<double, 4> rgbaToHSVA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The linear value of each 8-bit sRGB value.
const std::array<double, 256>& srgbTable();

// fg composited over bg (fg's channels added as they are, bg's alpha ignored), opaque.
Color colorOver(Color fg, Color bg);
// The contrast ratio of text composited over bg against bg (1 to 21).
double textContrast(Color text, Color bg);
// The text colour when its contrast on bg is at least 4.5, else opaque black or white,
// whichever contrasts more (black on a tie).
Color readableTextColor(Color text, Color bg);
// The dark-background set for a background of luma below 128,000, else the light set.
SyntaxColors DefaultSyntaxColors(Color background);

}  // namespace vorn
