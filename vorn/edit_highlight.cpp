// Optional services of the editor: colouring by a highlighter's spans, colour swatches
// shown in place of their text (clickable), and a case-insensitive find. Spans are asked
// of their providers once per text change, cleaned (clamped, sorted, overlaps cut or
// dropped) and looked up by bisection.

#include <utf8proc.h>

#include <algorithm>

#include "engine/image.h"
#include "engine/text.h"
#include "vorn/draw_internal.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

// Shared empty result returned by reference whenever a service is off, so callers can always hold
// a reference to the list they are given.
const std::vector<TextColorSpan> noSpans;

// The first span whose end lies past the index (spans sorted and apart), or none.
const TextColorSpan* spanAt(const std::vector<TextColorSpan>& spans, std::int64_t index) {
  // Because kept spans are sorted and never overlap, their ends ascend too, so bisecting on the
  // exclusive End is valid. With spans [2,5) and [7,9), index 4 finds [2,5), while index 5 finds
  // [7,9) and is then rejected by the check below.
  const auto it = std::upper_bound(spans.begin(), spans.end(), index,
                                   [](std::int64_t i, const TextColorSpan& s) { return i < s.End; });
  // An index below the found span's Start lies in a gap between spans.
  if (it == spans.end() || index < it->Start) return nullptr;
  return &*it;
}

void sortByStart(std::vector<TextColorSpan>& spans) {
  // The sort is stable, so spans with equal starts keep the provider's order and the earlier one
  // wins when overlaps are cut or dropped.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const TextColorSpan& a, const TextColorSpan& b) { return a.Start < b.Start; });
}

}  // namespace

// ---- highlighting ------------------------------------------------------------------------------

void itemData::SetTextHighlighter(TextHighlighter highlighter) {
  textHighlighter = std::move(highlighter);
  // Runs even when the editor state does not exist yet, so the item is still marked for redraw.
  RefreshTextHighlighting();
}

void itemData::RefreshTextHighlighting() {
  if (textEdit) {
    // Clearing the validity flag forces the provider to be asked again even if the text did not
    // change.
    textEdit->highlightsValid = false;
    textEdit->highlights.clear();
  }
  markDirty(this);
}

const std::vector<TextColorSpan>& textHighlights(itemData* item) {
  // An off service leaves any cached spans untouched and returns the shared empty list.
  if (!item->textHighlighter || item->HideText || item->Disabled) return noSpans;
  textEditState& st = editor(item);
  // The cache holds only for the exact text it was built from; any difference in the whole string
  // rebuilds it.
  if (st.highlightsValid && st.highlightText == item->Text) return st.highlights;
  std::vector<TextColorSpan> spans = item->textHighlighter(item->Text);
  distrustEdits();
  // Spans are in code points, so they are clamped to [0, n]. With n = 10, a span [-3, 12) becomes
  // [0, 10).
  const std::int64_t n = st.knownRunes;
  for (auto& s : spans) {
    s.Start = std::clamp<std::int64_t>(s.Start, 0, n);
    s.End = std::clamp<std::int64_t>(s.End, 0, n);
  }
  sortByStart(spans);
  std::vector<TextColorSpan> kept;
  // b is the end of the last kept span. Each later span has its start raised to b, so the earlier
  // span keeps the overlap. Empty or fully covered spans are dropped: [0,5), [3,8), [4,6) become
  // [0,5), [5,8), and the third is dropped because [8,6) is empty.
  std::int64_t b = 0;
  for (auto s : spans) {
    s.Start = std::max(s.Start, b);
    if (s.Start >= s.End) continue;
    b = s.End;
    kept.push_back(s);
  }
  st.highlights = std::move(kept);
  st.highlightText = item->Text;
  st.highlightsValid = true;
  return st.highlights;
}

Color textHighlightColor(const std::vector<TextColorSpan>& spans, std::int64_t index, Color fallback) {
  const TextColorSpan* span = spanAt(spans, index);
  return span != nullptr ? span->Color : fallback;
}

