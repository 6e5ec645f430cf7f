#include "engine/vector.h"

#include <array>
#include <cmath>

#include "engine/gpu_internal.h"
#include "engine/vector_internal.h"

namespace engine {

namespace {

bool whole(float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1 << 24; }

// The rectangle around a stroked straight segment (a path of one move and one line) that
// holds every pixel its stroke covers in part: the stroke's own rectangle, with its caps,
// grown by a pixel on every side, as a pixel whose square touches a shape has its centre
// within 0.71 pixels of it. False for any other path: its mask's rectangle is drawn.
bool segmentCover(const Path& path, const StrokeOptions& stroke, std::array<Point, 4>& cover) {
  const auto& ops = path.commands();
  if (ops.size() != 2 || ops[0].op != Path::Op::Move || ops[1].op != Path::Op::Line) return false;
  const double x0 = ops[0].v[0], y0 = ops[0].v[1], x1 = ops[1].v[0], y1 = ops[1].v[1];
  const double dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0) || !std::isfinite(length)) return false;
  const double ux = dx / length, uy = dy / length;  // along the segment
  const double half = stroke.width / 2.0;
  const double along = 1 + (stroke.lineCap == LineCap::Butt ? 0 : half);
  const double across = 1 + half;
  // Top-left, top-right, bottom-left, bottom-right of the segment's own frame.
  const double sa[4] = {-1, 1, -1, 1}, sn[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    const double ex = sa[i] < 0 ? x0 : x1, ey = sa[i] < 0 ? y0 : y1;
    cover[static_cast<std::size_t>(i)] =
        Point{ex + sa[i] * along * ux - sn[i] * across * uy, ey + sa[i] * along * uy + sn[i] * across * ux};
  }
  return true;
}

// Rasterises the shape straight into its room in the mask atlas, or, when it is larger than
// a page of the atlas, into a mask of its own that is drawn in tiles.
void drawShape(Image& target, const Path& path, const StrokeOptions* stroke, bool antialias, Color color) {
  if (!target.valid() || color == Color{}) return;
  Rect box;
  if (!detail::coverageBox(path, stroke, target.bounds(), box)) return;
  std::array<Point, 4> cover;
  const bool segment = stroke && segmentCover(path, *stroke, cover);
  const detail::MaskSlot slot =
      detail::stageCoverage(target, box.x0, box.y0, box.width(), box.height(), color, segment ? &cover : nullptr);
  if (slot.bytes) {
    detail::rasteriseCoverage(path, stroke, antialias, box, slot.bytes, slot.stride);
    return;
  }
  drawCoverageMask(target, stroke ? strokeMask(path, *stroke, antialias, box) : fillMask(path, antialias, box), color);
}

}  // namespace

void drawCoverageMask(Image& target, const CoverageMask& mask, Color color) {
  if (mask.empty() || !target.valid() || color == Color{}) return;
  if (mask.alpha.size() != static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height)) return;
  detail::drawCoverage(target, mask.x, mask.y, mask.width, mask.height, mask.alpha.data(),
                       static_cast<std::size_t>(mask.width), color);
}

void drawFilledPath(Image& target, const Path& path, Color color, bool antialias) {
  drawShape(target, path, nullptr, antialias, color);
}

void strokePath(Image& target, const Path& path, Color color, bool antialias, const StrokeOptions& options) {
  drawShape(target, path, &options, antialias, color);
}

void drawFilledRect(Image& target, float x, float y, float width, float height, Color color, bool antialias) {
  if (whole(x) && whole(y) && whole(width) && whole(height)) {
    if (width > 0 && height > 0) target.fillRect(x, y, width, height, color);
    return;
  }
  Path p;
  p.addRect(x, y, width, height);
  drawFilledPath(target, p, color, antialias);
}

void strokeRect(Image& target, float x, float y, float width, float height, float strokeWidth, Color color,
                bool antialias) {
  Path p;
  p.addRect(x, y, width, height);
  strokePath(target, p, color, antialias, {strokeWidth, LineJoin::Miter, LineCap::Butt, 10});
}

void strokeLine(Image& target, float x0, float y0, float x1, float y1, float strokeWidth, Color color, bool antialias) {
  Path p;
  p.moveTo(x0, y0);
  p.lineTo(x1, y1);
  strokePath(target, p, color, antialias, {strokeWidth, LineJoin::Miter, LineCap::Butt, 10});
}

void drawFilledCircle(Image& target, float cx, float cy, float radius, Color color, bool antialias) {
  Path p;
  p.addCircle(cx, cy, radius);
  drawFilledPath(target, p, color, antialias);
}

void strokeCircle(Image& target, float cx, float cy, float radius, float strokeWidth, Color color, bool antialias) {
  Path p;
  p.addCircle(cx, cy, radius);
  strokePath(target, p, color, antialias, {strokeWidth, LineJoin::Miter, LineCap::Butt, 10});
}

}  // namespace engine
