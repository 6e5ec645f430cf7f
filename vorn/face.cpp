// Faces: the library font adapter, measuring, the two per-size face caches and the
// start-up of the compiled-in fonts.

#include "vorn/face.h"

#include <algorithm>

#include "engine/fonts.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// The 2D library's TrueType source.
class LibraryFont final : public FontSource {
 public:
  // The adapter holds a shared reference to the parsed library source, so every face built from it
  // keeps that source alive.
  explicit LibraryFont(std::shared_ptr<engine::FaceSource> source) : source_(std::move(source)) {}
  // Each call builds a short-lived library face at the requested size; nothing is kept here,
  // because caching per size is done by cachedFace.
  engine::FaceMetrics metrics(double size) const override { return engine::TextFace{source_, size}.metrics(); }
  double advance(std::string_view line, double size) const override {
    return engine::advance(line, engine::TextFace{source_, size});
  }
  std::shared_ptr<engine::FaceSource> library() const override { return source_; }

 private:
  std::shared_ptr<engine::FaceSource> source_;
};

FacePtr cachedFace(std::map<double, FacePtr>& cache, const std::shared_ptr<const FontSource>& source, double size) {
  auto& face = cache[size];
  if (!face) face = std::make_shared<const Face>(Face{source, size});
  return face;
}

base::Status ensureSource(std::shared_ptr<const FontSource>& source, std::map<double, FacePtr>& cache,
                          std::string_view ttf) {
  // An already installed source wins, so nothing is parsed and an earlier installFontSources or
  // Ensure call is never overwritten by the compiled-in data.
  if (source) return {};
  auto parsed = engine::FaceSource::parse(ttf);
  // On a parse failure the source and the cache stay as they were, and the library's error is
  // passed on.
  if (!parsed) return base::fail(parsed.error());
  source = libraryFont(std::move(*parsed));
  // Cleared so that no cached face refers to a source other than the one just installed.
  cache.clear();
  return {};
}

}  // namespace

std::shared_ptr<const FontSource> libraryFont(std::shared_ptr<engine::FaceSource> source) {
  return std::make_shared<LibraryFont>(std::move(source));
}

engine::FaceMetrics Face::Metrics() const { return source ? source->metrics(size) : engine::FaceMetrics{}; }

double Face::Advance(std::string_view line) const {
  // Without a font, the estimate counts code points rather than bytes: "héllo" at size 20 is 5 ×
  // 0.6 × 20 = 60.
  if (!source) return static_cast<double>(codePointCount(line)) * 0.6 * size;
  return source->advance(line, size);
}

engine::TextFace Face::Library() const { return engine::TextFace{source ? source->library() : nullptr, size}; }

double MeasureTextWidth(std::string_view text, const Face& face) { return face.Advance(text); }

// Example: three lines, spacing 18, ascent 12 and descent 4 give a height of 2 × 18 + 12 + 4 = 52;
// the width is the widest line's advance.
engine::TextSize measureText(std::string_view text, const Face& face, double lineSpacing) {
  if (text.empty()) return {};
  const auto lines = splitLines(text);
  double width = 0;
  for (const auto line : lines) width = std::max(width, face.Advance(line));
  const auto m = face.Metrics();
  return {width, static_cast<double>(lines.size() - 1) * lineSpacing + m.hAscent + m.hDescent};
}

// Both sources are replaced and both caches emptied together, so no face built from an old source
// is handed out afterwards; a null source is accepted.
void installFontSources(std::shared_ptr<const FontSource> regular, std::shared_ptr<const FontSource> bold) {
  ctx().regularFaceSource = std::move(regular);
  ctx().boldFaceSource = std::move(bold);
  ctx().regularFaceCache.clear();
  ctx().boldFaceCache.clear();
}

FacePtr textFace(double size) {
  // With no regular source, each call makes a new uncached sourceless face.
  if (!ctx().regularFaceSource) return std::make_shared<const Face>(Face{nullptr, size});
  return cachedFace(ctx().regularFaceCache, ctx().regularFaceSource, size);
}

FacePtr boldFace(double size) {
  // A missing bold font falls back to the regular face of the same size.
  if (!ctx().boldFaceSource) return textFace(size);
  return cachedFace(ctx().boldFaceCache, ctx().boldFaceSource, size);
}

FacePtr itemFace(const itemData* item, double size) {
  // The item's own face is reused only when its size matches exactly; otherwise the regular face
  // at the requested size is used.
  if (item != nullptr && item->Face && item->Face->size == size) return item->Face;
  return textFace(size);
}

base::Status EnsureFontSource(std::string_view ttf) {
  return ensureSource(ctx().regularFaceSource, ctx().regularFaceCache, ttf);
}

base::Status EnsureBoldFontSource(std::string_view ttf) {
  return ensureSource(ctx().boldFaceSource, ctx().boldFaceCache, ttf);
}

// The regular font loads first and a failure returns before bold is tried; each step is skipped if
// that source is already installed.
base::Status Init() {
  if (auto s = EnsureFontSource(engine::regularFontData()); !s) return s;
  return EnsureBoldFontSource(engine::boldFontData());
}

}  // namespace vorn
