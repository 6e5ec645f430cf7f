// The ground-shadow target and the moving shadows of characters and animals.

#include <algorithm>

#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/ground_shadows.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"

namespace client {

// Supplies the image ground shadows draw into and draws each character's moving shadow.
// groundShadowView returns the terrain view outdoors, and indoors a sub-image cut to the floor
// clip, cached on the terrain renderer by parent id and rectangle. drawMobileShadows tries the
// soft pre-rendered shadow first and otherwise projects the sprite frame's silhouette with
// mobileShadowVertices, drawing into that view only when the silhouette reaches the screen.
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

void Game::drawMobileShadows(std::span<const drawEntity> items) {
  if (!terrain || terrain->view == nullptr) return;
  terrainRenderer& r = *terrain;
  const double s = renderScale();
  const engine::Rect vb = r.view->bounds();
  std::array<engine::Vertex, 4> vertices;
  for (const drawEntity& item : items) {
    if (!castsMobileShadow(item.asset)) continue;
    float opacity = 1;
    if (item.asset == "rabbit" || item.asset == "boar") {
      opacity = static_cast<float>(wildlifeOpacity(item.id));
    } else if (item.corpse) {
      opacity = item.tint.a;
    }
    // The negated comparison also skips a NaN opacity.
    if (!(opacity > 0)) continue;
    // A soft shadow that draws ends this item; the silhouette is only the fallback.
    if (drawSoftMobileShadow(opacity, item)) continue;
    // No soft shadow: the frame itself laid on the ground by the sun.
    const entitySpriteResult sprite = entitySprite(item);
    if (!sprite.drawable || sprite.frame.image == nullptr) continue;
    // The foot point's y is multiplied by groundScale here, matching the flattened screen space
    // the vertices are built in.
    const silhouetteSpan span = mobileShadowVertices(sprite.height, (item.x - camera.X) * s,
                                                     (item.y - camera.Y) * s * groundScale, opacity, sprite.frame,
                                                     vertices);
    // Culling is against the whole view's bounds, not the floor clip.
    if (span.maxX < 0 || span.maxY < 0 || span.minX > vb.width() || span.minY > vb.height()) continue;
    // The target is fetched only once a silhouette will draw, so a frame without silhouettes cuts
    // no sub-image.
    engine::Image& target = groundShadowView();
    if (sprite.frame.compact) {
      r.drawCompactTriangles(target, vertices, silhouetteIndices, sprite.frame);
    } else {
      target.drawTriangles(vertices, silhouetteIndices, *sprite.frame.image,
                           {engine::Filter::Linear, engine::Address::ClampToZero, engine::Blend::SourceOver});
    }
  }
}

}  // namespace client
