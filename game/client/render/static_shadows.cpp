#include "game/client/render/static_shadows.h"

namespace client {

bool hasStaticShadow(std::string_view name) {
  for (std::string_view whole : {"tree", "shrub", "fern", "waystone", "butcher-stand", "produce-stand", "outfitter-stand"}) {
    if (name == whole) return true;
  }
  for (std::string_view prefix : {"tree-", "shrub-", "fern-", "berry-"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

bool isSmallPlantShadow(std::string_view name) {
  if (name == "fern" || name == "shrub") return true;
  for (std::string_view prefix : {"fern-", "shrub-", "berry-"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace client
