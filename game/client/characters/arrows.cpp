// Arrow flights: starting and confirming, the launch from the bow, the ballistic pose,
// ageing and drawing.

#include "game/client/characters/arrows.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "game/character3d/pose.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/render/scenery.h"
#include "game/items/attack.h"
#include "internal/base/distance.h"

namespace client {

namespace {

// How long an unconfirmed flight waits for its snapshot, and how long it may still be
// matched by one.
constexpr double unconfirmedLife = 1, unconfirmedMatch = 0.5;
// Seconds an arrow lies before it fades, and the fade's speed per second.
constexpr double lieSeconds = 5, fadeRate = 0.5;
// The turn from the launch direction into the flight, and the settling on the ground.
constexpr double turnSeconds = 0.06, settleSeconds = 0.16;
// Half the side of the arrow surface's window, world units.
constexpr double arrowHalf = 47.2;

bowVec vec(const rodPoint& p) { return {p.x, p.y, p.z}; }
rodPoint point(const bowVec& v) { return {v[0], v[1], v[2]}; }

// A facing counts in steps of 45 degrees, so facing 2 gives pi/2, whose sine is 1 and cosine about
// 0.
double radians(std::int64_t facing) { return static_cast<double>(facing) * 45 * std::numbers::pi / 180; }

}  // namespace

double arrowFlightDuration(const rodPoint& start, const rodPoint& end) {
  // Seconds to fall from start height to end height after a notional rise of 0.3 times the
  // horizontal distance, clamped. Example: z 56 to 1.28 over 640 units gives (54.72 + 192) * 2 /
  // 768 = 0.6425, whose root is about 0.8016 s. The max with 0 keeps an end far above the start
  // from taking the root of a negative.
  const double h = base::distance(start.x, start.y, end.x, end.y);
  const double t = std::sqrt(std::max(0.0, (start.z - end.z + 0.3 * h) * 2 / arrowGravity));
  return std::clamp(t, 0.12, 1.25);
}

std::pair<rodPoint, rodPoint> arrowFlight::pose() const {
  const bowVec S = vec(start), L = vec(launch), E = vec(end);
  // The horizontal heading from start to end, or the launch direction's horizontal part when the
  // two coincide; the resting tilt T is built from it.
  bowVec H = normalizeBowPoint({E[0] - S[0], E[1] - S[1], 0});
  if (H == bowVec{}) H = normalizeBowPoint({L[0], L[1], 0});
  const bowVec T = normalizeBowPoint({H[0], H[1], -0.06});
  // The 0.001 floor keeps the velocity divisions finite for a zero duration, and the clamp of t
  // holds the tip at the impact point once the flight is over.
  const double D = std::max(duration, 0.001);
  const double t = std::clamp(age, 0.0, D);
  const double vx = (E[0] - S[0]) / D, vy = (E[1] - S[1]) / D;
  // The vertical speed at release is chosen so the parabola passes through the end height exactly
  // at time D, since the gravity terms cancel there.
  const double vz0 = (E[2] - S[2]) / D + arrowGravity * D / 2;
  const double vz = vz0 - arrowGravity * t;
  const bowVec P = {S[0] + vx * t, S[1] + vy * t, S[2] + vz0 * t - arrowGravity * t * t / 2};
  const bowVec V = normalizeBowPoint({vx, vy, vz});
  // In the air the direction turns from the launch direction (r is 0 at release) into the velocity
  // over 0.06 s. This lets an arrow leave along the bow rather than along the arc.
  if (age < duration) {
    const double r = std::min(t / turnSeconds, 1.0);
    return {point(P), point(normalizeBowPoint(addBowPoint(scaleBowPoint(L, 1 - r), scaleBowPoint(V, r))))};
  }
  // On the ground the position is pinned to the end, and the direction eases from the impact
  // velocity into the resting tilt over 0.16 s with a smoothstep.
  const double s = std::min((age - duration) / settleSeconds, 1.0);
  const double eased = (3 - 2 * s) * s * s;
  return {end, point(normalizeBowPoint(addBowPoint(scaleBowPoint(T, eased), scaleBowPoint(V, 1 - eased))))};
}

float arrowFlight::opacity() const {
  // This is 1 minus half the seconds past landing plus five, clamped. For example, duration + 6
  // gives 0.5 and duration + 7 gives 0.
  const float o = 1.0f - (static_cast<float>(age) - static_cast<float>(duration) - static_cast<float>(lieSeconds)) *
                             static_cast<float>(fadeRate);
  return std::clamp(o, 0.0f, 1.0f);
}

arrowLaunchPoint arrowFallbackLaunch(const protocol::BowShot& shot) {
  const double a = radians(shot.Facing);
  // The z of 56 is absolute rather than relative to the shooter, and the direction is level.
  return {{shot.X + 32 * std::sin(a), shot.Y + 32 * std::cos(a), 56}, {std::sin(a), std::cos(a), 0}};
}

std::pair<arrowLaunchPoint, std::optional<base::Error>> arrowLaunch(mobile3DRenderer* renderer,
                                                                    const protocol::Entity& owner,
                                                                    const protocol::BowShot& shot) {
  if (renderer == nullptr) return {arrowFallbackLaunch(shot), std::nullopt};
  auto it = renderer->families.find(mobile3DFamilyName(owner.Asset));
  character3d::Actor* bow = it == renderer->families.end() ? nullptr : it->second.find(bowKind);
  if (bow == nullptr) return {arrowFallbackLaunch(shot), std::nullopt};
  // Each socket is sampled from the bow_draw animation at the fraction the shot's draw time
  // reached. The first socket that fails returns the fallback launch together with that error.
  const double fraction = items::BowDrawFraction(shot.DrawSeconds);
  const int facing = static_cast<int>(shot.Facing);
  bowPose3D pose;
  const std::array<std::pair<std::string_view, bowVec*>, 4> sockets = {
      std::pair{"bow_top", &pose.top}, {"bow_bottom", &pose.bottom}, {"bow_grip", &pose.grip}, {"left_hand", &pose.hand}};
  for (const auto& [name, into] : sockets) {
    auto s = bow->Socket(name, "bow_draw", fraction, facing);
    if (!s) return {arrowFallbackLaunch(shot), s.error()};
    *into = *s;
  }
  // The tip sits one arrow length forward of the nock. Only the horizontal part is offset by the
  // shot's position, so z comes straight from the bow.
  const bowFrame f = bowDrawFrame(pose);
  const bowVec tip = addBowPoint(f.nock, scaleBowPoint(f.forward, arrowLength));
  return {{{shot.X + tip[0], shot.Y + tip[1], tip[2]}, point(f.forward)}, std::nullopt};
}

// ---- the scene ------------------------------------------------------------------------------

void arrowScene::start(const protocol::Entity& owner, const protocol::BowShot& shot, bool confirmed,
                       std::uint64_t self, const launcher& launch) {
  const bool finite = std::isfinite(shot.X) && std::isfinite(shot.Y) && std::isfinite(shot.EndX) &&
                      std::isfinite(shot.EndY) && std::isfinite(shot.Seconds) && std::isfinite(shot.DrawSeconds);
  // Sequence 0, owner 0, facings outside 0 to 7, non-finite values, elapsed seconds outside 0 to 1
  // and draws outside (0, BowMaxDraw] are all dropped.
  if (owner.ID == 0 || shot.Sequence == 0 || shot.Facing < 0 || shot.Facing > 7 || !finite ||
      !(shot.Seconds >= 0 && shot.Seconds <= 1) || !(shot.DrawSeconds > 0 && shot.DrawSeconds <= items::BowMaxDraw)) {
    return;
  }
  const arrowStamp stamp{owner.Generation, shot.Sequence};
  // Only confirmed shots pass through seen. Repeating a shooter's last confirmed stamp, as every
  // later snapshot does, starts nothing.
  if (confirmed) {
    auto it = seen.find(owner.ID);
    if (it != seen.end() && it->second == stamp) return;
    seen[owner.ID] = stamp;
  }
  arrowFlight* match = nullptr;
  // The first flight, oldest first, that either carries this stamp or is the local player's
  // unconfirmed flight aged at most 0.5 s is matched. Because owner 0 is refused, a self of 0
  // never matches.
  for (arrowFlight& f : flights) {
    if (f.owner != owner.ID) continue;
    if (f.stamp == stamp) {
      match = &f;
      break;
    }
    if (f.confirmed) continue;
    if (owner.ID == self && f.age <= unconfirmedMatch) {
      match = &f;
      break;
    }
  }
  const rodPoint end{shot.EndX, shot.EndY, arrowRestHeight};
  if (match == nullptr) {
    const arrowLaunchPoint l = launch ? launch(owner, shot) : arrowFallbackLaunch(shot);
    // The oldest flights are trimmed to 255 before the push, so the 257th shot drops the first.
    if (flights.size() >= maxArrowFlights) {
      flights.erase(flights.begin(), flights.end() - static_cast<std::ptrdiff_t>(maxArrowFlights - 1));
    }
    // The age starts at the shot's reported elapsed seconds, so a late snapshot places the arrow
    // mid-flight.
    flights.push_back(
        {owner.ID, stamp, l.point, l.direction, end, std::max(shot.Seconds, 0.0), arrowFlightDuration(l.point, end),
         confirmed});
    return;
  }
  // An unconfirmed start that matches an existing flight changes nothing, including a second local
  // release within 0.5 s.
  if (!confirmed) return;
  // Confirming keeps the start and launch so the arrow does not jump. It retargets the end,
  // recomputes the duration from the kept start and never moves the age backwards.
  match->end = end;
  match->stamp = stamp;
  match->confirmed = true;
  match->duration = arrowFlightDuration(match->start, end);
  match->age = std::max(match->age, shot.Seconds);
}

void arrowScene::observe(std::span<const protocol::Entity> entities, std::uint64_t self, const launcher& launch) {
  std::unordered_set<std::uint64_t> present;
  for (const protocol::Entity& e : entities) {
    present.insert(e.ID);
    if (e.BowShot) start(e, *e.BowShot, true, self, launch);
  }
  // Shooters missing from this snapshot lose their stamp, so the same stamp is accepted again when
  // they reappear.
  std::erase_if(seen, [&](const auto& kv) { return !present.contains(kv.first); });
}

void arrowScene::advance(double dt) {
  // A negative step ages nothing.
  const double step = std::max(dt, 0.0);
  for (arrowFlight& f : flights) f.age += step;
  std::erase_if(flights, [](const arrowFlight& f) {
    // An unconfirmed prediction is dropped after 1 s even while still in the air.
    return f.opacity() <= 0 || (!f.confirmed && f.age > unconfirmedLife);
  });
}

void arrowScene::clear() {
  flights.clear();
  seen.clear();
}

// ---- drawing --------------------------------------------------------------------------------

base::Status drawArrow(mobile3DRenderer& renderer, const arrowFlight& flight, const arrowView& view,
                       engine::Image& target, bool antialiasing) {
  const auto [P, V] = flight.pose();
  const double s = view.scale;
  const double half = arrowHalf * s;
  const double sx = (P.x - view.camera.X) * s;
  // Height lifts the arrow up the screen by the same pitch factor as the depth offset.
  const double sy = ((P.y - view.camera.Y) * character3d::cameraPitch - P.z * character3d::cameraPitch) * s;
  // This culls against the window's half side around the tip's screen point.
  if (sx + half < 0 || sx - half > view.width || sy + half < 0 || sy - half > view.height) return {};
  const world::Rect bounds{-arrowHalf, -arrowHalf, arrowHalf, arrowHalf};
  const double r = mobile3DRasterScale(bounds, s);
  auto family = renderer.families.find("ranger");
  if (family == renderer.families.end()) return {};
  character3d::Actor* actor = family->second.find("");
  if (actor == nullptr) return {};
  character3d::Surface& surface = renderer.arrowSurface;
  // The surface is shared by every arrow and made on first use, first as a sibling of the family's
  // surfaces and otherwise as a new one. Later draws only resize it when the raster scale changes.
  if (!surface) {
    auto sibling = family->second.siblingSurface(*actor, bounds, r);
    if (!sibling) return std::unexpected(sibling.error());
    surface = std::move(*sibling);
    if (!surface) {
      auto made = character3d::Surface::NewSurface(*actor, bounds, r);
      if (!made) return std::unexpected(made.error());
      surface = std::move(*made);
    }
  } else if (!(surface.Scale() == r)) {
    if (auto st = surface.Resize(bounds, r); !st) return st;
  }
  bowMesh3D& mesh = renderer.arrowMesh;
  mesh.reset();
  // The mesh is rebuilt each draw with the tip at the window's centre and the tail one arrow
  // length back against the direction.
  mesh.arrow(scaleBowPoint(vec(V), -arrowLength), bowVec{});
  const engine::Image* image = surface.DrawGeometry(*actor, mesh.geometry);
  if (image == nullptr) return {};
  engine::DrawImageOptions o;
  o.filter = engine::Filter::Linear;
  // Scaling by s / r maps the raster back to screen size, and the translation centres the window
  // on the tip.
  o.geo.scale(s / r, s / r);
  o.geo.translate(sx - half, sy - half);
  const float opacity = flight.opacity();
  // Colour and alpha are scaled together by the fade.
  o.colorScale = {opacity, opacity, opacity, opacity};
  renderer.activeImage = image;
  scenery sprite;
  sprite.image = image;
  // When the renderer's draw reports false, the image is drawn straight into the target.
  if (!renderer.draw(target, o, antialiasing, sprite)) target.drawImage(*image, o);
  return {};
}

}  // namespace client
