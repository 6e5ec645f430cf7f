// The item pictures of the sample release: the eight item icons the client reads from
// "items/" (the spear, rabbit meat and skin, the three berries, a coin and a pile of
// coins), painted here as 64 by 64 pictures on a clear background.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack;

constexpr int side = 64;

struct colour {
  double r, g, b;
};

// A straight-colour canvas with coverage, painted back to front and stored premultiplied.
class iconPainter {
 public:
  iconPainter() : px_(static_cast<std::size_t>(side) * side, {0, 0, 0, 0}) {}

  // Paints every pixel whose centre lies inside the shape (signed distance below 0), with
  // a one-pixel soft edge.
  template <class Distance>
  void shape(Distance d, colour c, double alpha = 1) {
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double cover = std::clamp(0.5 - d(x + 0.5, y + 0.5), 0.0, 1.0) * alpha;
        if (cover > 0) over(x, y, c, cover);
      }
    }
  }
  void disc(double cx, double cy, double r, colour c, double alpha = 1) {
    shape([=](double x, double y) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r; }, c, alpha);
  }
  void ellipse(double cx, double cy, double rx, double ry, colour c, double alpha = 1) {
    shape(
        [=](double x, double y) {
          const double dx = (x - cx) / rx, dy = (y - cy) / ry;
          return (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
        },
        c, alpha);
  }
  // A segment of width w with round ends.
  void stroke(double x0, double y0, double x1, double y1, double w, colour c) {
    shape(
        [=](double x, double y) {
          const double dx = x1 - x0, dy = y1 - y0;
          const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / std::max(dx * dx + dy * dy, 1e-9), 0.0, 1.0);
          const double ex = x - (x0 + dx * t), ey = y - (y0 + dy * t);
          return std::sqrt(ex * ex + ey * ey) - w / 2;
        },
        c);
  }

  Bytes premultiplied() const {
    Bytes out(px_.size() * 4);
    for (std::size_t i = 0; i < px_.size(); ++i) {
      const auto& p = px_[i];
      auto ch = [&](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * p.a, 0.0, 255.0))); };
      out[i * 4] = ch(p.r);
      out[i * 4 + 1] = ch(p.g);
      out[i * 4 + 2] = ch(p.b);
      out[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(p.a * 255, 0.0, 255.0)));
    }
    return out;
  }

 private:
  struct pixel {
    double r, g, b, a;
  };
  // Straight-alpha source-over.
  void over(int x, int y, colour c, double a) {
    pixel& p = px_[static_cast<std::size_t>(y) * side + x];
    const double outA = a + p.a * (1 - a);
    if (outA <= 0) return;
    p.r = (c.r * a + p.r * p.a * (1 - a)) / outA;
    p.g = (c.g * a + p.g * p.a * (1 - a)) / outA;
    p.b = (c.b * a + p.b * p.a * (1 - a)) / outA;
    p.a = outA;
  }
  std::vector<pixel> px_;
};

constexpr colour outline{54, 48, 38};

Bytes spear() {
  iconPainter p;
  p.stroke(10, 54, 44, 20, 7, outline);
  p.stroke(10, 54, 44, 20, 4, {150, 104, 60});  // ash shaft
  p.stroke(16, 48, 21, 43, 6, {189, 145, 79});  // grip
  // The forged tip: a leaf along the shaft's line.
  p.shape(
      [](double x, double y) {
        const double u = ((x - 44) + (20 - y)) / std::sqrt(2.0), v = ((x - 44) - (20 - y)) / std::sqrt(2.0);
        if (u < 0) return std::sqrt(u * u + v * v);
        return std::abs(v) - 5.5 * std::max(0.0, 1 - u / 20) * std::min(1.0, u / 5 + 0.4);
      },
      {181, 195, 187});
  p.stroke(41, 23, 47, 17, 2, outline);  // the socket's binding
  return p.premultiplied();
}

Bytes rabbitMeat() {
  iconPainter p;
  p.stroke(40, 40, 54, 54, 6, {236, 226, 204});  // the bone
  p.disc(54, 54, 4, {236, 226, 204});
  p.ellipse(28, 28, 21, 17, outline);
  p.ellipse(28, 28, 19, 15, {186, 72, 70});
  p.ellipse(24, 24, 10, 7, {222, 124, 116});  // the fat's sheen
  return p.premultiplied();
}

Bytes rabbitSkin() {
  iconPainter p;
  const colour fur{170, 150, 124}, belly{214, 200, 176};
  for (auto [x, y] : {std::pair{14.0, 16.0}, {50.0, 16.0}, {14.0, 50.0}, {50.0, 50.0}}) {
    p.stroke(32, 33, x, y, 10, outline);
    p.stroke(32, 33, x, y, 7, fur);
  }
  p.ellipse(32, 33, 17, 22, outline);
  p.ellipse(32, 33, 15, 20, fur);
  p.ellipse(32, 35, 8, 12, belly);
  return p.premultiplied();
}

// A berry cluster: drupes in a rounded cone, each with a highlight, and a green cap.
Bytes berries(colour body, colour light, bool drupelets) {
  iconPainter p;
  p.ellipse(32, 36, 20, 22, outline);
  if (drupelets) {
    for (int row = 0; row < 5; ++row) {
      const double y = 22 + row * 7.5, half = 16 - std::abs(row - 1.5) * 3;
      for (double x = 32 - half; x <= 32 + half + 0.1; x += 7) {
        p.disc(x, y, 4.6, body);
        p.disc(x - 1.3, y - 1.3, 1.5, light);
      }
    }
  } else {
    for (auto [x, y] : {std::pair{23.0, 30.0}, {41.0, 30.0}, {32.0, 44.0}}) {
      p.disc(x, y, 11, body);
      p.disc(x - 3.5, y - 3.5, 3, light);
      p.disc(x, y - 8, 1.5, outline);  // the crown
    }
  }
  p.ellipse(32, 13, 9, 4, {84, 132, 70});  // the leaves of the cap
  p.stroke(32, 12, 35, 5, 2.5, {84, 132, 70});
  return p.premultiplied();
}

void coin(iconPainter& p, double cx, double cy, double r) {
  p.disc(cx, cy, r + 1.5, outline);
  p.disc(cx, cy, r, {206, 150, 64});
  p.disc(cx, cy, r * 0.72, {232, 184, 92});
  p.stroke(cx - r * 0.3, cy - r * 0.3, cx + r * 0.3, cy + r * 0.3, 2.5, {176, 118, 48});  // the mint's mark
}

Bytes oneCoin() {
  iconPainter p;
  coin(p, 32, 32, 22);
  return p.premultiplied();
}

Bytes coinPile() {
  iconPainter p;
  coin(p, 22, 40, 14);
  coin(p, 42, 42, 14);
  coin(p, 32, 24, 14);
  return p.premultiplied();
}

}  // namespace

void addItemIcons(SampleRelease& r) {
  const std::pair<const char*, Bytes> pictures[] = {
      {"spear", spear()},
      {"rabbit-meat", rabbitMeat()},
      {"rabbit-skin", rabbitSkin()},
      {"blueberry", berries({70, 92, 170}, {160, 180, 230}, false)},
      {"raspberry", berries({200, 48, 76}, {250, 150, 160}, true)},
      {"blackberry", berries({58, 34, 70}, {140, 110, 160}, true)},
      {"coin", oneCoin()},
      {"coins", coinPile()},
  };
  for (const auto& [name, raster] : pictures) {
    r.addImage("ui.pak", "assets/items/" + std::string(name) + ".png", PixelRGBA, side, side, raster);
  }
}

}  // namespace releasetool
