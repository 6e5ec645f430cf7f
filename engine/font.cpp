/*
 * Parses font bytes into a FaceSource whose Impl holds a FreeType face for rasterising and a
 * HarfBuzz face for shaping, both reading one owned copy of the bytes. A TextFace pairs a source
 * with a size. advance, measure and appendGlyphs shape each line through a per-source cache keyed
 * by size in 1/64 pixel and text. appendGlyphs also fetches glyph images from a second cache keyed
 * by size, glyph id and horizontal sub-pixel phase. One mutex per source guards the FreeType face,
 * the HarfBuzz buffer, the per-size fonts and both caches. A full cache is emptied wholesale,
 * while shared_ptr results already handed out stay valid.
 */
#include "engine/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace engine {

// Index of this file: shaping and glyph caches of a source; parsing; metrics, advance
// and measuring; layout.

namespace {

// One shaped glyph in 1/64 pixel.
struct Shaped {
  // Glyph index in the face: after shaping, HarfBuzz's codepoint field holds it.
  std::uint32_t gid = 0;
  // Byte offset in the line's UTF-8 where this glyph's cluster starts.
  std::uint32_t cluster = 0;
  std::int32_t xAdvance = 0;
  std::int32_t yAdvance = 0;
  std::int32_t xOffset = 0;
  std::int32_t yOffset = 0;
};

// The shaped glyphs of one line with the byte range of each glyph's cluster.
struct ShapedLine {
  std::vector<Shaped> glyphs;
  // For each glyph, the next larger cluster start, or the line length for the last cluster.
  std::vector<std::uint32_t> clusterEnds;  // per glyph
  std::int64_t advance = 0;                // 1/64 pixel
};

// The owning key stored in the map; the same text at two sizes makes two entries.
struct ShapeKey {
  std::int32_t size64;
  std::string text;
};
// A key to look up without copying the text.
struct ShapeKeyView {
  std::int32_t size64;
  std::string_view text;
};
// is_transparent lets find take a ShapeKeyView, so a lookup never copies the text.
struct ShapeKeyHash {
  using is_transparent = void;
  std::size_t operator()(const ShapeKeyView& k) const {
    return std::hash<std::string_view>()(k.text) ^ (static_cast<std::size_t>(k.size64) * 0x9e3779b97f4a7c15ull);
  }
  // Hashing the owning key through its view gives equal hashes for equal keys of either type,
  // which the heterogeneous lookup needs.
  std::size_t operator()(const ShapeKey& k) const { return (*this)(ShapeKeyView{k.size64, k.text}); }
};
struct ShapeKeyEqual {
  using is_transparent = void;
  static ShapeKeyView view(const ShapeKey& k) { return {k.size64, k.text}; }
  static ShapeKeyView view(const ShapeKeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a).size64 == view(b).size64 && view(a).text == view(b).text;
  }
};
// The source id is left out because each map belongs to one source, so the id is the same in every
// key.
struct GlyphKeyHash {
  std::size_t operator()(const GlyphBitmap::Key& k) const {
    std::size_t h = static_cast<std::size_t>(k.gid) * 0x9e3779b97f4a7c15ull;
    h ^= static_cast<std::size_t>(k.size64) * 0xc2b2ae3d27d4eb4full + (h >> 29);
    h ^= static_cast<std::size_t>(k.phase64) * 0x165667b19e3779f9ull + (h >> 31);
    return h;
  }
};

// Cache limits: past them a cache starts over.
constexpr std::size_t maxShapes = 8192;
constexpr std::size_t maxGlyphs = 8192;
// Glyph images larger than this many pixels are not made.
constexpr std::int64_t maxGlyphPixels = 4 << 20;
// Sizes are kept in 1/64 pixel in an int32, with room to spare.
constexpr double maxSize = 16384;

// Gives each parsed source a distinct id; it is atomic so parse can run on any thread.
std::atomic<std::uint64_t> nextSourceID{1};

// The size in 1/64 pixel, or 0 for a size that draws nothing.
std::int32_t size64Of(double size) {
  // NaN fails size > 0. For example, 12.3 gives lround(787.2) = 787, and 0.001 rounds to 0, so it
  // draws nothing. The clamp keeps 16384 * 64 within int32.
  if (!(size > 0) || !std::isfinite(size)) return 0;
  return static_cast<std::int32_t>(std::lround(std::min(size, maxSize) * 64));
}

