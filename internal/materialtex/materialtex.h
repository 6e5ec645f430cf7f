#pragma once
// The material palette texture: a character raster and its garment mask packed into one
// 4-byte texel per pixel, so that a character sheet is recoloured on the GPU from a single
// image and a small palette.
//
// The mask gives every pixel the weights of eight materials (boots, shirt, pants, cowl,
// gloves, skin, bracers, hair, the order of the garment colours). `Encode` stores the body's
// premultiplied colour as RGB565 with its alpha, replaces the mask by an index into a
// palette of at most 256 material mixtures, and builds that palette as a 256 by 2 texture of
// weights. Decoding is the clothing shader's job; nothing here touches the GPU.
//
// Texel bytes: 0 and 1 the RGB565 colour, high byte first; 2 the palette index; 3 alpha.
// Palette column c: row 0 holds the weights of materials 0 to 3 as red, green, blue and
// alpha bytes, row 1 those of materials 4 to 7.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "internal/base/error.h"

namespace materialtex {

// A look at 4-byte pixels owned elsewhere: width by height, rows stride bytes apart.
struct RasterView {
  const std::uint8_t* pix = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t stride = 0;
};

// 4-byte pixels owned by the raster, rows of width * 4 bytes with no gap.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pix;

  std::ptrdiff_t stride() const { return std::ptrdiff_t{width} * 4; }
  const std::uint8_t* pixel(int x, int y) const { return pix.data() + y * stride() + std::ptrdiff_t{x} * 4; }
};

// An encoded character raster.
struct Source {
  Raster Pixels;     // packed texels, the body's size
  Raster Materials;  // the palette texture, 256 by 2
};

// Packs a premultiplied RGBA body raster and its mask raster (each pixel's four bytes read
// as a little-endian 32-bit mask value: the low nibble of byte i weighs material i, the high
// nibble material i + 4). Body and mask must have the same size; a mismatch is refused with
// "materialtex: mismatched body/mask grids".
base::Result<Source> Encode(const RasterView& body, const RasterView& mask);

}  // namespace materialtex
