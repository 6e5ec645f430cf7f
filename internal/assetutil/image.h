#pragma once
// Plain 4-byte-per-pixel rasters as the artwork rebuilds read and write them on the CPU.
//
// `ImageView` and `MutableImageView` look at pixels that someone else owns (a decoded
// master, a GPU upload buffer); `Image` owns its pixels. Every raster lies on the integer
// pixel grid at its own rectangle, which need not start at (0, 0): a window cut out of a
// larger picture keeps that picture's coordinates. Nothing here draws, blends or decodes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "internal/base/error.h"

namespace assetutil {

// A size or a point on the pixel grid.
struct Point {
  int x = 0, y = 0;
  friend bool operator==(Point, Point) = default;
};

// A half-open rectangle [x0, x1) by [y0, y1).
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  // Sides in 64 bits, so that no rectangle's extent overflows.
  std::int64_t width() const { return std::int64_t{x1} - x0; }
  std::int64_t height() const { return std::int64_t{y1} - y0; }
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  // True when r lies inside this rectangle (an empty r lies inside every rectangle).
  bool contains(const Rect& r) const { return r.empty() || (x0 <= r.x0 && r.x1 <= x1 && y0 <= r.y0 && r.y1 <= y1); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How a raster's colour bytes relate to its alpha byte.
enum class Alpha : std::uint8_t {
  Premultiplied,  // colour already multiplied by alpha
  Straight,       // colour not multiplied by alpha
};

// A read-only look at red, green, blue and alpha bytes: pixel (x, y) of rect starts at
// pix + (y - rect.y0) * stride + (x - rect.x0) * 4.
struct ImageView {
  const std::uint8_t* pix = nullptr;
  std::ptrdiff_t stride = 0;
  Rect rect;
  Alpha alpha = Alpha::Premultiplied;

  const std::uint8_t* row(int y) const { return pix + (y - rect.y0) * stride; }
};

// A writable look at premultiplied red, green, blue and alpha bytes, laid out as in ImageView.
struct MutableImageView {
  std::uint8_t* pix = nullptr;
  std::ptrdiff_t stride = 0;
  Rect rect;

  std::uint8_t* row(int y) const { return pix + (y - rect.y0) * stride; }
};

// A raster that owns its bytes, rows of rect.width() * 4 bytes with no gap.
struct Image {
  Rect rect;
  std::ptrdiff_t stride = 0;
  Alpha alpha = Alpha::Premultiplied;
  std::vector<std::uint8_t> pix;

  // A transparent raster over r (an empty r gives an empty raster); fails when the raster
  // would be too large to address.
  static base::Result<Image> make(const Rect& r, Alpha alpha = Alpha::Premultiplied);

  ImageView view() const { return {pix.data(), stride, rect, alpha}; }
  MutableImageView mutableView() { return {pix.data(), stride, rect}; }
  std::uint8_t* pixel(int x, int y) { return pix.data() + (y - rect.y0) * stride + (x - rect.x0) * 4; }
  const std::uint8_t* pixel(int x, int y) const { return pix.data() + (y - rect.y0) * stride + (x - rect.x0) * 4; }
};

}  // namespace assetutil
