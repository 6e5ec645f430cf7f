// Where an open dropdown list or context menu lies: its row height, how many rows it
// shows and its rectangle, kept on the screen. Shared by the input step and the drawing.

#include <algorithm>
#include <cmath>

#include "vorn/internal.h"

namespace vorn {

float dropdownOptionHeight(itemData* item) {
  if (item->Open && item->dropdownLayout) return item->dropdownLayout->rowHeight;
  const float s = ctx().uiScale;
  float h = item->GetSize().Y;
  if (!item->Label.empty()) h -= 2 + item->FontSize * s + ctx().currentStyle->TextPadding * s;
  return std::max(1.0f, h);
}

dropdownLayout dropdownMenuLayout(itemData* item, float x, float y) {
  if (item->Open && item->dropdownLayout) return *item->dropdownLayout;
  const float s = ctx().uiScale;
  const auto screenH = static_cast<float>(ctx().screenHeight);
  const point size = item->GetSize();
  const float row = dropdownOptionHeight(item);
  const auto options = static_cast<std::int64_t>(item->Options.size());
  std::int64_t wanted = item->MaxVisible < 1 ? options : std::min(item->MaxVisible, options);
  // Rows that fit between one row from the top and one from the bottom, at least 1.
  const float fitting = std::trunc((screenH - 2 * row) / row);
  const std::int64_t fit = fitting >= 1 ? static_cast<std::int64_t>(std::min(fitting, 1e9f)) : 1;
  dropdownLayout l;
  l.visible = std::min(wanted, fit);
  float top = item->contextMenu ? y : y + size.Y;
  float bottom = top + static_cast<float>(l.visible) * row;
  if (bottom > screenH - row) {
    const float up = bottom - (screenH - row);
    top -= up;
    bottom -= up;
  }
  if (top < row) {
    const float down = row - top;
    top += down;
    bottom += down;
  }
  l.bounds = {x, top, x + size.X, bottom};
  l.rowHeight = row;
  l.fontSize = 2 + item->FontSize * s;
  l.face = item->Face;
  l.textInset = item->Padding + item->BorderPad + s * ctx().currentStyle->TextPadding;
  l.iconSize = std::max(0.0f, row - 8 * s);
  l.iconGap = 4 * s;
  l.scrollbarWidth = 2 * ctx().currentStyle->BorderPad.Slider;
  if (item->Open && item->OnHover) item->dropdownLayout = std::make_shared<dropdownLayout>(l);
  return l;
}

}  // namespace vorn
