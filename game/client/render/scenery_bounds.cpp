// Draw bounds of scenery: what each object covers in the world, for culling.

#include <algorithm>

#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/tree_breeze.h"
#include "game/world/map.h"

namespace client {

// The smallest rectangle that encloses both a and b, used to grow a sprite's bounds by its shadow
// or its other sprite.
world::Rect unionDrawBounds(const world::Rect& a, const world::Rect& b) {
  return {std::min(a.MinX, b.MinX), std::min(a.MinY, b.MinY), std::max(a.MaxX, b.MaxX), std::max(a.MaxY, b.MaxY)};
}

// Comparisons are inclusive, so rectangles that only touch at an edge or a corner count as
// intersecting.
bool drawBoundsIntersect(const world::Rect& object, const world::Rect& view) {
  return object.MinX <= view.MaxX && object.MaxX >= view.MinX && object.MinY <= view.MaxY &&
         object.MaxY >= view.MinY;
}

world::Rect terrainRenderer::staticDrawBounds(const std::string& name, double size) const {
  scenery none;
  auto it = sprites.find(name);
  // A name with no record falls back to a default record: aspect 0 and anchor (0, 0) give a card
  // of no width reaching from 0 to size below the ground point.
  const scenery& s = it != sprites.end() ? it->second : none;
  const double h = groundScale * size;  // drawn height at scale 1
  const double w = s.aspect * h;
  // World y is foreshortened on screen, so the card's depth is its drawn height / groundScale.
  world::Rect b{-s.anchor.X * w, -s.anchor.Y * size, (1 - s.anchor.X) * w, (1 - s.anchor.Y) * size};
  // The generated shadow spans 0.7w to each side and 0.35w to each depth; with w = 35.36 that is
  // ±24.75 by ±12.37.
  if (hasStaticShadow(name)) {
    const double r = 0.7 * w;
    b = unionDrawBounds(b, {-r, -0.5 * r, r, 0.5 * r});
  }
  if (auto shadow = staticShadows.find(name); shadow != staticShadows.end()) {
    const world::Rect& sb = shadow->second.bounds;
    // Authored shadow bounds are fractions of the object's size: {-1, -0.25, 0.75, 0.5} at size
    // 100 gives {-100, -25, 75, 50}.
    b = unionDrawBounds(b, {sb.MinX * size, sb.MinY * size, sb.MaxX * size, sb.MaxY * size});
  }
  if (isBreezeTree(name)) b = b.Expanded(treeSwayMargin * size);
  return b;
}

void terrainRenderer::prepareSceneryBounds(const world::Map& area) {
  sceneryBounds.clear();
  sceneryBounds.reserve(area.Objects.size());
  // One rectangle per object, in the order of area.Objects, so index i belongs to Objects[i].
  for (const world::Object& o : area.Objects) {
    world::Rect b = staticDrawBounds(o.Asset, o.Size);
    // A forage object is drawn with either its ripe or its "-picked" sprite, so its bounds cover
    // both.
    if (!o.ForageID.empty()) b = unionDrawBounds(b, staticDrawBounds(o.Asset + "-picked", o.Size));
    sceneryBounds.push_back({b.MinX + o.X, b.MinY + o.Y, b.MaxX + o.X, b.MaxY + o.Y});
  }
}

}  // namespace client
