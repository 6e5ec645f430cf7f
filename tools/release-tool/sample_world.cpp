// Artwork of the world renderer in the sample release: the shared wanderer and the
// cottage's floor.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "tools/release-tool/sample.h"
#include "tools/release-tool/sample_atlas.h"

namespace releasetool {

using assetpack::PixelCompact;

void drawWanderer(base::NRGBA& img) {
  const int w = img.Bounds().dx(), h = img.Bounds().dy();
  auto fill = [&](double cx, double cy, double rx, double ry, std::array<std::uint8_t, 3> c) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double u = (x + 0.5 - cx * w) / (rx * w), v = (y + 0.5 - cy * h) / (ry * h);
        if (u * u + v * v > 1) continue;
        std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      }
    }
  };
  fill(0.36, 0.86, 0.12, 0.14, {70, 52, 38});   // boots
  fill(0.64, 0.86, 0.12, 0.14, {70, 52, 38});
  fill(0.5, 0.56, 0.36, 0.3, {96, 110, 78});    // cloak
  fill(0.5, 0.2, 0.2, 0.11, {222, 190, 160});   // face
  fill(0.5, 0.15, 0.24, 0.08, {120, 76, 50});   // hood
}

void addWorldArtwork(SampleRelease& r) {
  base::NRGBA wanderer(base::Rectangle{0, 0, wandererWidth, wandererHeight});
  drawWanderer(wanderer);
  r.addImage("base.pak", "assets/wanderer.png", PixelCompact, wandererWidth, wandererHeight, compactBytes(wanderer));
}

namespace {

// A steady pseudo-random value in 0..1 for a pair of whole numbers.
double scatter(int a, int b) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<double>(h % 1000) / 999.0;
}

// The colour of the hearth's stone apron at a pixel: flagstones laid in rows, ringed by a
// kerb of larger stones, grey mortar between them, darkened by soot toward the hearth's
// mouth. (u, v) is the pixel's place in the half oval (u across, -1..1; v down, 0..1) and
// e its distance from the middle of the top, 1 on the edge.
std::array<double, 3> apronStone(int x, int y, double u, double v, double e, double rx, double ry) {
  constexpr std::array<double, 3> mortar{86, 80, 74};
  double shade = 1;
  if (e > 0.82) {
    // The kerb: one stone for every twentieth of the half turn.
    const double turn = std::atan2(v, u) / 3.141592653589793 * 20;
    const int stone = static_cast<int>(std::floor(turn));
    const double along = (turn - stone) * 3.141592653589793 / 20 * e * std::min(rx, ry);
    if (along < 1 || (e - 0.82) * std::min(rx, ry) < 1.2) return mortar;
    shade = 0.8 + 0.12 * scatter(stone, 7);
  } else {
    // Flagstones of staggered lengths, row by row.
    const int row = y / 9;
    const int length = 13 + (row * 5) % 8;
    const int offset = (row * 11) % length;
    const int slab = (x + offset) / length;
    if (y % 9 == 0 || (x + offset) % length == 0) return mortar;
    shade = 0.88 + 0.16 * scatter(row, slab);
  }
  const double grain = 4 * std::sin(x * 0.9 + y * 1.7) * std::sin(x * 0.37 - y * 0.61);
  const double soot = 1 - 0.35 * std::max(0.0, 1 - v / 0.45) * std::max(0.0, 1 - std::abs(u) / 0.7);
  return {(148 * shade + grain) * soot, (142 * shade + grain) * soot, (132 * shade + grain) * soot};
}

}  // namespace

