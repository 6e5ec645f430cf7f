#pragma once
// The render scale of a scene: how many screen pixels one world unit takes, chosen so that
// every scene shows about the same world area whatever the window's size. It lives below
// the world (internal/viewscale), where the artwork rasterisers size by it too.

#include "internal/viewscale/view_scale.h"

namespace world {

using viewscale::ViewScale;

}  // namespace world
