// One angler's line: casting, advancing, reeling and cancelling.

#include "game/fishing/fishing.h"

#include <algorithm>
#include <cmath>

#include "internal/base/distance.h"

namespace fishing {

bool View::Biting() const { return !Reeling && !Missed && BiteAt <= Seconds && Seconds < BiteAt + BiteWindow; }

base::Status State::StartCharged(const world::Map* map, double x, double y, std::string_view weapon,
                                 std::int64_t facing, double biteTime, double power) {
  if (weapon != Rod) return base::fail(base::Error("Equip a fishing rod first."));
  if (Active || Cooldown > 0) return base::fail(base::Error("Let your line settle before casting again."));
  if (map == nullptr || facing > 7 || !map->WalkableRadius(x, y, StandRadius)) {
    return base::fail(base::Error("Cannot cast from here."));
  }
  const world::Cast cast = map->FishingWaterForCast(x, y, facing, power);
  State next;
  next.Origin = {x, y};
  next.X = cast.At.X;
  next.Y = cast.At.Y;
  next.Facing = facing;
  if (cast.Valid) {
    next.Active = true;
    next.BiteAt = std::isfinite(biteTime) ? std::clamp(biteTime, 4.0, 8.0) : DefaultBite;
  } else {
    next.Missed = true;
    next.Cooldown = ReelCooldown;
  }
  *this = next;
  return {};
}

std::string State::Update(double dt, double x, double y, std::string_view weapon, bool cancel) {
  if (!std::isfinite(dt) || dt < 0) return "";
  Cooldown = std::max(0.0, Cooldown - dt);
  // A position that is not finite counts as having moved away.
  const bool away = cancel || weapon != Rod || !(base::distance(x, y, Origin.X, Origin.Y) <= Drift);
  if (Active) {
    if (away) {
      Cancel();
      return "Cast canceled.";
    }
    Seconds += dt;
    if (Seconds >= BiteAt + BiteWindow) {
      Cancel();
      return "The fish got away. Press E to cast again.";
    }
    return "";
  }
  if (Reeling || Missed) {
    if (!away) Seconds += dt;
    if (away || Seconds >= MarkerSeconds) {
      Reeling = false;
      Missed = false;
    }
  }
  return "";
}

std::pair<bool, std::string> State::Reel(items::Inventory& inventory) {
  if (!Active) return {false, "There is no line in the water."};
  const bool biting = Biting();
  Active = false;
  Missed = false;
  Reeling = true;
  Caught = false;
  Seconds = 0;
  Cooldown = ReelCooldown;
  if (!biting) return {false, "Reeled in too soon. Wait for a bite."};
  if (!inventory.CollectFish()) return {false, "Your pack cannot hold another fish."};
  Caught = true;
  return {true, "Caught a fish!"};
}

void State::Cancel() {
  Reeling = false;
  Missed = false;
  if (!Active) return;
  Active = false;
  Cooldown = CancelCooldown;
}

std::optional<View> State::Snapshot() const {
  if (!Active && !Reeling && !Missed) return std::nullopt;
  return static_cast<const View&>(*this);
}

}  // namespace fishing
