#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "internal/materialtex/materialtex.h"

namespace materialtex {
namespace {

// The four bytes of pixel (x, y) of a raster.
const std::uint8_t* pixel(const base::Raster& img, int x, int y) { return img.Pix.data() + img.PixOffset(x, y); }

// A body and a mask raster with the same bounds, built pixel by pixel.
struct Fixture {
  base::RGBA body;
  base::NRGBA mask;

  Fixture(int w, int h, base::Point origin = {}) : body(base::Rectangle{0, 0, w, h}.add(origin)), mask(body.Rect) {}
  void set(int x, int y, std::array<std::uint8_t, 4> rgba, std::uint32_t maskValue) {
    std::uint8_t* b = &body.Pix[body.PixOffset(body.Rect.x0 + x, body.Rect.y0 + y)];
    std::uint8_t* m = &mask.Pix[mask.PixOffset(mask.Rect.x0 + x, mask.Rect.y0 + y)];
    for (int c = 0; c < 4; ++c) {
      b[c] = rgba[c];
      m[c] = static_cast<std::uint8_t>(maskValue >> (8 * c));
    }
  }
  Source encode() const {
    auto s = Encode(body, mask);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    return s ? std::move(*s) : Source{};
  }
};

// The eight bytes of palette column c: row 0 then row 1.
std::array<int, 8> column(const Source& s, int c) {
  std::array<int, 8> out{};
  for (int m = 0; m < 8; ++m) out[m] = pixel(s.Materials, c, m / 4)[m % 4];
  return out;
}

constexpr std::uint32_t pure(int m) { return m < 4 ? 0xFu << (8 * m) : 0xF0u << (8 * (m - 4)); }

// The palette's fixed part: nothing, then each material alone at full weight.
void expectFixedEntries(const Source& s) {
  EXPECT_EQ(column(s, 0), (std::array<int, 8>{}));
  for (int m = 0; m < 8; ++m) {
    std::array<int, 8> want{};
    want[m] = 255;
    EXPECT_EQ(column(s, m + 1), want) << "material " << m;
  }
}

TEST(MaterialTex, TransparentBody) {
  Fixture f(3, 2);
  f.set(1, 1, {90, 90, 90, 0}, 0x12345678);  // invisible: neither weighed nor written
  const Source s = f.encode();
  EXPECT_EQ(s.Pixels.Rect.dx(), 3);
  EXPECT_EQ(s.Pixels.Rect.dy(), 2);
  EXPECT_EQ(std::count(s.Pixels.Pix.begin(), s.Pixels.Pix.end(), 0), 24);
  EXPECT_EQ(s.Materials.Rect, (base::Rectangle{0, 0, 256, 2}));
  expectFixedEntries(s);
  for (int c = 9; c < 256; ++c) EXPECT_EQ(column(s, c), (std::array<int, 8>{})) << c;
}

TEST(MaterialTex, TexelsAndWeights) {
  Fixture f(6, 1);
  f.set(0, 0, {200, 255, 10, 100}, 0x0000F00F);  // colour above alpha; materials 0 and 5 at 15 each
  f.set(1, 0, {0, 0, 0, 255}, 0);                // no material
  f.set(2, 0, {255, 255, 255, 255}, pure(6));    // a rare pure material keeps its fixed entry
  f.set(3, 0, {8, 4, 2, 200}, 0x000A0A0A);       // three nibbles of 10: a third each
  f.set(4, 0, {8, 4, 2, 200}, 0x000A0A0A);
  f.set(5, 0, {1, 2, 3, 40}, 0x00000005);  // one nibble of 5 keeps 5/15
  const Source s = f.encode();
  expectFixedEntries(s);

  struct Want {
    int x;
    std::array<int, 4> texel;
  } texels[] = {
      // red 12, green 25, blue 1: 12 * 2048 + 25 * 32 + 1 = 0x6321; the mixture is the
      // heaviest other value (total 400 beats 100 and 40).
      {0, {0x63, 0x21, 10, 100}}, {1, {0, 0, 0, 255}},
      {2, {0xFF, 0xFF, 7, 255}},  {3, {0x08, 0x20, 9, 200}},  // red 1, green 1, blue 0
      {4, {0x08, 0x20, 9, 200}},  {5, {0, 0, 11, 40}},        // red 0, green 0 (0.49), blue 0
  };
  for (const auto& t : texels) {
    const std::uint8_t* p = pixel(s.Pixels, t.x, 0);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), t.texel) << t.x;
  }
  EXPECT_EQ(column(s, 9), (std::array<int, 8>{85, 85, 85, 0, 0, 0, 0, 0}));
  EXPECT_EQ(column(s, 10), (std::array<int, 8>{128, 0, 0, 0, 0, 128, 0, 0}));
  EXPECT_EQ(column(s, 11), (std::array<int, 8>{85, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(column(s, 12), (std::array<int, 8>{}));
}

// The test's own weights and nearest-entry rule, for values left without an entry.
std::array<double, 8> testWeights(std::uint32_t v) {
  std::array<double, 8> w{};
  int sum = 0;
  for (int m = 0; m < 8; ++m) sum += (v >> (4 * (m < 4 ? 2 * m : 2 * (m - 4) + 1))) & 0xF;
  for (int m = 0; m < 8; ++m) {
    int nibble = (v >> (4 * (m < 4 ? 2 * m : 2 * (m - 4) + 1))) & 0xF;
    w[m] = nibble / double(sum > 15 ? sum : 15);
  }
  return w;
}

TEST(MaterialTex, FullPaletteMapsTheRestToNearest) {
  // 300 distinct mixtures, each under two pixels, with alpha totals that tie now and then.
  std::mt19937 rng(11);
  std::set<std::uint32_t> fixed{0};
  for (int m = 0; m < 8; ++m) fixed.insert(pure(m));
  std::vector<std::uint32_t> values;
  std::set<std::uint32_t> seen;
  while (values.size() < 300) {
    std::uint32_t v = rng();
    if (!fixed.count(v) && seen.insert(v).second) values.push_back(v);
  }
  Fixture f(300, 2);
  std::map<std::uint32_t, int> totals;
  for (int i = 0; i < 300; ++i) {
    const int a = 1 + i % 200, b = 1 + (i * 7) % 150;
    f.set(i, 0, {0, 0, 0, static_cast<std::uint8_t>(a)}, values[i]);
    f.set(i, 1, {0, 0, 0, static_cast<std::uint8_t>(b)}, values[i]);
    totals[values[i]] = a + b;
  }
  const Source s = f.encode();
  expectFixedEntries(s);

  std::vector<std::uint32_t> order = values;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t x, std::uint32_t y) { return totals[x] != totals[y] ? totals[x] > totals[y] : x < y; });
  std::vector<std::array<double, 8>> stored;  // every entry's weights as stored
  for (int c = 0; c < 256; ++c) {
    std::array<double, 8> w{};
    auto bytes = column(s, c);
    for (int m = 0; m < 8; ++m) w[m] = bytes[m] / 255.0;
    stored.push_back(w);
  }
  std::map<std::uint32_t, int> want;
  for (int c = 9; c < 256; ++c) {
    const std::uint32_t v = order[c - 9];
    want[v] = c;
    const auto w = testWeights(v);
    for (int m = 0; m < 8; ++m) ASSERT_EQ(column(s, c)[m], std::lround(w[m] * 255)) << c;
  }
  for (std::size_t i = 247; i < order.size(); ++i) {
    const auto w = testWeights(order[i]);
    int best = -1;
    double bestDistance = 0;
    for (int c = 0; c < 256; ++c) {
      double squares = 0, sum = 0;
      for (int m = 0; m < 8; ++m) {
        double d = w[m] - stored[c][m];
        squares += d * d;
        sum += d;
      }
      if (best < 0 || squares + sum * sum < bestDistance) best = c, bestDistance = squares + sum * sum;
    }
    want[order[i]] = best;
  }
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(pixel(s.Pixels, i, 0)[2], want[values[i]]) << i;
    EXPECT_EQ(pixel(s.Pixels, i, 1)[2], want[values[i]]) << i;
  }
}

