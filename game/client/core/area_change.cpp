// Area changes: a pending change (the server's "area" message, the first snapshot of a
// session naming another area, or an offline portal) is shown as a notice for one frame,
// then loaded in the next tick, which does nothing else: the old area's artwork work stops,
// its world renderer hands its shared artwork (shaders, character animations) to the new
// one, and every per-area state starts afresh around the arriving player. The preview keeps
// the areas it leaves (portals.cpp) and enters a kept one as it went on living.
//
// A change the release cannot satisfy (an unknown area, another asset version, not exactly
// one entity) is found before anything of the current area is torn down. Offline it ends
// the program; online it ends the session instead, through the lost-connection path, so the
// player is back at the login window with the reason.

#include "game/client/core/game.h"
#include "game/client/core/startup.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/notice.h"
#include "internal/base/log.h"

namespace client {

void Game::drawAreaNotice(engine::Image& screen) {
  screen.fill(backgroundColor);
  drawArtworkNotice(screen, loadingArtworkText);
  areaChange.areaNoticeDrawn = true;
}

base::Status Game::loadPendingArea() {
  if (!areaChange.areaNoticeDrawn || !areaChange.pendingArea) return {};
  const protocol::Message change = *areaChange.pendingArea;

  // 1-2: the new area, checked against the change before anything is torn down.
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
    areaChange = {};
    connectionLost(checked.error());
    return {};
  }
  auto next = std::make_shared<world::Map>(std::move(*checked));

  // 3: the preview keeps the area it leaves, alive, and enters a kept one as it went on.
  const bool preview = !connection && options.Preview;
  const previewArea* kept = nullptr;
  if (preview) {
    if (wildlife) wildlife->ForgetTarget(1);
    if (area) previewAreas[area->ID] = previewArea{area, std::move(garden), std::move(wildlife)};
    if (auto it = previewAreas.find(next->ID); it != previewAreas.end() && it->second.area) {
      kept = &it->second;
      next = kept->area;
    }
  }

  // 4: no artwork work of the old area goes on.
  stopArtworkSourceReload();
  artworkResize.areaLoaded();

  // 5: the new renderer, built on the artwork that outlives an area.
  if (terrain) {
    std::unique_ptr<terrainRenderer> shared = terrain->takeSharedArtwork();
    terrain->close();
    terrain.reset();
    const double scale = renderScale();
    auto built = newTerrainWithShared(*next, options.Character != "painted", std::move(shared), scale);
    if (!built) return base::fail(built.error());
    terrain = std::move(*built);
    // Masters still released by low memory must come back, unless low memory keeps them
    // away and the textures already match the scale.
    if (terrain->sourcesReleased && (!preferences.LowMemory || scale != terrain->sourceScale)) {
      artworkResize.requestRestore();
    }
  }

  // 6: per-area effects end.
  resetForageFades();
  resetSounds();
  resetBodyRecovery();
  resetBodyFades();

  // 7: the new area with its berry plants and wildlife.
  area = next;
  online.areaEpoch = change.AreaEpoch;
  if (preview) {
    if (kept != nullptr) {
      garden = kept->garden;
      wildlife = kept->wildlife;
    } else {
      for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) area->ForagePlant(k).ForageRemaining = 0;
      garden = forage::New(area);
      wildlife = npc::New(area);
    }
  }

  // 8: the player and the world start afresh with the change's one entity.
  boar.reset();
  online.thrust = {};
  bow = {};
  resetFishing();
  online.prediction = {};
  online.inputElapsed = 0;
  online.entities = change.Entities;
  shown = {};
  online.movements.clear();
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
  shown.positions[arrival.ID] = focus;
  camera = cameraFor(*area, focus, sceneWidth, sceneHeight, renderScale());

  // 10-11: requests of the old area end.
  requests = {};
  trade = {};
  closeVendorWindow();
  areaChange = {};
  refreshMap();
  ensureSpearAnimation();

  // 12-13: the server is told the area is ready; the player is told where they are.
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
