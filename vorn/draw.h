#pragma once
// The toolkit's drawing, as the program sees it: `Draw` once per displayed frame, after the
// world and the game's own overlays, with the screen as the target; and the caption fitting
// that the game's screens call on fixed-size buttons.
//
// A frame: docked windows, the dividers between them, floating windows (each repainted into
// its own pooled render target only when dirty, then composited with one image draw), the
// open dropdown lists and context menus above all windows, and last the tooltip of the
// hovered item. Game-loop thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "vorn/model.h"

namespace engine {
class Image;
}

namespace vorn {

// Draws every open window, the open dropdown lists and context menus, and the tooltip.
void Draw(engine::Image& screen);

// Draws one window as `Draw` does, never deferring its repaint, and appends its open
// dropdowns to the list (their lists are not drawn).
void DrawWindow(windowData* window, engine::Image& screen, std::vector<openDropdown>& dropdowns);

// Shrinks a fixed-size button's caption in half points, from the given size, until it fits
// the button (at least size 1).
void FitButtonCaption(itemData* item, float size);

// Writes the images of every item (debug/window_<i>_<j>.png and _src.png for an item's
// picture) for inspection.
base::Status DumpCachedImages();

// The settings a host may switch (`shadowsEnabled`, `debugOutlines`, `showRenderCounts`,
// the dump switches, `useUnmanagedImages`, `unmanagedImageHook`) are fields of the package
// state (state.h).

}  // namespace vorn