// Rounds toward negative infinity, unlike /. Example: floorDiv(-1, 64): q = 0, the remainder is -1
// and the signs differ, so q = -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
  return q;
}

}  // namespace

// ---- source -----------------------------------------------------------------------------

struct FaceSource::Impl {
  std::uint64_t id = 0;
  // FreeType and HarfBuzz both read this copy in place, so it must outlive them; members are
  // destroyed after ~Impl's body runs, so it does.
  std::string bytes;
  int upem = 0;
  double ascender = 0, descender = 0, lineGap = 0;  // font units, descender positive

  std::mutex mu;  // guards everything below
  FT_Library ft = nullptr;
  FT_Face ftFace = nullptr;
  // The char size last set on ftFace, so render calls FT_Set_Char_Size only when the size changes.
  FT_F26Dot6 ftSize = 0;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbParent = nullptr;
  hb_buffer_t* buffer = nullptr;
  // One HarfBuzz sub-font per size, created on first use and destroyed only with the source.
  std::unordered_map<std::int32_t, hb_font_t*> fonts;
  std::unordered_map<ShapeKey, std::shared_ptr<const ShapedLine>, ShapeKeyHash, ShapeKeyEqual> shapes;
  std::unordered_map<GlyphBitmap::Key, std::shared_ptr<const GlyphBitmap>, GlyphKeyHash> glyphs;

  // Releases children before parents: sized fonts before their parent font, the font before the
  // face, the face before the blob, and the FreeType face before its library.
  ~Impl() {
    for (auto& [_, f] : fonts) hb_font_destroy(f);
    if (buffer) hb_buffer_destroy(buffer);
    if (hbParent) hb_font_destroy(hbParent);
    if (hbFace) hb_face_destroy(hbFace);
    if (blob) hb_blob_destroy(blob);
    if (ftFace) FT_Done_Face(ftFace);
    if (ft) FT_Done_FreeType(ft);
  }

  // Called only from shape, under mu. A scale of size64 on both axes makes one em size64 units, so
  // every position comes out in 1/64 pixel.
  hb_font_t* fontAt(std::int32_t size64) {
    auto it = fonts.find(size64);
    if (it != fonts.end()) return it->second;
    hb_font_t* f = hb_font_create_sub_font(hbParent);
    hb_font_set_scale(f, size64, size64);
    fonts.emplace(size64, f);
    return f;
  }

