// Shape primitives: the process-wide cache of white shape masks stamped in a colour (whole,
// or nine-sliced with stretched edges), the cached, vector and public forms of rounded
// rectangles, lines, check marks and triangles, the other vector shapes (parallelograms,
// tabs, window outlines, inside borders, arrows), and the pixel-snapped strokes and fill
// every control draws with.
//
// Index: shapes as paths · the mask cache · stamping · rounded rectangles · pixel frames
// and lines · check marks and triangles · other shapes · strokes and fills.

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "engine/vector.h"
#include "vorn/draw_internal.h"

namespace vorn {

namespace {

// ---- shapes as paths ------------------------------------------------------------------

// One vector shape: a path filled or stroked. Drawn onto a target, or rasterised into a
// mask's coverage; the same shape gives the same coverage either way.
struct shape {
  engine::Path path;
  bool stroke = false;
  engine::StrokeOptions options;
  // Fills and strokes are anti-aliased unless this is cleared; options only matter when stroke is
  // true.
  bool antialias = true;
};

void paint(engine::Image& target, const shape& s, engine::Color color) {
  if (s.stroke) {
    engine::strokePath(target, s.path, color, s.antialias, s.options);
  } else {
    engine::drawFilledPath(target, s.path, color, s.antialias);
  }
}

// Adds the shape's coverage to a w x h buffer (the larger coverage wins where shapes meet).
void rasterise(std::vector<std::uint8_t>& alpha, int w, int h, const shape& s) {
  // The mask comes back clipped but positioned at (m.x, m.y), so each pixel is offset into the
  // buffer and any falling outside it are dropped. Taking the maximum keeps a fill and stroke that
  // overlap from summing past 255.
  const engine::Rect clip{0, 0, w, h};
  const engine::CoverageMask m =
      s.stroke ? engine::strokeMask(s.path, s.options, s.antialias, clip) : engine::fillMask(s.path, s.antialias, clip);
  for (int row = 0; row < m.height; ++row) {
    for (int col = 0; col < m.width; ++col) {
      const int px = m.x + col, py = m.y + row;
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      auto& a = alpha[static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)];
      a = std::max(a, m.alpha[static_cast<std::size_t>(row) * static_cast<std::size_t>(m.width) +
                              static_cast<std::size_t>(col)]);
    }
  }
}

// The rectangle rounded to whole pixels and filled (a plain quad; never anti-aliased).
void fillPixels(engine::Image& target, engine::Color color, float x, float y, float w, float h) {
  engine::drawFilledRect(target, roundedPixel(x), roundedPixel(y), roundedPixel(w), roundedPixel(h), color, false);
}

bool finite(std::initializer_list<float> values) {
  // An empty list counts as finite.
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The rectangle rounded to whole pixels, filled without anti-aliasing.
shape filledRectShape(float x, float y, float w, float h) {
  shape s;
  s.path.addRect(roundedPixel(x), roundedPixel(y), roundedPixel(w), roundedPixel(h));
  s.antialias = false;
  return s;
}

// The vector form of a rounded rectangle as up to two shapes.
std::vector<shape> roundRectShapes(const roundRectOptions& o) {
  // With no radius, a stroke is a rectangle inset by half the stroke so it lies inside the box.
  // Example: left 10, width 20, stroke 2 gives a path at 11 with width 18, covering 10..30. With a
  // radius, a fill and a stroke are never both made: filled items get only the fill.
  std::vector<shape> out;
  const float s = roundedPixel(o.strokeWidth), half = s / 2;
  if (o.radius <= 0) {
    if (o.filled) out.push_back(filledRectShape(o.left, o.top, o.width, o.height));
    if (s > 0) {
      shape st;
      st.path.addRect(roundedPixel(o.left) + half, roundedPixel(o.top) + half,
                      std::max(0.0f, roundedPixel(o.width) - s), std::max(0.0f, roundedPixel(o.height) - s));
      st.stroke = true;
      st.options.width = s;
      out.push_back(std::move(st));
    }
    return out;
  }
  float x = roundedPixel(o.left), y = roundedPixel(o.top);
  // Rounding both edges, not the width, keeps the right and bottom edges where a rounded
  // left+width would put them.
  float w = roundedPixel(o.left + o.width) - x, h = roundedPixel(o.top + o.height) - y;
  float r = o.radius;
  const bool outline = !o.filled && s > 0;
  if (outline) {
    x += half;
    y += half;
    w = std::max(0.0f, w - s);
    h = std::max(0.0f, h - s);
    // The outline's centre line is half a stroke inside, so its radius shrinks by half a stroke
    // and the outer edge keeps the requested curve.
    r = r > half ? r - half : 0;
  }
  r = std::min(r, w / 2);
  r = roundedPixel(std::min(r, h / 2));
  // Neither a fill nor a positive stroke gives no shapes.
  if (!o.filled && !outline) return out;
  shape sh;
  sh.path.addRoundRect(x, y, w, h, r);
  sh.stroke = outline;
  sh.options.width = s;
  out.push_back(std::move(sh));
  return out;
}

shape checkmarkShape(float x0, float y0, float x1, float y1, float x2, float y2, float width) {
  // The three snapped points are shifted by pixelOffset of the rounded width and joined with bevel
  // joins and square caps.
  const float w = roundedPixel(width), o = pixelOffset(w);
  shape s;
  s.path.moveTo(roundedPixel(x0) + o, roundedPixel(y0) + o);
  s.path.lineTo(roundedPixel(x1) + o, roundedPixel(y1) + o);
  s.path.lineTo(roundedPixel(x2) + o, roundedPixel(y2) + o);
  s.stroke = true;
  s.options = {w, engine::LineJoin::Bevel, engine::LineCap::Square, 10};
  return s;
}

shape triangleShape(float x, float y, float size) {
  // Points downward: the top edge runs from (x, y) to (x+s, y) and the apex is at (x+s/2, y+s).
  x = roundedPixel(x), y = roundedPixel(y);
  const float s = roundedPixel(size);
  shape sh;
  sh.path.moveTo(x, y);
  sh.path.lineTo(x + s, y);
  sh.path.lineTo(x + s / 2, y + s);
  sh.path.close();
  return sh;
}

// The outline of a tab: straight sides inset at the bottom, rounded top corners.
engine::Path tabPath(float x, float y, float width, float height, float inset, float r) {
  engine::Path p;
  p.moveTo(x, y + height);
  p.lineTo(x + inset, y + height);
  p.lineTo(x + inset, y + r);
  p.quadTo(x + inset, y, x + inset + r, y);
  p.lineTo(x + width - inset - r, y);
  p.quadTo(x + width - inset, y, x + width - inset, y + r);
  p.lineTo(x + width - inset, y + height);
  p.lineTo(x, y + height);
  p.close();
  return p;
}

// ---- the mask cache -------------------------------------------------------------------

constexpr std::size_t maxMasks = 256;
// 2097152 bytes is 2 MiB; each mask is counted at 4 bytes per pixel.
constexpr std::int64_t maxMaskBytes = 2097152;

struct keyHash {
  // Mixes every key field, including each point, the radius's bit pattern, and filled and aa
  // packed into two bits.
  std::size_t operator()(const primitiveKey& k) const {
    std::size_t h = k.kind;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 17); };
    mix(static_cast<std::uint32_t>(k.width));
    mix(static_cast<std::uint32_t>(k.height));
    mix(std::bit_cast<std::uint32_t>(k.radius));
    mix(static_cast<std::uint32_t>(k.stroke));
    for (int p : k.points) mix(static_cast<std::uint32_t>(p));
    mix((k.filled ? 2u : 0u) | (k.aa ? 1u : 0u));
    return h;
  }
};

