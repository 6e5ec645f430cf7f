/*
 * Implements the layout arithmetic of pose atlases and two ways of reading an atlas as its full
 * sheet: At maps one sheet pixel to its packed cell, while Restore copies a whole cell into a
 * raster made by Scratch. Layout values are 64-bit and may arrive unchecked, so every derived
 * coordinate goes through the saturating add, sub and mul and then sat to the int range instead of
 * wrapping. A sheet point (x, y) becomes frame index (y / frame height) × SourceColumns + x /
 * frame width, and that index picks packed cell (index mod Columns, index / Columns).
 */
#include "internal/poseatlas/poseatlas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "internal/compacttex/compacttex.h"

namespace poseatlas {
namespace {

// Layout values as picture coordinates: saturated to the int range (a layout is checked only
// when its atlas is made, so any 64-bit value may arrive here).
int sat(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Sum, difference and product of layout values, saturated to the 64-bit range.
std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // On overflow the true sum lies past the bound in b's direction: only a positive b can overflow
  // upward, so INT64_MAX + 1 gives INT64_MAX.
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  // Subtracting a negative b can only overflow upward, and a positive b only downward.
  return b < 0 ? INT64_MAX : INT64_MIN;
}
std::int64_t mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  // Equal signs mean the true product is positive, so it saturates to INT64_MAX; mixed signs
  // saturate to INT64_MIN.
  return (a < 0) == (b < 0) ? INT64_MAX : INT64_MIN;
}

// ceil(count / perRow) for a layout count; 0 for a non-positive count or divisor.
std::int64_t rowsOf(std::int64_t count, std::int64_t perRow) {
  if (perRow <= 0 || count <= 0) return 0;
  // Rounds up without adding perRow - 1 first, which could overflow: 5 frames at 3 per row give 1
  // + 1 = 2 rows.
  return count / perRow + (count % perRow != 0 ? 1 : 0);
}

// Copies the part of picture rectangle src (clipped to the picture) to dst at dstOrigin.
void copyInto(const base::Image& src, base::Rectangle from, base::Raster& dst, base::Point dstOrigin) {
  // Clip against the source picture, then against the destination.
  base::Rectangle s = from.intersect(src.Bounds());
  if (s.empty()) return;
  // If clipping moved the source's start, the destination origin moves by the same offset.
  base::Point at = dstOrigin + (s.min() - from.min());
  base::Rectangle d = base::Rectangle{at.x, at.y, at.x + s.dx(), at.y + s.dy()}.intersect(dst.Bounds());
  if (d.empty()) return;
  // Shrinking s to the destination clip keeps both rectangles the same size, so the loops below
  // index them with the same offsets.
  s = d.add(s.min() - at);
  at = d.min();

  // A compact texture copied into a straight RGBA raster decodes itself; any other destination
  // takes the per-pixel path.
  if (const auto* c = dynamic_cast<const compacttex::Source*>(&src)) {
    if (auto* n = dynamic_cast<base::NRGBA*>(&dst)) {
      c->CopyNRGBA(*n, d, s.min());
      return;
    }
  }
  // With the same model and pixel size, each row is copied as raw bytes, dx × bytes per pixel at a
  // time.
  if (const auto* r = dynamic_cast<const base::Raster*>(&src);
      r != nullptr && r->ColorModel() == dst.ColorModel() && r->bytesPerPixel() == dst.bytesPerPixel()) {
    const auto rowBytes = static_cast<std::size_t>(s.dx()) * static_cast<std::size_t>(dst.bytesPerPixel());
    for (int y = 0; y < s.dy(); ++y) {
      std::memcpy(&dst.Pix[dst.PixOffset(at.x, at.y + y)], &r->Pix[r->PixOffset(s.x0, s.y0 + y)], rowBytes);
    }
    return;
  }
  // Any other pairing: convert pixel by pixel into the scratch's model.
  const base::Model model = dst.ColorModel();
  for (int y = 0; y < s.dy(); ++y) {
    for (int x = 0; x < s.dx(); ++x) {
      const base::Color c = src.At(s.x0 + x, s.y0 + y).convert(model);
      std::uint8_t* p = &dst.Pix[dst.PixOffset(at.x + x, at.y + y)];
      // A gray raster takes one byte per pixel, the converted value's red; other models are
      // written as four bytes.
      if (model == base::Model::Gray) {
        p[0] = c.r;
      } else {
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
      }
    }
  }
}

}  // namespace

base::Rectangle Layout::Rect() const { return {sat(Crop[0]), sat(Crop[1]), sat(Crop[2]), sat(Crop[3])}; }

base::Rectangle Layout::Bounds() const {
  // For the test fixture's 4 by 3 frames, 3 sheet columns and 5 frames: 4 × 3 = 12 wide and 3 ×
  // ceil(5 / 3) = 6 high.
  return {0, 0, sat(mul(Frame[0], SourceColumns)), sat(mul(Frame[1], rowsOf(Count, SourceColumns)))};
}

base::Rectangle Layout::Cell(int i) const {
  // Without columns there is no grid; returning here also keeps i % Columns from dividing by zero.
  if (Columns <= 0) return {};
  const std::int64_t cw = sub(Crop[2], Crop[0]);
  const std::int64_t ch = sub(Crop[3], Crop[1]);
  // Cell 3 with 2 columns and a 2 by 2 crop is column 1, row 1: (2,2)-(4,4).
  const std::int64_t x = mul(i % Columns, cw);
  const std::int64_t y = mul(i / Columns, ch);
  return {sat(x), sat(y), sat(add(x, cw)), sat(add(y, ch))};
}

