/*
 * Maps an asset name to the 3D family that draws it by fixed comparisons; any unlisted name gives
 * an empty view, which mobile3DSupported treats as unsupported.
 */
#include "game/client/characters/family_name.h"

namespace client {

std::string_view mobile3DFamilyName(std::string_view asset) {
  if (asset == "vendor-ranger" || asset == "wanderer" || asset == "ranger") return "ranger";
  if (asset == "vendor-wizard" || asset == "wizard") return "wizard";
  if (asset == "vendor-rogue" || asset == "rogue") return "rogue";
  if (asset == "rabbit") return "rabbit";
  if (asset == "boar") return "boar";
  return {};
}

}  // namespace client
