#pragma once
// The fishing rod, its line, the float, ripples and the cast-charge bar.
//
// A character holding the "fishing-rod" shows a rod of 13 points built in world space from
// its right hand: it leans forward 0.48 radians from the vertical, droops at the tip, sways
// with the stride, rises through a cast and dips while a fish bites. While a line is out the
// rod's tip carries a curved line to a float on the water with two expanding ripples and,
// while biting, a "!" over it; a reel brings the float (or the caught fish's icon) back to
// the tip while the line fades. Everything is drawn with anti-aliased strokes and discs into
// the view, after projecting world points with the world projection.
//
// This header holds the geometry (pure functions, testable without a window) and the one
// drawing helper the equipment portrait shares (`drawRodSegments`). The game object's
// operations that draw (`drawFishingRod`, `drawFishingLine`, `drawFishingGround`,
// `drawFishingCharge`) live in fishing_rod.cpp and are declared in game.h.

#include <array>
#include <functional>
#include <optional>

#include "engine/image.h"
#include "engine/types.h"
#include "game/client/characters/animation.h"
#include "game/client/characters/held_meshes.h"
#include "game/fishing/view.h"

namespace client {

struct drawEntity;

// The 13 points of a rod, hand (0) to tip (12), world units with heights.
using rodPoints = std::array<rodPoint, rodPointCount>;

// A rod to draw: its points, whether it goes in front of the body, whether there is one.
struct rodGeometryResult {
  rodPoints points{};
  bool front = false;
  bool ok = false;
};

// The rod's length in feet, a world unit per foot, and its shape at rest.
inline constexpr double rodLengthFeet = 6.5;
inline constexpr double rodUnitsPerFoot = 16;
inline constexpr double rodRestPitch = 0.48;  // radians from the vertical
inline constexpr double rodRestBend = 0.1;    // droop at the tip, feet

// A cast flies for this long; a reel or a miss shows for 0.9 seconds.
inline constexpr double castSeconds = 0.65;
// A held cast charges fully in this many seconds.
inline constexpr double fullChargeSeconds = 1.2;
// Room left around a rod holder's sprite before it is culled, pixels per unit of scale.
inline constexpr double rodCullMargin = 384;

// The rod from a hand point for an item's fishing view, its gait and a clock (tick x 0.4).
rodPoints rodPointsFromHand(const std::optional<fishing::View>& view, const rodPoint& hand,
                            const characterMotion& motion, double clock);

// The rod of a character drawn from an animation set's hand track: none unless the item
// holds the rod, has an identity and the set exists and tracks the hand for the pose.
rodGeometryResult rodPoseGeometry(const characterAnimation* animation, const characterMotion& motion, double clock,
                                  const drawEntity& item);

// The opacity of a line being reeled in or shown missed: 1 until 0.65 seconds, 0 at 0.9.
double reelOpacity(const fishing::View& view);

// Where the float is in the world (x, y, height): flying out from the tip during the cast,
// bobbing on the water (dipping while a fish bites), flying back to just under the tip
// while reeled in.
rodPoint fishingFloatPoint(const rodPoint& tip, const fishing::View& view, std::uint64_t tick);

// A world point with its height as a screen point.
using rodProjection = std::function<engine::Point(double x, double y, double z)>;

// Draws the rod's 12 segments (outline, then wood) with a knot every third point, on the
// target through the projection, at render scale s.
void drawRodSegments(engine::Image& target, const rodProjection& project, double s, const rodPoints& points);

// Colours of the rod, line, float, ripples and charge bar (premultiplied, used as given).
inline constexpr engine::Color rodOutlineColor{57, 40, 24, 255};
inline constexpr engine::Color rodButtColor{90, 58, 32, 255};
inline constexpr engine::Color rodColor{190, 142, 72, 255};
inline constexpr engine::Color rodKnotColor{225, 183, 111, 255};
inline constexpr engine::Color fishingLineColor{216, 214, 185, 175};
inline constexpr engine::Color rodShadowColor{0, 0, 0, 15};
inline constexpr engine::Color floatBodyColor{241, 215, 162, 255};
inline constexpr engine::Color floatCapColor{179, 65, 43, 255};
inline constexpr engine::Color rippleColor{170, 201, 180, 0};  // alpha from the ripple's age
inline constexpr engine::Color chargeFrameColor{22, 27, 25, 230};
inline constexpr engine::Color chargeTrackColor{68, 76, 67, 255};
inline constexpr engine::Color chargeFillColor{213, 188, 106, 255};

}  // namespace client
