// Box-filtered mip levels in linear light, packed into one atlas.

#include "game/character3d/mipmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace character3d {

namespace {

// Decodes the sRGB transfer: linear below 0.04045, a 2.4 power above it; for example 0.5 gives
// about 0.214.
float linearOf(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

// Rounds a value in 0..255 to a byte, halves away from zero.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// The share of alphas that reach 0.5 once multiplied by the scale.
float coverageAt(const float* alpha, std::size_t count, float scale) {
  // count must be non-zero, because the share divides by it; mipCoverageScale returns before
  // calling it with zero.
  std::size_t passing = 0;
  for (std::size_t k = 0; k < count; ++k) passing += alpha[k] * scale >= 0.5f ? 1 : 0;
  return static_cast<float>(passing) / static_cast<float>(count);
}

// The texture as straight 8-bit RGBA bytes, rows from its top-left.
std::vector<std::uint8_t> straightBytes(const base::Image& img, int w, int h) {
  // Converts each pixel to 8-bit straight alpha, offset by the bounds origin, so an image not
  // starting at 0,0 still reads from its top-left.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const base::Rectangle b = img.Bounds();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const base::Color c = img.At(b.x0 + x, b.y0 + y).convert(base::Model::NRGBA);
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return out;
}

}  // namespace

// Built once, on the first call, by static initialisation.
const std::array<float, 256>& srgbToLinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = linearOf(static_cast<float>(i) / 255.0f);
    return t;
  }();
  return table;
}

