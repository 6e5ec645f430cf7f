#include "engine/vector.h"

#include <cmath>

#include "engine/gpu_internal.h"

namespace engine {

namespace {

bool whole(float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1 << 24; }

}  // namespace

void drawCoverageMask(Image& target, const CoverageMask& mask, Color color) {
  if (mask.empty() || !target.valid() || color == Color{}) return;
  if (mask.alpha.size() != static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height)) return;
  detail::drawCoverage(target, mask.x, mask.y, mask.width, mask.height, mask.alpha.data(),
                       static_cast<std::size_t>(mask.width), color);
}

void drawFilledPath(Image& target, const Path& path, Color color, bool antialias) {
  if (!target.valid()) return;
  drawCoverageMask(target, fillMask(path, antialias, target.bounds()), color);
}

void strokePath(Image& target, const Path& path, Color color, bool antialias, const StrokeOptions& options) {
  if (!target.valid()) return;
  drawCoverageMask(target, strokeMask(path, options, antialias, target.bounds()), color);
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
