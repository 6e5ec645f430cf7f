#include "internal/compacttex/compacttex.h"

#include <algorithm>
#include <cmath>

namespace compacttex {
namespace {

// Floor of a / 2 for any sign (the chroma block index at x = 0 is -1 before clamping).
int floorHalf(int a) { return a >= 0 ? a / 2 : -((1 - a) / 2); }

// floor(v + 0.5) clamped to 0..255.
std::uint8_t roundByte(double v) {
  const double r = std::floor(v + 0.5);
  if (!(r > 0)) return 0;
  if (r >= 255) return 255;
  return static_cast<std::uint8_t>(r);
}

// One pixel read as straight colour in 0..255, as real numbers.
struct straight {
  double r, g, b, a;
};

// Reads pixels of one picture as straight colour, raster kinds directly.
class pixelReader {
 public:
  explicit pixelReader(const base::Image& img)
      : img_(img), rgba_(dynamic_cast<const base::RGBA*>(&img)), nrgba_(dynamic_cast<const base::NRGBA*>(&img)) {}

  straight at(int x, int y) const {
    if (rgba_ != nullptr) {
      const std::uint8_t* p = &rgba_->Pix[rgba_->PixOffset(x, y)];
      const double a = p[3];
      if (p[3] == 0) return {0, 0, 0, 0};
      auto un = [a](std::uint8_t v) { return std::min(static_cast<double>(v) * 255 / a, 255.0); };
      return {un(p[0]), un(p[1]), un(p[2]), a};
    }
    if (nrgba_ != nullptr) {
      const std::uint8_t* p = &nrgba_->Pix[nrgba_->PixOffset(x, y)];
      return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
              static_cast<double>(p[3])};
    }
    const base::Color c = img_.At(x, y).convert(base::Model::NRGBA);
    return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a)};
  }

 private:
  const base::Image& img_;
  const base::RGBA* rgba_;
  const base::NRGBA* nrgba_;
};

// Chroma weights of (b0, row0), (b1, row0), (b0, row1), (b1, row1) by (y mod 2, x mod 2).
constexpr int kWeights[2][2][4] = {{{1, 3, 3, 9}, {3, 1, 9, 3}}, {{3, 9, 1, 3}, {9, 3, 3, 1}}};

}  // namespace

Source Encode(const base::Image& img) {
  const base::Rectangle b = img.Bounds();
  const int w = std::max(b.dx(), 0);
  const int h = std::max(b.dy(), 0);
  Source out(base::RGBA(base::Rectangle{0, 0, StorageWidth(w), StorageHeight(h)}), base::Rectangle{0, 0, w, h});
  if (w == 0 || h == 0) return out;
  const pixelReader read(img);
  base::RGBA& dst = out.Pixels;
  for (int by = 0; by < StorageHeight(h); ++by) {
    for (int bx = 0; bx < StorageWidth(w) / 2; ++bx) {
      std::uint8_t* cell = &dst.Pix[dst.PixOffset(2 * bx, by)];
      std::uint8_t nibble[4];
      double sa = 0, sb = 0, sr = 0;
      for (int k = 0; k < 4; ++k) {
        const int x = std::min(2 * bx + (k & 1), w - 1);
        const int y = std::min(2 * by + (k >> 1), h - 1);
        const straight p = read.at(b.x0 + x, b.y0 + y);
        const double luma = 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
        cell[k] = roundByte(luma);
        nibble[k] = static_cast<std::uint8_t>(std::floor(15 * p.a / 255 + 0.5));
        sa += p.a;
        sb += p.a * (p.b - luma) / 1.8556;
        sr += p.a * (p.r - luma) / 1.5748;
      }
      const double cb = sa > 0 ? sb / sa : sb;
      const double cr = sa > 0 ? sr / sa : sr;
      cell[4] = roundByte(cb + 128);
      cell[5] = roundByte(cr + 128);
      cell[6] = static_cast<std::uint8_t>(nibble[0] * 16 + nibble[1]);
      cell[7] = static_cast<std::uint8_t>(nibble[2] * 16 + nibble[3]);
    }
  }
  return out;
}

base::Color Source::NRGBAAt(int px, int py) const {
  if (!Rect.contains(px, py)) return base::Color::nrgba(0, 0, 0, 0);
  const int x = px - Rect.x0;
  const int y = py - Rect.y0;
  const int w = Rect.dx();
  const int h = Rect.dy();
  const int sx = Pixels.Rect.x0;
  const int sy = Pixels.Rect.y0;
  auto cell = [&](int bx, int by) { return &Pixels.Pix[Pixels.PixOffset(sx + 2 * bx, sy + by)]; };

  const std::uint8_t* block = cell(x / 2, y / 2);
  const std::uint8_t alphas = block[6 + (y & 1)];
  const int nibble = (x & 1) != 0 ? (alphas & 0x0f) : (alphas >> 4);
  if (nibble == 0) return base::Color::nrgba(0, 0, 0, 0);
  const double luma = block[(x & 1) + 2 * (y & 1)];

  const int cx = floorHalf(x - 1);
  const int bx0 = std::max(cx, 0);
  const int bx1 = std::min(cx + 1, floorHalf(w - 1));
  const int cy = floorHalf(y - 1);
  const int by0 = std::max(cy, 0);
  const int by1 = std::min(cy + 1, floorHalf(h - 1));
  const int* wt = kWeights[y & 1][x & 1];
  const std::uint8_t* c00 = cell(bx0, by0) + 4;
  const std::uint8_t* c10 = cell(bx1, by0) + 4;
  const std::uint8_t* c01 = cell(bx0, by1) + 4;
  const std::uint8_t* c11 = cell(bx1, by1) + 4;
  const int sumB = wt[0] * c00[0] + wt[1] * c10[0] + wt[2] * c01[0] + wt[3] * c11[0];
  const int sumR = wt[0] * c00[1] + wt[1] * c10[1] + wt[2] * c01[1] + wt[3] * c11[1];
  const double cb = static_cast<double>(sumB) / 16 - 128;
  const double cr = static_cast<double>(sumR) / 16 - 128;

  return base::Color::nrgba(roundByte(luma + 1.5748 * cr), roundByte(luma - 0.187324273 * cb - 0.468124273 * cr),
                            roundByte(luma + 1.8556 * cb), static_cast<std::uint8_t>(nibble * 17));
}

void Source::CopyNRGBA(base::NRGBA& dst, const base::Rectangle& r, base::Point sp) const {
  const base::Rectangle clip = r.intersect(dst.Bounds());
  for (int y = clip.y0; y < clip.y1; ++y) {
    std::uint8_t* row = &dst.Pix[dst.PixOffset(clip.x0, y)];
    for (int x = clip.x0; x < clip.x1; ++x, row += 4) {
      const base::Color c = NRGBAAt(sp.x + x - r.x0, sp.y + y - r.y0);
      row[0] = c.r;
      row[1] = c.g;
      row[2] = c.b;
      row[3] = c.a;
    }
  }
}

}  // namespace compacttex
