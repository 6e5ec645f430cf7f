// The ground-shadow target and the moving shadows of characters and animals.

#include <algorithm>

#include "game/client/core/game.h"
#include "game/client/render/ground_shadows.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"

namespace client {

engine::Image& Game::groundShadowView() {
  terrainRenderer& r = *terrain;
  engine::Image& view = *r.view;
  if (!area || !area->Interior || !area->FloorBounds) return view;
  const engine::Rect clip = groundShadowClip(*area->FloorBounds, camera, renderScale());
  // One view of the floor per frame and camera: remade only when either changes.
  if (!r.groundClip || r.groundClipParent != view.id() || r.groundClipRect != clip) {
    r.groundClip.dispose();
    r.groundClip = view.subImage(clip);
    r.groundClipParent = view.id();
    r.groundClipRect = clip;
  }
  return r.groundClip;
}

}  // namespace client
