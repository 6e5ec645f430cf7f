#pragma once
// Vector paths of the 2D game library rasterised on the CPU: paths of straight lines and
// quadratic curves, filled with the non-zero rule or stroked with a width, join, cap and
// miter limit, with or without anti-aliasing, rendered by Cairo into 8-bit coverage masks.
//
// Masks carry their placement in target pixels; vector.h uploads and draws them tinted
// with a colour. Without anti-aliasing a pixel is covered exactly when its centre is inside
// the shape. Rectangles, lines and circles are paths made by the helpers below.
//
// Nothing here touches the GPU; it runs on any thread.

#include <cstdint>
#include <vector>

#include "engine/types.h"

namespace engine {

// How two stroked segments meet.
enum class LineJoin {
  Miter,  // sharp corner, cut to a bevel past the miter limit
  Bevel,  // corner cut straight across
  Round,  // corner rounded with half the width
};

// How an open stroke ends.
enum class LineCap {
  Butt,    // flat at the end point
  Round,   // a half circle past the end point
  Square,  // a half square past the end point
};

// Stroke geometry. The miter limit is the longest miter allowed, in stroke widths (the
// ratio of the miter's length to the width), before a join is bevelled.
struct StrokeOptions {
  float width = 1;
  LineJoin lineJoin = LineJoin::Miter;
  LineCap lineCap = LineCap::Butt;
  float miterLimit = 10;
};

// A path in target pixels: subpaths of lines and quadratic curves, each open or closed.
class Path {
 public:
  // Starts a new subpath at the point.
  void moveTo(float x, float y);
  // A straight line from the current point (a line without one starts a subpath there).
  void lineTo(float x, float y);
  // A quadratic curve from the current point with one control point.
  void quadTo(float cx, float cy, float x, float y);
  // Closes the current subpath back to its start.
  void close();

  // A closed rectangle, a full circle (a subpath each).
  void addRect(float x, float y, float width, float height);
  // A closed rectangle whose corners are quadratic curves reaching r along each side, drawn
  // clockwise from the top edge (r 0: square corners).
  void addRoundRect(float x, float y, float width, float height, float r);
  void addCircle(float cx, float cy, float radius);

  bool empty() const { return ops_.empty(); }

  enum class Op : std::uint8_t { Move, Line, Quad, Close, Circle };
  struct Command {
    Op op;
    float v[4];
  };
  const std::vector<Command>& commands() const { return ops_; }

 private:
  std::vector<Command> ops_;
};

// 8-bit coverage over a rectangle of target pixels: `alpha` holds width x height bytes,
// rows top to bottom, for the pixels from (x, y).
struct CoverageMask {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;

  bool empty() const { return width <= 0 || height <= 0; }
  // Coverage of a target pixel (0 outside the mask).
  std::uint8_t at(int px, int py) const;
};

// The coverage of the filled path (non-zero rule), limited to `clip`. An empty mask for an
// empty path, a non-finite coordinate or nothing inside the clip.
CoverageMask fillMask(const Path& path, bool antialias, const Rect& clip);

// The coverage of the stroked path, limited to `clip`. A width that is not positive and
// finite strokes nothing.
CoverageMask strokeMask(const Path& path, const StrokeOptions& stroke, bool antialias, const Rect& clip);

}  // namespace engine
