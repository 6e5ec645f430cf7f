#pragma once
// Arrows in flight: every arrow any player fires leaves the bow at the shooter's drawn
// string, flies a ballistic arc to where the shot came down, settles tilted on the ground,
// lies there five seconds and fades out over two.
//
// The local player's release starts an unconfirmed flight at once (aimed at the predicted
// impact); the snapshot that reports the shot confirms it, or starts the flight of another
// player's shot. `arrowScene` keeps at most 256 flights and, per shooter, the last confirmed
// shot, and is aged once per tick. Drawing renders each arrow on the 3D renderer's shared
// arrow surface (`drawArrow`). Game loop only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "game/client/characters/rod_point.h"
#include "game/client/core/position.h"
#include "game/protocol/protocol.h"
#include "internal/base/error.h"

namespace client {

class mobile3DRenderer;

// One shot of one shooter: the shooter's generation and the shot's sequence.
struct arrowStamp {
  std::uint64_t generation = 0;
  std::uint64_t sequence = 0;
  friend bool operator==(const arrowStamp&, const arrowStamp&) = default;
};

// Gravity of a flight, world units per second squared.
inline constexpr double arrowGravity = 768;
// Height of an arrow's tip at rest, world units.
inline constexpr double arrowRestHeight = 1.28;

// One arrow in the air or lying on the ground.
struct arrowFlight {
  std::uint64_t owner = 0;  // identity of the shooter
  arrowStamp stamp;
  rodPoint start;   // the tip at release
  rodPoint launch;  // unit direction at release
  rodPoint end;     // where the tip comes to rest (z is 1.28)
  double age = 0;       // seconds since release
  double duration = 0;  // flight time, seconds
  bool confirmed = false;  // known from a snapshot or the preview; else the local prediction

  // The tip's position and the arrow's unit direction now.
  std::pair<rodPoint, rodPoint> pose() const;
  // 1 until five seconds after landing, then fading to 0 over two.
  float opacity() const;
};

// The flight time from start to end: the fall from the launch height plus a notional rise of
// 0.3 x the horizontal distance, 0.12 to 1.25 seconds.
double arrowFlightDuration(const rodPoint& start, const rodPoint& end);

// Where an arrow leaves the bow and its direction.
struct arrowLaunchPoint {
  rodPoint point, direction;
};
// The launch without 3D artwork: 32 units ahead along the facing, 56 up, level.
arrowLaunchPoint arrowFallbackLaunch(const protocol::BowShot& shot);
// The launch from the shooter's 3D bow at the draw reached: the tip of an arrow nocked at
// the string. Falls back when there is no renderer, family or bow actor; a socket error is
// returned beside the fallback launch.
std::pair<arrowLaunchPoint, std::optional<base::Error>> arrowLaunch(mobile3DRenderer* renderer,
                                                                    const protocol::Entity& owner,
                                                                    const protocol::BowShot& shot);

// The arrows in the world.
struct arrowScene {
  std::vector<arrowFlight> flights;            // oldest first
  std::map<std::uint64_t, arrowStamp> seen;    // per shooter, the last confirmed shot started

  // The launch of a new flight: arrowLaunch with the game's renderer (its error stored by
  // the game), or the fallback when none is given.
  using launcher = std::function<arrowLaunchPoint(const protocol::Entity&, const protocol::BowShot&)>;

  // Starts a flight, or confirms the local player's unconfirmed one (`self` is the local
  // player's identity, 0 when there is none). Implausible shots are ignored.
  void start(const protocol::Entity& owner, const protocol::BowShot& shot, bool confirmed, std::uint64_t self,
             const launcher& launch = {});
  // The shots a snapshot's entities carry, confirmed; shooters no longer listed are forgotten.
  void observe(std::span<const protocol::Entity> entities, std::uint64_t self, const launcher& launch = {});
  // Ages every flight and drops the faded ones and unconfirmed predictions older than 1 s.
  void advance(double dt);
  // Empties the scene.
  void clear();
};
inline constexpr std::size_t maxArrowFlights = 256;

// The scene an arrow is drawn into.
struct arrowView {
  double scale = 1;  // render scale
  position camera;
  double width = 0, height = 0;  // the scene's size
};

// Draws one flight into the target through the renderer's shared arrow surface (with the
// anti-aliasing pass when wanted). Nothing is drawn off screen or without the ranger's
// unarmed actor; a surface error is returned.
base::Status drawArrow(mobile3DRenderer& renderer, const arrowFlight& flight, const arrowView& view,
                       engine::Image& target, bool antialiasing);

}  // namespace client
