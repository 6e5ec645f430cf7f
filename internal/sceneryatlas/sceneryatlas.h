#pragma once
// Scenery atlases: an interior area's sprites packed into one picture.
//
// The `sprite_atlas` record of an area names the picture, its size and where each sprite
// lies in it. `Validate` checks the layout against the sprites' sizes from the sprite
// catalogue: one region per sprite, each exactly the sprite's size, inside the atlas and
// overlapping no other. Reading the record is the area reader's job; this is the rule.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "internal/base/error.h"

namespace sceneryatlas {

// The largest atlas side.
inline constexpr int kMaxSide = 8192;

// The layout of one scenery atlas.
struct Layout {
  std::string Path;                                            // path of the atlas picture
  std::array<std::int64_t, 2> Size{};                          // the picture's width and height
  std::map<std::string, std::array<std::int64_t, 4>> Regions;  // sprite name to x0, y0, x1, y1 (x1, y1 exclusive)

  // Checks the layout against the sprites' [width, height]:
  // "invalid scenery atlas dimensions or region count", "invalid scenery atlas region: %s",
  // "overlapping scenery atlas region: %s".
  base::Status Validate(const std::map<std::string, std::array<std::int64_t, 2>>& sizes) const;
};

}  // namespace sceneryatlas