// The inverse of linearOf, the sRGB encoding.
float linearToSRGB(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

// The share of passing alphas never falls as the scale rises, so bisection over 0..8 works.
// coverageAt(lo) stays below the target and hi stays at or above it. Fourteen halvings leave a gap
// of about 0.0005. For alphas 0.2, 0.4, 0.6, 0.8 and coverage 0.75, three must pass, so 0.4 × s ≥
// 0.5 gives s near 1.25.
float mipCoverageScale(const float* alpha, std::size_t count, float coverage) {
  // Coverage of 0 or 1, or no alphas, needs no rescale.
  if (coverage <= 0 || coverage >= 1 || count == 0) return 1;
  float lo = 0, hi = 8;
  for (int k = 0; k < 14; ++k) {
    const float mid = (lo + hi) / 2;
    if (coverage > coverageAt(alpha, count, mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const float fLo = coverageAt(alpha, count, lo);
  // When nothing passes at lo, hi is taken, so a level is not made fully transparent; otherwise
  // the scale whose share is nearer the target wins.
  if (fLo == 0) return hi;
  const float fHi = coverageAt(alpha, count, hi);
  return std::abs(fHi - coverage) > std::abs(fLo - coverage) ? lo : hi;
}

textureMipmaps buildTextureMipmaps(const base::Image& texture, bool cutout) {
  textureMipmaps out;
  const base::Rectangle b = texture.Bounds();
  const int W = b.dx(), H = b.dy();
  // A side under 2 has nothing to halve: count stays 0 and image stays empty.
  if (std::min(W, H) < 2) return out;
  const std::vector<std::uint8_t> base = straightBytes(texture, W, H);
  const auto& table = srgbToLinearTable();

  // The target share is measured on the full-size bytes: alpha 128 or more passes the 0.5 test.
  float coverage = 0;
  if (cutout) {
    std::size_t opaque = 0;
    for (std::size_t k = 3; k < base.size(); k += 4) opaque += base[k] >= 128 ? 1 : 0;
    coverage = static_cast<float>(opaque) / (static_cast<float>(W) * static_cast<float>(H));
  }

  // The atlas holds every halving down to a side of 1, one under the other.
  int atlasH = 0;
  // This uses the same halving as the main loop. For 8×4 the levels are 4×2 and 2×1, so atlasH is
  // 3, and the atlas width W/2 fits the widest level.
  for (int w = W, h = H; std::min(w, h) > 1;) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    atlasH += h;
  }
  auto atlas = std::make_shared<base::RGBA>(base::Rectangle{0, 0, std::max(W / 2, 1), atlasH});

  // The averages of the level before (premultiplied linear RGBA), read by the next level.
  std::vector<float> previous, current, alphas;
  int w = W, h = H, y = 0;
  while (std::min(w, h) > 1 && out.count < maxMipLevels) {
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    current.assign(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh) * 4, 0.0f);
    for (int i = 0; i < nh; ++i) {
      // The integer spans give each source row to exactly one level row. For h = 5 and nh = 2 the
      // spans are 0..2 and 2..5, and n counts each cell's own texels. long long keeps i × h from
      // overflowing.
      const int r0 = static_cast<int>(static_cast<long long>(i) * h / nh);
      const int r1 = static_cast<int>(static_cast<long long>(i + 1) * h / nh);
      for (int j = 0; j < nw; ++j) {
        const int c0 = static_cast<int>(static_cast<long long>(j) * w / nw);
        const int c1 = static_cast<int>(static_cast<long long>(j + 1) * w / nw);
        float sum[4] = {0, 0, 0, 0};
        for (int r = r0; r < r1; ++r) {
          for (int c = c0; c < c1; ++c) {
            const std::size_t at = (static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)) * 4;
            // Level 1 reads the texture bytes and premultiplies linear colour by alpha; later
            // levels average the previous level's premultiplied values.
            if (out.count == 0) {
              const float a = static_cast<float>(base[at + 3]) / 255.0f;
              sum[0] += table[base[at]] * a;
              sum[1] += table[base[at + 1]] * a;
              sum[2] += table[base[at + 2]] * a;
              sum[3] += a;
            } else {
              for (int k = 0; k < 4; ++k) sum[k] += previous[at + static_cast<std::size_t>(k)];
            }
          }
        }
        const auto n = static_cast<float>((r1 - r0) * (c1 - c0));
        float* dst = &current[(static_cast<std::size_t>(i) * static_cast<std::size_t>(nw) + static_cast<std::size_t>(j)) * 4];
        for (int k = 0; k < 4; ++k) dst[k] = sum[k] / n;
      }
    }

    float scale = 1;
    if (cutout) {
      alphas.resize(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh));
      for (std::size_t k = 0; k < alphas.size(); ++k) alphas[k] = current[k * 4 + 3];
      scale = mipCoverageScale(alphas.data(), alphas.size(), coverage);
    }

    for (int i = 0; i < nh; ++i) {
      for (int j = 0; j < nw; ++j) {
        const float* src = &current[(static_cast<std::size_t>(i) * static_cast<std::size_t>(nw) + static_cast<std::size_t>(j)) * 4];
        const float alpha = src[3];
        // Skipping a zero alpha avoids the division by zero below.
        if (alpha <= 0) continue;  // stays transparent
        // Alpha is scaled and capped at 1. Colour is un-premultiplied and encoded to an sRGB byte,
        // then premultiplied again by the byte alpha.
        const unsigned a = toByte(std::min(1.0f, scale * alpha) * 255.0f);
        std::uint8_t* p = &atlas->Pix[atlas->PixOffset(j, y + i)];
        for (int k = 0; k < 3; ++k) {
          const unsigned straight = toByte(linearToSRGB(src[k] / alpha) * 255.0f);
          p[k] = static_cast<std::uint8_t>(straight * a / 255);
        }
        p[3] = static_cast<std::uint8_t>(a);
      }
    }
    // Level k's rectangle sits at index 4k: x 0, its y offset in the atlas, its width and height.
    const std::size_t r = static_cast<std::size_t>(out.count) * 4;
    out.rects[r] = 0;
    out.rects[r + 1] = static_cast<float>(y);
    out.rects[r + 2] = static_cast<float>(nw);
    out.rects[r + 3] = static_cast<float>(nh);
    ++out.count;
    y += nh;
    w = nw;
    h = nh;
    // The swap hands this level's averages to the next pass and reuses the other buffer.
    previous.swap(current);
  }
  out.image = std::move(atlas);
  return out;
}

void actorMaterial::prepare() {
  // call_once builds the levels at most once even when several threads call prepare; without a
  // texture, mips stays empty.
  std::call_once(once, [this] {
    if (texture) mips = buildTextureMipmaps(*texture, cutout);
  });
}

}  // namespace character3d
