#include "internal/compacttex/compacttex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace compacttex {
namespace {

using base::Color;
using base::Rectangle;

base::NRGBA fill(int w, int h, Color c) {
  base::NRGBA img(Rectangle{0, 0, w, h});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return img;
}

std::vector<std::uint8_t> block(const Source& s, int bx, int by) {
  const auto* p = &s.Pixels.Pix[s.Pixels.PixOffset(2 * bx, by)];
  return {p, p + 8};
}

// Deterministic "photograph": smooth light and colour fields with fine texture and noise.
base::NRGBA photo(int w, int h, std::uint32_t seed) {
  base::NRGBA img(Rectangle{0, 0, w, h});
  std::uint32_t s = seed;
  auto noise = [&s] {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return static_cast<double>(s % 1000) / 1000.0 - 0.5;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = x / static_cast<double>(w), v = y / static_cast<double>(h);
      const double light = 0.55 + 0.35 * std::sin(3.1 * u + 1.7 * v) * std::cos(2.3 * v);
      const double r = 255 * light * (0.6 + 0.4 * std::sin(5 * u));
      const double g = 255 * light * (0.7 + 0.3 * std::cos(4 * v + u));
      const double b = 255 * light * (0.5 + 0.5 * std::sin(2 * u * v + 1));
      auto* p = &img.Pix[img.PixOffset(x, y)];
      auto ch = [&](double c) { return static_cast<std::uint8_t>(std::clamp(c + 6 * noise(), 0.0, 255.0)); };
      p[0] = ch(r), p[1] = ch(g), p[2] = ch(b), p[3] = 255;
    }
  return img;
}

TEST(CompactEncode, WorkedCases) {
  // 1 by 1: a 2 by 1 storage raster whose block repeats the pixel.
  const Source one = Encode(fill(1, 1, Color::nrgba(128, 128, 128, 255)));
  EXPECT_EQ(one.Pixels.Bounds(), (Rectangle{0, 0, 2, 1}));
  EXPECT_EQ(block(one, 0, 0), (std::vector<std::uint8_t>{128, 128, 128, 128, 128, 128, 0xff, 0xff}));
  EXPECT_EQ(one.NRGBAAt(0, 0), Color::nrgba(128, 128, 128, 255));
  EXPECT_EQ(one.NRGBAAt(1, 0), Color::nrgba(0, 0, 0, 0));
  EXPECT_EQ(one.Bounds(), (Rectangle{0, 0, 1, 1}));

  // 5 by 3: 6 by 2 cells, 48 bytes.
  const Source odd = Encode(fill(5, 3, Color::nrgba(10, 20, 30, 255)));
  EXPECT_EQ(odd.Pixels.Bounds(), (Rectangle{0, 0, 6, 2}));
  EXPECT_EQ(odd.Pixels.Pix.size(), 48u);

  // Alpha 8 stores nibble 0 and disappears; alpha 9 stores nibble 1 and decodes as 17.
  const Source a8 = Encode(fill(1, 1, Color::nrgba(200, 100, 50, 8)));
  EXPECT_EQ(block(a8, 0, 0)[6], 0);
  EXPECT_EQ(a8.NRGBAAt(0, 0), Color::nrgba(0, 0, 0, 0));
  const Source a9 = Encode(fill(1, 1, Color::nrgba(200, 100, 50, 9)));
  EXPECT_EQ(block(a9, 0, 0)[6], 0x11);
  EXPECT_EQ(a9.NRGBAAt(0, 0).a, 17);

  // One opaque red pixel among three transparent ones: the block's chroma is red's alone.
  base::NRGBA mixed = fill(2, 2, Color::nrgba(0, 255, 0, 0));
  mixed.Pix[0] = 255, mixed.Pix[1] = 0, mixed.Pix[2] = 0, mixed.Pix[3] = 255;
  const double y = 0.2126 * 255;
  const auto redCb = static_cast<std::uint8_t>(std::floor((0 - y) / 1.8556 + 128 + 0.5));
  const auto redCr = static_cast<std::uint8_t>(std::min(255.0, std::floor((255 - y) / 1.5748 + 128 + 0.5)));
  const Source m = Encode(mixed);
  EXPECT_EQ(block(m, 0, 0), (std::vector<std::uint8_t>{54, 182, 182, 182, redCb, redCr, 0xf0, 0x00}));
  EXPECT_EQ(block(Encode(fill(2, 2, Color::nrgba(255, 0, 0, 255))), 0, 0)[4], redCb);

  // Premultiplied (10, 0, 0, 20) reads as straight red 127.5, not the rounded 127.
  base::RGBA pre(Rectangle{0, 0, 1, 1});
  pre.Pix[0] = 10, pre.Pix[3] = 20;
  const auto pb = block(Encode(pre), 0, 0);
  EXPECT_EQ(pb[0], 27);
  EXPECT_EQ(pb[5], 192);  // 127 would give 191
  EXPECT_EQ(pb[6], 0x11);
}

// The encoding rule written out plainly, one pixel read at a time through At.
std::vector<std::uint8_t> referenceEncode(const base::Image& img) {
  const Rectangle b = img.Bounds();
  const int w = b.dx(), h = b.dy(), e = w + (w & 1), rows = (h + 1) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(e) * rows * 4);
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
  for (int by = 0; by < rows; ++by)
    for (int bx = 0; bx < e / 2; ++bx) {
      std::uint8_t* cell = &out[(static_cast<std::size_t>(by) * e + 2 * bx) * 4];
      double sa = 0, sb = 0, sr = 0;
      int nib[4];
      for (int k = 0; k < 4; ++k) {
        const int x = std::min(2 * bx + (k & 1), w - 1), y = std::min(2 * by + (k >> 1), h - 1);
        const Color c = img.At(b.x0 + x, b.y0 + y);
        double r = c.r, g = c.g, bl = c.b, a = c.a;
        if (c.model == base::Model::RGBA) {
          r = a > 0 ? std::min(r * 255 / a, 255.0) : 0;
          g = a > 0 ? std::min(g * 255 / a, 255.0) : 0;
          bl = a > 0 ? std::min(bl * 255 / a, 255.0) : 0;
        }
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
        cell[k] = byte(luma);
        nib[k] = static_cast<int>(std::floor(15 * a / 255 + 0.5));
        sa += a;
        sb += a * (bl - luma) / 1.8556;
        sr += a * (r - luma) / 1.5748;
      }
      cell[4] = byte((sa > 0 ? sb / sa : sb) + 128);
      cell[5] = byte((sa > 0 ? sr / sa : sr) + 128);
      cell[6] = static_cast<std::uint8_t>(nib[0] * 16 + nib[1]);
      cell[7] = static_cast<std::uint8_t>(nib[2] * 16 + nib[3]);
    }
  return out;
}

