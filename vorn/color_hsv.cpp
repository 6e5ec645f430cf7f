// Colour conversions: hue, saturation and value; 16-bit channels; the sRGB table.

#include <cmath>

#include "vorn/color.h"

namespace vorn {

namespace {

// x × 255 clamped to 0..255 and truncated; NaN counts as 0.
std::uint8_t channelByte(double x) {
  const double v = x * 255;
  // !(v > 0) also catches NaN and negative values. For example, 0.5 gives 127.5, which is
  // truncated to 127.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

double finiteOrZero(double x) { return std::isfinite(x) ? x : 0; }

}  // namespace

Color hsvaToRGBA(double h, double s, double v, double a) {
  h = finiteOrZero(h), s = finiteOrZero(s), v = finiteOrZero(v), a = finiteOrZero(a);
  h = std::fmod(h, 360.0);
  // fmod keeps the sign of its input: -30 stays -30, then becomes 330.
  if (h < 0) h += 360;
  const double c = s * v;
  // For h = 90, fmod(1.5, 2) = 1.5, so x = c × (1 − 0.5) = c × 0.5.
  const double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
  const double m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) {
    r = c, g = x;
  } else if (h < 120) {
    r = x, g = c;
  } else if (h < 180) {
    g = c, b = x;
  } else if (h < 240) {
    g = x, b = c;
  } else if (h < 300) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  // Adding m lifts every channel to the value's floor. Alpha goes through the same clamp.
  return Color{channelByte(r + m), channelByte(g + m), channelByte(b + m), channelByte(a)};
}

std::array<double, 4> rgbaToHSVA(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A) {
  const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
  const double max = std::fmax(r, std::fmax(g, b));
  const double min = std::fmin(r, std::fmin(g, b));
  const double d = max - min;
  double h = 0;
  if (d != 0) {
    if (max == r) {
      // A negative ratio gives a negative hue, which the next check corrects. Magenta (r = 1, g =
      // 0, b = 1) gives −60, which becomes 300.
      h = 60 * std::fmod((g - b) / d, 6.0);
    } else if (max == g) {
      h = 60 * ((b - r) / d + 2);
    } else {
      h = 60 * ((r - g) / d + 4);
    }
    if (h < 0) h += 360;
  }
  const double s = max == 0 ? 0 : d / max;
  return {h, s, max, A / 255.0};
}

std::array<std::uint32_t, 4> Color::RGBA() const {
  // Multiplying by 257 maps 255 to 65535 and 0 to 0.
  return {R * 257u, G * 257u, B * 257u, A * 257u};
}

std::array<double, 4> Color::HSVA() const { return rgbaToHSVA(R, G, B, A); }

const std::array<double, 256>& srgbTable() {
  // Built once, the first time it is called, then shared by every later call.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      t[i] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

}  // namespace vorn