// image owns the whole allocation, drawable is the view callers get back, used drives
// least-recently-used eviction, and bytes feeds the cache's budget.
struct primitiveMaskEntry {
  engine::Image image;     // the whole mask
  engine::Image drawable;  // the part that is stamped
  std::uint64_t used = 0;  // the clock at the last use
  std::int64_t bytes = 0;
};

struct primitiveCache {
  std::unordered_map<primitiveKey, primitiveMaskEntry, keyHash> masks;
  std::int64_t bytes = 0;
  // Advances on every primitiveMask call, hit or miss, to order uses.
  std::uint64_t clock = 0;
};

primitiveCache& cache() {
  // One cache per process, built on first use.
  static primitiveCache c;
  return c;
}

void evictOldest(primitiveCache& c) {
  // Scans linearly for the smallest used value. The map must not be empty, which every caller
  // checks first.
  auto oldest = c.masks.begin();
  for (auto it = c.masks.begin(); it != c.masks.end(); ++it) {
    if (it->second.used < oldest->second.used) oldest = it;
  }
  c.bytes -= oldest->second.bytes;
  c.masks.erase(oldest);
}

std::vector<std::uint8_t> maskCoverage(const primitiveKey& key, int w, int h) {
  // Gives one coverage byte per pixel. Kind 0 is a white rounded rectangle at (1, 1), inside the
  // one-pixel margin allocationSize adds. Kind 1 is a line, kind 2 a check mark, and any other
  // kind a triangle inset one pixel on each side.
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  switch (key.kind) {
    case 0:
      for (const shape& s : roundRectShapes({static_cast<float>(key.width), static_cast<float>(key.height), 1, 1,
                                             key.radius, static_cast<float>(key.stroke), key.filled,
                                             engine::Color{255, 255, 255, 255}})) {
        rasterise(alpha, w, h, s);
      }
      break;
    case 1: {
      const auto o = pixelOffset(static_cast<float>(key.stroke));
      shape s;
      s.path.moveTo(static_cast<float>(key.points[0]) + o, static_cast<float>(key.points[1]) + o);
      s.path.lineTo(static_cast<float>(key.points[2]) + o, static_cast<float>(key.points[3]) + o);
      s.stroke = true;
      s.options.width = static_cast<float>(key.stroke);
      s.antialias = key.aa;
      rasterise(alpha, w, h, s);
      break;
    }
    case 2: {
      const auto& p = key.points;
      rasterise(alpha, w, h,
                checkmarkShape(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                               static_cast<float>(p[3]), static_cast<float>(p[4]), static_cast<float>(p[5]),
                               static_cast<float>(key.stroke)));
      break;
    }
    default:
      rasterise(alpha, w, h, triangleShape(1, 1, static_cast<float>(key.width - 2)));
      break;
  }
  return alpha;
}

}  // namespace

