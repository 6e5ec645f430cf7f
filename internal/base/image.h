#pragma once
// Raster images in memory, as the artwork code decodes, converts and hands them around.
//
// `Image` is the read interface every picture offers (its bounds, its colour model and the
// colour at a point); `Gray`, `RGBA` (premultiplied) and `NRGBA` (straight alpha) are the
// three byte rasters behind it. Other image kinds (compact textures, pose atlases) implement
// `Image` in their own packages. Colour models convert as the usual 16-bit premultiplied
// conversion does, so a picture reads the same whatever its storage.
//
// A raster's pixels may be owned by the raster or adopted from another buffer (a decoded
// pack entry) without copying: `Pix` views the bytes and `owner` keeps them alive.
// Nothing here touches the GPU or decodes a file format.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

// A point on the integer pixel grid.
struct Point {
  int x = 0, y = 0;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(Point, Point) = default;
};

// A half-open rectangle [x0, x1) by [y0, y1).
struct Rectangle {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  int dx() const { return x1 - x0; }
  int dy() const { return y1 - y0; }
  Point min() const { return {x0, y0}; }
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  bool contains(Point p) const { return contains(p.x, p.y); }
  // True when every point of this rectangle lies in s (an empty rectangle lies in every one).
  bool in(const Rectangle& s) const { return empty() || (s.x0 <= x0 && x1 <= s.x1 && s.y0 <= y0 && y1 <= s.y1); }
  // The common part of the two, or an empty rectangle.
  Rectangle intersect(const Rectangle& o) const;
  // The rectangle moved by p.
  Rectangle add(Point p) const { return {x0 + p.x, y0 + p.y, x1 + p.x, y1 + p.y}; }
  // "(x0,y0)-(x1,y1)".
  std::string str() const;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// The colour models of the rasters: 8-bit grey, premultiplied and straight 8-bit RGBA.
enum class Model : std::uint8_t { Gray, RGBA, NRGBA };

// One colour in a model's own representation (for Gray, r holds the grey level).
struct Color {
  Model model = Model::NRGBA;
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  static Color gray(std::uint8_t y) { return {Model::Gray, y, y, y, 255}; }
  static Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {Model::RGBA, r, g, b, a};
  }
  static Color nrgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {Model::NRGBA, r, g, b, a};
  }

  // Premultiplied 16-bit channels (0..65535), as every conversion starts from.
  void rgba16(std::uint32_t& r16, std::uint32_t& g16, std::uint32_t& b16, std::uint32_t& a16) const;
  // The colour converted to another model.
  Color convert(Model to) const;
  friend bool operator==(const Color&, const Color&) = default;
};

// Anything that can be read as a picture.
class Image {
 public:
  virtual ~Image() = default;
  virtual Rectangle Bounds() const = 0;
  virtual Model ColorModel() const = 0;
  // The colour at (x, y) in the image's model; points outside the bounds are transparent.
  virtual Color At(int x, int y) const = 0;
};

// The shared body of the three byte rasters.
class Raster : public Image {
 public:
  std::span<std::uint8_t> Pix;  // the bytes, rows of Stride bytes from Rect's top-left
  int Stride = 0;
  Rectangle Rect;
  std::shared_ptr<void> owner;  // keeps Pix alive

  Rectangle Bounds() const override { return Rect; }
  // Byte offset of (x, y) in Pix; the point must lie inside Rect.
  std::size_t PixOffset(int x, int y) const {
    return static_cast<std::size_t>(y - Rect.y0) * static_cast<std::size_t>(Stride) +
           static_cast<std::size_t>(x - Rect.x0) * bytesPerPixel_;
  }
  int bytesPerPixel() const { return static_cast<int>(bytesPerPixel_); }
  // Sets every byte to 0.
  void clear();
  // Raster sizes are the caller's to bound; a raster too large to address throws
  // std::length_error, as an allocation failure would.

 protected:
  explicit Raster(std::size_t bpp) : bytesPerPixel_(bpp) {}
  void allocate(const Rectangle& r);
  void adopt(const Rectangle& r, std::span<std::uint8_t> pix, int stride, std::shared_ptr<void> owner);

 private:
  std::size_t bytesPerPixel_;
};

// 8-bit grey, one byte per pixel.
class Gray : public Raster {
 public:
  Gray() : Raster(1) {}
  // A new raster of zeros.
  explicit Gray(const Rectangle& r) : Raster(1) { allocate(r); }
  // A raster over bytes kept alive by owner (no copy).
  Gray(const Rectangle& r, std::span<std::uint8_t> pix, int stride, std::shared_ptr<void> owner) : Raster(1) {
    adopt(r, pix, stride, std::move(owner));
  }
  Model ColorModel() const override { return Model::Gray; }
  Color At(int x, int y) const override;
};

// Red, green, blue and alpha bytes, colour premultiplied by alpha.
class RGBA : public Raster {
 public:
  RGBA() : Raster(4) {}
  explicit RGBA(const Rectangle& r) : Raster(4) { allocate(r); }
  RGBA(const Rectangle& r, std::span<std::uint8_t> pix, int stride, std::shared_ptr<void> owner) : Raster(4) {
    adopt(r, pix, stride, std::move(owner));
  }
  Model ColorModel() const override { return Model::RGBA; }
  Color At(int x, int y) const override;
};

// Red, green, blue and alpha bytes, colour not premultiplied.
class NRGBA : public Raster {
 public:
  NRGBA() : Raster(4) {}
  explicit NRGBA(const Rectangle& r) : Raster(4) { allocate(r); }
  NRGBA(const Rectangle& r, std::span<std::uint8_t> pix, int stride, std::shared_ptr<void> owner) : Raster(4) {
    adopt(r, pix, stride, std::move(owner));
  }
  Model ColorModel() const override { return Model::NRGBA; }
  Color At(int x, int y) const override;
};

// The picture as a new premultiplied RGBA raster of the same bounds, rows packed top to
// bottom (its Pix is the bytes an upload wants): a premultiplied raster copied as it stands,
// anything else through the standard colour conversion.
RGBA PremultipliedCopy(const Image& img);

// Wraps a byte buffer as shared pixel storage: returns the owner and a view of its bytes.
template <class Buffer>
std::pair<std::shared_ptr<void>, std::span<std::uint8_t>> adoptBytes(Buffer&& buffer) {
  auto holder = std::make_shared<std::decay_t<Buffer>>(std::forward<Buffer>(buffer));
  auto* data = reinterpret_cast<std::uint8_t*>(holder->data());
  return {holder, std::span<std::uint8_t>(data, holder->size())};
}

}  // namespace base
