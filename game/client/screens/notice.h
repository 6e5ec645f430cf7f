#pragma once
// The artwork notice: a centred, framed, wrapped text over the screen, shown by the
// start-up screen while the asset release is checked and by the area change while an
// area loads.

#include <string_view>

#include "engine/image.h"
#include "vorn/face.h"

namespace client {

// The toolkit's regular font at a size (a face without a source before vorn::Init).
vorn::Face noticeFace(double size);

// Draws the text as a notice box centred on the screen: the regular font at 32, wrapped to
// the screen width less 120 (at least 300), line spacing 40, light text in a dark box with
// a brass outline.
void drawArtworkNotice(engine::Image& screen, std::string_view text);

}  // namespace client