std::pair<int, int> allocationSize(const primitiveKey& key) {
  // Rounded-rectangle masks get one extra pixel on every side; other kinds already include their
  // margin in width and height.
  if (key.kind == 0) return {key.width + 2, key.height + 2};
  return {key.width, key.height};
}

primitiveCacheStats primitiveCacheState() { return {cache().masks.size(), cache().bytes}; }

bool primitiveCached(const primitiveKey& key) { return cache().masks.contains(key); }

void clearPrimitiveCache() {
  cache().masks.clear();
  cache().bytes = 0;
}

// A hit refreshes the entry's use time. A miss evicts least-recently-used entries until fewer than
// 256 remain and the new bytes fit. Because eviction stops at an empty map, one oversized mask is
// still stored. The returned reference stays valid until that entry is evicted or the cache is
// cleared.
const engine::Image& primitiveMask(const primitiveKey& key) {
  primitiveCache& c = cache();
  ++c.clock;
  if (auto it = c.masks.find(key); it != c.masks.end()) {
    it->second.used = c.clock;
    return it->second.drawable;
  }
  const auto [w, h] = allocationSize(key);
  const std::int64_t bytes = std::int64_t{w} * h * 4;
  while (!c.masks.empty() && (c.masks.size() >= maxMasks || c.bytes + bytes > maxMaskBytes)) evictOldest(c);
  primitiveMaskEntry e;
  e.image = newManagedImage(w, h);
  // When the image could not be made, the coverage is not written, but the entry is still stored
  // and its view still taken.
  if (e.image.valid()) (void)e.image.writeAlphaMask(e.image.bounds(), maskCoverage(key, w, h));
  const engine::Rect b = e.image.bounds();
  // For rounded rectangles, the stamped view skips the one-pixel margin.
  e.drawable = key.kind == 0 ? e.image.subImage({b.x0 + 1, b.y0 + 1, b.x0 + 1 + key.width, b.y0 + 1 + key.height})
                             : e.image.subImage(b);
  e.used = c.clock;
  e.bytes = bytes;
  c.bytes += bytes;
  return c.masks.insert_or_assign(key, std::move(e)).first->second.drawable;
}