  // Returns the cached line when present. Otherwise it shapes the text with the shared buffer and
  // derives each glyph's cluster end. Example: "ab" with clusters 0 and 1 gives ends 1 and 2.
  std::shared_ptr<const ShapedLine> shape(std::string_view text, std::int32_t size64) {
    std::lock_guard lock(mu);
    if (auto it = shapes.find(ShapeKeyView{size64, text}); it != shapes.end()) return it->second;
    auto line = std::make_shared<ShapedLine>();
    // HarfBuzz takes an int length, so longer text is cut at INT_MAX bytes.
    int len = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), len, 0, len);
    // Direction, script and language are guessed from the text itself.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(fontAt(size64), buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    std::vector<std::uint32_t> starts;
    line->glyphs.reserve(n);
    for (unsigned i = 0; i < n; i++) {
      line->glyphs.push_back(
          {info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].y_advance, pos[i].x_offset, pos[i].y_offset});
      line->advance += pos[i].x_advance;
      starts.push_back(info[i].cluster);
    }
    // Sorted unique starts work for ligatures that share a cluster and for right-to-left runs. For
    // right-to-left clusters 2, 1, 0 in a three-byte line, the ends are 3, 2, 1.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (const Shaped& g : line->glyphs) {
      auto next = std::upper_bound(starts.begin(), starts.end(), g.cluster);
      line->clusterEnds.push_back(next == starts.end() ? static_cast<std::uint32_t>(len) : *next);
    }
    // The cache is cleared before the insert, so the new line is always kept.
    if (shapes.size() >= maxShapes) shapes.clear();
    shapes.emplace(ShapeKey{size64, std::string(text)}, line);
    return line;
  }

  // Renders one glyph; the lock must be held.
  std::shared_ptr<const GlyphBitmap> render(std::int32_t size64, std::uint32_t gid, std::int32_t phase64) {
    // FreeType holds one size on the face. At 72 dpi a 26.6 char size equals size64 in 1/64 pixel.
    // On failure ftSize keeps its old value.
    if (ftSize != size64) {
      if (FT_Set_Char_Size(ftFace, 0, size64, 72, 72) != 0) return nullptr;
      ftSize = size64;
    }
    // Without hinting, each phase of a glyph is the same outline shifted. Without embedded
    // bitmaps, the check below keeps only outlines, which can be translated.
    FT_Int32 load = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    if (FT_HAS_COLOR(ftFace)) load |= FT_LOAD_COLOR;  // colour layers render into BGRA
    if (FT_Load_Glyph(ftFace, gid, load) != 0) return nullptr;
    FT_GlyphSlot slot = ftFace->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    // Shifts the outline right by phase64/64 pixel before rendering; for example, phase 32 gives
    // the image at a half-pixel offset.
    FT_Outline_Translate(&slot->outline, phase64, 0);
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Estimates the image size from the 26.6 control box plus a 2-pixel margin, before
    // FT_Render_Glyph allocates anything.
    std::int64_t w = (box.xMax - box.xMin) / 64 + 2, h = (box.yMax - box.yMin) / 64 + 2;
    if (w * h > maxGlyphPixels) return nullptr;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bm = slot->bitmap;
    // Empty glyphs, such as spaces, give no image.
    if (bm.width == 0 || bm.rows == 0) return nullptr;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_BGRA) return nullptr;
    auto out = std::make_shared<GlyphBitmap>();
    out->key = {id, size64, gid, phase64};
    out->width = static_cast<int>(bm.width);
    out->height = static_cast<int>(bm.rows);
    out->left = slot->bitmap_left;
    // bitmap_top counts upward from the baseline; negating it gives the top row's offset in y-down
    // screen coordinates.
    out->top = -slot->bitmap_top;
    out->color = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
    const std::size_t rowBytes = static_cast<std::size_t>(bm.width) * (out->color ? 4 : 1);
    std::vector<std::uint8_t> pixels(rowBytes * bm.rows);
    for (unsigned r = 0; r < bm.rows; r++) {
      // With a negative pitch the rows lie bottom-up in memory, so row r is read from the far end.
      // Only rowBytes are copied per row, which drops any pitch padding.
      const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch
                                               : bm.buffer + static_cast<std::ptrdiff_t>(bm.rows - 1 - r) * -bm.pitch;
      std::memcpy(pixels.data() + static_cast<std::size_t>(r) * rowBytes, row, rowBytes);
    }
    // FreeType's colour bitmaps are premultiplied BGRA: swap to RGBA.
    if (out->color) {
      for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
      out->rgba = std::move(pixels);
    } else {
      out->coverage = std::move(pixels);
    }
    return out;
  }

  // Null results are cached too, so a glyph that fails or is empty is not rendered again until the
  // cache is cleared.
  std::shared_ptr<const GlyphBitmap> glyph(std::int32_t size64, std::uint32_t gid, std::int32_t phase64) {
    std::lock_guard lock(mu);
    GlyphBitmap::Key key{id, size64, gid, phase64};
    if (auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    auto bm = render(size64, gid, phase64);
    if (glyphs.size() >= maxGlyphs) glyphs.clear();
    glyphs.emplace(key, bm);
    return bm;
  }
};

namespace detail {
struct FaceAccess {
  using Impl = FaceSource::Impl;
  // Null when the face has no source, which every public entry below turns into an empty result.
  static Impl* impl(const TextFace& f) { return f.source ? f.source->impl_.get() : nullptr; }
};
}  // namespace detail
using detail::FaceAccess;
using SourceImpl = FaceAccess::Impl;

FaceSource::FaceSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FaceSource::~FaceSource() = default;
int FaceSource::unitsPerEm() const { return impl_->upem; }
std::uint64_t FaceSource::id() const { return impl_->id; }

