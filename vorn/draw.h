#pragma once
// The toolkit's drawing, as the program sees it: `Draw` once per displayed frame, after the
// world and the game's own overlays, with the screen as the target; the settings a host may
// switch; and the caption fitting that the game's screens call on fixed-size buttons.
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

// ---- settings (package state; nothing in the program changes them) -----------------------

extern bool shadowsEnabled;     // windows and open dropdown lists cast shadows (true)
extern bool debugOutlines;      // outlines of window parts, items and flows (false)
extern bool showRenderCounts;   // count repaints and print the count over windows and items (false)
extern bool dumpImagesAndExit;  // at the end of the next Draw, dump the item images and end the process
extern bool dumpTreeAndExit;    // at the end of the next Draw, dump the tree and end the process
// Every render target the toolkit asks of its pool is a standalone texture (false).
extern bool useUnmanagedImages;
// Told of every standalone image the toolkit makes: its size, how long making it took and
// the function that asked.
extern std::function<void(int width, int height, std::chrono::nanoseconds took, std::string_view caller)>
    unmanagedImageHook;

}  // namespace vorn