// ---- stamping -------------------------------------------------------------------------

void drawPrimitiveMask(engine::Image& target, const engine::Image& mask, int x, int y, int w, int h, int ex, int ey,
                       engine::Color color) {
  // A target the mask's size gets one translated, tinted draw. Otherwise the mask is nine-sliced:
  // corners of ex×ey stay unscaled while edges and centre stretch. Example: mask 11×11, ex 5,
  // target 40×20 at the origin gives source columns 0, 5, 6, 11 and target columns 0, 5, 35, 40.
  const int mw = mask.width(), mh = mask.height();
  if (mw <= 0 || mh <= 0) return;
  const engine::ColorScale tint = engine::ColorScale::of(color);
  if (w == mw && h == mh) {
    engine::DrawImageOptions op;
    op.geo.translate(x, y);
    op.colorScale = tint;
    target.drawImage(mask, op);
    return;
  }
  // Corners are capped at half the mask so opposite corners cannot overlap.
  ex = std::min(ex, mw / 2);
  ey = std::min(ey, mh / 2);
  const int sx[4] = {0, ex, mw - ex, mw}, sy[4] = {0, ey, mh - ey, mh};
  const int dx[4] = {x, x + ex, x + w - ex, x + w}, dy[4] = {y, y + ey, y + h - ey, y + h};
  // The nine pieces as quads of one draw; nearest sampling keeps every target pixel inside
  // its own piece of the mask, exactly as drawing each piece from its own view would.
  engine::Vertex v[36];
  std::uint16_t idx[54];
  int quads = 0;
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) {
      // Empty pieces are skipped. With mask 10 and ex 5, for example, the middle column has no
      // width.
      if (sx[col + 1] <= sx[col] || sy[r + 1] <= sy[r] || dx[col + 1] <= dx[col] || dy[r + 1] <= dy[r]) continue;
      for (int k = 0; k < 4; ++k) {
        engine::Vertex& vx = v[quads * 4 + k];
        vx = engine::Vertex{};
        // Bit 0 of k picks the right column and bit 1 the bottom row, giving top-left, top-right,
        // bottom-left, bottom-right. The indices 0,1,2 and 1,3,2 then make two triangles.
        vx.dstX = static_cast<float>(dx[col + (k & 1)]);
        vx.dstY = static_cast<float>(dy[r + (k >> 1)]);
        vx.srcX = static_cast<float>(sx[col + (k & 1)]);
        vx.srcY = static_cast<float>(sy[r + (k >> 1)]);
        vx.r = tint.r, vx.g = tint.g, vx.b = tint.b, vx.a = tint.a;
      }
      const std::uint16_t base = static_cast<std::uint16_t>(quads * 4);
      const std::uint16_t q[6] = {0, 1, 2, 1, 3, 2};
      for (int k = 0; k < 6; ++k) idx[quads * 6 + k] = static_cast<std::uint16_t>(base + q[k]);
      ++quads;
    }
  }
  if (quads == 0) return;
  target.drawTriangles(std::span<const engine::Vertex>(v, static_cast<std::size_t>(quads) * 4),
                       std::span<const std::uint16_t>(idx, static_cast<std::size_t>(quads) * 6), mask);
}

// ---- rounded rectangles ---------------------------------------------------------------

