#pragma once
// Fishing: one angler's line from cast to bite to catch.
//
// A cast (`StartCharged`) puts the line in the water, or misses when it finds no water;
// `Update` advances the line with the frame time, and the fish bites `BiteAt` seconds after
// the cast for 2.5 seconds; `Reel` takes the line out and catches a fish when it bites.
// Moving more than one unit, another weapon or a cancel takes the line out. After a reel
// or a missed cast a marker is shown for 0.9 s, and a new cast waits for the cooldown.
// Failures a player can cause are errors whose text is shown to the player as it stands;
// the caller draws the bite time (the client draws it uniformly from 4 to 8 seconds).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/fishing/view.h"
#include "game/items/inventory.h"
#include "game/world/geometry.h"
#include "game/world/map.h"
#include "internal/base/error.h"

namespace fishing {

inline constexpr std::string_view Rod = items::RodKind;  // the weapon kind that fishes
inline constexpr double BiteWindow = 2.5;               // seconds the fish bites
inline constexpr double ReelCooldown = 0.9;             // after a reel or a missed cast
inline constexpr double CancelCooldown = 0.6;           // after a cancelled or lost line
inline constexpr double MarkerSeconds = 0.9;            // a reel or miss marker is shown
inline constexpr double Drift = 1;                      // how far the angler may drift
inline constexpr double StandRadius = 18;               // the standing point's radius
inline constexpr double DefaultBite = 5;                // a bite time that is not finite

// One angler's line.
struct State : View {
  bool Active = false;  // a line is in the water
  world::Point Origin;  // where the angler stood when casting
  double Cooldown = 0;  // seconds before the next cast

  // Casts with the rod held facing 0..7 from (x, y); power 0..1 charges the cast farther.
  base::Status StartCharged(const world::Map* map, double x, double y, std::string_view weapon, std::int64_t facing,
                            double biteTime, double power);
  // StartCharged with power 0.
  base::Status Start(const world::Map* map, double x, double y, std::string_view weapon, std::int64_t facing,
                     double biteTime) {
    return StartCharged(map, x, y, weapon, facing, biteTime, 0);
  }
  // Advances the line; a non-empty answer is a line to show the player.
  std::string Update(double dt, double x, double y, std::string_view weapon, bool cancel);
  // Takes the line out: (caught, the line to show).
  std::pair<bool, std::string> Reel(items::Inventory& inventory);
  // Takes the line out of the water and clears the markers.
  void Cancel();
  // A copy of the view, or none when there is nothing to show.
  std::optional<View> Snapshot() const;

  friend bool operator==(const State&, const State&) = default;
};

}  // namespace fishing