TEST(CompactEncode, MatchesThePlainRule) {
  for (auto [w, h] : {std::pair{31, 17}, {8, 8}, {1, 3}}) {
    base::NRGBA straight = photo(w, h, 21);
    base::RGBA pre(straight.Bounds());
    for (std::size_t k = 0; k < straight.Pix.size(); k += 4) {
      const auto a = static_cast<std::uint8_t>((k * 29) % 256);
      straight.Pix[k + 3] = a;
      for (int c = 0; c < 3; ++c) pre.Pix[k + c] = static_cast<std::uint8_t>(straight.Pix[k + c] * a / 255);
      pre.Pix[k + 3] = a;
    }
    for (const base::Image* img : {static_cast<const base::Image*>(&straight), static_cast<const base::Image*>(&pre)}) {
      const Source s = Encode(*img);
      EXPECT_EQ(std::vector<std::uint8_t>(s.Pixels.Pix.begin(), s.Pixels.Pix.end()), referenceEncode(*img))
          << w << "x" << h;
    }
  }
}

TEST(CompactEncode, FullyTransparentBlocksStoreNeutralChroma) {
  base::NRGBA img = fill(4, 2, Color::nrgba(250, 10, 90, 0));
  // The right block has one visible pixel; its hidden neighbours' colour must not count.
  auto* p = &img.Pix[img.PixOffset(3, 1)];
  p[0] = 40, p[1] = 40, p[2] = 40, p[3] = 255;
  const Source s = Encode(img);
  EXPECT_EQ(block(s, 0, 0), (std::vector<std::uint8_t>{67, 67, 67, 67, 128, 128, 0, 0}));
  EXPECT_EQ(block(s, 1, 0)[4], 128);
  EXPECT_EQ(block(s, 1, 0)[5], 128);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.NRGBAAt(x, y), Color::nrgba(0, 0, 0, 0));
}

