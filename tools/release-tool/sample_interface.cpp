// The interface artwork of the sample release: the woodland painting behind the login
// window ("ui/login-woodland.png"), drawn here as a dusk scene of layered ridges, a pine
// line, a meadow with a lantern and two framing trees.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack;

constexpr int pictureWidth = 640, pictureHeight = 400;

struct colour {
  double r, g, b;
};

colour mix(colour a, colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small deterministic hash of a position, 0..1.
double hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

// An opaque straight-colour canvas painted back to front.
class canvas {
 public:
  canvas() : px_(static_cast<std::size_t>(pictureWidth) * pictureHeight) {}

  // Paints the colour over (x, y) with coverage a.
  void blend(int x, int y, colour c, double a) {
    if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight || a <= 0) return;
    colour& p = px_[static_cast<std::size_t>(y) * pictureWidth + x];
    p = mix(p, c, a);
  }
  colour& at(int x, int y) { return px_[static_cast<std::size_t>(y) * pictureWidth + x]; }

  // Fills everything below a ridge line y = ridge(x), with a soft one-pixel edge; the
  // colour may vary with depth below the line.
  template <class Ridge, class Shade>
  void fillBelow(Ridge ridge, Shade shade) {
    for (int x = 0; x < pictureWidth; ++x) {
      const double top = ridge(x + 0.5);
      for (int y = std::max(0, static_cast<int>(std::floor(top))); y < pictureHeight; ++y) {
        const double cover = std::clamp(y + 1 - top, 0.0, 1.0);
        blend(x, y, shade(x, y - top), cover);
      }
    }
  }

  // A filled ellipse with a soft edge.
  void ellipse(double cx, double cy, double rx, double ry, colour c, double alpha = 1) {
    for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y) {
      for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        const double d = std::sqrt(dx * dx + dy * dy);
        blend(x, y, c, alpha * std::clamp((1 - d) * std::min(rx, ry), 0.0, 1.0));
      }
    }
  }

  // A pine: a narrow triangle of height h standing on (x, base).
  void pine(double x, double base, double h, colour c) {
    for (int y = static_cast<int>(base - h); y <= static_cast<int>(base); ++y) {
      const double half = (y + 0.5 - (base - h)) / h * h * 0.22;
      for (int px = static_cast<int>(x - half - 1); px <= static_cast<int>(x + half + 1); ++px) {
        const double edge = half - std::abs(px + 0.5 - x);
        blend(px, y, c, std::clamp(edge + 0.5, 0.0, 1.0));
      }
    }
  }

  // A soft glow: colour added with a falloff over the radius.
  void glow(double cx, double cy, double radius, colour c, double strength) {
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y) {
      for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
        if (d < 1) blend(x, y, c, strength * (1 - d) * (1 - d));
      }
    }
  }

  Bytes rgba() const {
    Bytes out(px_.size() * 4);
    for (std::size_t i = 0; i < px_.size(); ++i) {
      out[i * 4] = static_cast<std::uint8_t>(std::lround(std::clamp(px_[i].r, 0.0, 255.0)));
      out[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(std::clamp(px_[i].g, 0.0, 255.0)));
      out[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(std::clamp(px_[i].b, 0.0, 255.0)));
      out[i * 4 + 3] = 255;
    }
    return out;
  }

 private:
  std::vector<colour> px_;
};

