// Portals: asking to go through one, and the preview's areas left behind.
//
// Online a portal is a request to the server, whose "area" message later becomes the
// pending change. Offline in the preview the change is built here from the target area as
// the release holds it, checked first (it must load, and its arrival must be walkable for
// the player), so a refused portal leaves the current area as it was. The areas the preview has visited
// stay alive in `previewAreas`: area_change.cpp stores and reuses them, and every tick
// advances the ones the player is not in.

#include "game/client/core/game.h"
#include "game/world/map.h"

namespace client {

namespace {

// The title of the dialog that refuses an offline portal.
constexpr std::string_view unableToEnter = "Unable to enter";

}  // namespace

bool Game::useNearbyPortal() {
  auto portal = nearbyPortal();
  return portal ? usePortal(*portal) : false;
}

bool Game::usePortal(const world::Portal& portal) {
  if (playerDown()) return false;
  if (requests.portalPending || areaChange.pendingArea) return true;

  if (connection) {
    protocol::Message request;
    request.Type = "portal";
    request.PortalID = portal.ID;
    request.World = area ? area->ID : std::string();
    request.AreaEpoch = online.areaEpoch;
    requests.portalPending = true;
    (void)connection->send(std::move(request));
    return true;
  }

  const std::string_view target = portal.Area.empty() ? defaultLoginArea : std::string_view(portal.Area);
  auto next = world::LoadArea(target);
  if (!next) {
    showErrorDialog(unableToEnter, next.error());
    return true;
  }
  if (!next->WalkableRadius(portal.Arrival.X, portal.Arrival.Y, ownBodyRadius)) {
    showErrorDialog(unableToEnter, base::Error("Entrance is blocked"));
    return true;
  }

  protocol::Entity traveller;
  if (const protocol::Entity* own = ownEntity()) traveller = *own;
  traveller.X = portal.Arrival.X;
  traveller.Y = portal.Arrival.Y;
  ++traveller.Generation;
  traveller.Activity.clear();
  traveller.AnimationTime = 0;
  traveller.Automatic = false;
  traveller.Fishing.reset();
  const std::string_view held = inventory.Weapon();
  const bool disarmed = next->ForceDisarmed && (held == items::SpearKind || held == items::BowKind);
  traveller.Weapon = disarmed ? std::string() : std::string(held);

  protocol::Message change;
  change.Type = "area";
  change.World = next->ID;
  change.AssetVersion = next->AssetVersion;
  change.AreaEpoch = online.areaEpoch + 1;
  change.Entities = {std::move(traveller)};
  change.BodyMap = remains.Map(*next);
  areaChange.pendingArea = std::move(change);
  areaChange.areaNoticeDrawn = false;
  return true;
}

void Game::advanceOtherPreviewAreas(double dt) {
  if (connection || !options.Preview) return;
  for (auto& [id, kept] : previewAreas) {
    if (area && id == area->ID) continue;
    if (kept.garden) kept.garden->Update(dt);
    if (kept.wildlife) kept.wildlife->Update(dt, {});
  }
}

}  // namespace client