TEST(CompactEncode, ReadsOtherPicturesAndOrigins) {
  base::Gray g(Rectangle{3, 5, 6, 7});
  for (auto& b : g.Pix) b = 77;
  const Source s = Encode(g);
  EXPECT_EQ(s.Bounds(), (Rectangle{0, 0, 3, 2}));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.NRGBAAt(x, y), Color::nrgba(77, 77, 77, 255));
  const Source empty = Encode(base::NRGBA(Rectangle{0, 0, 0, 4}));
  EXPECT_EQ(empty.Bounds(), (Rectangle{0, 0, 0, 4}));
  EXPECT_EQ(empty.NRGBAAt(0, 0), Color::nrgba(0, 0, 0, 0));
}

// A source whose cells are written by hand: luma 100 everywhere, opaque, Cb per block.
Source handMade(int w, int h, const std::vector<std::uint8_t>& cbPerBlock) {
  Source s(base::RGBA(Rectangle{0, 0, StorageWidth(w), StorageHeight(h)}), Rectangle{0, 0, w, h});
  int k = 0;
  for (int by = 0; by < StorageHeight(h); ++by)
    for (int bx = 0; bx < StorageWidth(w) / 2; ++bx) {
      auto* c = &s.Pixels.Pix[s.Pixels.PixOffset(2 * bx, by)];
      c[0] = c[1] = c[2] = c[3] = 100;
      c[4] = cbPerBlock[k++];
      c[5] = 128;
      c[6] = c[7] = 0xff;
    }
  return s;
}

TEST(CompactDecode, ChromaInterpolationUsesFloorDivisionAtTheEdges) {
  // Blue = luma + 1.8556 Cb; Cb of the two blocks is 0 and 32.
  const Source row = handMade(4, 2, {128, 160});
  const int wantB[] = {100, 115, 145, 159};  // blocks 0|0, 0·3+1·1, 0·1+1·3, 1|1
  for (int x = 0; x < 4; ++x) EXPECT_EQ(row.NRGBAAt(x, 0).b, wantB[x]) << "x=" << x;
  const Source col = handMade(2, 4, {128, 160});
  for (int y = 0; y < 4; ++y) EXPECT_EQ(col.NRGBAAt(0, y).b, wantB[y]) << "y=" << y;
  // Three pixels wide: at x = 1 the blocks are 0 and 1 with weights 3 and 1.
  const Source three = handMade(3, 1, {128, 160});
  EXPECT_EQ(three.NRGBAAt(1, 0).b, 115);
  EXPECT_EQ(three.NRGBAAt(2, 0).b, 145);
}

TEST(CompactDecode, OffsetStorageAndLogicalRect) {
  const Source base = Encode(photo(6, 4, 7));
  // The same cells inside a larger raster that starts at (10, 20), shown at (100, 200).
  base::RGBA moved(Rectangle{10, 20, 16, 22});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6 * 4; ++x)
      moved.Pix[moved.PixOffset(10, 20 + y) + x] = base.Pixels.Pix[base.Pixels.PixOffset(0, y) + x];
  const Source s(moved, Rectangle{100, 200, 106, 204});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.NRGBAAt(100 + x, 200 + y), base.NRGBAAt(x, y));
  EXPECT_EQ(s.At(99, 200), Color::nrgba(0, 0, 0, 0));
}

TEST(CompactRoundTrip, ErrorBounds) {
  // Flat pictures come back within 2 per channel (luma and chroma rounding only), alpha exact
  // for multiples of 17.
  const Color flats[] = {Color::nrgba(0, 0, 0, 255),      Color::nrgba(255, 255, 255, 255),
                         Color::nrgba(255, 0, 0, 255),    Color::nrgba(0, 255, 0, 255),
                         Color::nrgba(0, 0, 255, 255),    Color::nrgba(12, 200, 99, 255),
                         Color::nrgba(180, 120, 60, 170), Color::nrgba(90, 30, 220, 34)};
  for (const Color& c : flats) {
    for (auto [w, h] : {std::pair{8, 8}, {5, 3}, {1, 7}, {7, 1}}) {
      const Source s = Encode(fill(w, h, c));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Color d = s.NRGBAAt(x, y);
          EXPECT_LE(std::abs(d.r - c.r), 2);
          EXPECT_LE(std::abs(d.g - c.g), 2);
          EXPECT_LE(std::abs(d.b - c.b), 2);
          EXPECT_EQ(d.a, c.a);
        }
    }
  }
  // A photograph: PSNR above 36 dB over all colour channels, luma within 1.5 everywhere.
  for (auto [w, h] : {std::pair{64, 48}, {33, 17}}) {
    const base::NRGBA img = photo(w, h, 99);
    const Source s = Encode(img);
    double se = 0, maxLuma = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Color d = s.NRGBAAt(x, y);
        const Color o = img.At(x, y);
        se += (d.r - o.r) * (d.r - o.r) + (d.g - o.g) * (d.g - o.g) + (d.b - o.b) * (d.b - o.b);
        const double ld = 0.2126 * d.r + 0.7152 * d.g + 0.0722 * d.b;
        const double lo = 0.2126 * o.r + 0.7152 * o.g + 0.0722 * o.b;
        maxLuma = std::max(maxLuma, std::abs(ld - lo));
        EXPECT_EQ(d.a, 255);
      }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (se / (3.0 * w * h)));
    EXPECT_GT(psnr, 36) << w << "x" << h;
    EXPECT_LT(maxLuma, 1.5);
  }
}

