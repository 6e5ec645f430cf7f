// Crops of pose sheets and the layout of re-packed atlases.

#include "game/client/characters/pose_crop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/assetutil/raster.h"
#include "internal/poseatlas/poseatlas.h"

namespace client {

namespace {

// The largest atlas side.
constexpr std::int64_t maxAtlasSide = 8192;

}  // namespace

// A pose atlas answers with its layout's rectangle without reading pixels; any other sheet is
// scanned, cell i at column i % columns and row i / columns, and columns 0 gives the empty result.
base::Rectangle poseOpacityBounds(const base::Image& sheet, int cellWidth, int cellHeight, int columns, int count) {
  if (const auto* atlas = dynamic_cast<const poseatlas::Source*>(&sheet)) return atlas->Layout.Rect();
  // Starts inverted, so the first opaque pixel sets it.
  base::Rectangle out{cellWidth, cellHeight, 0, 0};
  const base::Rectangle b = sheet.Bounds();
  for (int i = 0; columns > 0 && i < count; ++i) {
    const int x0 = b.x0 + i % columns * cellWidth, y0 = b.y0 + i / columns * cellHeight;
    for (int y = 0; y < cellHeight; ++y) {
      for (int x = 0; x < cellWidth; ++x) {
        if (sheet.At(x0 + x, y0 + y).a == 0) continue;
        // One union over all cells in cell-local coordinates: opaque pixels at (1, 2) and (6, 0)
        // of two 4 by 4 cells give (1, 0)-(3, 3).
        out = {std::min(out.x0, x), std::min(out.y0, y), std::max(out.x1, x + 1), std::max(out.y1, y + 1)};
      }
    }
  }
  return out.empty() ? base::Rectangle{} : out;
}

base::Rectangle poseRasterCrop(base::Point cropMin, base::Point cropMax, int sourceWidth, int sourceHeight,
                               base::Point rasterSize) {
  const base::Rectangle whole{0, 0, rasterSize.x, rasterSize.y};
  if (cropMin.x >= cropMax.x || cropMin.y >= cropMax.y || sourceWidth <= 0 || sourceHeight <= 0) return whole;
  const auto scaleX = [&](int v) { return static_cast<double>(v) * rasterSize.x / sourceWidth; };
  const auto scaleY = [&](int v) { return static_cast<double>(v) * rasterSize.y / sourceHeight; };
  // Rounded outward, then widened: (33, 0)-(34, 1) of a 96 frame on a 64 raster becomes (22,
  // 0)-(23, 1), then (20, -2)-(25, 3), and is clipped to (20, 0)-(25, 3).
  const base::Rectangle r{static_cast<int>(std::floor(scaleX(cropMin.x))) - 2,
                          static_cast<int>(std::floor(scaleY(cropMin.y))) - 2,
                          static_cast<int>(std::ceil(scaleX(cropMax.x))) + 2,
                          static_cast<int>(std::ceil(scaleY(cropMax.y))) + 2};
  return r.intersect(whole);
}

// Tries every column count. The smallest power-of-two padded area wins, then the fewest cell
// slots, then the shorter longer side, and a full tie keeps the earlier count. For 8 cells of 64,
// 2 columns (128 by 256) beat 1 column (64 by 512) on the longer side. With count 0, or nothing
// within the limit, the answer stays 1.
int poseAtlasColumns(int cellWidth, int cellHeight, int count) {
  int best = 1;
  bool found = false;
  std::int64_t bestArea = 0, bestCells = 0, bestLonger = 0;
  for (int c = 1; c <= count; ++c) {
    const std::int64_t rows = (count + c - 1) / c;
    const std::int64_t w = std::int64_t{cellWidth} * c, h = std::int64_t{cellHeight} * rows;
    if (w > maxAtlasSide || h > maxAtlasSide) continue;
    const std::int64_t pw = assetutil::CeilingPowerOfTwo(static_cast<double>(w));
    const std::int64_t ph = assetutil::CeilingPowerOfTwo(static_cast<double>(h));
    const std::int64_t area = pw * ph, longer = std::max(pw, ph), cells = rows * c;
    const bool better = !found || area < bestArea || (area == bestArea && cells < bestCells) ||
                        (area == bestArea && cells == bestCells && longer < bestLonger);
    if (better) {
      best = c;
      found = true;
      bestArea = area;
      bestCells = cells;
      bestLonger = longer;
    }
  }
  return best;
}

base::Point poseAtlasSize(int count, int w, int h, int columns) {
  // Rows round up: 10 cells in 4 columns take 3 rows.
  return {w * columns, h * ((count + columns - 1) / columns)};
}

base::Rectangle poseAtlasRect(int i, int columns, int w, int h) {
  const int x = i % columns * w, y = i / columns * h;
  return {x, y, x + w, y + h};
}

std::array<float, 4> normalizedPoseCrop(const base::Rectangle& crop, int frameSize) {
  if (frameSize == 0) return {0, 0, 1, 1};
  const auto s = static_cast<float>(frameSize);
  return {static_cast<float>(crop.x0) / s, static_cast<float>(crop.y0) / s, static_cast<float>(crop.dx()) / s,
          static_cast<float>(crop.dy()) / s};
}

void applyFrameCrop(const scenery& frame, engine::Affine& geo) {
  if (frame.frameSize == 0) return;
  double width = 0, height = 0;
  if (frame.compact) {
    width = frame.logicalBounds.dx();
    height = frame.logicalBounds.dy();
  } else if (frame.image != nullptr) {
    width = frame.image->width();
    height = frame.image->height();
  }
  const double sx = width / frame.frameSize, sy = height / frame.frameSize;
  engine::Affine crop;
  crop.translate(frame.frameCrop.x0, frame.frameCrop.y0).scale(sx, sy);
  // The crop runs before geo: image point p becomes (p + crop corner) * (sx, sy), so at scale 0.5
  // a crop corner of (10, 20) puts image point (0, 0) at (5, 10).
  geo = crop.concat(geo);
}

}  // namespace client
