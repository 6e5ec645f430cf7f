#pragma once
// Static shadows of scenery: which sprite assets cast a generated shadow, and the record of
// a shadow laid on the ground.

#include <string_view>

#include "engine/image.h"
#include "game/world/geometry.h"

namespace client {

// The ground shadow of a sprite asset: its opacity texture and its extent around the
// object's anchor in units of the object's size.
struct staticShadow {
  engine::Image image;
  world::Rect bounds;
};

// Whether a shadow is generated from the asset's own silhouette: trees, shrubs, ferns, berry
// plants, the waystone and the three market stands.
bool hasStaticShadow(std::string_view name);
// Whether a generated shadow is kept as a master and resampled for each render scale: the
// small plants (ferns, shrubs, berry plants).
bool isSmallPlantShadow(std::string_view name);

}  // namespace client
