// Fishing input: with the rod held, the interact control charges a cast while held and
// casts on release; interacting while a line is out reels it in. Online each cast, reel
// and cancel is a "fish" request with a pending flag its "fishing" reply clears, and the
// newest reply's view is shown until a snapshot is newer; offline in the preview the
// fishing rules run here on the own line and report as chat lines. Walking away from a
// line online sends one "cancel" and hides the view until the next cast. Every 0.15 s a
// water test tells the interact action and the world prompt whether water lies ahead.

#include <algorithm>

#include "game/client/core/game.h"

namespace client {

namespace {

constexpr std::string_view rodHeld = items::RodKind;
// The longest charge, in seconds; a charge of this length casts at full power.
constexpr double fullCharge = 1.2;
// Seconds between two water tests.
constexpr double waterTestSeconds = 0.15;
// The preview's bite delay: 4 s plus up to 4 s more.
constexpr double biteBase = 4;
constexpr double biteSpread = 4;

}  // namespace

std::optional<fishing::View> displayFishing(const std::optional<fishing::View>& view, double age) {
  if (!view || (!view->Reeling && !view->Missed)) return view;
  fishing::View shown = *view;
  shown.Seconds += age;
  if (shown.Seconds >= fishing::MarkerSeconds) return std::nullopt;
  return shown;
}

void Game::resetFishing() { fishingInput = {}; }

position Game::fishingPosition() const {
  if (connection && online.prediction.initialized) return online.prediction.position;
  if (!online.entities.empty()) return {online.entities.front().X, online.entities.front().Y};
  return focus;
}

int Game::fishingFacing() const {
  for (const protocol::Entity& e : online.entities) {
    if (!isSelf(e.ID)) continue;
    const auto m = shown.motions.find(e.ID);
    const std::int64_t facing = m != shown.motions.end() ? m->second.direction : e.Facing;
    return static_cast<int>(((facing % 8) + 8) % 8);
  }
  return 0;
}

std::optional<fishing::View> Game::entityFishing(const protocol::Entity& e) const {
  if (isSelf(e.ID)) {
    if (fishingInput.fishingHide) return std::nullopt;
    if (connection && fishingInput.fishingReplyTick >= online.snapshotTick) return displayFishing(fishingInput.fishingAck, fishingInput.fishingReplyAge);
  }
  return displayFishing(e.Fishing, connection ? online.snapshotAge : 0);
}

std::optional<fishing::View> Game::currentFishing() const {
  for (const protocol::Entity& e : online.entities) {
    if (isSelf(e.ID)) return entityFishing(e);
  }
  return std::nullopt;
}

void Game::beginFishingCharge() {
  if (playerDown()) return;
  if (currentFishing()) {
    interactFishing();
    return;
  }
  if (fishingInput.fishingPending || equipPending || inventory.Weapon() != rodHeld) return;
  fishingInput.fishingCharging = true;
  fishingInput.fishingCharge = 0;
}

void Game::handleFishingInput(bool pressed, bool released, bool blocked, bool moving, bool escape, double dt) {
  if (playerDown()) {
    resetFishing();
    return;
  }
  if (blocked || escape) {
    fishingInput.fishingCharging = false;
    return;
  }
  if (pressed) interact();
  if (!fishingInput.fishingCharging) return;
  if (moving || equipPending || inventory.Weapon() != rodHeld || currentFishing()) {
    fishingInput.fishingCharging = false;
    return;
  }
  fishingInput.fishingCharge = std::min(fishingInput.fishingCharge + dt, fullCharge);
  if (released) {
    fishingInput.fishingCharging = false;
    interactFishingPower(fishingInput.fishingCharge / fullCharge);
  }
}

void Game::interactFishingPower(double power) {
  const std::string_view weapon = inventory.Weapon();
  if (playerDown() || fishingInput.fishingPending || equipPending || weapon != rodHeld) return;
  const std::optional<fishing::View> view = currentFishing();
  if (view && (view->Reeling || view->Missed)) return;
  const bool cast = !view;

  if (connection) {
    fishingInput.fishingPending = true;
    if (cast) fishingInput.fishingHide = false;
    protocol::Message m;
    m.Type = "fish";
    m.Action = cast ? "cast" : "reel";
    m.CastPower = power;
    m.CastFacing = fishingFacing();
    (void)connection->send(std::move(m));  // a refused send ends the session, which reports it
    return;
  }
  if (online.entities.empty()) return;

  const position at = fishingPosition();
  std::string message;
  if (cast) {
    const double bite = biteBase + biteSpread * randomSource();
    if (auto s = fishingInput.fishing.StartCharged(area.get(), at.X, at.Y, weapon, fishingFacing(), bite, power); !s) {
      message = s.error().text();
    } else {
      fishingInput.fishingHide = false;
      if (!fishingInput.fishing.Missed) message = "Line cast. Watch the float for a bite.";
    }
  } else {
    items::Inventory pack = inventory;
    auto [caught, text] = fishingInput.fishing.Reel(pack);
    if (caught) {
      acceptLoot(pack);
      addItemLine(text, {items::FishKind});
    } else {
      message = std::move(text);
    }
  }
  online.entities.front().Fishing = fishingInput.fishing.Snapshot();
  if (!message.empty()) appendChatLine(message);
}

void Game::updateFishing(double dt, int dx, int dy) {
  if (online.health.Maximum >= 1 && online.health.Current <= 0) {
    resetFishing();
    return;
  }
  fishingInput.fishingReplyAge += dt;
  const position at = fishingPosition();
  const bool moving = dx != 0 || dy != 0;
  const std::string_view weapon = inventory.Weapon();

  if (!connection && !online.entities.empty()) {
    const std::string message = fishingInput.fishing.Update(dt, at.X, at.Y, weapon, moving);
    if (!message.empty()) appendChatLine(message);
    online.entities.front().Fishing = fishingInput.fishing.Snapshot();
  }
  if (connection && !fishingInput.fishingHide && moving && (currentFishing() || fishingInput.fishingPending)) {
    fishingInput.fishingHide = true;
    protocol::Message m;
    m.Type = "fish";
    m.Action = "cancel";
    (void)connection->send(std::move(m));
  }

  fishingInput.fishingCheck -= dt;
  if (fishingInput.fishingCheck > 0) return;
  fishingInput.fishingCheck = waterTestSeconds;
  fishingInput.fishingAvailable = false;
  if (weapon == rodHeld && area) fishingInput.fishingAvailable = area->FishingWater(at.X, at.Y, fishingFacing()).has_value();
}

void Game::acceptFishing(const protocol::Message& m) {
  fishingInput.fishingPending = false;
  if (fishingInput.fishingReplyTick <= m.Tick) {
    fishingInput.fishingReplyTick = m.Tick;
    fishingInput.fishingAck = m.Fishing;
    fishingInput.fishingReplyAge = 0;
  }
  if (m.Inventory) {
    addInventoryLine(m.Text, m.Inventory);
  } else if (!m.Text.empty()) {
    appendChatLine(m.Text);
  }
}

}  // namespace client
