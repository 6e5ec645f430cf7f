/*
 * Encodes pictures into compact-texture storage cells and decodes them back to straight RGBA,
 * either one pixel at a time (NRGBAAt) or a row at a time (copyRows). Encode picks a pixel fetch
 * by raster type and hands it to encodeBlocks, which writes each 2 by 2 block's luma,
 * alpha-weighted chroma and alpha nibbles. Both decoders interpolate chroma from the four nearest
 * blocks with weights 1, 3, 3 and 9 out of 16, clamped to a block range. CopyNRGBA clamps to the
 * whole texture, CopyNRGBAWithin to one region's blocks. The chromaTerms table holds exactly the
 * products NRGBAAt computes, so the two decoders agree to the bit.
 */
#include "internal/compacttex/compacttex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace compacttex {
namespace {

// BT.709: the luma weights and the inverse's factors. The shader's decoder
// (compact_texture.glsl) names its factors the same.
constexpr double compactLumaRed = 0.2126;
constexpr double compactLumaGreen = 0.7152;
constexpr double compactLumaBlue = 0.0722;
constexpr double compactRedCr = 1.5748;
constexpr double compactGreenCb = 0.187324273;
constexpr double compactGreenCr = 0.468124273;
constexpr double compactBlueCb = 1.8556;

// Floor of v / 2 for any sign (the chroma block index at x = 0 is -1 before clamping).
int compactHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// floor(v + 0.5) clamped to 0..255. For a positive argument truncation is the floor, so no
// floor call is needed; NaN gives 0.
std::uint8_t roundByte(double v) {
  const double r = v + 0.5;
  // The negated test also catches NaN, which fails every comparison.
  if (!(r > 0)) return 0;
  if (r >= 255) return 255;
  return static_cast<std::uint8_t>(r);
}

// The colour terms of a chroma sum s (16 times the interpolated byte, 0..4080), computed
// with exactly the operations of NRGBAAt so that both decoders agree to the bit.
struct chromaTerms {
  // The weights total 16, so a chroma sum runs from 0 to 16 × 255 = 4080, hence 4081 entries.
  double blue[4081], greenB[4081], red[4081], greenR[4081];
  chromaTerms() {
    for (int s = 0; s <= 4080; ++s) {
      const double c = static_cast<double>(s) / 16 - 128;
      blue[s] = compactBlueCb * c;
      greenB[s] = compactGreenCb * c;
      red[s] = compactRedCr * c;
      greenR[s] = compactGreenCr * c;
    }
  }
};

const chromaTerms& terms() {
  // The table is built once, on first use; C++ makes this static initialisation thread-safe.
  static const chromaTerms t;
  return t;
}

// One pixel read as straight colour in 0..255, as real numbers.
struct straight {
  double r, g, b, a;
};

// Encodes every block, reading pixel (x, y) (relative to the picture's minimum) with fetch.
template <class Fetch>
void encodeBlocks(base::RGBA& dst, int w, int h, Fetch fetch) {
  for (int by = 0; by < StorageHeight(h); ++by) {
    // With an odd height the last block row repeats the edge row: for h = 3 and by = 1, y0 = y1 =
    // 2.
    const int y0 = 2 * by, y1 = std::min(2 * by + 1, h - 1);
    std::uint8_t* cell = &dst.Pix[dst.PixOffset(0, by)];
    for (int bx = 0; bx < StorageWidth(w) / 2; ++bx, cell += 8) {
      // With an odd width the last block repeats the edge column: for w = 5 and bx = 2, x0 = x1 =
      // 4.
      const int x0 = 2 * bx, x1 = std::min(2 * bx + 1, w - 1);
      const straight px[4] = {fetch(x0, y0), fetch(x1, y0), fetch(x0, y1), fetch(x1, y1)};
      std::uint8_t nibble[4];
      double sa = 0, sb = 0, sr = 0;
      for (int k = 0; k < 4; ++k) {
        const straight& p = px[k];
        const double luma = compactLumaRed * p.r + compactLumaGreen * p.g + compactLumaBlue * p.b;
        cell[k] = roundByte(luma);
        // Example: alpha 8 gives 0.47 + 0.5, which truncates to nibble 0 and vanishes. Alpha 9
        // gives nibble 1, which decodes as 17.
        nibble[k] = static_cast<std::uint8_t>(15 * p.a / 255 + 0.5);  // positive: truncation is the floor
        if (p.a == 0) continue;                                       // adds nothing to the sums
        sa += p.a;
        // Chroma is averaged with alpha as the weight, so hidden pixels do not tint visible ones.
        // Cb is (B - Y) / 1.8556 and Cr is (R - Y) / 1.5748.
        sb += p.a * (p.b - luma) / compactBlueCb;
        sr += p.a * (p.r - luma) / compactRedCr;
      }
      // sa is 0 only when all four pixels are transparent; sb and sr are then 0 too, giving the
      // neutral byte 128.
      const double cb = sa > 0 ? sb / sa : sb;
      const double cr = sa > 0 ? sr / sa : sr;
      cell[4] = roundByte(cb + 128);
      cell[5] = roundByte(cr + 128);
      cell[6] = static_cast<std::uint8_t>(nibble[0] * 16 + nibble[1]);
      cell[7] = static_cast<std::uint8_t>(nibble[2] * 16 + nibble[3]);
    }
  }
}

// Chroma weights of (b0, row0), (b1, row0), (b0, row1), (b1, row1) by (y mod 2, x mod 2).
constexpr int kWeights[2][2][4] = {{{1, 3, 3, 9}, {3, 1, 9, 3}}, {{3, 9, 1, 3}, {9, 3, 3, 1}}};

}  // namespace

