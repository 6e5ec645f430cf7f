// The screens and the player actions in their least form: what the game object calls of
// them, doing what the core and the offline preview need to run: the chat log's welcome,
// the login window's state, the error dialog, the chat keys, the preview's start and its
// own entity's movement. The screens' windows on the toolkit replace these as they land.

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

void Game::makeUI() {
  if (area) appendChatLine("Welcome to " + area->Name + ".");
  appendChatLine(movementHint());
  appendChatLine(crouchHint());
  refreshControlLabels();
  refreshChat(true);
}

void Game::closeUI() { closeErrorDialog(); }

void Game::refreshChat(bool keepAtBottom) {
  if (keepAtBottom) ui.chatAtBottom = true;
}

void Game::refreshStats() {
  const auto [frameMean, frameP95] = frameStats.summary();
  const auto [drawMean, drawP95] = renderStats.summary();
  ui.statsText = fmt::format("FPS {:.1f}\nFrame {:.2f} ms (95% {:.2f} ms)\nDraw {:.2f} ms (95% {:.2f} ms)",
                             frameStats.fps(), frameMean, frameP95, drawMean, drawP95);
  ui.statsUpdated = std::chrono::steady_clock::now();
}

void Game::openWorldWindows() {
  worldWindowsOpen = true;
  setChatExpanded(false);
}

// ---- the login window and the error dialog -------------------------------------------

void Game::showLogin() {
  closeErrorDialog();
  resetFishing();
  salePending = false;
  resetSounds();
  worldWindowsOpen = false;
  ui.loginWindow.Open = true;
  refreshLogin();
}

void Game::refreshLogin(std::string_view) {
  const bool locked = connecting;
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name}) {
    item->Disabled = locked;
    item->Dirty = true;
  }
}

void Game::showErrorDialog(std::string_view title, const base::Error& err) {
  closeErrorDialog();
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name, &chat}) item->Focused = false;
  errorWindow.open = true;
  errorWindow.title = std::string(title);
  errorWindow.err = err;
}

void Game::closeErrorDialog() { errorWindow = {}; }

loginItem* Game::focusedTextInput() {
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name, &chat}) {
    if (item->Focused && !item->Disabled) return item;
  }
  return nullptr;
}

// ---- chat keys -------------------------------------------------------------------------

void Game::handleChatKeys(bool chatPressed, bool escapePressed) {
  if (errorWindow.open) {
    if (chatPressed || escapePressed) closeErrorDialog();
    return;
  }
  loginItem* focused = focusedTextInput();
  if (escapePressed) {
    if (!ui.chatExpanded && focused == nullptr) {
      for (uiWindow* w : {&ui.vendorWindow, &ui.inventoryWindow, &ui.equipmentWindow, &ui.playersWindow, &ui.mapWindow,
                          &ui.loginWindow, &ui.preferencesWindow, &ui.statsWindow, &ui.keybindsWindow}) {
        if (w->Open) {
          w->Open = false;
          return;
        }
      }
    }
    setChatExpanded(false);
    if (focused != nullptr) focused->Focused = false;
    return;
  }
  if (!chatPressed) return;
  if (focused == &chat) {
    sendChat();
  } else if (focused == nullptr) {
    openChat();
    setChatExpanded(true);
    chat.Focused = true;
  }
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
  online.health = {health::PlayerMaximum, health::PlayerMaximum};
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
  own.Health = online.health;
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
  ui.loginWindow.Open = false;
  openWorldWindows();
}


void Game::updateOfflineHealth(double dt) {
  if (connection || !options.Preview || !playerDown()) return;
  downSeconds += dt;
  stopWhileDown();
}

void Game::acceptHealth(const health::State& h) {
  online.acceptHealth(h);
  if (online.health.Current == 0) stopWhileDown();
  refreshHealth();
}

void Game::sayResident(std::string_view residentID, std::string_view text) {
  std::erase_if(speech, [&](const speechBubble& b) { return b.speaker == 0 && b.resident == residentID; });
  if (speech.size() >= maxSpeechBubbles) speech.erase(speech.begin());
  speech.push_back(speechBubble{0, std::string(text), speechSeconds, std::string(residentID)});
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

void Game::addInventoryLine(std::string_view text, const std::optional<items::Inventory>& inv) {
  if (inv) acceptLoot(*inv);
  appendChatLine(text);
}

void Game::addItemLine(std::string_view text, const std::vector<std::string_view>&) { appendChatLine(text); }

void Game::acceptProgression(std::uint64_t totalXP, bool) {
  if (totalXP > progression.TotalXP) progression.TotalXP = totalXP;
}

}  // namespace client