bool drawCachedRoundRect(engine::Image& target, const roundRectOptions& o) {
  // Returns true once handled, including drawing nothing for non-finite or empty input. It returns
  // false only when a corner needs 128 or more pixels, leaving that case to the vector path. A
  // fill ignores strokeWidth here.
  if (!finite({o.width, o.height, o.left, o.top, o.radius, o.strokeWidth})) return true;
  if (o.radius <= 0) {
    if (o.filled) fillPixels(target, o.color, o.left, o.top, o.width, o.height);
    const float s = roundedPixel(o.strokeWidth);
    if (s > 0) {
      return drawPixelFrame(target, o.color, roundedPixel(o.left) + s / 2, roundedPixel(o.top) + s / 2,
                            std::max(0.0f, roundedPixel(o.width) - s), std::max(0.0f, roundedPixel(o.height) - s), s);
    }
    return true;
  }
  const float x0 = roundedPixel(o.left), y0 = roundedPixel(o.top);
  const float w = roundedPixel(o.left + o.width) - x0, h = roundedPixel(o.top + o.height) - y0;
  if (w <= 0 || h <= 0) return true;
  const float s = o.filled ? 0 : roundedPixel(o.strokeWidth);
  if (!o.filled && s <= 0) return true;
  const float half = s / 2;
  float r = std::max(0.0f, o.radius - half);
  r = std::min(r, (w - 2 * half) / 2);
  r = std::min(r, (h - 2 * half) / 2);
  r = roundedPixel(std::max(r, 0.0f));
  // inner is the corner's size. Large boxes cache only a mask of 2·inner+3 per side and nine-slice
  // it with edges inner+1. Example: 200×30, radius 6, filled gives inner 6 and a 15×15 mask
  // stretched with edges 7.
  const float inner = std::ceil(std::max(half + r, s));
  if (inner + 1 >= 128) return false;
  const int I = static_cast<int>(inner);
  const int W = saturateInt(w), H = saturateInt(h);
  int mw = W, mh = H;
  if (W > 64 || H > 64) {
    mw = std::min(2 * I + 3, W);
    mh = std::min(2 * I + 3, H);
  }
  // The key holds the outer radius, half+r, so a fill and an outline of the same outer shape
  // differ only in stroke and filled.
  const primitiveKey key{0, mw, mh, half + r, static_cast<int>(s), {}, o.filled, false};
  drawPrimitiveMask(target, primitiveMask(key), saturateInt(x0), saturateInt(y0), W, H, I + 1, I + 1, o.color);
  return true;
}

void drawRoundRectVector(engine::Image& target, const roundRectOptions& o) {
  for (const shape& s : roundRectShapes(o)) paint(target, s, o.color);
}

void drawRoundRect(engine::Image& target, const roundRectOptions& o) {
  // The vector path handles only what the cache declines.
  if (!drawCachedRoundRect(target, o)) drawRoundRectVector(target, o);
}

// ---- pixel frames and lines -----------------------------------------------------------

bool drawPixelFrame(engine::Image& target, engine::Color color, float x, float y, float w, float h, float t) {
  // x, y, w and h give the stroke's centre line, so the outer box is grown by t/2 on each side.
  // Example: 10.5, 10.5, 9×9, t=1 gives an outer box at 10 of size 10. A non-positive or NaN
  // thickness draws nothing.
  if (!(t > 0)) return true;
  const float ox = x - t / 2, oy = y - t / 2, ow = w + t, oh = h + t;
  auto whole = [](float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 16777216.0f; };
  // Only whole-pixel boxes and thicknesses below 2^24, where floats still hold exact integers, can
  // be drawn as fills; anything else returns false.
  if (!whole(ox) || !whole(oy) || !whole(ow) || !whole(oh) || !whole(t)) return false;
  // When the frame's hole would be empty, one solid fill covers it.
  if (ow <= 2 * t || oh <= 2 * t) {
    target.fillRect(ox, oy, ow, oh, color);
    return true;
  }
  // The top and bottom bars span the full width, and the side bars fit between them so no pixel is
  // filled twice.
  target.fillRect(ox, oy, ow, t, color);
  target.fillRect(ox, oy + oh - t, ow, t, color);
  target.fillRect(ox, oy + t, t, oh - 2 * t, color);
  target.fillRect(ox + ow - t, oy + t, t, oh - 2 * t, color);
  return true;
}