TEST(CompactCopy, ClipsToDestinationAndZeroesOutsideTheTexture) {
  const Source s = Encode(fill(4, 4, Color::nrgba(128, 128, 128, 255)));
  base::NRGBA dst(Rectangle{0, 0, 3, 3});
  for (auto& b : dst.Pix) b = 7;
  // r runs past the destination's right and bottom edges; sp (2, 2) reads past the texture.
  s.CopyNRGBA(dst, Rectangle{1, 1, 5, 5}, base::Point{2, 2});
  EXPECT_EQ(dst.At(0, 0), Color::nrgba(7, 7, 7, 7));
  EXPECT_EQ(dst.At(1, 1), Color::nrgba(128, 128, 128, 255));  // texture (2, 2)
  EXPECT_EQ(dst.At(2, 2), Color::nrgba(128, 128, 128, 255));  // texture (3, 3)
  const Source small = Encode(fill(2, 2, Color::nrgba(128, 128, 128, 255)));
  small.CopyNRGBA(dst, Rectangle{0, 0, 3, 3}, base::Point{1, 1});
  EXPECT_EQ(dst.At(0, 0), Color::nrgba(128, 128, 128, 255));
  EXPECT_EQ(dst.At(2, 0), Color::nrgba(0, 0, 0, 0));
  EXPECT_EQ(dst.At(0, 2), Color::nrgba(0, 0, 0, 0));
}

TEST(CompactCopy, EqualsPointDecodingEverywhere) {
  // The row decoder of CopyNRGBA and NRGBAAt must agree to the bit, also at the edges, for
  // windows that reach past the texture, and for a texture whose storage starts elsewhere.
  for (auto [w, h] : {std::pair{17, 9}, {1, 1}, {2, 5}, {6, 1}}) {
    base::NRGBA img = photo(w, h, 3);
    for (int k = 3; k < static_cast<int>(img.Pix.size()); k += 12) img.Pix[k] = static_cast<std::uint8_t>(k * 5);
    Source s = Encode(img);
    s.Rect = s.Rect.add({4, -2});
    for (auto sp : {base::Point{4, -2}, base::Point{1, -4}, base::Point{7, 0}}) {
      base::NRGBA dst(Rectangle{-1, -1, w + 3, h + 2});
      for (auto& b : dst.Pix) b = 0x5a;
      const Rectangle r{-3, -2, w + 4, h + 4};
      s.CopyNRGBA(dst, r, sp);
      for (int y = -1; y < h + 2; ++y)
        for (int x = -1; x < w + 3; ++x) {
          ASSERT_EQ(dst.At(x, y), s.NRGBAAt(sp.x + x - r.x0, sp.y + y - r.y0))
              << w << "x" << h << " at " << x << "," << y;
        }
    }
  }
}

// ---- the GPU decoder's contract ----------------------------------------------------------
// The compact-texture shader reads the storage cells unfiltered and decodes in 32-bit floats.
// This is that arithmetic written out on the processor; the shader must give what it gives.

struct vec2 {
  float x, y;
};