void drawHighlightedEditLine(itemData* item, engine::Image& target, const Face& face,
                             const std::vector<TextColorSpan>& spans, float x, float y, const editTextLine& line,
                             Color textColor) {
  textEditState& st = editor(item);
  // Glyph and draw buffers live in the editor state and are reused across lines; they are cleared
  // at the end because appendGlyphs appends.
  auto& glyphs = st.highlightGlyphs;
  auto& draws = st.highlightDraws;
  engine::appendGlyphs(glyphs, line.display, face.Library(), {}, x, y);
  const std::vector<TextColorSpan>& swatches = textSwatches(item);
  const engine::Rect bounds = target.bounds();
  for (const engine::Glyph& g : glyphs) {
    // Glyph bytes index the display text, where tabs are expanded. Spans and swatches use source
    // code points, so each glyph is mapped back before lookup.
    const std::int64_t index = line.sourceRuneAtDisplayByte(g.startIndexInBytes);
    // A glyph under a visible swatch is not drawn; the swatch is painted in its place.
    if (!swatches.empty() && textSwatchCovers(item, swatches, index)) continue;
    if (!g.bitmap || g.bitmap->width <= 0 || g.bitmap->height <= 0) continue;
    // Glyphs entirely outside the target are skipped before any image is built for them.
    if (g.x + g.bitmap->width <= bounds.x0 || g.x >= bounds.x1 || g.y + g.bitmap->height <= bounds.y0 ||
        g.y >= bounds.y1) {
      continue;
    }
    auto image = engine::glyphImage(g);
    if (!image) continue;
    draws.push_back({std::move(image), g.x, g.y, textHighlightColor(spans, index, textColor), g.colorGlyph});
  }
  // Draws are collected first and issued in a second pass over the gathered list.
  for (const editGlyphDraw& d : draws) {
    engine::DrawImageOptions options;
    options.geo.translate(d.x, d.y);
    // Colour glyphs keep their own colours and take only the span's alpha; plain glyphs are tinted
    // by the full colour.
    if (d.colored) {
      options.colorScale.scaleAlpha(d.color.A / 255.0f);
    } else {
      options.colorScale = engine::ColorScale::of(engine::Color{d.color.R, d.color.G, d.color.B, d.color.A});
    }
    target.drawImage(*d.image, options);
  }
  glyphs.clear();
  draws.clear();
}

// ---- colour swatches ---------------------------------------------------------------------------

void itemData::SetTextColorSwatches(TextHighlighter provider, std::function<void(const TextColorSpan&)> click) {
  textSwatchProvider = std::move(provider);
  textSwatchClick = std::move(click);
  // Only the validity flag is cleared; the old swatches stay until the next rebuild replaces them.
  if (textEdit) textEdit->swatchesValid = false;
  markDirty(this);
}

const std::vector<TextColorSpan>& textSwatches(itemData* item) {
  if (!item->textSwatchProvider || item->Disabled || item->HideText) return noSpans;
  textEditState& st = editor(item);
  if (st.swatchesValid && st.swatchText == item->Text) return st.swatches;
  std::vector<TextColorSpan> spans = item->textSwatchProvider(item->Text);
  distrustEdits();
  // Unlike highlights, swatch spans are not clamped or cut: a span that is out of range or
  // overlaps an earlier one is dropped whole.
  sortByStart(spans);
  std::string scratch;
  const std::string_view text = validEditText(item, scratch);
  const std::int64_t n = st.knownRunes;
  std::vector<TextColorSpan> kept;
  std::int64_t b = 0;
  for (const auto& s : spans) {
    // With [2,9) kept, [5,12) is dropped, but [9,12) is kept because its Start equals b.
    if (s.Start < b || s.Start < 0 || s.Start >= s.End || s.End > n) continue;
    // Turns the code point range into bytes: the offset of Start, then the byte length of End -
    // Start code points counted from there.
    const std::size_t from = runeOffset(text, s.Start);
    const std::string_view covered = text.substr(from, runeOffset(text.substr(from), s.End - s.Start));
    // A swatch over a line feed, carriage return or tab is dropped, so its rectangle can be
    // measured within one line.
    if (covered.find_first_of("\r\n\t") != std::string_view::npos) continue;
    b = s.End;
    kept.push_back(s);
  }
  st.swatches = std::move(kept);
  st.swatchText = item->Text;
  st.swatchesValid = true;
  return st.swatches;
}

bool textSwatchVisible(itemData* item, const TextColorSpan& span) {
  if (item->Multiline && item->WordWrap) {
    const editTextLayout& layout = editLayout(item);
    // Start is placed downstream and End upstream, so a swatch whose edges sit on a soft break
    // still counts as one visual line; a span split across visual lines is hidden.
    if (layout.caretAt(span.Start, false).first != layout.caretAt(span.End, true).first) return false;
  }
  const auto [lo, hi] = editSelection(item);
  // Hidden while a non-empty selection overlaps it; the selection is half-open.
  if (lo != hi && lo < span.End && span.Start < hi) return false;
  // While focused, the cursor anywhere in [Start, End] inclusive hides the swatch so its text can
  // be edited. For [4,9), cursor 9 hides it and cursor 10 shows it.
  return !item->Focused || item->CursorPos < span.Start || item->CursorPos > span.End;
}

bool textSwatchCovers(itemData* item, const std::vector<TextColorSpan>& spans, std::int64_t index) {
  const TextColorSpan* span = spanAt(spans, index);
  return span != nullptr && textSwatchVisible(item, *span);
}

rect textSwatchRect(const TextColorSpan& span, const editTextLayout& layout, float originX, float lineTop,
                    const editTextLine& line) {
  const float a = line.advance(*layout.face, span.Start - line.start);
  const float b = line.advance(*layout.face, span.End - line.start);
  // The rectangle is inset one pixel from the line's top and bottom; advance clamps offsets to the
  // line.
  return {std::min(a, b) + originX, lineTop + 1, std::max(a, b) + originX, lineTop + layout.lineHeight - 1};
}