Source Encode(const base::Image& img) {
  const base::Rectangle b = img.Bounds();
  // A negative extent is treated as empty.
  const int w = std::max(b.dx(), 0);
  const int h = std::max(b.dy(), 0);
  Source out(base::RGBA(base::Rectangle{0, 0, StorageWidth(w), StorageHeight(h)}), base::Rectangle{0, 0, w, h});
  // For an empty picture the result has no blocks, and every decode falls outside Rect.
  if (w == 0 || h == 0) return out;
  if (const auto* nrgba = dynamic_cast<const base::NRGBA*>(&img)) {
    encodeBlocks(out.Pixels, w, h, [&](int x, int y) {
      const std::uint8_t* p = &nrgba->Pix[nrgba->PixOffset(b.x0 + x, b.y0 + y)];
      return straight{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
                      static_cast<double>(p[3])};
    });
  } else if (const auto* rgba = dynamic_cast<const base::RGBA*>(&img)) {
    encodeBlocks(out.Pixels, w, h, [&](int x, int y) {
      const std::uint8_t* p = &rgba->Pix[rgba->PixOffset(b.x0 + x, b.y0 + y)];
      // A fully transparent premultiplied pixel keeps no colour to recover.
      if (p[3] == 0) return straight{0, 0, 0, 0};
      const double a = p[3];
      // Un-premultiplying keeps the fraction: red 10 at alpha 20 reads as 127.5, not 127. min caps
      // channels stored above their alpha.
      auto un = [a](std::uint8_t v) { return std::min(static_cast<double>(v) * 255 / a, 255.0); };
      return straight{un(p[0]), un(p[1]), un(p[2]), a};
    });
  } else {
    encodeBlocks(out.Pixels, w, h, [&](int x, int y) {
      // Any other picture goes through the standard conversion to straight RGBA.
      const base::Color c = img.At(b.x0 + x, b.y0 + y).convert(base::Model::NRGBA);
      return straight{static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b),
                      static_cast<double>(c.a)};
    });
  }
  return out;
}