bool drawCachedLine(engine::Image& target, engine::Color color, bool antialias, float x0, float y0, float x1, float y1,
                    float width) {
  if (!finite({x0, y0, x1, y1, width})) return true;
  // A width below 1 or NaN draws nothing and still counts as handled; 33 or more goes to the
  // fallback.
  if (!(width >= 1)) return true;  // truncates to 0 or less
  if (width >= 33) return false;
  const int f = static_cast<int>(width);
  const float o = pixelOffset(width);
  const int ax = saturateInt(roundedPixel(x0 - o)), ay = saturateInt(roundedPixel(y0 - o));
  const int bx = saturateInt(roundedPixel(x1 - o)), by = saturateInt(roundedPixel(y1 - o));
  const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
  const int minX = std::min(ax, bx), minY = std::min(ay, by);
  // pad leaves room for the caps plus margin. Example: width 3 gives k=2 and pad 7, and width 2
  // gives k=1 and pad 5.
  const int pad = (f + 1) / 2 * 2 + 3;
  const int k = (f + 1) / 2;
  // The ends of the piece the mask holds, relative to (minX, minY).
  int px0 = ax - minX, py0 = ay - minY, px1 = bx - minX, py1 = by - minY;
  if (dx > 64 || dy > 64) {
    if (ay == by) {
      px0 = 0, px1 = std::min(pad, dx), py0 = py1 = 0;
    } else if (ax == bx) {
      py0 = 0, py1 = std::min(pad, dy), px0 = px1 = 0;
    } else {
      return false;
    }
  }
  primitiveKey key;
  key.kind = 1;
  key.width = std::abs(px1 - px0) + pad;
  key.height = std::abs(py1 - py0) + pad;
  key.stroke = f;
  key.aa = antialias;
  // The ends are offset by k+1, matching the mask placed k+1 up and left of the line's top-left,
  // so the stroke and its caps fit inside.
  key.points = {px0 + k + 1, py0 + k + 1, px1 + k + 1, py1 + k + 1, 0, 0};
  drawPrimitiveMask(target, primitiveMask(key), minX - k - 1, minY - k - 1, dx + pad, dy + pad, k + 2, k + 2, color);
  return true;
}

// ---- check marks and triangles --------------------------------------------------------

bool drawCachedCheckmark(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float x2,
                         float y2, float width) {
  // Widths that round below 1 draw nothing, and widths over 64 or a mask over 64 on either side go
  // to the vector path. The mask spans the three points plus k and 3 pixels of margin and is drawn
  // at its own size, so it is never sliced.
  if (!finite({x0, y0, x1, y1, x2, y2, width})) return true;
  const float w = roundedPixel(width);
  if (w < 1) return true;
  if (w > 64) return false;
  const int xs[3] = {saturateInt(roundedPixel(x0)), saturateInt(roundedPixel(x1)), saturateInt(roundedPixel(x2))};
  const int ys[3] = {saturateInt(roundedPixel(y0)), saturateInt(roundedPixel(y1)), saturateInt(roundedPixel(y2))};
  const int k = (static_cast<int>(w) + 1) / 2;
  const int minX = std::min({xs[0], xs[1], xs[2]}), maxX = std::max({xs[0], xs[1], xs[2]});
  const int minY = std::min({ys[0], ys[1], ys[2]}), maxY = std::max({ys[0], ys[1], ys[2]});
  const int left = minX - k, top = minY - k;
  const int mw = maxX - minX + 2 * k + 3, mh = maxY - minY + 2 * k + 3;
  if (mw > 64 || mh > 64) return false;
  primitiveKey key;
  key.kind = 2;
  key.width = mw;
  key.height = mh;
  key.stroke = static_cast<int>(w);
  for (int i = 0; i < 3; ++i) {
    // Points are stored relative to the mask origin at left-1, so equal shapes at different
    // positions share one mask.
    key.points[static_cast<std::size_t>(2 * i)] = xs[i] + 1 - left;
    key.points[static_cast<std::size_t>(2 * i + 1)] = ys[i] + 1 - top;
  }
  drawPrimitiveMask(target, primitiveMask(key), left - 1, top - 1, mw, mh, 0, 0, color);
  return true;
}

void drawCheckmarkVector(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float x2,
                         float y2, float width) {
  paint(target, checkmarkShape(x0, y0, x1, y1, x2, y2, width), color);
}

void drawCheckmark(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float x2,
                   float y2, float width) {
  if (!drawCachedCheckmark(target, color, x0, y0, x1, y1, x2, y2, width)) {
    drawCheckmarkVector(target, color, x0, y0, x1, y1, x2, y2, width);
  }
}

