#pragma once
// Fixtures of the world-rendering tests: pictures, an area folder in memory, GPU helpers.

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/png.h"
#include "internal/base/fs.h"
#include "internal/base/image.h"

namespace client::testing {

// A straight-alpha picture with smooth colour fields, fine noise and, when `alphaSteps`,
// every alpha level from transparent to opaque across it.
inline base::NRGBA picture(int w, int h, std::uint32_t seed, bool alphaSteps = false) {
  base::NRGBA img(base::Rectangle{0, 0, w, h});
  std::uint32_t s = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      const double grain = static_cast<double>(s % 32) - 16;
      auto ch = [&](double c) { return static_cast<std::uint8_t>(std::clamp(c + grain, 0.0, 255.0)); };
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = ch(128 + 120 * std::sin(5 * u + seed));
      p[1] = ch(128 + 110 * std::cos(4 * v + u));
      p[2] = ch(128 + 100 * std::sin(3 * u * v + 2 * seed));
      p[3] = alphaSteps ? static_cast<std::uint8_t>((x + y * w) * 255 / std::max(w * h - 1, 1)) : 255;
    }
  }
  return img;
}

// One colour all over.
inline base::NRGBA flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  base::NRGBA img(base::Rectangle{0, 0, w, h});
  for (std::size_t i = 0; i < img.Pix.size(); i += 4) {
    img.Pix[i] = r, img.Pix[i + 1] = g, img.Pix[i + 2] = b, img.Pix[i + 3] = a;
  }
  return img;
}

// The picture as a PNG file's bytes.
inline std::string pngOf(const base::NRGBA& img) {
  std::vector<std::uint8_t> premultiplied(img.Pix.size());
  for (std::size_t i = 0; i < img.Pix.size(); i += 4) {
    const base::Color c = base::Color::nrgba(img.Pix[i], img.Pix[i + 1], img.Pix[i + 2], img.Pix[i + 3])
                              .convert(base::Model::RGBA);
    premultiplied[i] = c.r, premultiplied[i + 1] = c.g, premultiplied[i + 2] = c.b, premultiplied[i + 3] = c.a;
  }
  return engine::encodePng(img.Rect.dx(), img.Rect.dy(), premultiplied).value();
}

// A file system in memory of the given files.
inline std::shared_ptr<const base::fs::FS> filesOf(std::map<std::string, std::string, std::less<>> files) {
  return std::make_shared<const base::fs::MemoryFS>(std::move(files));
}

}  // namespace client::testing