base::Color Source::NRGBAAt(int px, int py) const {
  if (!Rect.contains(px, py)) return base::Color::nrgba(0, 0, 0, 0);
  const int x = px - Rect.x0;
  const int y = py - Rect.y0;
  const int w = Rect.dx();
  const int h = Rect.dy();
  const int sx = Pixels.Rect.x0;
  const int sy = Pixels.Rect.y0;
  // Offsets are taken from Pixels.Rect's minimum, so the storage may sit at any origin. Block bx
  // starts at cell column 2bx.
  auto cell = [&](int bx, int by) { return &Pixels.Pix[Pixels.PixOffset(sx + 2 * bx, sy + by)]; };

  const std::uint8_t* block = cell(x / 2, y / 2);
  // Bytes 6 and 7 of a block are the packed nibbles of its top and bottom rows; the left pixel is
  // in the high nibble.
  const std::uint8_t alphas = block[6 + (y & 1)];
  const int nibble = (x & 1) != 0 ? (alphas & 0x0f) : (alphas >> 4);
  if (nibble == 0) return base::Color::nrgba(0, 0, 0, 0);
  // The luma bytes are ordered top-left, top-right, bottom-left, bottom-right.
  const double luma = block[(x & 1) + 2 * (y & 1)];

  // Block centres sit half a pixel in from pixel centres, so pixel x lies between blocks floor((x
  // - 1) / 2) and the next one. At x = 0 both clamp to block 0. At x = 1 the weights for blocks 0
  // and 1 are 3:1.
  const int cx = compactHalf(x - 1);
  const int bx0 = std::max(cx, 0);
  // The far block clamps to the last one: for w = 4 and x = 3, cx = 1 and bx1 = min(2, 1) = 1.
  const int bx1 = std::min(cx + 1, compactHalf(w - 1));
  const int cy = compactHalf(y - 1);
  const int by0 = std::max(cy, 0);
  const int by1 = std::min(cy + 1, compactHalf(h - 1));
  const int* wt = kWeights[y & 1][x & 1];
  const std::uint8_t* c00 = cell(bx0, by0) + 4;
  const std::uint8_t* c10 = cell(bx1, by0) + 4;
  const std::uint8_t* c01 = cell(bx0, by1) + 4;
  const std::uint8_t* c11 = cell(bx1, by1) + 4;
  // The weights total 16, so sumB / 16 is the interpolated byte.
  const int sumB = wt[0] * c00[0] + wt[1] * c10[0] + wt[2] * c01[0] + wt[3] * c11[0];
  const int sumR = wt[0] * c00[1] + wt[1] * c10[1] + wt[2] * c01[1] + wt[3] * c11[1];
  const double cb = static_cast<double>(sumB) / 16 - 128;
  const double cr = static_cast<double>(sumR) / 16 - 128;

  // This inverts the encoding: R = Y + 1.5748 Cr, B = Y + 1.8556 Cb. Nibble 15 times 17 gives 255.
  return base::Color::nrgba(roundByte(luma + compactRedCr * cr), roundByte(luma - compactGreenCb * cb - compactGreenCr * cr),
                            roundByte(luma + compactBlueCb * cb), static_cast<std::uint8_t>(nibble * 17));
}

void Source::CopyNRGBA(base::NRGBA& dst, const base::Rectangle& r, base::Point sp) const {
  copyRows(dst, r, sp, {0, 0, compactHalf(Rect.dx() - 1), compactHalf(Rect.dy() - 1)});
}

void Source::CopyNRGBAWithin(base::NRGBA& dst, const base::Rectangle& r, base::Point sp,
                             const base::Rectangle& within) const {
  // Clipping within to Rect keeps the block range inside the storage.
  const base::Rectangle w = within.intersect(Rect);
  if (w.empty()) {
    // An empty within still clears every pixel of r inside dst's bounds.
    const base::Rectangle clip = r.intersect(dst.Bounds());
    for (int y = clip.y0; y < clip.y1; ++y) {
      std::memset(&dst.Pix[dst.PixOffset(clip.x0, y)], 0, static_cast<std::size_t>(clip.dx()) * 4);
    }
    return;
  }
  const int x0 = w.x0 - Rect.x0, y0 = w.y0 - Rect.y0;
  // Example: logical columns 11 to 14 give blocks 5 to 7. Block 5 is shared with column 10 of the
  // neighbouring region.
  copyRows(dst, r, sp, {compactHalf(x0), compactHalf(y0), compactHalf(x0 + w.dx() - 1), compactHalf(y0 + w.dy() - 1)});
}

