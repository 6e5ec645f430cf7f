#pragma once
// A debug text printer for statistics overlays: one line of small text at a pixel
// position, legible on any background, with nothing to set up.

#include <string_view>

#include "engine/image.h"

namespace engine {

// The size in pixels of the printer's face (the built-in regular font).
inline constexpr double debugTextSize = 12;

// Prints the text with the top of its line at (x, y) of the target: white glyphs over a
// dark shadow one pixel down and to the right. Lines split at "\n" go below each other.
void debugPrintAt(Image& target, std::string_view text, int x, int y);

}  // namespace engine
