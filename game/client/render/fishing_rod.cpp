// The fishing rod, its line, the float, ripples and the cast-charge bar.
//
// Index: the rod's shape (rodPointsFromHand, rodPoseGeometry); the float (reelOpacity,
// fishingFloatPoint); drawing the rod (drawRodSegments); the game object's operations
// (rodGeometry, projectRod, drawFishingRod, drawFishingLine, fishingFloat,
// drawFishingGround, drawFishingCharge).

#include "game/client/render/fishing_rod.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/vector.h"
#include "game/client/characters/family_name.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/core/game.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "internal/base/distance.h"

namespace client {
namespace {

constexpr double pi = std::numbers::pi;

// The pitch of a rod raised through a cast: from -0.18 to 1.2 radians over 0.65 seconds,
// and lowered back to 0.48 through a reel.
constexpr double castPitch = 1.2;
constexpr double castStartPitch = -0.18;
constexpr double reelDrop = 0.72;
// While a fish bites, the tip droops 0.7 feet give or take 0.13.
constexpr double biteBend = 0.7;
constexpr double biteSway = 0.13;

// The rod's shadow falls three times a point's height along the ground shadow direction.
constexpr double rodShadowX = -2.8089875327071336;
constexpr double rodShadowY = 1.0533703247651751;

// A float further off screen than this draws neither ripples nor float nor "!".
constexpr double floatScreenSlack = 20;

// A byte colour with each channel multiplied by f (truncated toward zero).
engine::Color scaledColor(engine::Color c, double f) {
  auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * f, 0.0, 255.0)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace

// ---- the rod's shape ---------------------------------------------------------------------------

rodPoints rodPointsFromHand(const std::optional<fishing::View>& view, const rodPoint& hand,
                            const characterMotion& motion, double clock) {
  // Facings count in eighths of a turn from south, which is +y. Facing 0 gives (dx, dy) = (0, 1);
  // facing 6 gives 3π/2, so (-1, 0), west.
  double a = motion.direction * pi / 4;
  double k = rodRestBend;
  double g = rodRestPitch;
  // The stride sways heading, droop and pitch only when no line is out. Running lowers the base
  // pitch to 0.38 and swings the droop harder than walking does.
  if (!view && motion.moving) {
    const double p = 2 * pi * motion.movePhase;
    a += 0.025 * std::sin(p - 0.45);
    k = 0.1 + (motion.running ? 0.045 : 0.018) * std::sin(p - 0.8);
    g = (motion.running ? 0.38 : 0.48) + 0.045 * std::sin(p - 0.3);
  }
  double dx = std::sin(a), dy = std::cos(a);
  if (view) {
    const fishing::View& v = *view;
    // If the float sits exactly on the hand (d = 0), or the distance is not finite, the facing's
    // heading from above is kept rather than dividing by zero.
    const double d = base::distance(hand.x, hand.y, v.X, v.Y);
    if (d > 0 && std::isfinite(d)) {
      dx = (v.X - hand.x) / d;
      dy = (v.Y - hand.y) / d;
    }
    // Reeling lowers the pitch from 1.2 toward 0.48 and holds it there. At 0.325 s it is 1.2 -
    // 0.72 × 0.5 = 0.84. A cast in flight raises it linearly from -0.18, reaching 0.51 half-way.
    if (v.Reeling) {
      g = castPitch - reelDrop * std::min(v.Seconds / castSeconds, 1.0);
    } else if (v.Seconds < castSeconds) {
      g = v.Seconds / castSeconds * (castPitch - castStartPitch) + castStartPitch;
    } else {
      g = castPitch;
    }
    // A bite replaces the rest droop entirely, so the tip droops between 0.57 and 0.83 feet with
    // the clock.
    if (v.Biting()) k = biteBend + biteSway * std::sin(clock);
  }
  rodPoints points;
  for (std::size_t i = 0; i < rodPointCount; ++i) {
    // l runs from 0 at the hand to 1 at the tip in twelfths. Horizontal reach and height grow
    // linearly with l, while the droop grows with l², so the middle point loses only a quarter of
    // k.
    const double l = static_cast<double>(i) / 12;
    points[i].x = hand.x + dx * rodLengthFeet * std::sin(g) * l * rodUnitsPerFoot;
    points[i].y = hand.y + dy * rodLengthFeet * std::sin(g) * l * rodUnitsPerFoot;
    points[i].z = hand.z + (rodLengthFeet * std::cos(g) * l - k * l * l) * rodUnitsPerFoot;
  }
  return points;
}

rodGeometryResult rodPoseGeometry(const characterAnimation* animation, const characterMotion& motion, double clock,
                                  const drawEntity& item) {
  // There is no rod unless the item holds the rod kind, has a non-zero id and an animation set
  // exists.
  if (item.weapon != rodKind || item.id == 0 || animation == nullptr) return {};
  const posedFrame pose = animation->pose(motion);
  const animationMetadata& m = animation->metadata;
  auto track = m.RightHand.find(pose.clip);
  auto clip = m.Clips.find(pose.clip);
  // Both the clip's frame count and its right-hand track are needed to index a hand position.
  if (track == m.RightHand.end() || clip == m.Clips.end()) return {};
  // A clip counted beyond its hand track (one no caller asked to be checked) has no hand.
  const std::int64_t frames = clip->second.Frames;
  // Requiring frames to be no more than the track length keeps d × frames small. A clip claiming
  // 2^62 frames is therefore rejected here rather than overflowing the product below.
  if (frames < 1 || static_cast<std::uint64_t>(frames) > track->second.size()) return {};
  // The modulo is normalised, so negative facings wrap into 0..7. For example, -5 gives ((-5 % 8)
  // + 8) % 8 = 3.
  const int d = ((motion.direction % 8) + 8) % 8;
  // The track stores each facing's frames back to back. With 2 frames, facing 3 and frame 1, the
  // entry is 1 + 3 × 2 = 7.
  const std::int64_t index = pose.frame + d * frames;
  if (index < 0 || static_cast<std::uint64_t>(index) >= track->second.size()) return {};
  const auto& [hx, hy, hz] = track->second[static_cast<std::size_t>(index)];
  const double b = m.bodyScale();
  // Track offsets are scaled by 16 × body scale. With scale 2 and hand (0.5, -0.25, 3) this gives
  // (+16, -8, 96). The height is absolute, not added to the item's.
  const rodPoint hand{item.x + 16 * b * hx, item.y + 16 * b * hy, 16 * b * hz};
  // A hand at or south of the foot (hy ≥ 0) puts the rod in front of the body.
  return {rodPointsFromHand(item.fishing, hand, motion, clock), hy >= 0, true};
}

// ---- the float -------------------------------------------------------------------------------

double reelOpacity(const fishing::View& view) { return std::clamp(4 * (0.9 - view.Seconds), 0.0, 1.0); }

rodPoint fishingFloatPoint(const rodPoint& t, const fishing::View& v, std::uint64_t tick) {
  const double clock = static_cast<double>(tick);
  // The float bobs ±0.6 units on the water. During a bite, a faster 2-unit wobble is added and the
  // whole float sinks 2.5 units.
  double z = 0.6 * std::sin(0.08 * clock);
  if (v.Biting()) z = 0.6 * std::sin(0.08 * clock) - 2 * std::sin(0.4 * clock) - 2.5;
  if (v.Reeling) {
    // The reel eases out: l = 1 - (1 - q)². Half the reel time (q = 0.5) covers three quarters of
    // the way, following a 16-unit arc toward 6 units under the tip.
    const double q = std::min(std::max(v.Seconds / castSeconds, 0.0), 1.0);
    const double l = 1 - (1 - q) * (1 - q);
    return {v.X + (t.x - v.X) * l, v.Y + (t.y - v.Y) * l, 16 * std::sin(pi * l) + (t.z - 6) * l};
  }
  // The cast flies linearly on a 48-unit arc while its base height falls from the tip to the
  // water. Negative seconds count as the start.
  if (v.Seconds < castSeconds) {
    const double l = std::max(v.Seconds / castSeconds, 0.0);
    return {t.x + (v.X - t.x) * l, t.y + (v.Y - t.y) * l, 48 * std::sin(pi * l) + (1 - l) * t.z};
  }
  return {v.X, v.Y, z};
}

// ---- drawing the rod -------------------------------------------------------------------------

void drawRodSegments(engine::Image& target, const rodProjection& project, double s, const rodPoints& points) {
  // Knot radius and every stroke width have floors, so the rod stays visible at small render
  // scales.
  const auto r = static_cast<float>(std::max(0.65 * s, 0.7));
  for (std::size_t i = 1; i < rodPointCount; ++i) {
    const engine::Point A = project(points[i - 1].x, points[i - 1].y, points[i - 1].z);
    const engine::Point B = project(points[i].x, points[i].y, points[i].z);
    // The first two segments are the thick butt at 1.8 s. The rest taper from 1.05 s at segment 3
    // to 0.6 s at segment 12.
    const double w = i < 3 ? 1.8 * s : (1.2 - 0.65 * static_cast<double>(i) / 13) * s;
    const engine::Color color = i < 3 ? rodButtColor : rodColor;
    const auto ax = static_cast<float>(A.x), ay = static_cast<float>(A.y);
    const auto bx = static_cast<float>(B.x), by = static_cast<float>(B.y);
    // The outline is stroked first and 0.8 s wider, so the wood drawn over it leaves a dark rim on
    // each side.
    engine::strokeLine(target, ax, ay, bx, by, static_cast<float>(std::max(w + 0.8 * s, 1.1)), rodOutlineColor, true);
    engine::strokeLine(target, ax, ay, bx, by, static_cast<float>(std::max(w, 0.65)), color, true);
    if (i % 3 == 0) engine::drawFilledCircle(target, bx, by, r, rodKnotColor, true);
  }
}

// ---- the game object's operations --------------------------------------------------------------

rodGeometryResult Game::rodGeometry(const drawEntity& item) {
  // The clock passed on, tick × 0.4, drives only the bite sway sin(clock).
  const double clock = static_cast<double>(tick) * 0.4;
  const characterMotion motion = entityMotion(item);
  // Held-mesh figures take the hand from the actor's right_hand socket. A socket failure is
  // recorded in renderErr and no rod is returned.
  if (mobile3D && item.weapon == rodKind && !mobile3DFamilyName(item.asset).empty() && item.id != 0) {
    auto [family, actor] = mobile3D->actor(item.asset, item.weapon, motion);
    if (family == nullptr || actor == nullptr) return {};
    const auto [clip, phase] = mobile3DHeldPose(motion, *actor, item.weapon);
    auto socket = actor->Socket("right_hand", clip, phase, motion.direction);
    if (!socket) {
      renderErr = socket.error();
      return {};
    }
    const auto& [sx, sy, sz] = *socket;
    const rodPoint hand{item.x + sx, item.y + sy, sz};
    return {rodPointsFromHand(item.fishing, hand, motion, clock), sy >= 0, true};
  }
  if (!terrain) return {};
  // Otherwise the hand comes from the terrain's animation set for the asset and weapon.
  return rodPoseGeometry(entityAnimation(*terrain, item.asset, item.weapon), motion, clock, item);
}

engine::Point Game::projectRod(double x, double y, double z) const {
  const position p = project(x, y, z, camera, renderScale());
  return {static_cast<float>(p.X), static_cast<float>(p.Y)};
}

// The rod is drawn only on the pass whose front flag matches the rod's front. Its line is drawn
// right after it, on the same pass.
void Game::drawFishingRod(bool front, const drawEntity& item) {
  if (!terrain || terrain->view == nullptr) return;
  const double s = renderScale();
  // For held-mesh figures the line is drawn only on the front pass, so it appears once per frame.
  if (mobile3D && !mobile3DFamilyName(item.asset).empty() && mobile3DSupported(item.asset, item.weapon)) {
    // The 3D figure holds its own rod; only the line is drawn here.
    if (!front || !item.fishing) return;
    const rodGeometryResult rod = rodGeometry(item);
    if (rod.ok) drawFishingLine(*item.fishing, s, item, rod.points);
    return;
  }
  const rodGeometryResult rod = rodGeometry(item);
  if (!rod.ok || rod.front != front) return;
  drawRodSegments(*terrain->view, [this](double x, double y, double z) { return projectRod(x, y, z); }, s,
                  rod.points);
  if (item.fishing) drawFishingLine(*item.fishing, s, item, rod.points);
}

void Game::drawFishingLine(const ::fishing::View& v, double s, const drawEntity& item, const rodPoints& points) {
  engine::Image& view = *terrain->view;
  const rodPoint& tip = points[rodPointCount - 1];
  const engine::Point t = projectRod(tip.x, tip.y, tip.z);
  const engine::Point f = fishingFloat(tip, item);
  engine::Path path;
  path.moveTo(static_cast<float>(t.x), static_cast<float>(t.y));
  // The control point sits 9 s pixels below the midpoint of tip and float, so the line sags.
  path.quadTo(static_cast<float>((t.x + f.x) / 2), static_cast<float>((t.y + f.y) / 2 + 9 * s),
              static_cast<float>(f.x), static_cast<float>(f.y));
  // Only a reeled or missed line fades with reelOpacity. A line that is still out is drawn fully
  // opaque.
  const bool fading = v.Missed || v.Reeling;
  const double o = fading ? reelOpacity(v) : 1;
  engine::StrokeOptions stroke;
  stroke.width = static_cast<float>(std::max(0.45 * s, 0.7));
  engine::strokePath(view, path, scaledColor(fishingLineColor, o), true, stroke);
  // A float that is still out is drawn by drawFishingGround. Only a reeled or missed float or fish
  // is drawn here, fading with the line.
  if (!fading) return;
  // The table keeps the icon alive for the whole frame.
  const vorn::ImageRef fishIcon = v.Caught ? ui.itemIcons.get("fish") : nullptr;
  const engine::Image* fish = fishIcon.get();
  if (fish != nullptr && fish->width() > 0 && fish->height() > 0) {
    engine::DrawImageOptions o2;
    // The icon is scaled to a 20 s square centred on the float, whatever its pixel size.
    o2.geo.scale(20 * s / fish->width(), 20 * s / fish->height());
    o2.geo.translate(f.x - 10 * s, f.y - 10 * s);
    o2.colorScale.scaleAlpha(static_cast<float>(reelOpacity(v)));
    o2.filter = engine::Filter::Linear;
    view.drawImage(*fish, o2);
  } else {
    engine::drawFilledCircle(view, static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(2 * s),
                             scaledColor(floatBodyColor, reelOpacity(v)), true);
  }
}

engine::Point Game::fishingFloat(const rodPoint& tip, const drawEntity& item) {
  // With no line out, the float point is just the projected rod tip.
  if (!item.fishing) return projectRod(tip.x, tip.y, tip.z);
  const rodPoint p = fishingFloatPoint(tip, *item.fishing, tick);
  return projectRod(p.x, p.y, p.z);
}

void Game::drawFishingGround(std::span<const drawEntity> items) {
  if (!terrain || terrain->view == nullptr) return;
  // Rod shadows go to the ground-shadow image. Ripples, float and "!" go to the terrain view.
  engine::Image& target = groundShadowView();
  const double s = renderScale();
  for (const drawEntity& item : items) {
    if (item.weapon != rodKind || item.id == 0) continue;
    const rodGeometryResult rod = rodGeometry(item);
    if (!rod.ok) continue;
    for (std::size_t i = 1; i < rodPointCount; ++i) {
      const rodPoint& p0 = rod.points[i - 1];
      const rodPoint& p1 = rod.points[i];
      // Each point is pushed along the ground by its height and projected at height 0, so the hand
      // and tip cast shadows at different offsets.
      const engine::Point a = projectRod(p0.x + rodShadowX * p0.z, p0.y + rodShadowY * p0.z, 0);
      const engine::Point b = projectRod(p1.x + rodShadowX * p1.z, p1.y + rodShadowY * p1.z, 0);
      engine::strokeLine(target, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                         static_cast<float>(b.y), static_cast<float>(3 * s), rodShadowColor, true);
    }
    // Reeled or missed floats are skipped because drawFishingLine draws them.
    if (!item.fishing || item.fishing->Reeling || item.fishing->Missed) continue;
    const ::fishing::View& v = *item.fishing;
    const engine::Point f = fishingFloat(rod.points[rodPointCount - 1], item);
    if (!(f.x >= -floatScreenSlack && f.x <= sceneWidth + floatScreenSlack && f.y >= -floatScreenSlack &&
          f.y <= sceneHeight + floatScreenSlack)) {
      continue;
    }
    engine::Image& view = *terrain->view;
    // Ripples start only once the cast has landed.
    if (v.Seconds >= castSeconds) {
      for (int j = 0; j < 2; ++j) {
        // Two rings run half a cycle apart, each cycle lasting 65 ticks. At tick 13 their ages are
        // 0.2 and 0.7.
        const double l = std::fmod(0.5 * j + static_cast<double>(tick) / 65, 1.0);
        // The radius grows from 4 s to 16 s with age, while alpha falls from 90 to 0.
        const double R = (4 + 12 * l) * s;
        engine::Path ring;
        // The ring has 25 vertices at 15° steps; vertex 24 repeats vertex 0. Heights are squashed
        // by groundScale, making an ellipse on the ground.
        for (int m = 0; m <= 24; ++m) {
          const auto x = static_cast<float>(f.x + R * std::cos(m * pi / 12));
          const auto y = static_cast<float>(f.y + groundScale * R * std::sin(m * pi / 12));
          if (m == 0) {
            ring.moveTo(x, y);
          } else {
            ring.lineTo(x, y);
          }
        }
        ring.close();
        engine::Color c = rippleColor;
        c.a = static_cast<std::uint8_t>((1 - l) * 90);
        engine::StrokeOptions stroke;
        stroke.width = static_cast<float>(std::max(0.6 * s, 0.6));
        engine::strokePath(view, ring, c, true, stroke);
      }
    }
    // A body disc is drawn with a smaller cap disc 2 s higher, and a "!" 22 pixels above during a
    // bite.
    engine::drawFilledCircle(view, static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(2 * s),
                             floatBodyColor, true);
    engine::drawFilledCircle(view, static_cast<float>(f.x), static_cast<float>(f.y - 2 * s),
                             static_cast<float>(1.7 * s), floatCapColor, true);
    if (v.Biting()) nameplate(view, "!", f.x, f.y - 22);
  }
}

void Game::drawFishingCharge(double x, double y) {
  if (!terrain || terrain->view == nullptr) return;
  engine::Image& view = *terrain->view;
  // The fill is the held charge over 1.2 s, clamped. A 0.6 s charge fills 34 of the 68 track
  // pixels.
  const double fill = std::clamp(fishingInput.fishingCharge / fullChargeSeconds, 0.0, 1.0);
  // The 72 × 10 frame leaves a 2-pixel border around the 68 × 6 track centred on x.
  engine::drawFilledRect(view, static_cast<float>(x - 36), static_cast<float>(y - 2), 72, 10, chargeFrameColor, false);
  engine::drawFilledRect(view, static_cast<float>(x - 34), static_cast<float>(y), 68, 6, chargeTrackColor, false);
  if (fill > 0) {
    engine::drawFilledRect(view, static_cast<float>(x - 34), static_cast<float>(y), static_cast<float>(68 * fill), 6,
                           chargeFillColor, false);
  }
  nameplate(view, "Release " + controlLabel("interact") + " to cast", x, y - 22);
}

}  // namespace client
