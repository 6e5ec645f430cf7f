/*
 * Builds the per-area pictures for the renderer from a world::Map: the control texture, neutral
 * control values for places without masks, the minimap, a per-tree colour scale and the
 * contact-shadow ellipse. controlTexturePixels copies the three masks into the top 1024-square
 * tile and the three variation maps into their tiles at world::VariationOffset below it. It then
 * calls packWaterDepth, which writes the fourth lower tile at (512, 1408). The water-depth tile
 * comes from a two-pass chamfer distance transform over the water mask sampled once per cell. The
 * minimap, the tint and the shadow are independent of each other and read only the area or
 * nothing.
 */
#include "game/client/render/ground_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/world/map.h"
#include "internal/base/distance.h"

namespace client {
namespace {

// Minimap colours.
struct rgb {
  // Channels are doubles so that blends can chain at full precision; truncation happens once per
  // blend, inside blend.
  double r, g, b;
};
constexpr rgb minimapGrass{65, 83, 57}, minimapDirt{172, 137, 91}, minimapStone{172, 170, 144},
    minimapWater{48, 106, 118}, minimapFloor{125, 111, 88}, minimapInteriorWater{17, 22, 22};

// a (1 - t) + b t per channel, each truncated to a byte.
rgb blend(rgb a, rgb b, double t) {
  // Example: a grass red of 65 blended toward a dirt red of 172 at t = 128/255 ≈ 0.502 gives 65 ×
  // 0.498 + 172 × 0.502 ≈ 118.7, truncated to 118. The clamp keeps t outside 0..1 from leaving the
  // byte range.
  auto ch = [t](double x, double y) { return std::trunc(std::clamp(x * (1 - t) + y * t, 0.0, 255.0)); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// Returns the first of the pixel's four bytes; nothing checks that (x, y) lies inside img.
std::uint8_t* pixel(base::RGBA& img, int x, int y) { return &img.Pix[img.PixOffset(x, y)]; }

std::uint8_t maskAt(const base::Gray& mask, int x, int y) {
  // An absent mask, or a coordinate outside its rectangle, reads as 0, meaning none of that
  // material, so smaller masks leave the rest of the tile at 0.
  if (mask.Pix.empty() || !mask.Rect.contains(x, y)) return 0;
  return mask.Pix[mask.PixOffset(x, y)];
}

}  // namespace

base::RGBA controlTexturePixels(const world::Map& area) {
  base::RGBA out(base::Rectangle{0, 0, controlWidth, controlHeight});
  for (int y = 0; y < maskSide; ++y) {
    for (int x = 0; x < maskSide; ++x) {
      std::uint8_t* p = pixel(out, x, y);
      p[0] = maskAt(area.Dirt, x, y);
      p[1] = maskAt(area.Stone, x, y);
      p[2] = maskAt(area.Water, x, y);
      p[3] = 255;
    }
  }
  // Each variation map is copied raw, four bytes per texel, into its tile below the mask tile.
  // Texels the map lacks keep whatever the new image was constructed with.
  for (int k = 0; k < 3; ++k) {
    const base::RGBA& v = area.Variations[static_cast<std::size_t>(k)];
    const auto [ox, oy] = world::VariationOffset(k);
    for (int y = 0; y < variationHeight; ++y) {
      for (int x = 0; x < variationWidth; ++x) {
        // Coordinates are taken relative to the map's own origin, so a map whose rectangle does
        // not start at (0, 0) still supplies its top-left 512 by 384 texels.
        if (v.Pix.empty() || !v.Rect.contains(v.Rect.x0 + x, v.Rect.y0 + y)) continue;
        std::memcpy(pixel(out, ox + x, maskSide + oy + y), &v.Pix[v.PixOffset(v.Rect.x0 + x, v.Rect.y0 + y)], 4);
      }
    }
  }
  // This runs after the copies above and overwrites only the depth tile; it also sets that tile's
  // alpha to 255.
  packWaterDepth(out, area);
  return out;
}

base::RGBA neutralControlPixels() {
  base::RGBA out(base::Rectangle{0, 0, controlWidth, controlHeight});
  for (int y = 0; y < controlHeight; ++y) {
    // The mask tile gets 0 (no dirt, stone or water), and every row below it gets 128, the neutral
    // variation value that sceneryTint maps to 0.
    const std::uint8_t v = y < maskSide ? 0 : 128;
    for (int x = 0; x < controlWidth; ++x) {
      std::uint8_t* p = pixel(out, x, y);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  // The depth tile: no water anywhere.
  for (int y = 0; y < variationHeight; ++y) {
    for (int x = 0; x < variationWidth; ++x) {
      // The depth tile lies inside the rows just set to 128, so it is cleared back to 0 (land)
      // here; alpha stays 255 from the first loop.
      std::uint8_t* p = pixel(out, variationWidth + x, maskSide + variationHeight + y);
      p[0] = p[1] = p[2] = 0;
    }
  }
  return out;
}

void packWaterDepth(base::RGBA& control, const world::Map& area) {
  constexpr int W = variationWidth, H = variationHeight;
  // Cell size in world units: an area 8192 by 6144 gives 16 by 16 units per cell.
  const double cx = area.Width / W, cy = area.Height / H;
  // The diagonal step weighs its true length, so a diagonal neighbour adds about 22.6 units for
  // 16-unit cells, not 16 or 32.
  const double cd = base::hypot(cx, cy);
  std::vector<double> d(static_cast<std::size_t>(W) * H);
  auto at = [&](int i, int j) -> double& { return d[static_cast<std::size_t>(j) * W + static_cast<std::size_t>(i)]; };
  for (int j = 0; j < H; ++j) {
    for (int i = 0; i < W; ++i) {
      // The water mask is sampled at each cell centre. Water cells start at the cap and land cells
      // at 0, so no distance can exceed waterDepthCap, and an area without land stays at the cap.
      at(i, j) = area.Mask(area.Water, (i + 0.5) * cx, (j + 0.5) * cy) >= 0.5 ? waterDepthCap : 0;
    }
  }
  // Two passes of a chamfer distance transform: down and right, then up and left.
  for (int j = 0; j < H; ++j) {
    // Forward pass: each cell takes the smaller of its own value and its left, upper, upper-left
    // and upper-right neighbours plus the step length, carrying distances down and to the right.
    for (int i = 0; i < W; ++i) {
      double v = at(i, j);
      if (i > 0) v = std::min(v, at(i - 1, j) + cx);
      if (j > 0) {
        v = std::min(v, at(i, j - 1) + cy);
        if (i > 0) v = std::min(v, at(i - 1, j - 1) + cd);
        if (i + 1 < W) v = std::min(v, at(i + 1, j - 1) + cd);
      }
      at(i, j) = v;
    }
  }
  // Backward pass, mirrored: it carries distances up and to the left from the right and lower
  // neighbours, so land on any side of a cell reaches it.
  for (int j = H - 1; j >= 0; --j) {
    for (int i = W - 1; i >= 0; --i) {
      double v = at(i, j);
      if (i + 1 < W) v = std::min(v, at(i + 1, j) + cx);
      if (j + 1 < H) {
        v = std::min(v, at(i, j + 1) + cy);
        if (i + 1 < W) v = std::min(v, at(i + 1, j + 1) + cd);
        if (i > 0) v = std::min(v, at(i - 1, j + 1) + cd);
      }
      at(i, j) = v;
    }
  }
  for (int j = 0; j < H; ++j) {
    for (int i = 0; i < W; ++i) {
      // A NaN-sized area leaves NaN distances; they count as land.
      const double code = std::round(at(i, j) * 255 / waterDepthCap);
      // Example: 16 units gives 16 × 255 / 192 = 21.25, rounded to 21; the cap of 192 gives 255.
      // The clamp only matters for values outside 0..cap.
      const auto v = static_cast<std::uint8_t>(std::isnan(code) ? 0 : std::clamp(code, 0.0, 255.0));
      // The depth tile starts at x = 512, y = 1024 + 384 = 1408.
      std::uint8_t* p = pixel(control, W + i, maskSide + H + j);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
}

base::RGBA minimapPixels(const world::Map& area) {
  base::RGBA out(base::Rectangle{0, 0, minimapWidth, minimapHeight});
  for (int j = 0; j < minimapHeight; ++j) {
    for (int i = 0; i < minimapWidth; ++i) {
      // Each minimap pixel samples the area at its centre; 256 pixels across a 1024-unit area puts
      // pixel 100 at x = 402.
      const double x = (i + 0.5) * area.Width / minimapWidth, y = (j + 0.5) * area.Height / minimapHeight;
      const double w = area.Mask(area.Water, x, y);
      rgb c;
      // Interiors blend only floor toward dark water. Outdoors, dirt goes over grass, stone over
      // that, and water last, so a full water mask hides everything beneath it.
      if (area.Interior) {
        c = blend(minimapFloor, minimapInteriorWater, w);
      } else {
        c = blend(minimapGrass, minimapDirt, area.Mask(area.Dirt, x, y));
        c = blend(c, minimapStone, area.Mask(area.Stone, x, y));
        c = blend(c, minimapWater, w);
      }
      std::uint8_t* p = pixel(out, i, j);
      p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g), p[2] = static_cast<std::uint8_t>(c.b);
      p[3] = 255;
    }
  }
  return out;
}

engine::ColorScale sceneryTint(const world::Map& area, const world::Object& object) {
  // The match is on the prefix only, so "trees" or "tree-pine" both count.
  if (!object.Asset.starts_with("tree")) return {};
  const base::RGBA& v = area.Variations[0];
  // Without a full 512 by 384 grass variation map, the tree keeps the default scale, as any
  // non-tree does.
  if (v.Pix.empty() || v.Rect.dx() < variationWidth || v.Rect.dy() < variationHeight) return {};
  auto clampTo = [](double f, double hi) { return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, hi); };
  // Maps the object's world position to texel space, shifted by half a texel so that texel centres
  // fall on whole numbers, then clamps it; NaN becomes 0. Example: X = 1000 in a 4096-wide area
  // gives 1000 / 4096 × 512 − 0.5 = 124.5.
  const double fx = clampTo(object.X / area.Width * variationWidth - 0.5, variationWidth - 1);
  const double fy = clampTo(object.Y / area.Height * variationHeight - 0.5, variationHeight - 1);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  // At the last row or column the second tap repeats the first, so the edge texel is extended
  // rather than read past the map.
  const int x1 = std::min(x0 + 1, variationWidth - 1), y1 = std::min(y0 + 1, variationHeight - 1);
  const float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
  float c[3];
  for (int ch = 0; ch < 3; ++ch) {
    auto tap = [&](int x, int y) {
      return static_cast<float>(v.Pix[v.PixOffset(v.Rect.x0 + x, v.Rect.y0 + y) + static_cast<std::size_t>(ch)]);
    };
    const float top = tap(x0, y0) * (1 - tx) + tap(x1, y0) * tx;
    const float bottom = tap(x0, y1) * (1 - tx) + tap(x1, y1) * tx;
    // Bilinear blend of the four taps, then byte 128 maps to 0, 255 to 1 and 1 to −1.
    c[ch] = ((top * (1 - ty) + bottom * ty) - 128.0f) / 127.0f;
  }
  const float r = c[0], g = c[1], b = c[2];
  // Blue scales overall brightness; red warms, and green shifts toward green. Example: r = 1, g =
  // 0, b = −1 gives k = 0.9 and a scale of (0.99, 0.9, 0.792, 1).
  const float k = 1 + 0.1f * b;
  return {k * (1 + 0.1f * r - 0.035f * g), k * (1 + 0.035f * g), k * (1 - 0.12f * r - 0.025f * g), 1};
}

base::RGBA contactShadowPixels() {
  base::RGBA out(base::Rectangle{0, 0, contactShadowWidth, contactShadowHeight});
  for (int y = 0; y < contactShadowHeight; ++y) {
    for (int x = 0; x < contactShadowWidth; ++x) {
      // Pixel centres are mapped into a unit ellipse centred at (64, 32) with radii 64 and 32.
      const double u = (x + 0.5 - 64) / 64, v = (y + 0.5 - 32) / 32;
      const double e = u * u + v * v;
      if (e >= 1) continue;
      const double f = 1 - e;
      // Only alpha is written; the colour bytes stay as constructed. Alpha falls off as 68 × (1 −
      // e)²; a central pixel has e ≈ 0.0003, which gives 67.96, truncated to 67.
      pixel(out, x, y)[3] = static_cast<std::uint8_t>(68 * f * f);
    }
  }
  return out;
}

}  // namespace client
