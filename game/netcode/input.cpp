#include "game/netcode/input.h"

#include <cmath>
#include <numbers>

#include "game/items/items.h"
#include "game/world/map.h"
#include "internal/base/distance.h"

namespace netcode {

namespace {

// The octant 0..7 of a movement direction (0 is +y, 2 is +x), halves rounded away from
// zero; 8 (no facing: nothing is found along it) for a direction that is not finite.
int movementOctant(double dx, double dy) {
  const double octant = std::round(std::atan2(dx, dy) / (std::numbers::pi / 4));
  if (!std::isfinite(octant)) return 8;
  // atan2 lies within -pi..pi, so the octant is within -4..4.
  return (static_cast<int>(octant) % 8 + 8) % 8;
}

}  // namespace

Moved StepThrust(const world::Map& area, const Input& input, double x, double y, std::span<const world::Body> bodies,
                 items::Thrust* thrust, std::string_view weapon) {
  if (input.Attack && thrust != nullptr) {
    thrust->Start(area.EffectiveWeapon(weapon), input.Facing, input.Seq);
  }
  const double speed = world::MovementSpeed(input.Walk || area.ForceWalk, input.Crouch);
  return MoveWithThrust(area, bodies, thrust, weapon, x, y, input.DX, input.DY, speed / 60);
}

Moved MoveWithThrust(const world::Map& area, std::span<const world::Body> bodies, items::Thrust* thrust,
                     std::string_view weapon, double x, double y, double dx, double dy, double step) {
  const std::string effective = area.EffectiveWeapon(weapon);
  if (area.ForceDisarmed && thrust != nullptr) *thrust = items::Thrust{};
  if (thrust != nullptr && thrust->HoldsMovement(dx, dy)) return {x, y, {}};
  // Inputs are axes of -1..1; a direction or step that is not a number goes nowhere.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(step)) return {x, y, {}};

  const double length = base::hypot(dx, dy);
  if (length > 1) {
    dx /= length;
    dy /= length;
  }
  bool approach = effective == items::SpearKind && (dx != 0 || dy != 0);
  if (approach && thrust != nullptr && thrust->Active) approach = thrust->Automatic;
  const int octant = movementOctant(dx, dy);

  if (approach) {
    const world::Body target = area.SpearApproachTarget(x, y, octant, bodies);
    if (target.ID != 0) return {x, y, target};
  }
  const world::Sweep moved = area.MoveWithBodies(x, y, dx, dy, step, bodies);
  Moved out{moved.X, moved.Y, moved.Hit};
  if (approach) out.Body = area.SpearApproachTarget(out.X, out.Y, octant, bodies);
  return out;
}

}  // namespace netcode