// Copies the bytes, then builds the FreeType face and the HarfBuzz face over that copy. Each early
// return drops the unique_ptr, and ~Impl frees whatever was already made.
base::Result<std::shared_ptr<FaceSource>> FaceSource::parse(std::string_view bytes) {
  auto impl = std::make_unique<Impl>();
  impl->id = nextSourceID.fetch_add(1);
  impl->bytes.assign(bytes);
  // FT_Long and HarfBuzz's unsigned length both need the size to fit.
  if (impl->bytes.size() > static_cast<std::size_t>(INT_MAX)) return base::fail(base::Error("font: data too large"));
  if (FT_Init_FreeType(&impl->ft) != 0) return base::fail(base::Error("font: cannot start FreeType"));
  FT_Error err = FT_New_Memory_Face(impl->ft, reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                                    static_cast<FT_Long>(impl->bytes.size()), 0, &impl->ftFace);
  if (err != 0) {
    const char* s = FT_Error_String(err);
    return base::failf("font: {}", s ? std::string(s) : fmt::format("FreeType error {:#04x}", err));
  }
  // Bitmap-only fonts are rejected because render keeps only outline glyphs.
  if (!FT_IS_SCALABLE(impl->ftFace) || impl->ftFace->units_per_EM == 0) {
    return base::fail(base::Error("font: not a scalable font"));
  }
  impl->blob = hb_blob_create(impl->bytes.data(), static_cast<unsigned>(impl->bytes.size()), HB_MEMORY_MODE_READONLY,
                              nullptr, nullptr);
  impl->hbFace = hb_face_create(impl->blob, 0);
  impl->upem = static_cast<int>(hb_face_get_upem(impl->hbFace));
  if (impl->upem <= 0 || hb_face_get_glyph_count(impl->hbFace) == 0) {
    return base::fail(base::Error("font: no glyphs"));
  }
  impl->hbParent = hb_font_create(impl->hbFace);
  // The parent is scaled to upem, so the extents below come out in font units.
  hb_font_set_scale(impl->hbParent, impl->upem, impl->upem);
  impl->buffer = hb_buffer_create();
  hb_font_extents_t ext{};
  hb_font_get_h_extents(impl->hbParent, &ext);
  impl->ascender = ext.ascender;
  // HarfBuzz gives the descender as a negative value, so it is negated to keep the positive
  // convention of the field.
  impl->descender = -static_cast<double>(ext.descender);
  impl->lineGap = ext.line_gap;
  return std::shared_ptr<FaceSource>(new FaceSource(std::move(impl)));
}

// ---- metrics, advance, measure ----------------------------------------------------------

FaceMetrics TextFace::metrics() const {
  SourceImpl* impl = FaceAccess::impl(*this);
  if (!impl || size64Of(size) == 0) return {};
  // Uses the unrounded size, clamped as size64Of clamps it. Example: size 16 on a 2048-upem font
  // turns an ascender of 1900 into about 14.84 pixels.
  double scale = std::min(size, maxSize) / impl->upem;
  return {impl->lineGap * scale, impl->ascender * scale, impl->descender * scale};
}

// Shapes text as one run, so a newline in it does not break the line here; measure and
// appendGlyphs split lines first.
double advance(std::string_view text, const TextFace& face) {
  SourceImpl* impl = FaceAccess::impl(face);
  std::int32_t size64 = size64Of(face.size);
  if (!impl || size64 == 0 || text.empty()) return 0;
  return static_cast<double>(impl->shape(text, size64)->advance) / 64;
}

// Height is one line's ascent plus descent, plus lineSpacing per extra line. Example: "a\nb" with
// spacing 20, ascent 12 and descent 4 gives 36. A trailing newline counts as one more line.
TextSize measure(std::string_view text, const TextFace& face, double lineSpacing) {
  if (text.empty()) return {};
  double widest = 0;
  int lines = 0;
  for (std::string_view t = text;;) {
    lines++;
    std::size_t nl = t.find('\n');
    widest = std::max(widest, advance(t.substr(0, nl), face));
    if (nl == std::string_view::npos) break;
    t.remove_prefix(nl + 1);
  }
  FaceMetrics m = face.metrics();
  return {widest, (lines - 1) * lineSpacing + m.hAscent + m.hDescent};
}

// ---- layout -----------------------------------------------------------------------------

namespace {

// Horizontal sub-pixel phases per pixel: more for small text, where a quarter pixel shows.
int glyphVariationCount(const FaceMetrics& m) {
  // Example: ascent plus descent of 16 gives 8 phases, so glyphs are placed to the nearest lower
  // eighth of a pixel.
  double s = m.hAscent + m.hDescent;
  if (s < 20) return 8;
  if (s < 40) return 4;
  if (s < 80) return 2;
  return 1;
}

// A coordinate in 1/64 pixel (floored), or false when it does not fit.
bool toFixed(double v, std::int64_t& out) {
  double f = std::floor(v * 64);
  // The bound leaves room in int64 for the glyph offsets and advances added later.
  if (!std::isfinite(f) || std::fabs(f) > 1e15) return false;
  out = static_cast<std::int64_t>(f);
  return true;
}

}  // namespace

