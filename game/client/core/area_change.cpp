// Area changes: a pending change (the server's "area" message, or the first snapshot of a
// session naming another area) is shown as a notice for one frame, then loaded in the next
// tick, which does nothing else.
//
// A change the release cannot satisfy (an unknown area, another asset version, not exactly
// one entity) is found before anything of the current area is torn down. Offline it ends
// the program; online it ends the session instead, through the lost-connection path, so the
// player is back at the login window with the reason.

#include "game/client/core/game.h"
#include "game/client/core/startup.h"
#include "game/client/screens/notice.h"
#include "internal/base/log.h"

namespace client {

void Game::drawAreaNotice(engine::Image& screen) {
  screen.fill(backgroundColor);
  drawArtworkNotice(screen, loadingArtworkText);
  areaNoticeDrawn = true;
}

base::Status Game::loadPendingArea() {
  if (!areaNoticeDrawn || !pendingArea) return {};
  const protocol::Message change = *pendingArea;

  // 1-2: the new area, checked against the change.
  auto checked = [&]() -> base::Result<world::Map> {
    auto loaded = world::LoadArea(change.World.empty() ? defaultLoginArea : std::string_view(change.World));
    if (!loaded) return base::fail(loaded.error());
    if (loaded->AssetVersion != change.AssetVersion || change.Entities.size() != 1) {
      return base::failf("invalid area transition");
    }
    return loaded;
  }();
  if (!checked) {
    if (!connection) return base::fail(checked.error());
    pendingArea.reset();
    areaNoticeDrawn = false;
    connectionLost(checked.error());
    return {};
  }

  // 3-5: the areas kept by the preview, the old area's artwork work and its renderer are
  // handed over here once the preview keeps areas and the world renderer exists.
  artworkResize.areaLoaded();

  // 6-7: the new area with fresh per-area state.
  resetForageFades();
  resetSounds();
  resetBodyRecovery();
  resetBodyFades();
  area = std::make_shared<world::Map>(std::move(*checked));
  online.areaEpoch = change.AreaEpoch;
  if (!connection && options.Preview) {
    for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) area->ForagePlant(k).ForageRemaining = 0;
    garden = forage::New(area);
    wildlife = npc::New(area);
  }

  // 8: the player and the world start afresh with the change's one entity.
  boar.reset();
  online.thrust = {};
  bow = {};
  resetFishing();
  online.prediction = {};
  online.inputElapsed = 0;
  online.entities = change.Entities;
  positions.clear();
  motions.clear();
  online.movements.clear();
  appearances.clear();
  online.levelUps.clear();
  online.arrows.clear();
  speech.clear();
  online.bodies.clear();
  bodyMap = change.BodyMap;
  online.hasSnapshot = false;
  online.snapshotTick = 0;
  online.snapshotAge = 0;

  // 9: the focus and the camera on the arrival point.
  const protocol::Entity& arrival = online.entities.front();
  focus = {arrival.X, arrival.Y};
  positions[arrival.ID] = focus;
  camera = cameraFor(*area, focus, sceneWidth, sceneHeight, renderScale());

  // 10-13: requests of the old area end; the server is told the area is ready.
  portalPending = false;
  harvestPending = false;
  nearbyPlantID.clear();
  if (ui.vendorWindow) ui.vendorWindow->Close();
  pendingArea.reset();
  areaNoticeDrawn = false;
  refreshMap();
  ensureSpearAnimation();
  if (connection) {
    protocol::Message ready;
    ready.Type = "area_ready";
    ready.World = area->ID;
    ready.AreaEpoch = online.areaEpoch;
    (void)connection->send(std::move(ready));
  }
  appendChatLine("Entered " + area->Name + ".");
  return {};
}

}  // namespace client
