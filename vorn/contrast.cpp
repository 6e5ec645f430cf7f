// Contrast: compositing a colour over another, the WCAG contrast ratio, the readable text
// colour on a surface, and the default syntax colours for a background.

#include <algorithm>

#include "vorn/internal.h"

namespace vorn {

namespace {

// Measures text legibility. luminance weights the linear channel values from srgbTable by 0.2126,
// 0.7152 and 0.0722. textContrast composites the text over its background and takes the WCAG ratio
// (lighter + 0.05) / (darker + 0.05). readableTextColor keeps the text at a ratio of 4.5 or more,
// and otherwise picks whichever of black or white contrasts more. surfaceTextColor finds the
// background under an item before asking. DefaultSyntaxColors weighs the background's channels
// with weights summing to 1000, so below 128000 gets the light-on-dark palette.
double luminance(Color c) {
  const auto& lin = srgbTable();
  return 0.2126 * lin[c.R] + 0.7152 * lin[c.G] + 0.0722 * lin[c.B];
}

}  // namespace

Color colorOver(Color fg, Color bg) {
  if (fg.A == 255) return fg;
  if (fg.A == 0) return bg;
  const int keep = 255 - fg.A;
  // Foreground channels are added unscaled, as if already multiplied by alpha. The +127 rounds the
  // background share, and min caps the sum at 255.
  auto mix = [&](int f, int b) { return static_cast<std::uint8_t>(std::min(255, f + (b * keep + 127) / 255)); };
  return Color{mix(fg.R, bg.R), mix(fg.G, bg.G), mix(fg.B, bg.B), 255};
}

double textContrast(Color text, Color bg) {
  const double l1 = luminance(colorOver(text, bg));
  const double l2 = luminance(bg);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

Color readableTextColor(Color text, Color bg) {
  if (textContrast(text, bg) >= 4.5) return text;
  const Color black{0, 0, 0, 255}, white{255, 255, 255, 255};
  return textContrast(black, bg) >= textContrast(white, bg) ? black : white;
}

SyntaxColors DefaultSyntaxColors(Color bg) {
  const int luma = bg.R * 299 + bg.G * 587 + bg.B * 114;
  if (luma < 128000) {
    return {colorHex(0x91c891ff), colorHex(0xebbe82ff), colorHex(0x78beffff), colorHex(0xcda5f0ff), colorHex(0x78d7dcff), colorHex(0xeba0c8ff)};
  }
  return {colorHex(0x2d692dff), colorHex(0x914114ff), colorHex(0x2346aaff), colorHex(0x733791ff), colorHex(0x006473ff), colorHex(0x8c3769ff)};
}

Color surfaceTextColor(const itemData* item, Color text, Color surface, bool drawn) {
  if (item == nullptr || item->Disabled) return text;
  Color bg = ctx().baseTheme->Window.BGColor;
  if (ctx().currentTheme) bg = ctx().currentTheme->Window.BGColor;
  if (item->Theme) bg = item->Theme->Window.BGColor;
  if (const auto w = item->ParentWindow.lock()) {
    // A window's own colour outranks every theme, and a zero colour means the window template's.
    bg = w->BGColor.isZero() ? windowTemplate(w.get()).BGColor : w->BGColor;
  }
  if (drawn) bg = colorOver(surface, bg);
  return readableTextColor(text, bg);
}

}  // namespace vorn