// Appends to out. Each line is aligned on its own advance, and the block is aligned on its
// measured height. With Start alignment, y is the top of the block, because offsetY starts at the
// ascent.
void appendGlyphs(std::vector<Glyph>& out, std::string_view text, const TextFace& face, const LayoutOptions& options,
                  double x, double y) {
  SourceImpl* impl = FaceAccess::impl(face);
  std::int32_t size64 = size64Of(face.size);
  if (!impl || size64 == 0 || text.empty()) return;

  FaceMetrics m = face.metrics();
  TextSize block = measure(text, face, options.lineSpacing);
  double offsetY = m.hAscent;
  if (options.secondaryAlign == Align::Center) offsetY -= block.height / 2;
  if (options.secondaryAlign == Align::End) offsetY -= block.height;
  // The spacing between phases in 1/64 pixel; for example, 4 phases gives 16.
  std::int64_t factor = 64 / glyphVariationCount(m);

  std::size_t lineStart = 0;
  for (std::string_view t = text;;) {
    std::size_t nl = t.find('\n');
    std::string_view line = t.substr(0, nl);
    auto shaped = impl->shape(line, size64);
    double a = static_cast<double>(shaped->advance) / 64;
    double offsetX = 0;
    if (options.primaryAlign == Align::Center) offsetX -= a / 2;
    if (options.primaryAlign == Align::End) offsetX -= a;
    std::int64_t ox = 0, oy = 0;
    // An origin that does not fit ends the call, and glyphs from earlier lines stay in out.
    if (!toFixed(x + offsetX, ox) || !toFixed(y + offsetY, oy)) return;
    for (std::size_t i = 0; i < shaped->glyphs.size(); i++) {
      const Shaped& s = shaped->glyphs[i];
      std::int64_t gx = ox + s.xOffset;
      // HarfBuzz y offsets point up, so they are subtracted for y-down screen coordinates.
      std::int64_t gy = oy - s.yOffset;
      // Example with factor 16 and gx = -10: qx = -16, floorDiv(-16, 64) = -1, so the phase is 48
      // and the image sits at pixel -1 plus 48/64.
      std::int64_t qx = floorDiv(gx, factor) * factor;
      std::int64_t qy = floorDiv(gy, 64) * 64;
      auto phase = static_cast<std::int32_t>(qx - floorDiv(qx, 64) * 64);
      Glyph g;
      // Byte indices count from the start of the whole text, not the line.
      g.startIndexInBytes = static_cast<int>(lineStart + s.cluster);
      g.endIndexInBytes = static_cast<int>(lineStart + shaped->clusterEnds[i]);
      g.gid = s.gid;
      g.bitmap = impl->glyph(size64, s.gid, phase);
      // A glyph without an image is still appended with its origin and byte range, and x and y
      // keep their defaults.
      if (g.bitmap) {
        g.colorGlyph = g.bitmap->color;
        g.x = static_cast<double>(floorDiv(qx, 64) + g.bitmap->left);
        // qy is a multiple of 64, so plain division is exact here.
        g.y = static_cast<double>(qy / 64 + g.bitmap->top);
      }
      g.originX = static_cast<double>(ox) / 64;
      g.originY = static_cast<double>(oy) / 64;
      g.originOffsetX = static_cast<double>(s.xOffset) / 64;
      g.originOffsetY = static_cast<double>(-s.yOffset) / 64;
      out.push_back(std::move(g));
      // The origin advances by unsnapped advances, so snapping error does not build up along the
      // line.
      ox += s.xAdvance;
      oy -= s.yAdvance;
    }
    if (nl == std::string_view::npos) break;
    lineStart += nl + 1;
    offsetY += options.lineSpacing;
    t.remove_prefix(nl + 1);
  }
}

// Skips the cache but still takes mu, because render changes the face's size and glyph slot.
// Phases outside 0..63 give null.
std::shared_ptr<const GlyphBitmap> renderGlyphUncached(const TextFace& face, std::uint32_t gid, int phase64) {
  SourceImpl* impl = FaceAccess::impl(face);
  std::int32_t size64 = size64Of(face.size);
  if (!impl || size64 == 0 || phase64 < 0 || phase64 > 63) return nullptr;
  std::lock_guard lock(impl->mu);
  return impl->render(size64, gid, phase64);
}

}  // namespace engine
