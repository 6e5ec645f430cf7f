#pragma once
// Compact textures: artwork held at half the bytes of straight RGBA.
//
// Luma is kept per pixel, colour difference (Cb, Cr, BT.709, full range) once per 2 by 2
// block and alpha as 4-bit nibbles. The storage raster is an RGBA raster of E by ceil(H/2)
// cells for a W by H picture (E = W rounded up to even); block (bx, by) holds the luma of
// its four pixels in cell (2bx, by) and Cb, Cr and the packed alphas in cell (2bx+1, by).
// Cells are opaque data: never premultiplied, converted, blended or filtered, and uploaded
// to the GPU byte for byte, where the compact-texture shader decodes them with the same
// arithmetic as `Source::NRGBAAt` here.
//
// `Encode` turns any picture into a `Source`; a `Source` is itself a picture (straight
// RGBA) whose pixels are decoded on demand. Nothing here allocates while decoding.

#include "internal/base/image.h"

namespace compacttex {

// A compact texture: the storage raster and the logical rectangle it stands for.
class Source : public base::Image {
 public:
  base::RGBA Pixels;     // storage cells; offsets are taken from its own minimum point
  base::Rectangle Rect;  // logical bounds; its minimum is pixel (0, 0) of the storage

  Source() = default;
  Source(base::RGBA pixels, base::Rectangle rect) : Pixels(std::move(pixels)), Rect(rect) {}

  base::Rectangle Bounds() const override { return Rect; }
  base::Model ColorModel() const override { return base::Model::NRGBA; }
  base::Color At(int x, int y) const override { return NRGBAAt(x, y); }

  // The straight colour of one logical pixel; (0, 0, 0, 0) outside Rect and wherever the
  // stored alpha nibble is 0.
  base::Color NRGBAAt(int x, int y) const;
  // Writes NRGBAAt(sp + (p - r.min())) to every point p of r inside dst's bounds; points
  // that fall outside Rect write transparent zero. No blending.
  void CopyNRGBA(base::NRGBA& dst, const base::Rectangle& r, base::Point sp) const;
  // The same, with the colour of every pixel taken only from the 2 by 2 blocks that the
  // logical rectangle `within` covers, as the compact-texture shader samples one region of
  // an atlas: nothing of a neighbouring region blends into its edge. Where `within` holds no
  // pixel of Rect, everything reads transparent zero.
  void CopyNRGBAWithin(base::NRGBA& dst, const base::Rectangle& r, base::Point sp,
                       const base::Rectangle& within) const;

 private:
  // Inclusive block columns x0..x1 and block rows y0..y1 that chroma is taken from.
  struct blockRange {
    int x0, y0, x1, y1;
  };
  void copyRows(base::NRGBA& dst, const base::Rectangle& r, base::Point sp, const blockRange& blocks) const;
};

// Encodes any picture; the result's Rect runs from (0, 0) to the picture's size.
// Premultiplied and straight RGBA rasters are read directly, other pictures through the
// standard conversion to straight RGBA.
Source Encode(const base::Image& img);

// Width and height of the storage raster of a W by H picture.
inline int StorageWidth(int w) { return w + (w & 1); }
inline int StorageHeight(int h) { return h / 2 + (h & 1); }

}  // namespace compacttex