base::Rectangle Layout::PackedBounds() const {
  const std::int64_t cw = sub(Crop[2], Crop[0]);
  const std::int64_t ch = sub(Crop[3], Crop[1]);
  return {0, 0, sat(mul(cw, Columns)), sat(mul(ch, rowsOf(Count, Columns)))};
}

base::Status Layout::Validate() const {
  // Each bound is compared as a 64-bit value, so a count of 2^32 + 5 is refused as it stands, not
  // through its low bits.
  const bool ok = Frame[0] >= 1 && Frame[0] <= kMaxFrameSide && Frame[1] >= 1 && Frame[1] <= kMaxFrameSide &&
                  Count >= 1 && Count <= kMaxCount && Columns >= 1 && Columns <= Count && SourceColumns >= 1 &&
                  SourceColumns <= kMaxSourceColumns && Crop[0] < Crop[2] && Crop[1] < Crop[3] && Crop[0] >= 0 &&
                  Crop[1] >= 0 && Crop[2] <= Frame[0] && Crop[3] <= Frame[1];
  if (!ok) return base::failf("invalid pose atlas layout");
  return {};
}

base::Result<Source> New(std::shared_ptr<const base::Image> pixels, const Layout& layout) {
  if (auto s = layout.Validate(); !s) return base::fail(s.error());
  // There are no bounds to report for a null picture, so the message shows an empty rectangle at
  // the origin.
  if (pixels == nullptr)
    return base::failf("packed atlas dimensions (0,0)-(0,0), want {}", layout.PackedBounds().str());
  const base::Rectangle want = layout.PackedBounds();
  // The picture must also start at (0, 0): the right size placed at (1,0)-(5,6) is refused.
  if (pixels->Bounds() != want) {
    return base::failf("packed atlas dimensions {}, want {}", pixels->Bounds().str(), want.str());
  }
  Source s;
  s.Pixels = std::move(pixels);
  s.Layout = layout;
  return s;
}

base::Color Source::At(int x, int y) const {
  // Transparent is given in the packed picture's own model, so a gray atlas answers gray 0.
  const base::Color transparent = base::Color::nrgba(0, 0, 0, 0).convert(Pixels->ColorModel());
  const int fw = sat(Layout.Frame[0]), fh = sat(Layout.Frame[1]);
  // Non-positive frame sides return here, before the divisions below.
  if (!Layout.Bounds().contains(x, y) || fw <= 0 || fh <= 0) return transparent;
  // (5, 4) with 4 by 3 frames lies in sheet row 1, column 1, so its index is 1 × 3 + 1 = 4.
  const std::int64_t index = add(mul(y / fh, Layout.SourceColumns), x / fw);
  const base::Point in{x % fw, y % fh};
  if (index >= Layout.Count || !Layout.Rect().contains(in)) return transparent;
  // Cell origin plus the offset within the crop: (5, 4) has in = (1, 1) and crop origin (1, 1),
  // and cell 4 starts at (0, 4), so p = (0, 4).
  const base::Point p = Layout.Cell(static_cast<int>(index)).min() + (in - Layout.Rect().min());
  // A Source built without New may hold a picture smaller than its layout; cells beyond it read as
  // transparent.
  if (!Pixels->Bounds().contains(p)) return transparent;
  return Pixels->At(p.x, p.y);
}

std::unique_ptr<base::Raster> Scratch(const base::Image& img, base::Point size) {
  const base::Image* picture = &img;
  // An atlas is looked through to its packed picture, so the stored pixel kind decides the
  // scratch's kind.
  if (const auto* atlas = dynamic_cast<const Source*>(&img); atlas != nullptr && atlas->Pixels != nullptr) {
    picture = atlas->Pixels.get();
  }
  // A negative size gives an empty raster rather than an inverted rectangle.
  const base::Rectangle r{0, 0, std::max(size.x, 0), std::max(size.y, 0)};
  if (dynamic_cast<const base::RGBA*>(picture) != nullptr) return std::make_unique<base::RGBA>(r);
  if (dynamic_cast<const base::Gray*>(picture) != nullptr) return std::make_unique<base::Gray>(r);
  return std::make_unique<base::NRGBA>(r);
}

std::pair<const base::Image*, base::Rectangle> Restore(const base::Image& img, const base::Rectangle& r,
                                                       base::Raster& scratch) {
  const auto* atlas = dynamic_cast<const Source*>(&img);
  // A plain picture passes through, and the scratch is not touched.
  if (atlas == nullptr) return {&img, r};
  // Only the crop area is written below, so clearing first removes the previous frame and leaves
  // the rest transparent.
  scratch.clear();
  const Layout& l = atlas->Layout;
  const base::Point origin = r.min();
  if (atlas->Pixels != nullptr && l.Frame[0] > 0 && l.Frame[1] > 0 && l.Bounds().contains(origin)) {
    // Only r's origin chooses the frame; r's size is not used.
    const std::int64_t index = add(mul(origin.y / l.Frame[1], l.SourceColumns), origin.x / l.Frame[0]);
    if (index >= 0 && index < l.Count) {
      // The cell goes to the crop's place inside the frame-sized scratch, so scratch coordinates
      // equal frame-local sheet coordinates.
      copyInto(*atlas->Pixels, l.Cell(static_cast<int>(index)), scratch, l.Rect().min());
    }
  }
  return {&scratch, scratch.Bounds()};
}

}  // namespace poseatlas
