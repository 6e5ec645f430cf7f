#pragma once
// Which 3D character family draws an asset.

#include <string_view>

namespace client {

// The 3D family of an asset: "vendor-ranger", "vendor-wizard" and "vendor-rogue" give their
// class, "wanderer" gives "ranger"; "ranger", "wizard", "rogue", "rabbit" and "boar" give
// themselves; anything else the empty text (drawn without a 3D family).
std::string_view mobile3DFamilyName(std::string_view asset);

}  // namespace client
