/*
 * Implements the rectangle, colour and raster operations declared in the header. Every colour
 * conversion first widens to 16-bit premultiplied channels in rgba16 and then narrows into the
 * target model. A raster either allocates zeroed storage through adoptBytes or adopts a caller's
 * bytes. PremultipliedCopy copies rows of an RGBA source directly and converts any other image
 * pixel by pixel through At.
 */
#include "internal/base/image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/core.h>

namespace base {

Rectangle Rectangle::intersect(const Rectangle& o) const {
  // Disjoint inputs give x0 >= x1 or y0 >= y1; such results become the zero rectangle, so every
  // empty intersection compares equal.
  Rectangle r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  if (r.empty()) return {};
  return r;
}

std::string Rectangle::str() const { return fmt::format("({},{})-({},{})", x0, y0, x1, y1); }

void Color::rgba16(std::uint32_t& r16, std::uint32_t& g16, std::uint32_t& b16, std::uint32_t& a16) const {
  switch (model) {
    case Model::Gray:
      // Multiplying a byte by 0x101 repeats it in both halves, mapping 0..255 exactly onto
      // 0..65535 (200 becomes 51400).
      r16 = g16 = b16 = static_cast<std::uint32_t>(r) * 0x101;
      a16 = 0xffff;
      return;
    case Model::RGBA:
      r16 = static_cast<std::uint32_t>(r) * 0x101;
      g16 = static_cast<std::uint32_t>(g) * 0x101;
      b16 = static_cast<std::uint32_t>(b) * 0x101;
      a16 = static_cast<std::uint32_t>(a) * 0x101;
      return;
    case Model::NRGBA: {
      a16 = static_cast<std::uint32_t>(a) * 0x101;
      // Straight colour is premultiplied here: r=255, a=128 gives a16 = 32896 and r16 =
      // 65535*32896/65535 = 32896.
      r16 = static_cast<std::uint32_t>(r) * 0x101 * a16 / 0xffff;
      g16 = static_cast<std::uint32_t>(g) * 0x101 * a16 / 0xffff;
      b16 = static_cast<std::uint32_t>(b) * 0x101 * a16 / 0xffff;
      return;
    }
  }
}

Color Color::convert(Model to) const {
  if (to == model) return *this;
  std::uint32_t r16 = 0, g16 = 0, b16 = 0, a16 = 0;
  rgba16(r16, g16, b16, a16);
  auto byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8); };
  switch (to) {
    case Model::Gray: {
      // The weights sum to 65536, so >>24 keeps the top byte of a 16-bit grey; opaque red gives
      // (19595*65535+32768)>>24 = 76.
      const std::uint32_t y = (19595 * r16 + 38470 * g16 + 7471 * b16 + (1u << 15)) >> 24;
      return gray(static_cast<std::uint8_t>(y));
    }
    case Model::RGBA:
      return rgba(byte(r16), byte(g16), byte(b16), byte(a16));
    case Model::NRGBA:
      if (a16 == 0xffff) return nrgba(byte(r16), byte(g16), byte(b16), 0xff);
      // The zero case also keeps the division below from dividing by a16 = 0.
      if (a16 == 0) return nrgba(0, 0, 0, 0);
      // Un-premultiplies: rgba(10,0,0,20) gives r16 2570 and a16 5140, so 2570*65535/5140 = 32767,
      // whose top byte is 127.
      return nrgba(byte(r16 * 0xffff / a16), byte(g16 * 0xffff / a16), byte(b16 * 0xffff / a16), byte(a16));
  }
  return *this;
}

void Raster::clear() {
  if (!Pix.empty()) std::memset(Pix.data(), 0, Pix.size());
}

void Raster::allocate(const Rectangle& r) {
  // An inverted rectangle is clamped to zero width or height at its own origin, so dx and dy are
  // never negative.
  Rect = r.empty() ? Rectangle{r.x0, r.y0, std::max(r.x0, r.x1), std::max(r.y0, r.y1)} : r;
  const auto w = static_cast<std::size_t>(Rect.dx());
  const auto h = static_cast<std::size_t>(Rect.dy());
  // Rejects a row width that Stride's int cannot hold, or a total byte count that would overflow
  // size_t, before allocating.
  if (w > 0 && h > 0 &&
      (w * bytesPerPixel_ > static_cast<std::size_t>(INT32_MAX) || h > SIZE_MAX / (w * bytesPerPixel_))) {
    throw std::length_error("image too large");
  }
  Stride = static_cast<int>(w * bytesPerPixel_);
  // The vector starts zero-filled; owner keeps it alive while Pix views its bytes.
  auto [holder, pix] = adoptBytes(std::vector<std::uint8_t>(w * h * bytesPerPixel_));
  owner = std::move(holder);
  Pix = pix;
}

void Raster::adopt(const Rectangle& r, std::span<std::uint8_t> pix, int stride, std::shared_ptr<void> keep) {
  // Stores the view as given, without checking that pix covers Rect at this stride.
  Rect = r;
  Pix = pix;
  Stride = stride;
  owner = std::move(keep);
}

Color Gray::At(int x, int y) const {
  if (!Rect.contains(x, y)) return Color::gray(0);
  return Color::gray(Pix[PixOffset(x, y)]);
}

RGBA PremultipliedCopy(const Image& img) {
  const Rectangle b = img.Bounds();
  RGBA out(b);
  if (b.empty()) return out;
  const auto row = static_cast<std::size_t>(b.dx()) * 4;
  // Rows are copied one at a time at each raster's own stride, which drops any padding of a wider
  // source view; out's stride is exactly dx*4, so its rows come out packed.
  if (const auto* rgba = dynamic_cast<const RGBA*>(&img)) {
    for (int y = b.y0; y < b.y1; ++y) std::memcpy(&out.Pix[out.PixOffset(b.x0, y)], &rgba->Pix[rgba->PixOffset(b.x0, y)], row);
    return out;
  }
  for (int y = b.y0; y < b.y1; ++y) {
    std::uint8_t* d = &out.Pix[out.PixOffset(b.x0, y)];
    for (int x = b.x0; x < b.x1; ++x, d += 4) {
      // Gray comes out opaque; NRGBA comes out premultiplied.
      const Color c = img.At(x, y).convert(Model::RGBA);
      d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
    }
  }
  return out;
}

Color RGBA::At(int x, int y) const {
  if (!Rect.contains(x, y)) return Color::rgba(0, 0, 0, 0);
  const auto* p = &Pix[PixOffset(x, y)];
  return Color::rgba(p[0], p[1], p[2], p[3]);
}

Color NRGBA::At(int x, int y) const {
  if (!Rect.contains(x, y)) return Color::nrgba(0, 0, 0, 0);
  const auto* p = &Pix[PixOffset(x, y)];
  return Color::nrgba(p[0], p[1], p[2], p[3]);
}

}  // namespace base
