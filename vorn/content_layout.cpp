// The width of a button's content: its widest caption line with the completion suggestion,
// its margins, its icon and its tooltip marker.

#include <algorithm>
#include <cmath>

#include "vorn/internal.h"

namespace vorn {

float buttonContentWidth(itemData* item) {
  if (item == nullptr || item->ItemType != ItemButton || item->Text.empty()) return 0;
  const float s = ctx().uiScale;
  const float size = item->FontSize * s + 2;
  const auto w = item->ParentWindow.lock();
  const bool defaultButton = w && w->DefaultButton.get() == item;
  const FacePtr face = defaultButton && !item->Face ? boldFace(size) : itemFace(item, size);
  double widest = 0;
  bool first = true;
  for (const auto line : splitLines(item->Text)) {
    double lw = face->Advance(line);
    if (first && !item->Prediction.empty()) lw += face->Advance(item->Prediction);
    first = false;
    widest = std::max(widest, lw);
  }
  double width = widest + 6 * s;
  if (item->Image) width += 21 * s;
  if (item->Label.empty() && !item->Tooltip.empty() && w && w->ShowTooltipIndicators) width += 18 * s;
  return static_cast<float>(std::ceil(width));
}

}  // namespace vorn
