// The player actions and the login window in their least form: what the game object calls
// of them, doing what the core and the offline preview need to run: the login window's
// state, the preview's start and its own entity's movement.

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "game/client/core/game.h"
#include "game/netcode/input.h"
#include "game/npc/boar.h"
#include "internal/base/text.h"
#include "vorn/vorn.h"

namespace client {

// ---- the screens' record ---------------------------------------------------------------

void Game::refreshStats() {
  const auto [frameMean, frameP95] = frameStats.summary();
  const auto [drawMean, drawP95] = renderStats.summary();
  ui.statsText = fmt::format("FPS {:.1f}\nFrame {:.2f} ms (95% {:.2f} ms)\nDraw {:.2f} ms (95% {:.2f} ms)",
                             frameStats.fps(), frameMean, frameP95, drawMean, drawP95);
  ui.statsUpdated = std::chrono::steady_clock::now();
}

// ---- the login window ------------------------------------------------------------------

void Game::showLogin() {
  dismissErrorDialog();
  resetFishing();
  salePending = false;
  resetSounds();
  for (const vorn::WindowRef& w : ui.worldWindows()) {
    if (w) w->Close();
  }
  if (ui.login) ui.login->MarkOpen();
  refreshLogin();
}

void Game::refreshLogin(std::string_view) {
  const bool locked = connecting;
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name}) {
    item->Disabled = locked;
    item->Dirty = true;
  }
}

loginItem* Game::focusedTextInput() {
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name}) {
    if (item->Focused && !item->Disabled) return item;
  }
  return nullptr;
}

// ---- the local player --------------------------------------------------------------------

bool Game::isSelf(std::uint64_t id) const {
  if (connection) return id == connection->id;
  return options.Preview && id == 1;
}

protocol::Entity* Game::ownEntity() {
  if (connection || !options.Preview || online.entities.empty() || online.entities.front().ID != 1) return nullptr;
  return &online.entities.front();
}

// ---- the offline preview -------------------------------------------------------------

void Game::enterPreview() {
  if ((!options.Dev && !options.Preview) || connecting || connection || !area) return;
  options.Preview = true;
  resetSounds();
  inventory = items::Starter();
  if (options.Dev) inventory.Copper = 100;
  for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) area->ForagePlant(k).ForageRemaining = 0;
  progression = {};
  skills = {};
  health = health::NewPlayer({health::PlayerMaximum, health::PlayerMaximum});
  online.bodies.clear();
  bodyMap.clear();
  downSeconds = 0;
  resetForageFades();
  garden = forage::New(area);
  harvestPending = false;
  remains = {};
  resetBodyRecovery();
  resetBodyFades();
  returnConfirm = returnPending = false;
  appearances.clear();
  online.levelUps.clear();
  online.arrows.clear();

  // The preview position, falling back to the spawn point.
  double x = std::isnan(options.PreviewX) ? area->Spawn.X : options.PreviewX;
  double y = std::isnan(options.PreviewY) ? area->Spawn.Y : options.PreviewY;
  if (!area->WalkableRadius(x, y, ownBodyRadius)) {
    x = area->Spawn.X;
    y = area->Spawn.Y;
  }
  protocol::Entity own;
  own.ID = 1;
  own.Health = health;
  own.Level = progression.TotalXP / 1000 + 1;
  const std::string trimmed(base::trimSpace(name.Text));
  own.Name = trimmed.empty() ? "Traveler" : trimmed;
  own.Asset = std::string(creationAppearance.Asset());
  own.Appearance = creationAppearance;
  own.Weapon = std::string(inventory.Weapon());
  own.X = x;
  own.Y = y;
  online.entities = {own};

  if (options.PreviewBoar) {
    auto calm = std::make_shared<world::Map>(*area);
    calm->Wildlife.clear();
    wildlife = npc::New(calm);
    startBoarPreview(x, y);
  } else {
    wildlife = npc::New(area);
    boar.reset();
  }
  positions.clear();
  motions.clear();
  online.movements.clear();
  focus = {x, y};

  resetFishing();
  ensureSpearAnimation();
  status.Text = "Offline preview";
  status.Dirty = true;
  if (ui.login) ui.login->Close();
  openWorldWindows();
}


// ---- portals and vendors --------------------------------------------------------------

bool Game::useNearbyPortal() {
  auto portal = nearbyPortal();
  return portal && usePortal(*portal);
}

bool Game::usePortal(const world::Portal& portal) {
  if (playerDown()) return false;
  if (portalPending || pendingArea) return true;
  if (connection) {
    portalPending = true;
    protocol::Message m;
    m.Type = "portal";
    m.PortalID = portal.ID;
    m.World = area ? area->ID : std::string();
    m.AreaEpoch = online.areaEpoch;
    (void)connection->send(std::move(m));
  }
  return true;
}

}  // namespace client
