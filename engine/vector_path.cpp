#include "engine/vector_path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "engine/vector_internal.h"

namespace engine {

// ---- path -------------------------------------------------------------------------------

void Path::moveTo(float x, float y) { ops_.push_back({Op::Move, {x, y, 0, 0}}); }
void Path::lineTo(float x, float y) { ops_.push_back({Op::Line, {x, y, 0, 0}}); }
void Path::quadTo(float cx, float cy, float x, float y) { ops_.push_back({Op::Quad, {cx, cy, x, y}}); }
void Path::close() { ops_.push_back({Op::Close, {0, 0, 0, 0}}); }

void Path::addRect(float x, float y, float width, float height) {
  moveTo(x, y);
  lineTo(x + width, y);
  lineTo(x + width, y + height);
  lineTo(x, y + height);
  close();
}

void Path::addRoundRect(float x, float y, float w, float h, float r) {
  moveTo(x + r, y);
  lineTo(x + w - r, y);
  quadTo(x + w, y, x + w, y + r);
  lineTo(x + w, y + h - r);
  quadTo(x + w, y + h, x + w - r, y + h);
  lineTo(x + r, y + h);
  quadTo(x, y + h, x, y + h - r);
  lineTo(x, y + r);
  quadTo(x, y, x + r, y);
  close();
}

void Path::addCircle(float cx, float cy, float radius) { ops_.push_back({Op::Circle, {cx, cy, radius, 0}}); }

std::uint8_t CoverageMask::at(int px, int py) const {
  if (px < x || py < y || px >= x + width || py >= y + height) return 0;
  return alpha[static_cast<std::size_t>(py - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px - x)];
}

// ---- rasterising ------------------------------------------------------------------------

namespace {

bool finitePath(const Path& path) {
  for (const Path::Command& c : path.commands()) {
    for (float v : c.v) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Replays the path into a Cairo context. Cairo's quadratic curves are cubics with the
// control points two thirds of the way to the quadratic's control point.
void replay(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (const Path::Command& c : path.commands()) {
    switch (c.op) {
      case Path::Op::Move:
        cairo_move_to(cr, c.v[0], c.v[1]);
        break;
      case Path::Op::Line:
        cairo_line_to(cr, c.v[0], c.v[1]);
        break;
      case Path::Op::Quad: {
        double x0 = 0, y0 = 0;
        if (cairo_has_current_point(cr)) {
          cairo_get_current_point(cr, &x0, &y0);
        } else {
          x0 = c.v[0];
          y0 = c.v[1];
          cairo_move_to(cr, x0, y0);
        }
        double cx = c.v[0], cy = c.v[1], x = c.v[2], y = c.v[3];
        cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x + 2.0 / 3.0 * (cx - x),
                       y + 2.0 / 3.0 * (cy - y), x, y);
        break;
      }
      case Path::Op::Close:
        cairo_close_path(cr);
        break;
      case Path::Op::Circle:
        if (c.v[2] > 0) {
          cairo_new_sub_path(cr);
          cairo_arc(cr, c.v[0], c.v[1], c.v[2], 0, 2 * std::numbers::pi);
          cairo_close_path(cr);
        }
        break;
    }
  }
}

void setStroke(cairo_t* cr, const StrokeOptions& s) {
  cairo_set_line_width(cr, s.width);
  switch (s.lineJoin) {
    case LineJoin::Miter:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      break;
    case LineJoin::Bevel:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
      break;
    case LineJoin::Round:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      break;
  }
  switch (s.lineCap) {
    case LineCap::Butt:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      break;
    case LineCap::Round:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      break;
    case LineCap::Square:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      break;
  }
  cairo_set_miter_limit(cr, std::isfinite(s.miterLimit) ? s.miterLimit : 10);
}

// Rounds an extent outwards to whole pixels within the clip, or false when nothing is left.
bool pixelBox(double x0, double y0, double x1, double y1, const Rect& clip, Rect& out) {
  if (!(x1 > x0) || !(y1 > y0)) return false;
  auto lo = [](double v, int min) { return v <= min ? min : static_cast<int>(std::floor(v)); };
  auto hi = [](double v, int max) { return v >= max ? max : static_cast<int>(std::ceil(v)); };
  if (x0 >= clip.x1 || y0 >= clip.y1 || x1 <= clip.x0 || y1 <= clip.y0) return false;
  out = {lo(x0 - 1, clip.x0), lo(y0 - 1, clip.y0), hi(x1 + 1, clip.x1), hi(y1 + 1, clip.y1)};
  return !out.empty();
}

// The extent of a stroked straight segment (a path of one move and one line), worked out
// here rather than by Cairo: the corners of the stroke's rectangle, with its caps. Cairo
// places those corners to 1/256 of a pixel, well inside the pixel `pixelBox` adds around
// the extent. False for any other path, and for a segment of no length (whose caps Cairo
// draws in its own way).
bool segmentExtents(const Path& path, const StrokeOptions& stroke, double& x0, double& y0, double& x1, double& y1) {
  const auto& ops = path.commands();
  if (ops.size() != 2 || ops[0].op != Path::Op::Move || ops[1].op != Path::Op::Line) return false;
  const double ax = ops[0].v[0], ay = ops[0].v[1], bx = ops[1].v[0], by = ops[1].v[1];
  const double dx = bx - ax, dy = by - ay, length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0) || !std::isfinite(length)) return false;
  const double half = static_cast<double>(stroke.width) / 2;
  if (stroke.lineCap == LineCap::Round) {
    x0 = std::min(ax, bx) - half;
    y0 = std::min(ay, by) - half;
    x1 = std::max(ax, bx) + half;
    y1 = std::max(ay, by) + half;
    return true;
  }
  const double ux = dx / length * half, uy = dy / length * half;  // half a width along the segment
  const double along = stroke.lineCap == LineCap::Square ? 1 : 0;
  x0 = y0 = std::numeric_limits<double>::infinity();
  x1 = y1 = -std::numeric_limits<double>::infinity();
  for (int end = 0; end < 2; ++end) {
    const double ex = end == 0 ? ax - along * ux : bx + along * ux;
    const double ey = end == 0 ? ay - along * uy : by + along * uy;
    for (double side : {-1.0, 1.0}) {
      const double cx = ex - side * uy, cy = ey + side * ux;
      x0 = std::min(x0, cx);
      y0 = std::min(y0, cy);
      x1 = std::max(x1, cx);
      y1 = std::max(y1, cy);
    }
  }
  return true;
}

// Draws the path into `cr` (a fresh state), translated so that the box's top-left is the
// surface's.
void drawPath(cairo_t* cr, const Path& path, const StrokeOptions* stroke, bool antialias, const Rect& box) {
  cairo_translate(cr, -box.x0, -box.y0);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  replay(cr, path);
  if (stroke) {
    setStroke(cr, *stroke);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
}

// The surface that measures paths' extents: nothing is drawn on it.
cairo_t* measuringContext() {
  struct Measuring {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Measuring() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  thread_local Measuring m;
  return m.cr;
}

CoverageMask rasterise(const Path& path, const StrokeOptions* stroke, bool antialias, const Rect& clip) {
  CoverageMask mask;
  Rect box;
  if (!detail::coverageBox(path, stroke, clip, box)) return mask;
  constexpr int largestSide = 32767;  // Cairo's largest image: nothing is drawn past it
  if (box.width() > largestSide || box.height() > largestSide) return mask;
  // Rows padded to whole words, as Cairo wants them.
  const std::size_t stride = (static_cast<std::size_t>(box.width()) + 3) & ~std::size_t{3};
  std::vector<std::uint32_t> words(stride / 4 * static_cast<std::size_t>(box.height()));
  auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
  detail::rasteriseCoverage(path, stroke, antialias, box, bytes, stride);
  mask.x = box.x0;
  mask.y = box.y0;
  mask.width = box.width();
  mask.height = box.height();
  mask.alpha.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
  for (int r = 0; r < mask.height; r++) {
    std::memcpy(mask.alpha.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(mask.width),
                bytes + static_cast<std::size_t>(r) * stride, static_cast<std::size_t>(mask.width));
  }
  return mask;
}

}  // namespace

bool detail::coverageBox(const Path& path, const StrokeOptions* stroke, const Rect& clip, Rect& box) {
  if (path.empty() || clip.empty() || !finitePath(path)) return false;
  if (stroke && !(stroke->width > 0 && std::isfinite(stroke->width))) return false;
  // A straight segment's extent is worked out, any other path's measured by Cairo.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stroke || !segmentExtents(path, *stroke, x0, y0, x1, y1)) {
    cairo_t* cr = measuringContext();
    cairo_save(cr);
    replay(cr, path);
    if (stroke) {
      setStroke(cr, *stroke);
      cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    } else {
      cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
  }
  return pixelBox(x0, y0, x1, y1, clip, box);
}

void detail::rasteriseCoverage(const Path& path, const StrokeOptions* stroke, bool antialias, const Rect& box,
                               std::uint8_t* bytes, std::size_t stride) {
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_A8, box.width(), box.height(), static_cast<int>(stride));
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) drawPath(cr, path, stroke, antialias, box);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

CoverageMask fillMask(const Path& path, bool antialias, const Rect& clip) {
  return rasterise(path, nullptr, antialias, clip);
}

CoverageMask strokeMask(const Path& path, const StrokeOptions& stroke, bool antialias, const Rect& clip) {
  return rasterise(path, &stroke, antialias, clip);
}

}  // namespace engine
