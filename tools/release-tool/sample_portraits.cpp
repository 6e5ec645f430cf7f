// The sample's character portraits: each player class's unarmed figure at rest, posed by the
// same sampler the client uses and rasterised here on the processor for the eight facings
// with a depth buffer and two-by-two supersampling. Garments, skin and hair are painted in a
// light neutral tone and marked in the clothing mask (weight 15 in the nibble of their
// palette entry), so that the clothing shader colours them as it colours the 3D figures.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "game/character3d/pose.h"
#include "tools/release-tool/sample.h"
#include "tools/release-tool/sample_atlas.h"

namespace releasetool {
namespace {

constexpr int side = 256, facings = 8;
// The class animations' frame: 32 pixels per foot, feet at (128, 232).
constexpr double pixelsPerUnit = 32.0 / 16, anchorX = 128, anchorY = 232;
constexpr int supersample = 2;

// What one sample of the picture holds.
struct sample {
  float depth = -1e30f;
  std::array<float, 3> colour{};
  int region = -1;  // -1: texture or own colour (no mask), 0..7 palette entry
  bool covered = false;
};

// The colour of one triangle lit from the upper left front, linear RGB.
std::array<float, 3> shade(const std::array<float, 3>& base, const std::array<float, 3>& normal) {
  const double lx = -0.45, ly = 0.55, lz = 0.7;
  const double l = std::sqrt(lx * lx + ly * ly + lz * lz);
  const double d = std::max(0.0, (normal[0] * lx + normal[1] * ly + normal[2] * lz) / l);
  const float k = static_cast<float>(0.38 + 0.62 * d);
  return {base[0] * k, base[1] * k, base[2] * k};
}

float toLinear(std::uint8_t c) {
  const double v = c / 255.0;
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

std::uint8_t toSRGB(float v) {
  const double x = std::clamp<double>(v, 0, 1);
  const double s = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(s * 255));
}

}  // namespace

void paintFigure(const character3d::mesh& m, const base::NRGBA& texture, const figureFrame& frame, base::NRGBA& body,
                 base::NRGBA& mask, base::Point at) {
  character3d::animator a(m);
  paintFigure(a, texture, frame, body, mask, at);
}

void paintFigure(character3d::animator& a, const base::NRGBA& texture, const figureFrame& frame, base::NRGBA& body,
                 base::NRGBA& mask, base::Point at) {
  const character3d::mesh& m = a.source();
  const int side = frame.side;
  a.view = {frame.pixelsPerUnit * supersample, frame.anchorX * supersample, frame.anchorY * supersample, -2000, 4000};
  if (!a.selectClip(frame.clip)) (void)a.selectClip("idle");
  const int n = side * supersample;
  std::vector<sample> samples(static_cast<std::size_t>(n) * n);
  const base::Rectangle tb = texture.Rect;
  {
    a.samplePhase(frame.facing, frame.phase);
    for (std::size_t t = 0; t + 2 < m.Indices.size(); t += 3) {
      const engine::Vertex* v[3];
      for (int k = 0; k < 3; ++k) v[k] = &a.vertices[static_cast<std::size_t>(m.Indices[t + static_cast<std::size_t>(k)])];
      const auto i0 = static_cast<std::size_t>(m.Indices[t]);
      const int region = m.Regions.empty() ? -1 : static_cast<int>(m.Regions[i0]);
      std::array<float, 3> base{0.82f, 0.82f, 0.82f};  // neutral under the garment colours
      if (region == 8) {
        base = {static_cast<float>(m.Colors[i0][0]), static_cast<float>(m.Colors[i0][1]),
                static_cast<float>(m.Colors[i0][2])};
      } else if (region < 0) {
        double u = 0, w = 0;
        for (int k = 0; k < 3; ++k) {
          const auto& r = m.Vertices[static_cast<std::size_t>(m.Indices[t + static_cast<std::size_t>(k)])];
          u += r[6] / 3, w += r[7] / 3;
        }
        const int tx = std::clamp(static_cast<int>(u * tb.dx()), 0, tb.dx() - 1);
        const int ty = std::clamp(static_cast<int>(w * tb.dy()), 0, tb.dy() - 1);
        const std::uint8_t* p = &texture.Pix[texture.PixOffset(tb.x0 + tx, tb.y0 + ty)];
        base = {toLinear(p[0]), toLinear(p[1]), toLinear(p[2])};
      }
      std::array<float, 3> normal{};
      for (int k = 0; k < 3; ++k) {
        normal[0] += v[k]->custom0, normal[1] += v[k]->custom1, normal[2] += v[k]->custom2;
      }
      const float len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
      if (len > 0) normal = {normal[0] / len, normal[1] / len, normal[2] / len};
      const std::array<float, 3> colour = shade(base, normal);
      // Edge functions over the triangle's pixel box.
      const double x0 = v[0]->dstX, y0 = v[0]->dstY, x1 = v[1]->dstX, y1 = v[1]->dstY, x2 = v[2]->dstX,
                   y2 = v[2]->dstY;
      const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
      if (std::abs(area) < 1e-12) continue;
      const int minX = std::max(0, static_cast<int>(std::floor(std::min({x0, x1, x2}))));
      const int maxX = std::min(n - 1, static_cast<int>(std::ceil(std::max({x0, x1, x2}))));
      const int minY = std::max(0, static_cast<int>(std::floor(std::min({y0, y1, y2}))));
      const int maxY = std::min(n - 1, static_cast<int>(std::ceil(std::max({y0, y1, y2}))));
      for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
          const double px = x + 0.5, py = y + 0.5;
          const double w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
          const double w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
          const double w2 = 1 - w0 - w1;
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          const float depth = static_cast<float>(w0 * v[0]->custom3 + w1 * v[1]->custom3 + w2 * v[2]->custom3);
          sample& s = samples[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)];
          if (depth <= s.depth) continue;  // larger depth is nearer the viewer
          s = {depth, colour, region >= 0 && region <= 7 ? region : -1, true};
        }
      }
    }
    // Resolve: average colour and coverage; the mask takes the most covering garment entry.
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        std::array<float, 3> sum{};
        std::array<int, 8> regions{};
        int covered = 0;
        for (int sy = 0; sy < supersample; ++sy) {
          for (int sx = 0; sx < supersample; ++sx) {
            const sample& s = samples[static_cast<std::size_t>(y * supersample + sy) * n +
                                      static_cast<std::size_t>(x * supersample + sx)];
            if (!s.covered) continue;
            ++covered;
            for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += s.colour[static_cast<std::size_t>(k)];
            if (s.region >= 0) ++regions[static_cast<std::size_t>(s.region)];
          }
        }
        if (covered == 0) continue;
        const int px = at.x + x, py = at.y + (frame.mirrored ? side - 1 - y : y);
        std::uint8_t* b = &body.Pix[body.PixOffset(px, py)];
        for (int k = 0; k < 3; ++k) b[k] = toSRGB(sum[static_cast<std::size_t>(k)] / static_cast<float>(covered));
        b[3] = static_cast<std::uint8_t>(covered * 255 / (supersample * supersample));
        const auto most = std::max_element(regions.begin(), regions.end());
        if (*most == 0) continue;
        // Weight 15: low nibbles boots, shirt, pants, cowl; high nibbles gloves, skin, bracers, hair.
        const auto entry = static_cast<int>(most - regions.begin());
        std::uint8_t* mk = &mask.Pix[mask.PixOffset(px, py)];
        mk[entry % 4] = static_cast<std::uint8_t>(entry < 4 ? 0x0f : 0xf0);
      }
    }
  }
}

namespace {

// The portrait body (straight RGBA) and mask of one class.
std::pair<base::NRGBA, base::NRGBA> paintPortrait(const character3d::mesh& m, const base::NRGBA& texture) {
  base::NRGBA body(base::Rectangle{0, 0, side, side * facings}), mask(base::Rectangle{0, 0, side, side * facings});
  for (int facing = 0; facing < facings; ++facing) {
    paintFigure(m, texture, {"idle", 0, facing, pixelsPerUnit, anchorX, anchorY, side, false}, body, mask,
                {0, facing * side});
  }
  return {std::move(body), std::move(mask)};
}

}  // namespace

void addPortraits(SampleRelease& r) {
  for (const char* cls : {"ranger", "wizard", "rogue"}) {
    const auto [body, mask] = paintPortrait(sampleCharacterMesh(cls), sampleCharacterTexture());
    const std::string base = std::string("assets/portraits/") + cls;
    r.addImage("characters.pak", base + "-body.png", assetpack::PixelNRGBA, side, side * facings, rasterBytes(body));
    r.addImage("characters.pak", base + "-mask.png", assetpack::PixelMask, side, side * facings, rasterBytes(mask));
  }
}

}  // namespace releasetool