TEST(MaterialTex, BodyAwayFromOrigin) {
  // The texels keep the body's bounds; rows are found from the rasters' own rectangles.
  Fixture f(2, 2, {5, -2});
  f.set(1, 0, {10, 20, 30, 255}, pure(2));
  f.set(0, 1, {0, 0, 0, 128}, 0);
  const Source s = f.encode();
  EXPECT_EQ(s.Pixels.Rect, (base::Rectangle{5, -2, 7, 0}));
  const std::uint8_t* p = pixel(s.Pixels, 6, -2);  // red 1, green 5, blue 4: 1 * 2048 + 5 * 32 + 4
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0x08, 0xA4, 3, 255}));
  p = pixel(s.Pixels, 5, -1);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 0, 128}));
  EXPECT_EQ(pixel(s.Pixels, 5, -2)[3], 0);
  EXPECT_EQ(pixel(s.Pixels, 6, -1)[3], 0);
}

TEST(MaterialTex, MismatchedGrids) {
  const base::RGBA body(base::Rectangle{0, 0, 4, 4}), taller(base::Rectangle{0, 0, 4, 5});
  const base::NRGBA moved(base::Rectangle{1, 0, 5, 4});
  const base::Gray gray(base::Rectangle{0, 0, 4, 4});
  const struct {
    const char* name;
    const base::Raster& mask;
    const char* error;
  } cases[] = {
      {"other size", taller, "materialtex: mismatched body/mask grids"},
      {"same size elsewhere", moved, "materialtex: mismatched body/mask grids"},
      {"grey mask", gray, "materialtex: mask is not an RGBA raster"},
  };
  for (const auto& c : cases) {
    auto s = Encode(body, c.mask);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace materialtex
