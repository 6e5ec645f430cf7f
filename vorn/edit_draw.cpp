// The editing area of an input or editable text item: the editor's scroll bars with their
// colours, then, inside the viewport, the visible lines (plain, or glyph by glyph with
// highlights and colour swatches), the selection band with the selected text recoloured,
// the completion ghost and the caret. Only the lines that meet the painted box are drawn,
// and the view follows the caret before anything is drawn.

#include <algorithm>
#include <cmath>

#include "vorn/draw_internal.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

bool emptyRect(const rect& r) { return !(r.X0 < r.X1) || !(r.Y0 < r.Y1); }

void fillRect(engine::Image& target, Color c, const rect& r) {
  drawFilledRect(target, c, false, r.X0, r.Y0, r.X1 - r.X0, r.Y1 - r.Y0);
}

// The first of n lines, lh apart from y = origin, whose bottom lies below `top`.
std::size_t firstLineBelow(float origin, float lh, float top, std::size_t n) {
  const double v = std::floor((static_cast<double>(top) - origin) / lh);
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(n)) return n;
  return static_cast<std::size_t>(v);
}

// A text colour at half strength: all four premultiplied channels halved, so the text
// fades into what lies under it.
Color halfColor(Color c) {
  return Color{static_cast<std::uint8_t>(c.R / 2), static_cast<std::uint8_t>(c.G / 2), static_cast<std::uint8_t>(c.B / 2),
               static_cast<std::uint8_t>(c.A / 2)};
}

}  // namespace

// ---- scroll bars ---------------------------------------------------------------------------

std::pair<Color, Color> editScrollbarColors(const itemData* item) {
  const auto look = themeStyle(item);
  const Color own = item->Color.isZero() ? look->Color : item->Color;
  Color surface;
  if (const auto w = item->ParentWindow.lock()) {
    surface = !w->BGColor.isZero() ? w->BGColor : windowTemplate(w.get()).BGColor;
  } else {
    const auto& theme = item->Theme ? item->Theme : ctx().baseTheme;  // the built-in theme
    if (theme) surface = theme->Window.BGColor;
  }
  Color track = colorOver(own, surface);
  track.A = 255;
  Color thumb = colorOver(readableTextColor(look->ClickColor, track), track);
  thumb.A = 255;
  return {track, thumb};
}

void drawEditScrollbars(itemData* item, engine::Image& target, float x, float y, float w, float h, const rect& clip) {
  if (!item->Multiline) return;
  std::pair<Color, Color> colors;
  bool colored = false;
  for (const dragType kind : {PartScrollVertical, PartScrollHorizontal}) {
    const editBar bar = editScrollbar(item, kind, x, y, w, h);
    if (bar.maxScroll == 0) continue;
    if (!colored) colors = editScrollbarColors(item), colored = true;
    const rect track = intersectRect(bar.track, clip), thumb = intersectRect(bar.thumb, clip);
    if (!emptyRect(track)) fillRect(target, colors.first, track);
    if (!emptyRect(thumb)) fillRect(target, colors.second, thumb);
  }
}

// ---- the editing area ------------------------------------------------------------------------

void drawEditableText(itemData* item, engine::Image& target, Color textColor, float x, float y, float w, float h,
                      const rect& clip, Color selectionColor) {
  const editTrustScope trust;
  editLayout(item);
  // Held for the whole draw: providers called below may change the item and drop it.
  const std::shared_ptr<editTextLayout> held = item->textEdit->layout;
  const editTextLayout& layout = *held;
  const rect view = editScrollGeometry(item, x, y, w, h).view;
  followEditCaret(item, view);
  drawEditScrollbars(item, target, x, y, w, h, clip);

  const rect box = intersectRect(clip, view);
  if (emptyRect(box)) return;
  engine::Image sub = target.subImage(toLibraryRect(box));

  const point origin = editViewport(item, view);
  const float lh = layout.lineHeight;
  const Face& face = *layout.face;
  const auto [lo, hi] = editSelection(item);
  const std::vector<TextColorSpan> spans = textHighlights(item);
  const bool glyphByGlyph = !spans.empty() || !textSwatches(item).empty();
  const Color selectedText = lo != hi ? surfaceTextColor(item, textColor, selectionColor, true) : textColor;

  for (std::size_t i = firstLineBelow(origin.Y, lh, box.Y0, layout.lines.size()); i < layout.lines.size(); ++i) {
    const editTextLine& line = layout.lines[i];
    const float top = origin.Y + static_cast<float>(i) * lh;
    if (!(top < box.Y1)) break;
    if (!(top + lh > box.Y0)) continue;
    if (glyphByGlyph) {
      drawHighlightedEditLine(item, sub, face, spans, origin.X, top, line, textColor);
    } else {
      drawCachedUIText(sub, line.display, face, textOptions(origin.X, top, textColor));
    }
    drawTextSwatches(item, sub, layout, origin.X, top, line);

    if (lo == hi) continue;
    const std::int64_t end = line.start + line.length;
    const std::int64_t s = std::max(lo, line.start), e = std::min(hi, end);
    const bool newline = !line.softBreak && end >= lo && end < hi;  // the selection takes this line's newline
    if (!(s < e) && !newline) continue;
    const float a = line.advance(face, s - line.start);
    float b = line.advance(face, e - line.start);
    if (newline) b += std::max(lh / 3, 3.0f);
    const rect band = intersectRect({origin.X + std::min(a, b), top, origin.X + std::max(a, b), top + lh}, box);
    if (emptyRect(band)) continue;
    fillRect(sub, selectionColor, band);
    engine::Image part = sub.subImage(toLibraryRect(band));
    drawCachedUIText(part, line.display, face, textOptions(origin.X, top, selectedText));
  }

  const auto [caretLine, caretX] = layout.caretAt(item->CursorPos, item->textEdit->caretUpstream);
  const float caretTop = origin.Y + static_cast<float>(caretLine) * lh;
  if (const std::string suffix = textCompletion(item); !suffix.empty()) {
    drawCachedUIText(sub, suffix, face, textOptions(origin.X + caretX, caretTop, halfColor(textColor)));
  }
  if (item->Focused && item->textEdit->caretOn && lo == hi) {
    const float cx = origin.X + caretX;
    strokeLine(sub, textColor, false, cx, caretTop, cx, caretTop + lh - 2, std::max(1.0f, ctx().uiScale));
  }
}

}  // namespace vorn
