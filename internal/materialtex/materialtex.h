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
// The client's packed-character path is switched off (characters are drawn in 3D or from
// plain rasters), so only the tests call it.
//
// Texel bytes: 0 and 1 the RGB565 colour, high byte first; 2 the palette index; 3 alpha.
// Palette column c: row 0 holds the weights of materials 0 to 3 as red, green, blue and
// alpha bytes, row 1 those of materials 4 to 7.

#include "internal/base/error.h"
#include "internal/base/image.h"

namespace materialtex {

// An encoded character raster. Both rasters hold the bytes described above, not colours.
struct Source {
  base::RGBA Pixels;     // packed texels, at the body's bounds
  base::RGBA Materials;  // the palette texture, (0, 0)-(256, 2)
};

// Packs a premultiplied RGBA body raster and its mask raster, an RGBA or NRGBA raster whose
// pixels' four bytes are read as little-endian 32-bit mask values (the low nibble of byte i
// weighs material i, the high nibble material i + 4). Body and mask must have the same
// bounds; a mismatch is refused with "materialtex: mismatched body/mask grids", and a mask
// of another kind (grey) with "materialtex: mask is not an RGBA raster".
base::Result<Source> Encode(const base::RGBA& body, const base::Raster& mask);

}  // namespace materialtex