struct gpuModel {
  const Source& s;  // storage image 0, positions relative to its minimum
  // compactFetch: one cell as byte values floor(v * 255 + 0.5).
  std::array<float, 4> fetch(int cx, int cy) const {
    const auto* p = &s.Pixels.Pix[s.Pixels.PixOffset(s.Pixels.Rect.x0 + cx, s.Pixels.Rect.y0 + cy)];
    std::array<float, 4> out;
    for (int k = 0; k < 4; ++k) out[k] = std::floor((static_cast<float>(p[k]) / 255.0f) * 255.0f + 0.5f);
    return out;
  }
  static int wrapOrClamp(int v, int lo, int hi, bool wrap) {
    if (wrap) {
      const int n = hi - lo + 1;
      return lo + ((v - lo) % n + n) % n;
    }
    return std::clamp(v, lo, hi);
  }
  // compactChroma: (Cb - 128, Cr - 128) of a block wrapped or clamped into the region.
  vec2 chroma(int bx, int by, const Rectangle& region, bool wrap) const {
    const int lox = static_cast<int>(std::floor(region.x0 / 2.0f));
    const int hix = static_cast<int>(std::floor((region.x0 + region.dx() - 1) / 2.0f));
    const int loy = static_cast<int>(std::floor(region.y0 / 2.0f));
    const int hiy = static_cast<int>(std::floor((region.y0 + region.dy() - 1) / 2.0f));
    const auto c = fetch(2 * wrapOrClamp(bx, lox, hix, wrap) + 1, wrapOrClamp(by, loy, hiy, wrap));
    return {c[0] - 128.0f, c[1] - 128.0f};
  }
  // compactTexel: premultiplied RGBA in 0..1.
  std::array<float, 4> texel(int px, int py, const Rectangle& region, bool wrap) const {
    const int x = wrapOrClamp(px, region.x0, region.x1 - 1, wrap);
    const int y = wrapOrClamp(py, region.y0, region.y1 - 1, wrap);
    const auto lumas = fetch(2 * (x / 2), y / 2);
    const auto alphas = fetch(2 * (x / 2) + 1, y / 2);
    const int packed = static_cast<int>(alphas[2 + (y & 1)]);
    const float nibble = static_cast<float>((x & 1) != 0 ? (packed & 15) : (packed >> 4));
    if (nibble == 0) return {0, 0, 0, 0};
    const float luma = lumas[(x & 1) + 2 * (y & 1)];
    const float fx = (static_cast<float>(x) - 0.5f) / 2.0f, fy = (static_cast<float>(y) - 0.5f) / 2.0f;
    const int ax = static_cast<int>(std::floor(fx)), ay = static_cast<int>(std::floor(fy));
    const float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
    auto mix = [](vec2 a, vec2 b, float t) { return vec2{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t}; };
    const vec2 c = mix(mix(chroma(ax, ay, region, wrap), chroma(ax + 1, ay, region, wrap), tx),
                       mix(chroma(ax, ay + 1, region, wrap), chroma(ax + 1, ay + 1, region, wrap), tx), ty);
    auto channel = [](float v) { return std::floor(std::clamp(v, 0.0f, 255.0f) + 0.5f) / 255.0f; };
    const float a = nibble / 15.0f;
    return {channel(luma + 1.5748f * c.y) * a, channel(luma - 0.187324273f * c.x - 0.468124273f * c.y) * a,
            channel(luma + 1.8556f * c.x) * a, a};
  }
};

TEST(CompactGPUContract, TexelEqualsProcessorDecodePremultiplied) {
  for (auto [w, h] : {std::pair{16, 12}, {7, 5}, {1, 1}, {2, 9}}) {
    base::NRGBA img = photo(w, h, 5);
    for (int k = 3; k < static_cast<int>(img.Pix.size()); k += 20) img.Pix[k] = static_cast<std::uint8_t>(k * 7);
    const Source s = Encode(img);
    const gpuModel gpu{s};
    const Rectangle region{0, 0, w, h};
    int off = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Color d = s.NRGBAAt(x, y);
        const auto t = gpu.texel(x, y, region, false);
        const float a = d.a / 255.0f;
        const float want[4] = {d.r / 255.0f * a, d.g / 255.0f * a, d.b / 255.0f * a, a};
        for (int c = 0; c < 4; ++c) {
          // Equal up to float rounding at a .5 boundary: never more than one step of 255.
          EXPECT_NEAR(t[c], want[c], 1.0f / 255.0f + 1e-6f) << w << "x" << h << " at " << x << "," << y;
          if (std::abs(t[c] - want[c]) > 1e-5f) ++off;
        }
      }
    EXPECT_LE(off, w * h / 50) << "decoders disagree too often";
  }
}

