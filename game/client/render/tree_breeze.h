#pragma once
// Trees that sway in the breeze.

#include <string_view>

namespace client {

// How far a swaying tree may reach beyond its card, in units of the object's size.
inline constexpr double treeSwayMargin = 0.02;

// Whether the sprite asset sways: "tree" and every name beginning "tree-".
inline bool isBreezeTree(std::string_view name) { return name == "tree" || name.starts_with("tree-"); }

}  // namespace client
