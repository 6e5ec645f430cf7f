// The game tick: `Update`, 60 times a second, in fixed steps. Later steps read what earlier
// ones wrote in the same tick, so the order below is the contract:
//
//   ending      a stored draw error, a written screenshot, a failed session
//   area        a pending area change takes the whole tick
//   timers      the tick count, background preview areas, level-up glows, arrows, speech
//   session     one login result, up to 128 server messages, a failure found meanwhile
//   toolkit     the input step, the key-binding capture, portrait drags
//   controls    chat keys, panel keys, world input blocking, walk, crouch, axes, interact,
//               right-click equipment toggles
//   rules       offline wildlife, health, movement, attacks; online the prediction
//   showing     the offline entity list, fishing, displayed entities, camera
//   upkeep      sounds, vendors, berry plants, players list, tab bar, minimap every 6th tick

#include <algorithm>
#include <cmath>

#include "engine/window.h"
#include "game/client/core/game.h"
#include "internal/base/log.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// Whether a key of the binding name went down in this tick.
bool bindingJustPressed(const engine::Input& in, std::string_view name) {
  if (name.empty()) return false;
  auto it = bindingNames().find(name);
  if (it == bindingNames().end() || it->second.isMouse) return false;
  return in.keyJustPressed(it->second.key);
}

}  // namespace

