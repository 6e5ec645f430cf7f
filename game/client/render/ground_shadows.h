#pragma once
// Character shadows on the ground: the soft pre-rendered poses of shadow_animation.h drawn
// under a character, the projected silhouette of a sprite frame for characters without
// them, and the ground-shadow target every ground pass draws into (the whole view outdoors,
// the floor rectangle of an interior, so that nothing spills onto the walls).
//
// The geometry here is pure (tested without a window); `drawPackedShadow` is the one draw
// of a packed cell. The passes themselves are operations of the game object
// (soft_shadows.cpp, mobile_shadows.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/client/core/position.h"
#include "game/world/definition.h"
#include "internal/base/image.h"

namespace client {

struct scenery;
struct shadowAnimation;

// ---- soft shadows ---------------------------------------------------------------------------

// A rectangle on screen in fractional pixels.
struct screenRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The pose p of a clip for a frame and a facing (direction mod 8 taken non-negative):
// direction x frames + frame; none when the clip is not in the shadow set or the pose has
// no view in its frame list (art that does not match the body animation), so that nothing
// outside the list is ever read.
std::optional<int> softShadowPose(const shadowAnimation& shadow, const std::string& clip, int frame, int direction);

// Screen pixels per foot of a character's soft shadow: body scale x 16 x render scale, for a
// rabbit x (1 + 0.1 (L - 1)) and a boar x (1 + 0.15 (L - 1)), L the level kept in 1..3.
double softShadowScale(std::string_view asset, double bodyScale, std::uint64_t level, double scale);

// Where a clip's crop lands on screen: the canvas of the ground bounds (feet) at k pixels
// per foot around the foot point (x, y relative to the camera, world units), its y laid
// flat, then the crop's share of it (crop in raster frame pixels of a frame of `size`).
screenRect softShadowRect(const std::array<double, 4>& groundBoundsFeet, const base::Rectangle& crop,
                          base::Point size, double k, double x, double y, double scale);

// One draw of a packed cell: a rectangle of the cell's size through the packed-shadow
// shader with the transform (a, b, c, d, tx, ty) and a colour scale that selects the
// channel (0..3) and holds the opacity.
void drawPackedShadow(engine::Image& target, const engine::Image& cell, const engine::Shader& shader, int channel,
                      const engine::Affine& transform, float opacity);

// ---- silhouettes and the floor clip ----------------------------------------------------------

// The four vertices of a silhouette (top-left, top-right, bottom-left, bottom-right of the
// frame) and the screen rectangle they span.
struct silhouetteSpan {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Fills the four vertices of a sprite frame laid on the ground by the sun: P the frame's
// height on screen, (x, y) its foot point on screen relative to the camera, the alpha
// falling from 0.22 x opacity at the anchor to 0.22 x 0.55 x opacity at the frame's top
// (straight alpha in a black vertex colour).
silhouetteSpan mobileShadowVertices(double P, double x, double y, float opacity, const scenery& sprite,
                                    std::array<engine::Vertex, 4>& vertices);
// The triangles of a silhouette quad.
inline constexpr std::array<std::uint16_t, 6> silhouetteIndices = {0, 1, 2, 1, 3, 2};

// Whether the asset casts a moving shadow: the wanderer, the vendor figures, the rabbit,
// the boar, the wizard and the rogue.
bool castsMobileShadow(std::string_view asset);

// The floor rectangle of an interior on screen, in whole pixels inside it: the top-left
// rounded up, the bottom-right rounded down, corners put in order.
engine::Rect groundShadowClip(const world::Bounds4& floor, const position& camera, double scale);

}  // namespace client
