#pragma once
// Rules of the small utility windows that do not need the toolkit.

namespace client {

// The width of a key-binding button for a window: half of what is left of the window's
// unscaled width after its borders, padding, scroll bar and gaps, from 1 to 96.
float keybindButtonWidth(float windowWidth, float windowScale, float uiScale, float borderPad, float padding,
                         float scrollbarHalf);

}  // namespace client
