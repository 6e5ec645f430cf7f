// Fitting a caption to its button: the font size goes down in half points until the
// caption and its lines fit the button's fixed size.

#include <algorithm>
#include <cmath>

#include "vorn/draw_internal.h"

namespace vorn {

void FitButtonCaption(itemData* item, float size) {
  if (item == nullptr || item->ItemType != ItemButton || !(item->Size.X > 0) || !(item->Size.Y > 0) || !(size > 0)) {
    return;
  }
  const float s = ctx().uiScale;
  item->FontSize = size;
  const auto lines = static_cast<float>(1 + std::count(item->Text.begin(), item->Text.end(), '\n'));
  while (item->FontSize > 1) {
    const auto m = textFace(item->FontSize * s + 2)->Metrics();
    const auto lineHeight = static_cast<float>(std::ceil(m.hLineGap) + std::ceil(m.hAscent) + std::ceil(m.hDescent));
    if (buttonContentWidth(item) <= item->Size.X * s && lineHeight * lines + 6 * s <= item->Size.Y * s) break;
    item->FontSize = std::max(1.0f, item->FontSize - 0.5f);
  }
  item->Dirty = true;
}

}  // namespace vorn
