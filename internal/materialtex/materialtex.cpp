#include "internal/materialtex/materialtex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace materialtex {

namespace {

constexpr int paletteSize = 256;
constexpr int materialCount = 8;

using Weights = std::array<double, materialCount>;

// The mask value with material m at full weight and every other at 0.
constexpr std::uint32_t pureMaterial(int m) { return m < 4 ? 0xFu << (8 * m) : 0xF0u << (8 * (m - 4)); }

std::uint32_t maskValue(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The eight material weights of a mask value: each nibble over the larger of 15 and the
// nibbles' sum.
Weights weights(std::uint32_t value) {
  std::array<int, materialCount> nibbles{};
  int sum = 0;
  for (int i = 0; i < 4; ++i) {
    nibbles[i] = static_cast<int>(value >> (8 * i)) & 0xF;
    nibbles[i + 4] = static_cast<int>(value >> (8 * i + 4)) & 0xF;
    sum += nibbles[i] + nibbles[i + 4];
  }
  const double divisor = std::max(15, sum);
  Weights w{};
  for (int m = 0; m < materialCount; ++m) w[m] = nibbles[m] / divisor;
  return w;
}

// v * levels / 255 rounded to the nearest integer (an exact half cannot occur for 31 or 63).
int quantise(int v, int levels) { return (v * levels * 2 + 255) / 510; }

// The first byte of row y of a raster, which holds the row.
std::uint8_t* rowOf(const base::Raster& img, int y) { return img.Pix.data() + img.PixOffset(img.Rect.x0, y); }

}  // namespace

base::Result<Source> Encode(const base::RGBA& body, const base::Raster& mask) {
  if (body.Rect != mask.Rect) return base::fail(base::Error("materialtex: mismatched body/mask grids"));
  if (mask.bytesPerPixel() != 4) return base::fail(base::Error("materialtex: mask is not an RGBA raster"));
  const base::Rectangle& r = body.Rect;
  const int width = r.empty() ? 0 : r.dx(), height = r.empty() ? 0 : r.dy();

  // Weigh the mask values under visible body pixels by their total alpha.
  std::unordered_map<std::uint32_t, std::uint64_t> totals;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* b = rowOf(body, r.y0 + y);
    const std::uint8_t* m = rowOf(mask, r.y0 + y);
    for (int x = 0; x < width; ++x) {
      if (b[x * 4 + 3] != 0) totals[maskValue(m + x * 4)] += b[x * 4 + 3];
    }
  }

  // Palette: no material, the eight pure materials, then the other values by decreasing
  // total alpha (ties by increasing value) while there is room.
  std::vector<std::uint32_t> palette{0};
  for (int m = 0; m < materialCount; ++m) palette.push_back(pureMaterial(m));
  const std::size_t fixedEntries = palette.size();
  std::vector<std::pair<std::uint32_t, std::uint64_t>> others;
  for (const auto& [value, total] : totals) {
    if (std::find(palette.begin(), palette.begin() + fixedEntries, value) == palette.begin() + fixedEntries) {
      others.push_back({value, total});
    }
  }
  std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  for (const auto& [value, total] : others) {
    if (palette.size() == paletteSize) break;
    palette.push_back(value);
  }

  // Palette texture, and each entry's weights as the texture stores them.
  Source out;
  out.Materials = base::RGBA(base::Rectangle{0, 0, paletteSize, 2});
  std::vector<Weights> stored(palette.size());
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  for (std::size_t c = 0; c < palette.size(); ++c) {
    const Weights w = weights(palette[c]);
    for (int m = 0; m < materialCount; ++m) {
      const auto byte = static_cast<std::uint8_t>(std::round(w[m] * 255));
      out.Materials.Pix[out.Materials.PixOffset(static_cast<int>(c), m / 4) + m % 4] = byte;
      stored[c][m] = byte / 255.0;
    }
    index[palette[c]] = static_cast<std::uint8_t>(c);
  }

  // Values left without an entry take the nearest one: with d the weight differences, the
  // distance is the sum of d squared plus the square of the sum of d; lowest index on ties.
  for (const auto& [value, total] : others) {
    if (index.contains(value)) continue;
    const Weights w = weights(value);
    double best = 0;
    std::size_t bestEntry = 0;
    for (std::size_t c = 0; c < palette.size(); ++c) {
      double squares = 0, sum = 0;
      for (int m = 0; m < materialCount; ++m) {
        const double d = w[m] - stored[c][m];
        squares += d * d;
        sum += d;
      }
      const double distance = squares + sum * sum;
      if (c == 0 || distance < best) {
        best = distance;
        bestEntry = c;
      }
    }
    index[value] = static_cast<std::uint8_t>(bestEntry);
  }

  // Texels: premultiplied colour limited to alpha, as RGB565 high byte first, then the
  // palette index and alpha; transparent pixels stay zero.
  out.Pixels = base::RGBA(r);
  std::uint32_t lastValue = 0;
  std::uint8_t lastIndex = 0;  // mask 0 is entry 0
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* b = rowOf(body, r.y0 + y);
    const std::uint8_t* m = rowOf(mask, r.y0 + y);
    std::uint8_t* o = rowOf(out.Pixels, r.y0 + y);
    for (int x = 0; x < width; ++x) {
      const int a = b[x * 4 + 3];
      if (a == 0) continue;
      const int red = quantise(std::min<int>(b[x * 4 + 0], a), 31);
      const int green = quantise(std::min<int>(b[x * 4 + 1], a), 63);
      const int blue = quantise(std::min<int>(b[x * 4 + 2], a), 31);
      const int colour = red * 2048 + green * 32 + blue;
      o[x * 4 + 0] = static_cast<std::uint8_t>(colour >> 8);
      o[x * 4 + 1] = static_cast<std::uint8_t>(colour & 0xFF);
      // Every value under a visible pixel was weighed, so it has an index.
      if (const std::uint32_t v = maskValue(m + x * 4); v != lastValue) {
        lastValue = v;
        lastIndex = index.at(v);
      }
      o[x * 4 + 2] = lastIndex;
      o[x * 4 + 3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

}  // namespace materialtex
