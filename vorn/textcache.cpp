// Cached text: rendered images of the texts the toolkit draws again and again, keyed by
// everything that changes their pixels: the text, the face, the layout, the fractional part
// of the position and the colour scale. Every whole-pixel position shares one image, and
// since the library's text depends only on the fractional part of its position, a cached
// draw puts exactly the pixels a direct draw would.
//
// Cache images are standalone textures: glyphs live in the library's atlas pages, and a
// text image in one of those pages would have to move out of it when the glyphs are drawn
// into it.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "vorn/draw_internal.h"

namespace vorn {

namespace {

constexpr std::size_t maxEntries = 256;
constexpr std::int64_t maxBytes = 8388608;
constexpr std::size_t maxTextBytes = 4096;
constexpr int maxWidth = 1024, maxHeight = 256;

// The key of one cached text; `value` is a view only while a lookup runs.
template <class Text>
struct textKey {
  Text value;
  const FontSource* source = nullptr;
  double size = 0;
  double lineSpacing = 0;
  engine::Align primary = engine::Align::Start, secondary = engine::Align::Start;
  double phaseX = 0, phaseY = 0;
  std::array<float, 4> tint{};

  template <class Other>
  bool operator==(const textKey<Other>& o) const {
    return std::string_view(value) == std::string_view(o.value) && source == o.source && size == o.size &&
           lineSpacing == o.lineSpacing && primary == o.primary && secondary == o.secondary && phaseX == o.phaseX &&
           phaseY == o.phaseY && tint == o.tint;
  }
};
using uiTextKey = textKey<std::string>;
using uiTextKeyView = textKey<std::string_view>;

struct keyHash {
  using is_transparent = void;
  template <class Text>
  std::size_t operator()(const textKey<Text>& k) const {
    std::size_t h = std::hash<std::string_view>()(std::string_view(k.value));
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 23); };
    mix(reinterpret_cast<std::uintptr_t>(k.source));
    mix(std::bit_cast<std::uint64_t>(k.size));
    mix(std::bit_cast<std::uint64_t>(k.lineSpacing));
    mix(static_cast<std::uint64_t>(k.primary) * 3 + static_cast<std::uint64_t>(k.secondary));
    mix(std::bit_cast<std::uint64_t>(k.phaseX));
    mix(std::bit_cast<std::uint64_t>(k.phaseY));
    for (float t : k.tint) mix(std::bit_cast<std::uint32_t>(t));
    return h;
  }
};

struct keyEqual {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const textKey<A>& a, const textKey<B>& b) const {
    return a == b;
  }
};

// One rendered text.
struct uiTextImage {
  engine::Image image;
  engine::Rect bounds;  // relative to the whole-pixel drawing position
  std::uint64_t used = 0;
  std::int64_t bytes = 0;
  std::shared_ptr<const FontSource> source;  // keeps the key's source alive
};

struct textCache {
  std::unordered_map<uiTextKey, uiTextImage, keyHash, keyEqual> entries;
  std::int64_t bytes = 0;
  std::uint64_t clock = 0;
  std::uint64_t misses = 0;
  std::vector<engine::Glyph> glyphs;  // reused by every miss
};

textCache& cache() {
  static textCache c;
  return c;
}

void evictOldest(textCache& c) {
  auto oldest = c.entries.begin();
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    if (it->second.used < oldest->second.used) oldest = it;
  }
  c.bytes -= oldest->second.bytes;
  c.entries.erase(oldest);
}

void drawImageAt(engine::Image& target, const engine::Image& image, double x, double y) {
  engine::DrawImageOptions op;
  op.geo.translate(x, y);
  target.drawImage(image, op);
}

}  // namespace

engine::DrawTextOptions textOptions(float x, float y, Color color, engine::Align primary, engine::Align secondary,
                                    double lineSpacing) {
  engine::DrawTextOptions op;
  op.image.geo.translate(x, y);
  op.image.colorScale = engine::ColorScale::of(libraryColor(color));
  op.layout = {lineSpacing, primary, secondary};
  return op;
}