base::Status Game::Update(const engine::Input& in) {
  // 1-2: the ways out that come first.
  if (renderErr) return base::fail(*renderErr);
  if (screenshotDone) return base::fail(engine::termination());
  input = in;

  // 3: a failed session.
  takeSessionError();

  // 4: a pending area change takes the whole tick.
  if (areaChange.pendingArea) return loadPendingArea();

  // 5-9: the tick and the timed effects.
  ++tick;
  const double dt = 1.0 / engine::ticksPerSecond;
  advanceOtherPreviewAreas(dt);
  advanceLevelUps(dt);
  online.arrows.advance(dt);
  advanceBodyFades(dt);
  advanceSpeech(dt);

  // 10-11: the login result and the server's messages.
  if (updateSession()) return {};

  // 12-13: the toolkit's input step, noting what held the keyboard before it.
  const bool dialogBefore = ui.errorWindow != nullptr;
  const bool focusBefore = vorn::FocusedTextInput() != nullptr;
  if (auto s = vorn::Update(input); !s) return s;
  const bool dialogAfter = ui.errorWindow != nullptr;

  // 14-15: the portrait drags, then the key-binding capture.
  updateEquipmentPortraitDrag(input.mouseDown(engine::MouseButton::Left), std::round(input.cursor().x));
  updateCreationPortraitDrag(input.mouseDown(engine::MouseButton::Left), std::trunc(input.cursor().x));
  inputCaptured = updateKeybindCapture();

  // 16: chat keys, unless the toolkit's step opened or dismissed the error dialog.
  if (dialogBefore == dialogAfter && !inputCaptured) {
    const bool enter = input.keyJustPressed(engine::Key::Enter) || input.keyJustPressed(engine::Key::NumpadEnter);
    const bool chatPressed = focusBefore ? enter : controlPressed("chat");
    handleChatKeys(chatPressed, input.keyJustPressed(engine::Key::Escape));
  }

  // 17: panel keys.
  if (!dialogBefore && !focusBefore && !inputCaptured) {
    for (const panelShortcut& row : panelShortcuts()) {
      if (!controlPressed(row.action)) continue;
      for (const std::string& name : preferences.bindings(std::string(row.action))) {
        if (!bindingJustPressed(input, name)) continue;
        handlePanelKey(bindingNames().find(name)->second.key);
        break;
      }
    }
  }

  // 18: whether the world takes input in this tick.
  bool blocked = inputCaptured || dialogBefore || dialogAfter || focusBefore;
  if (!blocked) {
    blocked =
        vorn::FocusedTextInput() != nullptr || isOpen(ui.login) || playerDown();
  }
  worldInputBlocked = blocked;

  // 19-20: walk, crouch and the movement axes (opposite keys cancel).
  bool walk = walkInput(controlHeld("walk"), blocked);
  bool crouch = crouchInput(controlHeld("crouch"), blocked);
  int dx = 0, dy = 0;
  if (!blocked) {
    dx = (controlHeld("move_east") ? 1 : 0) - (controlHeld("move_west") ? 1 : 0);
    dy = (controlHeld("move_south") ? 1 : 0) - (controlHeld("move_north") ? 1 : 0);
  }

  // 21: interact edges and fishing.
  const bool held = controlHeld("interact");
  const bool pressed = controlPressed("interact");
  const bool released = interactHeld && !held;
  const bool escape = input.keyJustPressed(engine::Key::Escape) && !inputCaptured;
  handleFishingInput(pressed, released, blocked, dx != 0 || dy != 0, escape, dt);
  interactHeld = held;

  // 22: right-click equipment toggles (each check on its own).
  if (!dialogBefore && !dialogAfter && input.mouseJustPressed(engine::MouseButton::Right) &&
      vorn::FocusedTextInput() == nullptr && isOpen(ui.inventoryWindow) &&
      !isOpen(ui.login)) {
    const auto hovered = [](const vorn::ItemRef& item) { return item && item->Hovered; };
    if (hovered(ui.spearIcon) || hovered(ui.equipButton)) toggleEquipment(items::SpearKind);
    if (hovered(ui.rodIcon) || hovered(ui.rodButton)) toggleEquipment(items::RodKind);
    if (hovered(ui.bowIcon) || hovered(ui.bowButton)) toggleEquipment(items::BowKind);
    std::optional<std::uint64_t> garment;
    for (const auto& [id, icon] : ui.clothingIcons) {
      if (hovered(icon)) {
        garment = id;
        break;
      }
    }
    if (!garment) {
      for (const auto& [id, button] : ui.clothingButtons) {
        if (hovered(button)) {
          garment = id;
          break;
        }
      }
    }
    if (garment) toggleEquipmentID(*garment);
  }

  // 23: the preview's wildlife and boar.
  const bool offlinePreview = !connection && options.Preview;
  if (protocol::Entity* own = offlinePreview ? ownEntity() : nullptr) {
    std::vector<world::Body> bodies;
    if (!playerDown()) bodies.push_back(world::Body{.ID = own->ID, .X = own->X, .Y = own->Y, .Radius = ownBodyRadius});
    if (wildlife) wildlife->Update(dt, bodies);
    if (boar) boar->Update(dt, bodies);
  }

  // 24-25: health; a player who is down stands still.
  updateOfflineHealth(dt);
  if (playerDown()) {
    walk = crouch = false;
    dx = dy = 0;
  }

  // 26-28: movement and attacks, by the rules offline, by prediction online.
  world::Body blocker;
  if (offlinePreview) blocker = moveOffline(walk, crouch, dt, dx, dy);
  updateAttack(dt, dx, dy, blocker);
  if (connection) {
    online.predictLocal(walk, crouch, dt, dx, dy);
  } else if (blocker.ID != 0 && (dx != 0 || dy != 0)) {
    if (protocol::Entity* own = ownEntity()) {
      online.thrust.StartAutomatic(area->EffectiveWeapon(inventory.Weapon()), blocker.ID, blocker.X - own->X,
                                   blocker.Y - own->Y, tick);
    }
  }

  // 29: the preview's entity list: the own entity, the animals near it, the boar.
  if (offlinePreview && wildlife) {
    if (protocol::Entity* own = ownEntity()) {
      protocol::Entity self = *own;
      online.bodies = remains.Nearby(*area, self.X, self.Y);
      online.entities.clear();
      online.entities.push_back(std::move(self));
      const protocol::Entity& me = online.entities.front();
      wildlife->AppendNearby(online.entities, area->InterestRect(me.X, me.Y));
      if (boar && boar->Visible()) online.entities.push_back(boar->Entity(previewBoarID));
    }
  }

  // 30-31: fishing, the wildlife fades, then every entity's displayed position and gait.
  updateFishing(dt, dx, dy);
  shown.appearances.update(online.entities, dt);
  updateDisplayedEntities(dt);

  // 32: the camera.
  if (area) camera = cameraFor(*area, focus, sceneWidth, sceneHeight, renderScale());

  // 33: sounds; vendors come with their owner; berry plants; the screens that follow the
  // tick, the minimap every sixth tick.
  updateSounds(dt);
  updateVendor();
  updateForage(dt);
  refreshPanelTabs();
  refreshPlayers(false);
  if (tick % minimapTicks == 0) refreshMap();
  return {};
}

bool Game::updateSession() {
  takeLoginResult();
  if (connection) {
    for (int i = 0; i < messagesPerTick; ++i) {
      auto m = connection->messages.tryPop();
      if (!m) break;
      if (handleMessage(*m)) return true;
      if (!connection) break;  // the message ended the session
      if (m->Type == "snapshot") connection->spentSnapshots.offer(std::move(*m));
    }
  }
  takeSessionError();
  return false;
}