// Sizes that round below 1 or above 64 go to the vector path. The mask is the size plus a
// one-pixel margin on each side and is drawn one pixel up and left, so the triangle lands at (x,
// y).
bool drawCachedTriangle(engine::Image& target, engine::Color color, float x, float y, float size) {
  if (!finite({x, y, size})) return true;
  const float s = roundedPixel(size);
  if (s < 1 || s > 64) return false;
  const int side = static_cast<int>(s) + 2;
  primitiveKey key;
  key.kind = 3;
  key.width = key.height = side;
  drawPrimitiveMask(target, primitiveMask(key), saturateInt(roundedPixel(x)) - 1, saturateInt(roundedPixel(y)) - 1,
                    side, side, 0, 0, color);
  return true;
}

void drawTriangleVector(engine::Image& target, engine::Color color, float x, float y, float size) {
  paint(target, triangleShape(x, y, size), color);
}

void drawTriangle(engine::Image& target, engine::Color color, float x, float y, float size) {
  if (!drawCachedTriangle(target, color, x, y, size)) drawTriangleVector(target, color, x, y, size);
}

// ---- other shapes ---------------------------------------------------------------------

void drawParallelogram(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                       float skew) {
  // Only the bottom edge is shifted by skew; the parallelogram is not snapped and not
  // anti-aliased.
  engine::Path p;
  p.moveTo(x, y);
  p.lineTo(x + width, y);
  p.lineTo(x + width + skew, y + height);
  p.lineTo(x + skew, y + height);
  p.close();
  engine::drawFilledPath(target, p, color, false);
}

void drawTabShape(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                  float radius, float inset) {
  x = roundedPixel(x), y = roundedPixel(y), width = roundedPixel(width), height = roundedPixel(height);
  // A non-positive inset defaults to a quarter of the height and a non-positive radius to an
  // eighth; for height 32 that gives 8 and 4. Only an explicit positive radius is anti-aliased.
  if (inset <= 0) inset = 0.25f * height;
  const bool antialias = radius > 0;
  if (radius <= 0) radius = 0.125f * height;
  radius = roundedPixel(radius);
  engine::drawFilledPath(target, tabPath(x, y, width, height, inset, radius), color, antialias);
}

void strokeTabShape(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                    float radius, float inset, float strokeWidth) {
  // Uses the same defaults as drawTabShape, but the stroke is always anti-aliased and the origin
  // is shifted by pixelOffset of the rounded width.
  const float w = roundedPixel(strokeWidth);
  const float o = pixelOffset(w);
  x = roundedPixel(x) + o, y = roundedPixel(y) + o, width = roundedPixel(width), height = roundedPixel(height);
  if (inset <= 0) inset = 0.25f * height;
  if (radius <= 0) radius = 0.125f * height;
  radius = roundedPixel(radius);
  engine::strokePath(target, tabPath(x, y, width, height, inset, radius), color, true, engine::StrokeOptions{w});
}

std::array<rect, 4> insideRectBorderRects(float x, float y, float width, float height, float t) {
  // All four bars lie inside the box: top and bottom span the full width, and left and right span
  // the full height, so the corners are covered twice.
  return {rect{x, y, x + width, y + t}, rect{x, y + height - t, x + width, y + height}, rect{x, y, x + t, y + height},
          rect{x + width - t, y, x + width, y + height}};
}

void drawInsideRectBorder(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                          float thickness) {
  // Converts to Color because drawFilledRect takes it; libraryColor turns it back.
  const Color c{color.r, color.g, color.b, color.a};
  for (const rect& r : insideRectBorderRects(x, y, width, height, thickness)) {
    drawFilledRect(target, c, false, r.X0, r.Y0, r.X1 - r.X0, r.Y1 - r.Y0);
  }
}

