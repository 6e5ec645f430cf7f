// Drop shadows under windows and open dropdown lists: a small square falloff mask per
// (spread, corner radius, falloff), cached, whose eight border cells are stretched around
// the shadowed rectangle (its middle is never drawn: the window covers it).

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>

#include "internal/base/distance.h"
#include "vorn/draw_internal.h"

namespace vorn {

namespace {

constexpr std::size_t maxMasks = 16;
constexpr float maxSpread = 128;

// A cached mask with views of its nine cells (row by row), cut once.
struct shadowMask {
  engine::Image image;
  std::array<engine::Image, 9> cells;
};

// (spread, radius, falloff's bits).
using shadowMaskKey = std::tuple<int, int, std::uint32_t>;

std::map<shadowMaskKey, shadowMask>& masks() {
  static std::map<shadowMaskKey, shadowMask> m;
  return m;
}

}  // namespace

std::vector<std::uint8_t> shadowMaskPixels(int spread, int radius, float falloff) {
  const int n = 2 * (spread + radius) + 1;
  // The middle of the image: the centre pixel's centre. (Taken as the integer n / 2 it would
  // shift the falloff half a pixel, cutting one side and leaving the other empty.)
  const double c = n / 2.0;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double ax = std::fabs(j + 0.5 - c) - 0.5, ay = std::fabs(i + 0.5 - c) - 0.5;
      const double d =
          base::hypot(std::max(ax, 0.0), std::max(ay, 0.0)) + std::min(std::max(ax, ay), 0.0) - radius;
      if (!(d > 0 && d < spread)) continue;
      const double v = std::round(255 * std::pow(1 - d / spread, static_cast<double>(falloff)));
      const auto b = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      std::fill_n(px.begin() + (static_cast<std::ptrdiff_t>(i) * n + j) * 4, 4, b);
    }
  }
  return px;
}

engine::Image makeShadowMask(int spread, int radius, float falloff) {
  const int n = 2 * (spread + radius) + 1;
  engine::Image img = newManagedImage(n, n);
  if (img.valid()) (void)img.writePixels(shadowMaskPixels(spread, radius, falloff));
  return img;
}

std::size_t shadowMaskCount() { return masks().size(); }

bool shadowMaskCached(int spread, int radius, float falloff) {
  return masks().contains({spread, radius, std::bit_cast<std::uint32_t>(falloff)});
}

void clearShadowMasks() { masks().clear(); }

void drawDropShadow(engine::Image& target, shadowRect sr, Color color, float size, float falloff, float opacity) {
  const float w = sr.width, h = sr.height, x = sr.x, y = sr.y;
  if (!std::isfinite(size) || !std::isfinite(opacity) || !std::isfinite(w) || !std::isfinite(h) ||
      !std::isfinite(x) || !std::isfinite(y)) {
    return;
  }
  if (size <= 0 || color.A == 0 || opacity <= 0 || w <= 0 || h <= 0) return;
  if (!(falloff > 0)) falloff = 2;  // also NaN
  const int spread = static_cast<int>(std::ceil(std::min(size, maxSpread)));
  const float r = std::isfinite(sr.radius) ? sr.radius : 0;
  const int radius = static_cast<int>(std::ceil(std::max(0.0f, std::min({r, w / 2, h / 2, maxSpread}))));
  const float f = std::min(std::max(falloff, 0.25f), 8.0f);
  const shadowMaskKey key{spread, radius, std::bit_cast<std::uint32_t>(f)};
  auto& cache = masks();
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= maxMasks) cache.clear();
    shadowMask m;
    m.image = makeShadowMask(spread, radius, f);
    const int R = radius + spread, n = 2 * R + 1;
    const int cuts[4] = {0, R, R + 1, n};
    const engine::Rect b = m.image.bounds();
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        m.cells[static_cast<std::size_t>(row * 3 + col)] =
            m.image.subImage({b.x0 + cuts[col], b.y0 + cuts[row], b.x0 + cuts[col + 1], b.y0 + cuts[row + 1]});
      }
    }
    it = cache.emplace(key, std::move(m)).first;
  }

  // Destination cuts around the rectangle grown by the spread.
  const float R = static_cast<float>(radius + spread);
  const float X0 = x - spread, X3 = x + w + spread, Y0 = y - spread, Y3 = y + h + spread;
  const float EX = std::min(R, (w + 2 * spread) / 2), EY = std::min(R, (h + 2 * spread) / 2);
  const float xs[4] = {X0, X0 + EX, X3 - EX, X3}, ys[4] = {Y0, Y0 + EY, Y3 - EY, Y3};

  // The colour as straight alpha, premultiplied, faded by the opacity.
  const float a = color.A / 255.0f;
  engine::ColorScale tint{color.R / 255.0f * a, color.G / 255.0f * a, color.B / 255.0f * a, a};
  tint.scaleAlpha(std::min(opacity, 1.0f));
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1) continue;
      const float dw = xs[col + 1] - xs[col], dh = ys[row + 1] - ys[row];
      const engine::Image& cell = it->second.cells[static_cast<std::size_t>(row * 3 + col)];
      if (!(dw > 0) || !(dh > 0) || cell.width() <= 0 || cell.height() <= 0) continue;
      engine::DrawImageOptions op;
      op.geo.scale(dw / cell.width(), dh / cell.height()).translate(xs[col], ys[row]);
      op.colorScale = tint;
      op.filter = engine::Filter::Linear;
      target.drawImage(cell, op);
    }
  }
}

void drawShadow(windowData* w, engine::Image& target) {
  if (w->Docked || w->NoBGColor || !ctx().shadowsEnabled || w->Opacity <= 0) return;
  const float s = w->scale();
  drawDropShadow(target, {s * w->Size.X, s * w->Size.Y, s * w->Position.X, s * w->Position.Y, w->Fillet},
                 w->ShadowColor, s * w->ShadowSize, w->ShadowFalloff, w->Opacity);
}

}  // namespace vorn