void Game::takeSessionError() {
  if (!connection) return;
  if (auto e = connection->errors.tryTake()) connectionLost(*e);
}

void Game::takeLoginResult() {
  auto r = results.tryTake();
  if (!r) return;
  if (r->attempt != loginAttempt) {
    if (r->s) r->s->close();  // stale: a newer attempt has started
    return;
  }
  if (loginCancel) {
    loginCancel->cancel();
    loginCancel.reset();
  }
  connecting = false;
  if (r->err) {
    resetLogin();
    appendChatLine(r->err->text());
    if (ui.login) ui.login->MarkOpen();
    showLoginError(*r->err);
    refreshLogin("layout");
    return;
  }

  // Nothing of the offline preview or an earlier session stays.
  resetSounds();
  connection = std::move(r->s);
  online.beginSession(connection->id);
  requests = {};
  rememberLoginName(*connection);
  if (area) {  // berry plants ripe, no crossfade under way
    for (std::size_t k = 0; k < area->ForagePlants.size(); ++k) {
      world::Object& plant = area->ForagePlant(k);
      plant.ForageFadeRemaining = 0;
      plant.ForageRemaining = 0;
    }
  }
  garden = forage::New(area);
  resetLogin();
  setInventory(connection->inventory);
  progression = connection->progression;
  skills = connection->skills;
  online.acceptHealth(connection->health);
  refreshHealth();
  bodyMap = connection->bodyMap;
  downSeconds = 0;
  online.bodies.clear();
  returning = {};
  resetBodyRecovery();
  resetBodyFades();
  online.sendInputs = [s = std::weak_ptr<session>(connection)](std::vector<netcode::Input> batch) {
    if (auto live = s.lock()) live->sendInputs(std::move(batch));
  };
  online.thrust = {};
  bow = {};
  resetFishing();
  ensureSpearAnimation();
  shown = {};
  setStatus("Connected");
  options.Preview = false;
  if (ui.login) ui.login->Close();
  openWorldWindows();
  refreshLogin();
}

bool Game::handleMessage(protocol::Message& m) {
  const std::string& type = m.Type;
  if (type == "area") {
    if (m.AreaEpoch <= online.areaEpoch) return false;
    areaChange.pendingArea = m;
    areaChange.areaNoticeDrawn = false;
    return true;
  }
  if (type == "chat") {
    appendChatLine(m.Name + ": " + m.Text);
    if (m.ID != 0) sayPlayer(m.ID, m.Text);
  } else if (type == "sale") {
    acceptSale(m);
  } else if (type == "error") {
    // An error answers no request: whatever waits keeps waiting for its own reply, so that
    // nothing is asked twice (a second purchase would be charged twice).
    appendChatLine(m.Text);
    showErrorDialog("Unable to complete action", base::Error(m.Text));
  } else if (type == "return" || type == "recover") {
    acceptRecovery(m);
  } else if (type == "skills") {
    acceptSkills(m);
  } else if (type == "combat") {
    addInventoryLine(m.Text, m.Inventory);
    if (m.Progression) acceptProgression(m.Progression->TotalXP, true);
  } else if (type == "portal") {
    requests.portalPending = false;
    appendChatLine(m.Text);
  } else if (type == "fishing") {
    acceptFishing(m);
  } else if (type == "harvest") {
    requests.harvestPending = false;
    addInventoryLine(m.Text, m.Inventory);
  } else if (type == "purchase") {
    acceptPurchase(m);
  } else if (type == "snapshot") {
    if (!online.startsAreaChange(m)) {
      online.takeSnapshot(m);
      return false;
    }
    // The session's first snapshot names another area than the one loaded: that area is
    // loaded, and the player enters it through an area change. An area the release cannot
    // give ends this session, not the program.
    auto next = world::LoadArea(m.World);
    if (!next) {
      connectionLost(next.error());
      return false;
    }
    const protocol::Entity* self = nullptr;
    for (const protocol::Entity& e : m.Entities) {
      if (e.ID == connection->id) {
        self = &e;
        break;
      }
    }
    if (self == nullptr) {
      online.takeSnapshot(m);
      return false;
    }
    protocol::Message change;
    change.Type = "area";
    change.World = m.World;
    change.AssetVersion = next->AssetVersion;
    change.Entities = {*self};
    change.BodyMap = connection->bodyMap;
    areaChange.pendingArea = std::move(change);
    areaChange.areaNoticeDrawn = false;
    return true;
  } else if (type == "inventory") {
    if (m.Inventory) setInventory(*m.Inventory);
  }
  return false;
}

}  // namespace client