void drawWindowOutline(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                       float radius, float thickness) {
  // Non-finite input or an empty box draws nothing. The thickness is capped at the box's sides.
  // Square corners use the inside fills. Rounded corners use a stroke centred half a thickness
  // inside, so its outer edge meets the box. Example: 100×50, radius 8, thickness 2 strokes a
  // 98×48 path at x+1 with radius 7.
  if (!finite({x, y, width, height, radius, thickness})) return;
  float t = roundedPixel(thickness);
  if (t <= 0 || width <= 0 || height <= 0) return;
  x = roundedPixel(x), y = roundedPixel(y), width = roundedPixel(width), height = roundedPixel(height);
  if (width <= 0 || height <= 0) return;
  t = std::min({t, width, height});
  if (radius <= 0) {
    drawInsideRectBorder(target, color, x, y, width, height, t);
    return;
  }
  const float w = width - t, h = height - t;
  if (w <= 0 || h <= 0) return;
  float r = radius > t / 2 ? radius - t / 2 : 0;
  r = std::min(r, w / 2);
  r = roundedPixel(std::min(r, h / 2));
  engine::Path p;
  p.addRoundRect(x + t / 2, y + t / 2, w, h, r);
  engine::strokePath(target, p, color, true, engine::StrokeOptions{t});
}

void drawArrow(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float width) {
  const Color c{color.r, color.g, color.b, color.a};
  strokeLine(target, c, true, x0, y0, x1, y1, width);
  // The two wings start at the tip and point back at ±30° from the shaft, each 6×uiScale long.
  // Example: a rightward arrow at scale 1 ends its wings near x1−5.2, y1±3.
  const double a = std::atan2(y1 - y0, x1 - x0);
  const double L = 6 * ctx().uiScale;
  constexpr double wing = std::numbers::pi / 6;
  strokeLine(target, c, true, x1, y1, static_cast<float>(x1 - L * std::cos(a - wing)),
             static_cast<float>(y1 - L * std::sin(a - wing)), width);
  strokeLine(target, c, true, x1, y1, static_cast<float>(x1 - L * std::cos(a + wing)),
             static_cast<float>(y1 - L * std::sin(a + wing)), width);
}

// ---- strokes and fills ----------------------------------------------------------------

void context::defaultStrokeLine(engine::Image& target, engine::Color color, bool antialias, float x0, float y0,
                                float x1, float y1, float width) {
  // The default fallback passes straight to the engine and does no snapping of its own.
  engine::strokeLine(target, x0, y0, x1, y1, width, color, antialias);
}

void context::defaultStrokeRect(engine::Image& target, engine::Color color, bool antialias, float x, float y, float w,
                                float h, float width) {
  engine::strokeRect(target, x, y, w, h, width, color, antialias);
}

// The antialias flag is ignored: fills are always snapped, plain quads.
void drawFilledRect(engine::Image& target, Color color, bool /*antialias*/, float x, float y, float w, float h) {
  if (!finite({x, y, w, h})) return;
  fillPixels(target, libraryColor(color), x, y, w, h);
}

void strokeRect(engine::Image& target, Color color, bool antialias, float x, float y, float w, float h,
                float lineWidth) {
  if (!finite({x, y, w, h, lineWidth})) return;
  // The rectangle is snapped and shifted by pixelOffset of the width. When a whole-pixel frame is
  // impossible, the context's strokeRectFallback draws it with the same snapped values.
  const float t = roundedPixel(lineWidth), o = pixelOffset(lineWidth);
  x = roundedPixel(x) + o, y = roundedPixel(y) + o, w = roundedPixel(w), h = roundedPixel(h);
  if (!drawPixelFrame(target, libraryColor(color), x, y, w, h, t)) {
    ctx().strokeRectFallback(target, libraryColor(color), antialias, x, y, w, h, t);
  }
}

void strokeLine(engine::Image& target, Color color, bool antialias, float x0, float y0, float x1, float y1,
                float lineWidth) {
  if (!finite({x0, y0, x1, y1, lineWidth})) return;
  // Non-finite input draws nothing. The ends are snapped and shifted, and lines the mask cache
  // declines go to the context's strokeLineFallback.
  const float w = roundedPixel(lineWidth), o = pixelOffset(lineWidth);
  x0 = roundedPixel(x0) + o, y0 = roundedPixel(y0) + o, x1 = roundedPixel(x1) + o, y1 = roundedPixel(y1) + o;
  if (!drawCachedLine(target, libraryColor(color), antialias, x0, y0, x1, y1, w)) {
    ctx().strokeLineFallback(target, libraryColor(color), antialias, x0, y0, x1, y1, w);
  }
}

}  // namespace vorn
