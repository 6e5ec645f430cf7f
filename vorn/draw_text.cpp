// Text item drawing: plain and wrapped labels, rows of text lists, selectable text with its
// selection highlight, the caret of text whose keys the caller handles, the greyed
// completion, underlined spans and underlined links. (Text the toolkit edits itself is drawn
// by the editor.)
//
// Line geometry: lines are 1.2 × the face size apart; line k has its baseline at
// y + k × L + ascent, and its box runs from the baseline − ceil(ascent) to the baseline +
// ceil(descent). Indexes count code points.

#include <algorithm>
#include <cmath>

#include "engine/vector.h"
#include "internal/base/text.h"
#include "vorn/draw_internal.h"

namespace vorn {

namespace {


// The text's code points [from, to) as a view.
std::string_view codePoints(std::string_view text, std::int64_t from, std::int64_t to) {
  // Converts both code point indexes to byte offsets; when `to` does not lie past `from` the view
  // is empty rather than wrapping.
  const std::size_t a = codePointOffset(text, from), b = codePointOffset(text, to);
  return text.substr(a, b > a ? b - a : 0);
}

// Where the line holding code point `index` starts (a code point index) and how many line
// feeds come before `index`.
std::pair<std::int64_t, std::int64_t> lineOf(std::string_view text, std::int64_t index) {
  // Walks the text rune by rune until `k` reaches `index`, so a feed at `index` itself is not
  // counted. For "first\nsecond" and index 9: one feed, and the line starts at 6.
  std::int64_t start = 0, feeds = 0, k = 0;
  for (std::size_t i = 0; i < text.size() && k < index; ++k) {
    std::size_t n = 0;
    base::decodeRune(text.substr(i), n);
    if (text[i] == '\n') {
      ++feeds;
      start = k + 1;
    }
    i += n;
  }
  return {start, feeds};
}

struct lineMetrics {
  float spacing, ascent, descent;
  float top(float y, std::int64_t k) const {
    const float baseline = y + static_cast<float>(k) * spacing + ascent;
    return baseline - std::ceil(ascent);
  }
  float bottom(float y, std::int64_t k) const {
    const float baseline = y + static_cast<float>(k) * spacing + ascent;
    return baseline + std::ceil(descent);
  }
};

lineMetrics metricsOf(const itemData* item, const Face& face) {
  const float fs = ctx().uiScale * item->FontSize + 2;
  const auto m = face.Metrics();
  return {1.2f * fs, static_cast<float>(m.hAscent), static_cast<float>(m.hDescent)};
}

// An underline under the code points [start, end).
void underline(engine::Image& target, std::string_view text, const Face& face, const lineMetrics& lm, float x,
               float y, std::int64_t start, std::int64_t end, Color color) {
  const auto [lineStart, row] = lineOf(text, start);
  const auto ux = x + static_cast<float>(face.Advance(codePoints(text, lineStart, start)));
  const auto uw = static_cast<float>(face.Advance(codePoints(text, start, end)));
  // One pixel below the baseline of the span's row; the span is assumed to lie on a single line,
  // as its width is measured straight from `start` to `end`.
  const float uy = y + static_cast<float>(row) * lm.spacing + lm.ascent + 1;
  engine::strokeLine(target, ux, uy, ux + uw, uy, 1, libraryColor(color), true);
}

}  // namespace

std::vector<rect> selectionBoxes(itemData* item, const Face& face, float x, float y) {
  std::vector<rect> boxes;
  const std::string_view text = item->Text;
  const std::int64_t count = codePointCount(text);
  // Start and end may come in either order and out of range: 5 and 1 over two code points give [1,
  // 2).
  const std::int64_t lo = std::max<std::int64_t>(0, std::min(item->SelectStart, item->SelectEnd));
  const std::int64_t hi = std::min(count, std::max(item->SelectStart, item->SelectEnd));
  if (lo >= hi) return boxes;
  const lineMetrics lm = metricsOf(item, face);
  std::int64_t k = 0, start = 0, index = 0;
  // Intersects the selection with the current line [start, end) and places the box by measuring
  // from the line start, so each line gets at most one box.
  auto finishLine = [&](std::int64_t end) {
    const std::int64_t a = std::max(lo, start), b = std::min(hi, end);
    if (a < b) {
      const auto bx = x + static_cast<float>(face.Advance(codePoints(text, start, a)));
      const auto bw = static_cast<float>(face.Advance(codePoints(text, a, b)));
      boxes.push_back({bx, lm.top(y, k), bx + bw, lm.bottom(y, k)});
    }
  };
  // `index` counts code points while `i` steps bytes; a line feed closes the line before it,
  // excluding the feed itself from any box.
  for (std::size_t i = 0; i < text.size(); ++index) {
    std::size_t n = 0;
    base::decodeRune(text.substr(i), n);
    if (text[i] == '\n') {
      finishLine(index);
      ++k;
      start = index + 1;
    }
    i += n;
  }
  // The last line has no feed, so it is closed at the end of the text.
  finishLine(count);
  return boxes;
}

void drawTextItem(itemData* item, const itemData* look, engine::Image& caption, engine::Image& clip, float x, float y,
                  float w, float h, rect visible) {
  const itemData& st = look != nullptr ? *look : emptyLook();
  const float fs = ctx().uiScale * item->FontSize + 2;
  const FacePtr face = itemFace(item, fs);
  const lineMetrics lm = metricsOf(item, *face);
  const std::string_view text = item->Text;

  // A non-zero item colour overrides the look's fill; focus then wins over hover.
  Color surface = item->Color.isZero() ? st.Color : item->Color;
  if (item->Focused) {
    surface = st.ClickColor;
  } else if (item->Hovered) {
    surface = st.HoverColor;
  }
  if (item->Filled) drawRoundRect(clip, {w, h, x, y, item->Fillet, 0, true, libraryColor(surface)});

  Color tc = look != nullptr ? st.TextColor : item->TextColor;
  // A forced colour applies only while enabled, so a disabled item keeps the look's colour.
  if (item->ForceTextColor && !item->Disabled) tc = item->TextColor;
  drawCachedUIText(caption, text, *face, textOptions(x, y, tc, engine::Align::Start, engine::Align::Start, lm.spacing));

  // The completion continues the last line: it starts after that line's advance, on the row given
  // by the number of feeds, in the disabled text colour.
  if (!item->Prediction.empty()) {
    const auto feeds = static_cast<float>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t lastFeed = text.rfind('\n');
    const std::string_view last = lastFeed == std::string_view::npos ? text : text.substr(lastFeed + 1);
    const auto pw = static_cast<float>(face->Advance(last));
    engine::drawText(clip, item->Prediction, face->Library(),
                     textOptions(x + pw, y + feeds * lm.spacing, disabledTextColor(st), engine::Align::Start, engine::Align::Start,
                                 lm.spacing));
  }

  // Boxes are filled on `clip`, then the whole text is drawn again into a caption sub-image cut to
  // each visible box, so only the selected glyphs take the recoloured tone.
  if (item->SelectableText && item->SelectStart != item->SelectEnd && !text.empty()) {
    const Color recoloured = surfaceTextColor(item, tc, st.ClickColor, true);
    for (const rect& box : selectionBoxes(item, *face, x, y)) {
      drawRoundRect(clip, {box.X1 - box.X0, box.Y1 - box.Y0, box.X0, box.Y0, 0, 0, true, libraryColor(st.ClickColor)});
      const rect shown = intersectRect(box, visible);
      // A box wholly outside `visible` gives no sub-image to draw into.
      if (shown.X0 >= shown.X1 || shown.Y0 >= shown.Y1) continue;
      engine::Image part = caption.subImage(toLibraryRect(shown));
      engine::drawText(part, text, face->Library(), textOptions(x, y, recoloured, engine::Align::Start, engine::Align::Start, lm.spacing));
    }
  }

  if (item->Focused) {
    const std::int64_t count = codePointCount(text);
    // The clamped caret is written back to the item, so 99 in "abc" becomes 3.
    item->CursorPos = std::clamp<std::int64_t>(item->CursorPos, 0, count);
    const auto [lineStart, row] = lineOf(text, item->CursorPos);
    const auto cw = static_cast<float>(face->Advance(codePoints(text, lineStart, item->CursorPos)));
    strokeLine(clip, st.TextColor, false, x + cw, lm.top(y, row), x + cw, lm.bottom(y, row), 1);
  }

  const std::int64_t count = codePointCount(text);
  for (const TextSpan& span : item->Underlines) {
    // Empty, negative or overlong spans are skipped; the others use the text colour or red.
    if (span.Start < 0 || span.Start >= span.End || span.End > count) continue;
    underline(clip, text, *face, lm, x, y, span.Start, span.End,
              span.MatchTextColor ? tc : Color{255, 0, 0, 255});
  }
  // Link ranges come from `urlRanges` and are underlined only while a click handler is set.
  if (item->OnURLClick) {
    for (const TextSpan& link : urlRanges(item)) {
      underline(clip, text, *face, lm, x, y, link.Start, link.End, Color{102, 170, 255, 255});
    }
  }
}

}  // namespace vorn
