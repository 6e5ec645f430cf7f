// The editing area of an input or editable text item, drawn from its logical lines: the
// text inset by the item's padding (one line centred vertically), the selection band with
// its recoloured text, and the caret. Layout with soft wrapping, scrolling, highlights,
// swatches and the editor's scroll bars belong to the text editor, which draws through the
// same entry point.

#include <algorithm>
#include <cmath>

#include "internal/base/text.h"
#include "vorn/draw_internal.h"
#include "vorn/edit.h"

namespace vorn {

void drawEditableText(itemData* item, engine::Image& target, Color textColor, float x, float y, float w, float h,
                      const rect& visible, Color accent) {
  const float u = uiScale;
  const FacePtr face = itemFace(item, item->FontSize * u + 2);
  const auto m = face->Metrics();
  const auto lh = static_cast<float>(std::ceil(m.hAscent + m.hDescent + 2));
  const float p = u * (item->Padding + item->BorderPad + currentStyle->TextPadding);
  const float v = std::min(p, std::max(0.0f, (h - lh) / 2));
  const rect view{x + p, y + v, std::max(x + w - p, x + p + 1), std::max(y + h - v, y + v + 1)};
  const rect box = intersectRect(view, visible);
  if (box.X0 >= box.X1 || box.Y0 >= box.Y1) return;
  engine::Image sub = target.subImage(toLibraryRect(box));

  const std::string_view text = item->Text;
  const auto lines = splitLines(text);
  const float ox = view.X0;
  float oy = view.Y0;
  if (!item->Multiline) oy += std::max(0.0f, (view.Y1 - view.Y0 - lh) / 2);
  const std::int64_t count = codePointCount(text);
  const std::int64_t lo = std::clamp<std::int64_t>(std::min(item->SelectStart, item->SelectEnd), 0, count);
  const std::int64_t hi = std::clamp<std::int64_t>(std::max(item->SelectStart, item->SelectEnd), 0, count);
  const Color selected = surfaceTextColor(item, textColor, accent, true);

  std::int64_t start = 0;  // code point index of the line's start
  std::int64_t caretLine = 0;
  float caretX = 0;
  const std::int64_t caret = std::clamp<std::int64_t>(item->CursorPos, 0, count);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::int64_t length = codePointCount(line);
    const float top = oy + static_cast<float>(i) * lh;
    engine::DrawTextOptions op;
    op.image.geo.translate(ox, top + (lh - static_cast<float>(m.hAscent + m.hDescent)) / 2);
    op.image.colorScale = engine::ColorScale::of(libraryColor(textColor));
    if (top < box.Y1 && top + lh > box.Y0) {
      drawCachedUIText(sub, line, *face, op);
      const std::int64_t a = std::max(lo, start), b = std::min(hi, start + length);
      if (a < b) {
        const auto bx0 = ox + static_cast<float>(face->Advance(line.substr(0, codePointOffset(line, a - start))));
        const auto bx1 = ox + static_cast<float>(face->Advance(line.substr(0, codePointOffset(line, b - start))));
        const rect band = intersectRect({bx0, top, bx1, top + lh}, box);
        if (band.X0 < band.X1 && band.Y0 < band.Y1) {
          drawFilledRect(sub, accent, false, band.X0, band.Y0, band.X1 - band.X0, band.Y1 - band.Y0);
          engine::Image part = sub.subImage(toLibraryRect(band));
          op.image.colorScale = engine::ColorScale::of(libraryColor(selected));
          engine::drawText(part, line, face->Library(), op);
        }
      }
    }
    if (caret >= start && caret <= start + length) {
      caretLine = static_cast<std::int64_t>(i);
      caretX = static_cast<float>(face->Advance(line.substr(0, codePointOffset(line, caret - start))));
    }
    start += length + 1;
  }
  const bool caretOn = !item->textEdit || item->textEdit->caretOn;
  if (item->Focused && caretOn && lo == hi) {
    const float cy = oy + static_cast<float>(caretLine) * lh;
    strokeLine(sub, textColor, false, ox + caretX, cy, ox + caretX, cy + lh - 2, std::max(1.0f, u));
  }
}

}  // namespace vorn
