// Pixel geometry of the drawing: rounding and saturating conversions, clip rectangles,
// scroll thumbs as they are drawn, and the empty template.

#include <algorithm>
#include <cmath>
#include <limits>

#include "vorn/draw_internal.h"

namespace vorn {

namespace {

constexpr double intLimit = 16777216.0;  // 2^24: beyond any texture and exact in a float

// An integer for a rectangle edge: floor or ceil saturated to the int range (NaN gives 0).
int edge(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

intRect rect::getRectangle() const {
  return {edge(std::floor(X0)), edge(std::floor(Y0)), edge(std::ceil(X1)), edge(std::ceil(Y1))};
}

float roundedPixel(float v) { return std::round(v); }

int saturateInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -intLimit, intLimit));
}

engine::Rect toLibraryRect(rect r) {
  const intRect i = r.getRectangle();
  return {i.X0, i.Y0, i.X1, i.Y1};
}

const itemData& emptyLook() {
  static const auto look = std::make_shared<const itemData>();
  return *look;
}

scrollThumb placeScrollThumb(float track, float content, float scroll, float scale) {
  const float length = scrollbarThumbLength(content, track, scale);
  const float offset = content - track > 0 ? (track - length) * scroll / (content - track) : 0;
  return {length, offset};
}

windowThumbs windowScrollbarThumbs(windowData* w) {
  windowThumbs out;
  if (w->NoScroll) return out;
  const float s = w->scale();
  const float p = s * (w->BorderPad + w->Padding);
  const point content = contentBounds(w);
  const float b = ctx().currentStyle->BorderPad.Slider;
  const float x = s * w->Position.X, y = s * w->Position.Y, width = s * w->Size.X, height = s * w->Size.Y;
  const float title = s * w->TitleHeight, pad = s * w->BorderPad;
  if (const float v = height - title - 2 * p; content.Y > v) {
    const scrollThumb t = placeScrollThumb(v, content.Y, w->Scroll.Y, s);
    out.vertical = true;
    const float left = x + width - pad - 2 * b, top = y + title + pad + t.offset;
    out.v = {left, top, left + 2 * b, top + t.length};
  }
  if (const float v = width - 2 * p; content.X > v) {
    const scrollThumb t = placeScrollThumb(v, content.X, w->Scroll.X, s);
    out.horizontal = true;
    const float left = x + pad + t.offset, top = y + height - pad - 2 * b;
    out.h = {left, top, left + t.length, top + 2 * b};
  }
  return out;
}

}  // namespace vorn
