#include "engine/vector_path.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>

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

CoverageMask rasterise(const Path& path, const StrokeOptions* stroke, bool antialias, const Rect& clip) {
  CoverageMask mask;
  if (path.empty() || clip.empty() || !finitePath(path)) return mask;
  if (stroke && !(stroke->width > 0 && std::isfinite(stroke->width))) return mask;

  // The path's extent, measured on a scratch context.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  replay(cr, path);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stroke) {
    setStroke(cr, *stroke);
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  Rect box;
  if (!pixelBox(x0, y0, x1, y1, clip, box)) return mask;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, box.width(), box.height());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return mask;
  }
  cr = cairo_create(surface);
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
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  mask.x = box.x0;
  mask.y = box.y0;
  mask.width = box.width();
  mask.height = box.height();
  mask.alpha.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int r = 0; r < mask.height; r++) {
    std::memcpy(mask.alpha.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(mask.width),
                data + static_cast<std::ptrdiff_t>(r) * stride, static_cast<std::size_t>(mask.width));
  }
  cairo_surface_destroy(surface);
  return mask;
}

}  // namespace

CoverageMask fillMask(const Path& path, bool antialias, const Rect& clip) {
  return rasterise(path, nullptr, antialias, clip);
}

CoverageMask strokeMask(const Path& path, const StrokeOptions& stroke, bool antialias, const Rect& clip) {
  return rasterise(path, &stroke, antialias, clip);
}

}  // namespace engine