base::NRGBA cottageFloor(int width, int height) {
  base::NRGBA img(base::Rectangle{0, 0, width, height});
  const int board = std::max(height / 12, 2);
  // The hearth's stone apron: a half oval at the middle of the top, where the boards stop.
  const double rx = 0.122 * width, ry = 0.21 * height;
  for (int y = 0; y < height; ++y) {
    const int row = y / board;
    // Boards of different lengths, their ends staggered from row to row.
    const int length = width / 3 + (row * 37) % (width / 4 + 1);
    const int offset = (row * 53) % length;
    for (int x = 0; x < width; ++x) {
      const bool seam = y % board == 0 || (x + offset) % length == 0;
      const double grain = 0.5 + 0.5 * std::sin((x + row * 17) * 0.21 + std::sin(y * 0.9 + row) * 1.7);
      const double shade = 0.86 + 0.14 * ((row * 7919) % 5) / 4.0;
      // Worn lighter in the middle, where people walk.
      const double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
      const double wear = 0.12 * std::max(0.0, 1 - 4 * (u * u + v * v));
      double r = 132 * shade + 14 * grain, g = 94 * shade + 9 * grain, b = 60 * shade + 5 * grain;
      r += 60 * wear, g += 48 * wear, b += 34 * wear;
      if (seam) r *= 0.55, g *= 0.55, b *= 0.55;
      // The apron covers the boards, its edge blended over the pixel it crosses.
      const double ax = (x + 0.5 - width / 2.0) / rx, ay = (y + 0.5) / ry;
      const double e = std::sqrt(ax * ax + ay * ay);
      const double slope = e > 0 ? std::sqrt(ax * ax / (rx * rx) + ay * ay / (ry * ry)) / e : 1;
      const double cover = std::clamp((1 - e) / slope + 0.5, 0.0, 1.0);
      if (cover > 0) {
        const auto stone = apronStone(x, y, ax, ay, e, rx, ry);
        r += (stone[0] - r) * cover, g += (stone[1] - g) * cover, b += (stone[2] - b) * cover;
      }
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
      p[3] = 255;
    }
  }
  return img;
}

base::NRGBA cottageRug(int width, int height) {
  base::NRGBA img(base::Rectangle{0, 0, width, height});
  const double fringe = 0.035 * width, border = 0.1 * height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Distance inward from the woven edge (the fringe lies outside it, left and right).
      const double in = std::min({px - fringe, width - fringe - px, py, height - py});
      // The weave: a fine cross-hatch that keeps the field from looking flat.
      const double weave = 0.92 + 0.08 * ((x / 2 + y / 2) % 2);
      double r = 0, g = 0, b = 0;
      if (in < 0) {
        // Fringe: cream threads with gaps of the floor-coloured shadow between them.
        const bool thread = x % 3 != 0;
        r = thread ? 226 : 120, g = thread ? 214 : 96, b = thread ? 184 : 70;
      } else if (in < border * 0.35 || (in > border * 0.8 && in < border)) {
        r = 52, g = 30, b = 34;  // the dark outer and inner border lines
      } else if (in < border) {
        // Between the lines a band of cream lozenges on indigo.
        const double along = (py < border || height - py < border) ? px : py * 2;
        const double phase = std::fmod(along, 24.0) - 12, depth = in - border * 0.575;
        const bool lozenge = std::abs(phase) / 12 + std::abs(depth) / (border * 0.225) < 1;
        r = lozenge ? 232 : 44, g = lozenge ? 214 : 52, b = lozenge ? 170 : 104;
      } else {
        // The madder-red field, a shade darker toward its middle, with a cream-ringed medallion.
        const double u = (px - width / 2.0) / (width / 2.0 - fringe - border);
        const double v = (py - height / 2.0) / (height / 2.0 - border);
        const double m = std::abs(u) * 2.2 + std::abs(v) * 1.1;
        const double shade = 1 - 0.12 * std::max(0.0, 1 - (u * u + v * v));
        r = 160 * shade, g = 44 * shade, b = 40 * shade;
        if (m < 0.72) r = 58, g = 60, b = 112;                  // the medallion's indigo heart
        if (m >= 0.72 && m < 0.86) r = 232, g = 210, b = 164;   // its cream ring
        if (m < 0.3) r = 214, g = 150, b = 60;                  // a saffron centre
      }
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = static_cast<std::uint8_t>(std::clamp(r * weave, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g * weave, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b * weave, 0.0, 255.0));
      p[3] = 255;
    }
  }
  return img;
}

}  // namespace releasetool
