#include "engine/text.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

struct KeyHash {
  std::size_t operator()(const GlyphBitmap::Key& k) const {
    std::size_t h = static_cast<std::size_t>(k.source) * 0x9e3779b97f4a7c15ull;
    h ^= static_cast<std::size_t>(k.gid) * 0xc2b2ae3d27d4eb4full + (h >> 29);
    h ^= static_cast<std::size_t>(k.size64) * 0x165667b19e3779f9ull + (h >> 31);
    h ^= static_cast<std::size_t>(k.phase64) * 0x27d4eb2f165667c5ull + (h >> 27);
    return h;
  }
};

struct Entry {
  std::shared_ptr<Image> image;
  std::uint64_t used = 0;
};

// Glyph images by rendering. Past `maxEntries` the least recently used quarter goes.
constexpr std::size_t maxEntries = 4096;

struct Cache {
  std::unordered_map<GlyphBitmap::Key, Entry, KeyHash> entries;
  std::uint64_t clock = 0;

  void trim() {
    std::vector<std::uint64_t> stamps;
    stamps.reserve(entries.size());
    for (const auto& [_, e] : entries) stamps.push_back(e.used);
    auto cut = stamps.begin() + static_cast<std::ptrdiff_t>(stamps.size() / 4);
    std::nth_element(stamps.begin(), cut, stamps.end());
    std::uint64_t limit = *cut;
    std::erase_if(entries, [&](const auto& kv) { return kv.second.used <= limit; });
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

// The cache's own entry for a glyph's image, made on first use; null when there is none.
const std::shared_ptr<Image>* cachedGlyphImage(const Glyph& glyph) {
  const GlyphBitmap* bm = glyph.bitmap.get();
  if (!bm || bm->width <= 0 || bm->height <= 0) return nullptr;
  Cache& c = cache();
  c.clock++;
  auto it = c.entries.find(bm->key);
  if (it != c.entries.end() && it->second.image && it->second.image->valid()) {
    it->second.used = c.clock;
    return &it->second.image;
  }
  auto img = Image::create(bm->width, bm->height, ImageKind::Managed);
  if (!img) return nullptr;
  const auto written = bm->color ? img->writePixels(bm->rgba) : img->writeAlphaMask(img->bounds(), bm->coverage);
  if (!written) return nullptr;
  if (it == c.entries.end() && c.entries.size() >= maxEntries) c.trim();
  Entry& e = c.entries[bm->key];
  e.image = std::make_shared<Image>(std::move(*img));
  e.used = c.clock;
  return &e.image;
}

}  // namespace

std::shared_ptr<const Image> glyphImage(const Glyph& glyph) {
  const std::shared_ptr<Image>* img = cachedGlyphImage(glyph);
  return img ? *img : nullptr;
}

void clearGlyphCache() { cache().entries.clear(); }

void drawText(Image& target, std::string_view text, const TextFace& face, const DrawTextOptions& options) {
  static std::vector<Glyph> glyphs;
  glyphs.clear();
  const Affine& geo = options.image.geo;
  // A plain translation goes into the layout, so that its fraction picks the glyphs'
  // sub-pixel phases and every glyph lands on a whole pixel; any other transform applies
  // to the text laid out at the origin.
  const bool translation = geo.a == 1 && geo.b == 0 && geo.c == 0 && geo.d == 1;
  if (translation) {
    appendGlyphs(glyphs, text, face, options.layout, geo.tx, geo.ty);
  } else {
    appendGlyphs(glyphs, text, face, options.layout);
  }
  DrawImageOptions op = options.image;
  ColorScale faded;
  faded.scaleAlpha(options.image.colorScale.a);
  for (const Glyph& g : glyphs) {
    const std::shared_ptr<Image>* img = cachedGlyphImage(g);
    if (!img) continue;
    op.geo = Affine{}.translate(g.x, g.y);
    if (!translation) op.geo.concat(geo);
    // A colour glyph keeps its own colours and only fades.
    op.colorScale = g.colorGlyph ? faded : options.image.colorScale;
    target.drawImage(**img, op);
  }
}

}  // namespace engine