std::optional<TextColorSpan> textSwatchAt(itemData* item, point p) {
  if (item->Disabled || !itemHandlesTextEditing(item) || !item->textSwatchClick) return std::nullopt;
  const editView g = editGeometry(item);
  // The point must lie in both the scrolled view and the item's rectangle.
  if (!g.view.containsPoint(p) || !item->DrawRect.containsPoint(p)) return std::nullopt;
  const editTextLayout& layout = editLayout(item);
  const double row = std::trunc(static_cast<double>(p.Y - g.origin.Y) / layout.lineHeight);
  // The negated comparison also rejects a NaN row.
  if (!(row >= 0) || row >= static_cast<double>(layout.lines.size())) return std::nullopt;
  const auto index = static_cast<std::size_t>(row);
  const editTextLine& line = layout.lines[index];
  const float top = g.origin.Y + static_cast<float>(index) * layout.lineHeight;
  for (const auto& span : textSwatches(item)) {
    // Only swatches lying wholly on this visual line are candidates; this is a linear walk, and
    // the first hit wins.
    if (span.Start < line.start || span.End > line.start + line.length || !textSwatchVisible(item, span)) continue;
    if (textSwatchRect(span, layout, g.origin.X, top, line).containsPoint(p)) return span;
  }
  return std::nullopt;
}

void drawTextSwatches(itemData* item, engine::Image& target, const editTextLayout& layout, float originX,
                      float lineTop, const editTextLine& line) {
  const std::vector<TextColorSpan>& swatches = textSwatches(item);
  if (swatches.empty()) return;
  const std::int64_t end = line.start + line.length;
  // Checker cells are a third of the line height, but at least 3 pixels; with a line height of 18,
  // cells are 6.
  const float cell = std::max(layout.lineHeight / 3, 3.0f);
  const Color outline{140, 140, 140, 255};
  // Bisects to the first swatch starting at or after the line start; the loop stops at the first
  // one starting at or past the line end.
  auto first = std::lower_bound(swatches.begin(), swatches.end(), line.start,
                                [](const TextColorSpan& s, std::int64_t start) { return s.Start < start; });
  for (auto it = first; it != swatches.end() && it->Start < end; ++it) {
    const TextColorSpan& span = *it;
    if (span.End > end || !textSwatchVisible(item, span)) continue;
    const rect r = textSwatchRect(span, layout, originX, lineTop, line);
    const int a = span.Color.A;
    // Blends a channel over the checker shade by the swatch alpha: R=255, a=128, shade=110 gives
    // (32640+13970)/255 = 182. An opaque swatch shows only its own colour.
    auto over = [&](std::uint8_t channel, int shade) {
      return static_cast<std::uint8_t>((channel * a + shade * (255 - a)) / 255);
    };
    // Cells meet on whole pixels (their edges are rounded, not their sizes), so that no
    // seam shows between them.
    int row = 0;
    for (float y = r.Y0; y < r.Y1; y += cell, ++row) {
      const float top = roundedPixel(y), bottom = roundedPixel(std::min(y + cell, r.Y1));
      int column = 0;
      for (float x = r.X0; x < r.X1; x += cell, ++column) {
        const float left = roundedPixel(x), right = roundedPixel(std::min(x + cell, r.X1));
        const int shade = (row + column) % 2 == 0 ? 200 : 110;
        const Color c{over(span.Color.R, shade), over(span.Color.G, shade), over(span.Color.B, shade), 255};
        drawFilledRect(target, c, false, left, top, right - left, bottom - top);
      }
    }
    // The outline is at least one pixel wide and grows with the UI scale.
    strokeRect(target, outline, false, r.X0, r.Y0, r.X1 - r.X0, r.Y1 - r.Y0, std::max(1.0f, ctx().uiScale));
  }
}

// ---- find ----------------------------------------------------------------------------------------

bool itemData::FindText(std::string_view query, std::int64_t from, bool backward) {
  if (Disabled || HideText || !itemHandlesTextEditing(this) || query.empty()) return false;
  // utf8proc maps each code point to one code point, so match positions in the lowered text are
  // code point indices into Text.
  auto lower = [](std::string_view s) {
    std::u32string runes = toRunes(s);
    for (char32_t& c : runes) c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    return runes;
  };
  const std::u32string text = lower(Text), q = lower(query);
  // There are len+1 candidate positions (0..len); for "abc", n = 4.
  const auto n = static_cast<std::int64_t>(text.size()) + 1;
  // Wraps any from into [0, n), including negatives: from = -1 with n = 4 gives 3.
  const std::int64_t start = (from % n + n) % n;
  const auto length = static_cast<std::int64_t>(q.size());
  for (std::int64_t i = 0; i < n; ++i) {
    // Each position is tried once, wrapping around. Backward from 1 with n = 4 tries 1, 0, 3, 2.
    const std::int64_t pos = backward ? ((start - i) % n + n) % n : (start + i) % n;
    // Skips positions where the query would run past the end: with a text of 3 and a query of 2,
    // position 2 is skipped.
    if (pos + length > n - 1) continue;
    if (std::u32string_view(text).substr(static_cast<std::size_t>(pos), q.size()) == q) {
      editSelect(this, pos, pos + length);
      return true;
    }
  }
  return false;
}

}  // namespace vorn