void Source::copyRows(base::NRGBA& dst, const base::Rectangle& r, base::Point sp, const blockRange& blocks) const {
  const base::Rectangle clip = r.intersect(dst.Bounds());
  if (clip.empty()) return;
  const int w = Rect.dx(), h = Rect.dy();
  const auto bx = [&](int b) { return std::clamp(b, blocks.x0, blocks.x1); };
  const auto by = [&](int b) { return std::clamp(b, blocks.y0, blocks.y1); };
  const chromaTerms& t = terms();
  // Per row: the chroma of the needed block columns mixed vertically (weights 1:3 or 3:1),
  // so that each pixel only mixes two of them horizontally. The sums equal the table's.
  std::vector<int> mixB, mixR;
  for (int y = clip.y0; y < clip.y1; ++y) {
    std::uint8_t* row = &dst.Pix[dst.PixOffset(clip.x0, y)];
    // The point sp of the texture lands at r's minimum; subtracting Rect.y0 makes the row relative
    // to the storage.
    const int ly = sp.y + y - r.y0 - Rect.y0;         // logical row
    const int lx0 = sp.x + clip.x0 - r.x0 - Rect.x0;  // logical column of the first pixel
    if (ly < 0 || ly >= h || w <= 0) {
      std::memset(row, 0, static_cast<std::size_t>(clip.dx()) * 4);
      continue;
    }
    const int cy = compactHalf(ly - 1);
    // Clamping to blocks keeps chroma from any block outside the allowed range.
    const int by0 = by(cy), by1 = by(cy + 1);
    // An odd row is nearer the upper block: for ly = 3 the blocks are 1 and 2, and row 3 is half a
    // pixel from block 1's centre, so it gets weight 3.
    const int wy0 = (ly & 1) != 0 ? 3 : 1, wy1 = 4 - wy0;
    const int bFirst = bx(compactHalf(std::max(lx0, 0) - 1));
    // The block columns span from the first visible pixel's left neighbour to the last one's right
    // neighbour, clamped. Example: lx0 = -2, five pixels, w = 4 gives blocks 0 to 1.
    const int bLast = bx(compactHalf(std::min(lx0 + clip.dx(), w) - 1) + 1);
    mixB.assign(static_cast<std::size_t>(std::max(bLast - bFirst + 1, 0)), 0);
    mixR.assign(mixB.size(), 0);
    const std::uint8_t* top = &Pixels.Pix[Pixels.PixOffset(Pixels.Rect.x0, Pixels.Rect.y0 + by0)];
    const std::uint8_t* bottom = &Pixels.Pix[Pixels.PixOffset(Pixels.Rect.x0, Pixels.Rect.y0 + by1)];
    for (int b = bFirst; b <= bLast; ++b) {
      // Blocks are 8 bytes wide; the +4 skips the luma cell to reach Cb, then Cr.
      const std::size_t at = static_cast<std::size_t>(b) * 8 + 4;
      mixB[static_cast<std::size_t>(b - bFirst)] = wy0 * top[at] + wy1 * bottom[at];
      mixR[static_cast<std::size_t>(b - bFirst)] = wy0 * top[at + 1] + wy1 * bottom[at + 1];
    }
    const std::uint8_t* cells = &Pixels.Pix[Pixels.PixOffset(Pixels.Rect.x0, Pixels.Rect.y0 + ly / 2)];
    for (int k = 0; k < clip.dx(); ++k, row += 4) {
      const int lx = lx0 + k;
      if (lx < 0 || lx >= w) {
        std::memset(row, 0, 4);
        continue;
      }
      const std::uint8_t* block = cells + static_cast<std::size_t>(lx / 2) * 8;
      const std::uint8_t alphas = block[6 + (ly & 1)];
      const int nibble = (lx & 1) != 0 ? (alphas & 0x0f) : (alphas >> 4);
      if (nibble == 0) {
        std::memset(row, 0, 4);
        continue;
      }
      const double luma = block[(lx & 1) + 2 * (ly & 1)];
      const int cx = compactHalf(lx - 1);
      const std::size_t b0 = static_cast<std::size_t>(bx(cx) - bFirst);
      const std::size_t b1 = static_cast<std::size_t>(bx(cx + 1) - bFirst);
      const int wx0 = (lx & 1) != 0 ? 3 : 1, wx1 = 4 - wx0;
      // The vertical mix times the horizontal weight gives the same weights as kWeights (for
      // example 3 × 3 = 9), so sb runs from 0 to 4080.
      const int sb = wx0 * mixB[b0] + wx1 * mixB[b1];
      const int sr = wx0 * mixR[b0] + wx1 * mixR[b1];
      // The table entry is the same product NRGBAAt computes, so the results agree to the bit.
      row[0] = roundByte(luma + t.red[sr]);
      row[1] = roundByte(luma - t.greenB[sb] - t.greenR[sr]);
      row[2] = roundByte(luma + t.blue[sb]);
      row[3] = static_cast<std::uint8_t>(nibble * 17);
    }
  }
}

}  // namespace compacttex
