// The local player's health: online it follows the server's reports; in the offline
// preview the boars' blows land on it and it regenerates by the game rules. Also the small
// bar over hurt creatures in the world.

#include <algorithm>

#include <fmt/format.h>

#include "engine/vector.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/screens.h"

namespace client {

namespace {

constexpr engine::Color barOutline{20, 20, 18, 220};
constexpr engine::Color barTrack{58, 43, 38, 255};
constexpr engine::Color barFill{174, 69, 54, 255};
constexpr float barWidth = 44, barHeight = 4;

}  // namespace

// Builds the player from the report with health::NewPlayer, which the tests show clamping to 100
// and treating a zero maximum as whole health. An identical pair returns early, so a repeated
// report triggers no refresh. wasDown is read before the assignment so the inventory is refreshed
// only when the down state actually flips.
void Game::acceptHealth(const health::State& state) {
  const health::Player next = health::NewPlayer(state);
  if (next.Current == health.Current && next.Maximum == health.Maximum) return;
  const bool wasDown = playerDown();
  health = next;
  if (next.Current == 0) stopWhileDown();
  if (playerDown() != wasDown) refreshInventory();
  refreshHealth();
}

void Game::offlineBlow(std::int64_t amount) {
  // The chat line reports the damage actually taken, so a 25-point blow on 10 health reads "10
  // damage". Fishing is reset on every blow, even one that takes nothing.
  const std::int64_t taken = health.Hit(amount, inventory.Armor());  // at most the health left
  resetFishing();
  if (taken > 0 && ui.chatWindow) appendChatLine(fmt::format("Boar hit you for {} damage.", taken));
}

// Runs only in the offline preview with an own entity, which is the first entity. The before and
// wasDown snapshots let the end refresh only on a real change.
void Game::updateOfflineHealth(double dt) {
  if (connection || !options.Preview || online.entities.empty()) return;
  if (health.Maximum == 0) health = health::NewPlayer({health::PlayerMaximum, health::PlayerMaximum});
  const std::uint64_t self = online.entities.front().ID;
  const health::State before = health;
  const bool wasDown = playerDown();

  // Being threatened by wildlife or the boar, or a thrust under way, is passed to Update as
  // combat, which keeps regeneration from starting.
  bool threatened = false;
  if (wildlife) {
    for (const npc::Hit& hit : wildlife->Hits()) {
      if (hit.Target == self) offlineBlow(hit.Damage);
    }
    threatened = wildlife->Threatens(self);
  }
  if (boar) {
    if (boar->TakeHit() == self) offlineBlow(boar->Damage());
    if (boar->Threatens(self)) threatened = true;
  }

  // While down, the seconds down keep counting and the player is stopped every frame.
  if (playerDown()) {
    downSeconds += dt;
    stopWhileDown();
  }
  health.Update(dt, threatened || online.thrust.Active);

  online.entities.front().Health = health;
  if (health.Current != before.Current || health.Maximum != before.Maximum) {
    if (playerDown() != wasDown) refreshInventory();
    refreshHealth();
  }
}

// A bar needs a known maximum and a living, hurt creature, and is never drawn over the local
// player. A boar also waits until it has faded in to at least 0.99 opacity.
bool showsHealthBar(const drawEntity& item, double opacity) {
  if (item.health.Maximum < 1 || item.health.Current < 1 || item.health.Current >= item.health.Maximum) return false;
  if (item.self) return false;
  return item.asset != "boar" || opacity >= 0.99;
}

// The bar is centred on x (22 is half of barWidth) and sits above the sprite by an amount scaled
// by size and render scale. The outline goes one pixel beyond the track on each side, and the fill
// is proportional to health: 20 of 40 fills 22 of 44.
void Game::drawEntityHealth(double x, double y, const drawEntity& item) {
  if (!terrain || terrain->view == nullptr) return;
  if (!showsHealthBar(item, item.asset == "boar" ? wildlifeOpacity(item.id) : 1)) return;
  const double s = renderScale();
  const auto left = static_cast<float>(x - 22);
  const auto top = static_cast<float>(y - 0.7071067811865476 * item.size * s - 10);
  engine::Image& view = *terrain->view;
  engine::drawFilledRect(view, left - 1, top - 1, barWidth + 2, barHeight + 2, barOutline, false);
  engine::drawFilledRect(view, left, top, barWidth, barHeight, barTrack, false);
  const float fill = static_cast<float>(item.health.Current) * barWidth / static_cast<float>(item.health.Maximum);
  engine::drawFilledRect(view, left, top, fill, barHeight, barFill, false);
}

}  // namespace client
