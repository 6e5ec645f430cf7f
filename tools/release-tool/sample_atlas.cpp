// Pose sheets stored as pose atlases, and raster bytes, for the sample generators.

#include "tools/release-tool/sample_atlas.h"

#include <algorithm>

#include "internal/compacttex/compacttex.h"

namespace releasetool {

base::Rectangle opaqueBounds(const base::NRGBA& img, base::Rectangle within) {
  // out starts inverted, so the first opaque pixel sets all four sides. If no pixel is found it
  // stays empty and `within` is returned, so an empty frame counts as wholly visible.
  base::Rectangle out{within.x1, within.y1, within.x0, within.y0};
  for (int y = within.y0; y < within.y1; ++y) {
    for (int x = within.x0; x < within.x1; ++x) {
      if (img.Pix[img.PixOffset(x, y) + 3] == 0) continue;
      out = {std::min(out.x0, x), std::min(out.y0, y), std::max(out.x1, x + 1), std::max(out.y1, y + 1)};
    }
  }
  return out.empty() ? within : out;
}

poseatlas::Layout sheetLayout(const base::NRGBA& full, std::string file, int frameW, int frameH, int sourceColumns,
                              int count, int columns) {
  base::Rectangle crop{frameW, frameH, 0, 0};
  for (int i = 0; i < count; ++i) {
    const int x = i % sourceColumns * frameW, y = i / sourceColumns * frameH;
    // Frame bounds are moved into frame-local coordinates before the union, so crop is one
    // rectangle shared by every frame. If frame 5 of a 4-column, 32 by 48 sheet has only (37, 55)
    // opaque, it adds {5, 7, 6, 8}.
    const base::Rectangle b = opaqueBounds(full, {x, y, x + frameW, y + frameH}).add({-x, -y});
    crop = {std::min(crop.x0, b.x0), std::min(crop.y0, b.y0), std::max(crop.x1, b.x1), std::max(crop.y1, b.y1)};
  }
  poseatlas::Layout l;
  l.File = std::move(file);
  l.Frame = {frameW, frameH};
  l.SourceColumns = sourceColumns;
  l.Count = count;
  l.Crop = {crop.x0, crop.y0, crop.x1, crop.y1};
  l.Columns = columns;
  return l;
}

base::NRGBA packSheet(const base::NRGBA& full, const poseatlas::Layout& l) {
  base::NRGBA packed(l.PackedBounds());
  const base::Rectangle crop = l.Rect();
  for (int i = 0; i < l.Count; ++i) {
    // fx, fy is the crop's top-left inside frame i of the full sheet. Rows of the cell's size are
    // copied from there, so each cell has to match the crop's size.
    const int fx = i % l.SourceColumns * l.Frame[0] + crop.x0, fy = i / l.SourceColumns * l.Frame[1] + crop.y0;
    const base::Rectangle cell = l.Cell(i);
    for (int y = 0; y < cell.dy(); ++y) {
      std::copy_n(&full.Pix[full.PixOffset(fx, fy + y)], 4 * cell.dx(),
                  &packed.Pix[packed.PixOffset(cell.x0, cell.y0 + y)]);
    }
  }
  return packed;
}

Bytes rasterBytes(const base::Raster& img) { return Bytes(img.Pix.begin(), img.Pix.end()); }

// Encodes the picture, then keeps only the encoded raster's pixel bytes.
Bytes compactBytes(const base::Image& img) { return rasterBytes(compacttex::Encode(img).Pixels); }

base::Gray alphaOf(const base::NRGBA& img) {
  base::Gray g(img.Bounds());
  // Grey byte k takes the fourth byte, the alpha, of the k-th four-byte pixel.
  for (std::size_t k = 0; k < g.Pix.size(); ++k) g.Pix[k] = img.Pix[4 * k + 3];
  return g;
}

}  // namespace releasetool