TEST(CompactGPUContract, AnAtlasRegionDecodesAsTheShaderSamplesIt) {
  // An atlas of three regions in strong colours side by side, one of them starting at an odd
  // column and row (its first block is shared with its neighbour). Decoded one region at a
  // time, every pixel is the shader's clamped texel of that region: the edge pixels mix no
  // colour of the neighbour, which a decode of the whole atlas does.
  base::NRGBA img = fill(15, 10, Color::nrgba(40, 200, 60, 255));
  const Rectangle regions[] = {{0, 0, 6, 10}, {6, 0, 11, 7}, {11, 3, 15, 10}};
  const Color colours[] = {Color::nrgba(200, 40, 40, 255), Color::nrgba(40, 60, 220, 255),
                           Color::nrgba(230, 220, 30, 255)};
  for (int k = 0; k < 3; ++k)
    for (int y = regions[k].y0; y < regions[k].y1; ++y)
      for (int x = regions[k].x0; x < regions[k].x1; ++x) {
        auto* p = &img.Pix[img.PixOffset(x, y)];
        p[0] = colours[k].r, p[1] = colours[k].g, p[2] = colours[k].b, p[3] = 255;
      }
  const Source s = Encode(img);
  const gpuModel gpu{s};
  bool wholeBlends = false;
  for (const Rectangle& region : regions) {
    base::NRGBA dst(s.Rect);
    for (auto& b : dst.Pix) b = 0x5a;
    s.CopyNRGBAWithin(dst, region, region.min(), region);
    base::NRGBA whole(s.Rect);
    s.CopyNRGBA(whole, s.Rect, s.Rect.min());
    for (int y = 0; y < s.Rect.dy(); ++y)
      for (int x = 0; x < s.Rect.dx(); ++x) {
        if (!region.contains(x, y)) {
          ASSERT_EQ(dst.At(x, y), Color::nrgba(0x5a, 0x5a, 0x5a, 0x5a)) << "written outside at " << x << "," << y;
          continue;
        }
        const Color d = dst.At(x, y);
        const auto t = gpu.texel(x, y, region, false);
        const float want[4] = {d.r / 255.0f, d.g / 255.0f, d.b / 255.0f, d.a / 255.0f};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(t[c], want[c], 1.0f / 255.0f + 1e-6f) << x << "," << y;
        const Color w = whole.At(x, y);
        if (std::abs(w.r - d.r) + std::abs(w.g - d.g) + std::abs(w.b - d.b) > 30) wholeBlends = true;
      }
  }
  EXPECT_TRUE(wholeBlends) << "the picture shows no difference at the borders";

  // A rectangle that holds no pixel of the texture decodes nothing.
  base::NRGBA none(Rectangle{0, 0, 2, 2});
  for (auto& b : none.Pix) b = 7;
  s.CopyNRGBAWithin(none, none.Rect, {0, 0}, Rectangle{20, 20, 24, 24});
  EXPECT_EQ(none.At(1, 1), Color::nrgba(0, 0, 0, 0));
}

TEST(CompactGPUContract, WrapAndClampAddressing) {
  // Wrapping repeats the region, chroma included: at the left edge the neighbour block is the
  // region's last one, so the tile joins without a seam. Clamping repeats the edge texel.
  const Source s = Encode(photo(8, 8, 11));
  const gpuModel gpu{s};
  const Rectangle region{0, 0, 8, 8};
  for (int y = -3; y < 11; ++y)
    for (int x = -3; x < 11; ++x) {
      const auto wrapped = gpu.texel(x, y, region, true);
      EXPECT_EQ(wrapped, gpu.texel((x + 8) % 8, (y + 8) % 8, region, true)) << x << "," << y;
      if (x >= 1 && x <= 6 && y >= 1 && y <= 6) {
        EXPECT_EQ(wrapped, gpu.texel(x, y, region, false));
      }
      const auto clamped = gpu.texel(x, y, region, false);
      EXPECT_EQ(clamped, gpu.texel(std::clamp(x, 0, 7), std::clamp(y, 0, 7), region, false));
    }
  const auto edge = gpu.texel(0, 3, region, true);
  const auto chromaLeft = gpu.chroma(-1, 1, region, true);
  const auto chromaLast = gpu.chroma(3, 1, region, true);
  EXPECT_EQ(chromaLeft.x, chromaLast.x);
  EXPECT_NE(edge, gpu.texel(0, 3, region, false));
}

}  // namespace
}  // namespace compacttex
