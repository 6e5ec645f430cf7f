#pragma once
// Rows of a label beside buttons. A row places each item at its own offset from the row's
// top, and a label is shorter than a button: `centreLabelOn` moves the label down so that
// it shares the button's centre line.

#include "vorn/vorn.h"

namespace client {

// Gives the label its measured height and the offset that centres it on the button (whose
// offset must already be set).
inline void centreLabelOn(const vorn::ItemRef& label, const vorn::ItemRef& button) {
  label->Size.Y = 0;
  const float s = vorn::ctx().uiScale;
  label->Position.Y = button->Position.Y + (button->GetSize().Y - label->GetSize().Y) / (2 * s);
}

}  // namespace client
