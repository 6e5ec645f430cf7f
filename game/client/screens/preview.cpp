// The offline preview's start: a local world with the player's own entity, run by the game
// rules without a server.

#include <cmath>

#include "game/client/core/game.h"
#include "internal/base/text.h"

namespace client {

void Game::enterPreview() {
  // 1-2: nothing unless a preview may start.
  if ((!options.Dev && !options.Preview) || connecting || connection || !area) return;

  // 3-4; no area of an earlier preview is kept.
  resetSounds();
  previewAreas.clear();
  options.Preview = true;
  ensureSpearAnimation();

  // 5: the starter inventory, with copper in developer mode.
  items::Inventory starter = items::Starter();
  starter.Copper = options.Dev ? 100 : 0;
  setInventory(starter);

  // 6: berries ripe and a fresh garden, fishing reset.
  resetForageFades();
  resetFishing();
  for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) area->ForagePlant(k).ForageRemaining = 0;
  garden = forage::New(area);
  requests = {};

  // 7: experience, practice and health; no bodies, returns or glows; no arrows.
  progression = {};
  skills = {};
  health = health::NewPlayer({health::PlayerMaximum, health::PlayerMaximum});
  online.bodies.clear();
  remains = {};
  bodyMap.clear();
  returning = {};
  resetBodyRecovery();
  resetBodyFades();
  downSeconds = 0;
  refreshHealth();
  online.levelUps.clear();
  online.arrows.clear();
  refreshXP();

  // 8: the position, falling back to the spawn point where it is blocked.
  double x = std::isnan(options.PreviewX) ? area->Spawn.X : options.PreviewX;
  double y = std::isnan(options.PreviewY) ? area->Spawn.Y : options.PreviewY;
  if (!area->WalkableRadius(x, y, ownBodyRadius)) {
    x = area->Spawn.X;
    y = area->Spawn.Y;
  }

  // 9: the own entity is the whole list.
  protocol::Entity own;
  own.ID = 1;
  own.Health = health;
  own.Level = progression.TotalXP / 1000 + 1;
  const std::string trimmed(base::trimSpace(fieldText(name)));
  own.Name = trimmed.empty() ? "Traveler" : trimmed;
  own.Asset = std::string(creationAppearance.Asset());
  own.Appearance = creationAppearance;
  own.Weapon = std::string(inventory.Weapon());
  own.X = x;
  own.Y = y;
  online.entities = {own};

  // 10: the wildlife, or with the boar preview a calm area and the boar.
  if (options.PreviewBoar) {
    auto calm = std::make_shared<world::Map>(*area);
    calm->Wildlife.clear();
    wildlife = npc::New(calm);
    startBoarPreview(x, y);
  } else {
    wildlife = npc::New(area);
    boar.reset();
  }

  // 11: nothing displayed yet; the camera on the player already, so that the screens opened
  // below (the minimap's view box) show what the first tick will.
  shown = {};
  online.movements.clear();
  focus = {x, y};
  camera = cameraFor(*area, focus, sceneWidth, sceneHeight, renderScale());

  // 12.
  refreshInventory();
  setStatus("Offline preview");
  if (ui.login) ui.login->Close();
  openWorldWindows();
}

}  // namespace client