void setGlyphColorScale(engine::DrawImageOptions& options, bool colorGlyph, engine::ColorScale scale) {
  options.colorScale = colorGlyph ? engine::ColorScale{scale.a, scale.a, scale.a, scale.a} : scale;
}

void drawCachedUIText(engine::Image& target, std::string_view text, const Face& face,
                      const engine::DrawTextOptions& options) {
  if (text.empty()) return;
  const engine::Affine& geo = options.image.geo;
  const double tx = geo.tx, ty = geo.ty;
  const bool placeable = std::isfinite(tx) && std::isfinite(ty) && std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9;
  if (text.size() > maxTextBytes || !placeable || !face.source) {
    engine::drawText(target, text, face.Library(), options);
    return;
  }
  const double wholeX = std::floor(tx), wholeY = std::floor(ty);
  const engine::ColorScale& cs = options.image.colorScale;
  const uiTextKeyView key{text,
                          face.source.get(),
                          face.size,
                          options.layout.lineSpacing,
                          options.layout.primaryAlign,
                          options.layout.secondaryAlign,
                          tx - wholeX,
                          ty - wholeY,
                          {cs.r, cs.g, cs.b, cs.a}};
  textCache& c = cache();
  ++c.clock;
  if (auto it = c.entries.find(key); it != c.entries.end()) {
    it->second.used = c.clock;
    drawImageAt(target, it->second.image, wholeX + it->second.bounds.x0, wholeY + it->second.bounds.y0);
    return;
  }

  // Lay the text out at its phase and find the rectangle its glyph images cover.
  c.glyphs.clear();
  const engine::TextFace libFace = face.Library();
  engine::appendGlyphs(c.glyphs, text, libFace, options.layout, key.phaseX, key.phaseY);
  engine::Rect r;
  bool any = false;
  for (const engine::Glyph& g : c.glyphs) {
    if (!g.bitmap || g.bitmap->width <= 0 || g.bitmap->height <= 0) continue;
    const engine::Rect gr = engine::Rect::ofSize(saturateInt(g.x), saturateInt(g.y), g.bitmap->width, g.bitmap->height);
    r = any ? engine::Rect{std::min(r.x0, gr.x0), std::min(r.y0, gr.y0), std::max(r.x1, gr.x1), std::max(r.y1, gr.y1)}
            : gr;
    any = true;
  }
  if (!any) return;
  if (r.width() > maxWidth || r.height() > maxHeight) {
    engine::drawText(target, text, libFace, options);
    return;
  }
  const std::int64_t bytes = std::int64_t{r.width()} * r.height() * 4;
  while (!c.entries.empty() && (c.entries.size() >= maxEntries || c.bytes + bytes > maxBytes)) evictOldest(c);

  uiTextImage entry;
  entry.image = newUnmanagedImage(r.width(), r.height());
  if (!entry.image.valid()) return;
  engine::DrawImageOptions op = options.image;
  for (const engine::Glyph& g : c.glyphs) {
    const std::shared_ptr<const engine::Image> img = engine::glyphImage(g);
    if (!img) continue;
    op.geo = engine::Affine{}.translate(g.x - r.x0, g.y - r.y0);
    setGlyphColorScale(op, g.colorGlyph, cs);
    entry.image.drawImage(*img, op);
  }
  entry.bounds = r;
  entry.used = c.clock;
  entry.bytes = bytes;
  entry.source = face.source;
  ++c.misses;
  c.bytes += bytes;
  auto [it, _] = c.entries.insert_or_assign(uiTextKey{std::string(text), key.source, key.size, key.lineSpacing,
                                                      key.primary, key.secondary, key.phaseX, key.phaseY, key.tint},
                                            std::move(entry));
  drawImageAt(target, it->second.image, wholeX + r.x0, wholeY + r.y0);
}

textCacheStats textCacheState() { return {cache().entries.size(), cache().bytes, cache().misses}; }

void clearTextCache() {
  cache().entries.clear();
  cache().bytes = 0;
  cache().misses = 0;
}

}  // namespace vorn