Bytes loginWoodland() {
  canvas c;
  const double W = pictureWidth, H = pictureHeight;
  // Dusk sky: deep teal above, warm near the horizon, and a low sun.
  const colour skyTop{70, 104, 118}, skyLow{238, 204, 150};
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) c.at(x, y) = mix(skyTop, skyLow, std::pow(y / (0.6 * H), 1.4));
  }
  c.glow(0.70 * W, 0.47 * H, 0.30 * W, {255, 226, 170}, 0.55);
  c.ellipse(0.70 * W, 0.47 * H, 14, 14, {255, 240, 205});

  // Three ridges, each darker and greener as it comes nearer.
  c.fillBelow([&](double x) { return 0.50 * H + 0.035 * H * std::sin(x * 0.011 + 1.0) + 0.015 * H * std::sin(x * 0.043); },
              [](int, double) { return colour{112, 132, 126}; });
  c.fillBelow([&](double x) { return 0.58 * H + 0.045 * H * std::sin(x * 0.008 + 2.3) + 0.02 * H * std::sin(x * 0.029 + 0.5); },
              [](int, double depth) { return mix(colour{78, 104, 88}, colour{60, 84, 68}, depth / 60); });
  // A pine line along the middle ridge.
  for (int k = 0; k < 44; ++k) {
    const double x = k * 15.0 + 12 * hash(k, 1);
    const double base = 0.60 * H + 0.045 * H * std::sin(x * 0.008 + 2.3) + 0.02 * H * std::sin(x * 0.029 + 0.5) + 6;
    c.pine(x, base, 34 + 38 * hash(k, 2), mix(colour{44, 70, 56}, colour{34, 56, 46}, hash(k, 3)));
  }
  // The meadow.
  auto meadow = [&](double x) { return 0.74 * H + 0.03 * H * std::sin(x * 0.006 + 0.8); };
  c.fillBelow(meadow, [](int, double depth) { return mix(colour{96, 128, 62}, colour{46, 78, 40}, depth / 110); });
  // Flowers and grass tufts.
  for (int k = 0; k < 260; ++k) {
    const double x = hash(k, 7) * W;
    const double y = meadow(x) + 6 + hash(k, 8) * (H - meadow(x) - 8);
    const bool flower = hash(k, 9) < 0.35;
    const colour col = flower ? mix(colour{236, 220, 150}, colour{214, 150, 170}, hash(k, 10)) : colour{120, 150, 74};
    c.ellipse(x, y, flower ? 1.6 : 1.0, flower ? 1.6 : 3.0, col, 0.9);
  }
  // Two framing trees.
  for (int side = 0; side < 2; ++side) {
    const double x = side == 0 ? 0.07 * W : 0.93 * W;
    for (int y = static_cast<int>(0.2 * H); y < pictureHeight; ++y) {
      for (int px = static_cast<int>(x - 12); px <= static_cast<int>(x + 12); ++px) {
        const double edge = 11 - std::abs(px + 0.5 - x);
        c.blend(px, y, mix(colour{52, 40, 32}, colour{30, 24, 20}, (px - x + 12) / 24), std::clamp(edge, 0.0, 1.0));
      }
    }
    for (int k = 0; k < 9; ++k) {
      const double cx = x + (hash(k, 20 + side) - 0.5) * 150, cy = 0.02 * H + hash(k, 30 + side) * 0.26 * H;
      c.ellipse(cx, cy, 55 + 30 * hash(k, 40), 38 + 20 * hash(k, 50), mix(colour{40, 66, 44}, colour{28, 50, 36}, hash(k, 60)));
    }
  }
  // A lantern on its post at the meadow's edge, glowing.
  const double lx = 0.30 * W, ly = meadow(0.30 * W) + 30;
  for (int y = static_cast<int>(ly - 46); y < static_cast<int>(ly); ++y) {
    for (int px = static_cast<int>(lx - 2); px <= static_cast<int>(lx + 1); ++px) c.blend(px, y, {40, 32, 26}, 1);
  }
  c.glow(lx, ly - 50, 60, {255, 200, 110}, 0.6);
  c.ellipse(lx, ly - 50, 6, 8, {255, 226, 150});
  return c.rgba();
}

}  // namespace

void addInterface(SampleRelease& r) {
  r.addImage("ui.pak", "assets/ui/login-woodland.png", PixelRGBA, pictureWidth, pictureHeight, loginWoodland());
}

}  // namespace releasetool
