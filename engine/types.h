#pragma once
// Small value types shared by every part of the engine: integer rectangles, sizes,
// points, colours, colour scales and 2D affine transforms. No GPU state lives here.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// A size in whole pixels.
struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A point in (possibly fractional) pixels.
struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// An integer pixel rectangle from (x0, y0) inclusive to (x1, y1) exclusive.
struct Rect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  static Rect ofSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
  int width() const { return x1 > x0 ? x1 - x0 : 0; }
  int height() const { return y1 > y0 ? y1 - y0 : 0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool contains(const Rect& r) const { return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1; }
  // The common part of two rectangles; an empty result is normalised to zero size at the
  // larger corner so that width() and height() are 0.
  Rect intersect(const Rect& r) const {
    Rect out{std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    if (out.x1 < out.x0) out.x1 = out.x0;
    if (out.y1 < out.y0) out.y1 = out.y0;
    return out;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One pixel as images store it: 8-bit red, green, blue and alpha, premultiplied by alpha.
// Colours handed to the engine as four bytes are used as given.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// A per-channel factor applied to premultiplied colour: the drawn pixel is the source pixel
// times (r, g, b, a). The identity is all ones; scaling alpha alone fades a premultiplied
// pixel only when r, g and b are scaled alike (`scaleAlpha`).
struct ColorScale {
  float r = 1;
  float g = 1;
  float b = 1;
  float a = 1;

  // The colour scale that turns opaque white into the given premultiplied colour.
  static ColorScale of(Color c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
  // Multiplies all four factors: a premultiplied fade.
  void scaleAlpha(float f) {
    r *= f;
    g *= f;
    b *= f;
    a *= f;
  }
  void scale(float fr, float fg, float fb, float fa) {
    r *= fr;
    g *= fg;
    b *= fb;
    a *= fa;
  }
  friend bool operator==(const ColorScale&, const ColorScale&) = default;
};

// A 2D affine transform: x' = a x + b y + tx, y' = c x + d y + ty. Operations apply after
// what the transform already does (translate then scale scales the translation too).
struct Affine {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double tx = 0;
  double ty = 0;

  Affine& translate(double x, double y) {
    tx += x;
    ty += y;
    return *this;
  }
  Affine& scale(double sx, double sy) {
    a *= sx;
    b *= sx;
    tx *= sx;
    c *= sy;
    d *= sy;
    ty *= sy;
    return *this;
  }
  // Rotates by the angle in radians (positive turns +x towards +y, clockwise on screen).
  Affine& rotate(double radians) {
    const double s = std::sin(radians), k = std::cos(radians);
    *this = Affine{k, -s, s, k, 0, 0}.after(*this);
    return *this;
  }
  // This transform applied after `first`.
  Affine after(const Affine& first) const {
    return Affine{a * first.a + b * first.c, a * first.b + b * first.d,        c * first.a + d * first.c,
                  c * first.b + d * first.d, a * first.tx + b * first.ty + tx, c * first.tx + d * first.ty + ty};
  }
  Affine& concat(const Affine& next) {
    *this = next.after(*this);
    return *this;
  }
  Point apply(double x, double y) const { return {a * x + b * y + tx, c * x + d * y + ty}; }
  friend bool operator==(const Affine&, const Affine&) = default;
};

}  // namespace engine
