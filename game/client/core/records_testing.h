#pragma once
// Test support for the game's state records: fills every field of each record that a
// reset point ends with a value other than its fresh one, so that a test can check that
// the reset leaves nothing behind.

#include "game/client/core/game.h"

namespace client::testsupport {

inline void dirtyFishingInput(Game& g) {
  fishingInputState& f = g.fishingInput;
  f.fishing.Active = true;
  f.fishing.Cooldown = 2;
  f.fishingPending = f.fishingHide = f.fishingAvailable = f.fishingCharging = true;
  f.fishingAck = ::fishing::View{};
  f.fishingReplyTick = 9;
  f.fishingReplyAge = 0.5;
  f.fishingCheck = 0.1;
  f.fishingCharge = 0.7;
}

inline void dirtyTrade(Game& g) {
  g.trade.vendorID = "stand";
  g.trade.nearbyVendorID = "stand";
  g.trade.salePending = true;
  g.trade.saleConfirmation = {items::SaleStack{.ID = 4, .Count = 2}};
}

inline void dirtyRecovery(Game& g) {
  g.recovery.recoveryPending = true;
  g.recovery.recoveryBody = remains::View{.ID = 3};
}

inline void dirtyReturning(Game& g) { g.returning = {.returnConfirm = true, .returnPending = true}; }

inline void dirtyShown(Game& g) {
  g.shown.positions[77] = {1, 2};
  g.shown.motions[77] = characterMotion{.direction = 3};
  g.shown.appearances.entries[77] = wildlifeAppearance{.generation = 1, .seconds = 0.2};
}

inline void dirtyRequests(Game& g) { g.requests = {.portalPending = true, .harvestPending = true, .nearbyPlantID = "bush"}; }

inline void dirtyAreaChange(Game& g) {
  g.areaChange.pendingArea = protocol::Message{};
  g.areaChange.areaNoticeDrawn = true;
}

// Every record at once.
inline void dirtyRecords(Game& g) {
  dirtyFishingInput(g);
  dirtyTrade(g);
  dirtyRecovery(g);
  dirtyReturning(g);
  dirtyShown(g);
  dirtyRequests(g);
  dirtyAreaChange(g);
}

inline bool areaChangeFresh(const Game& g) { return !g.areaChange.pendingArea && !g.areaChange.areaNoticeDrawn; }

}  // namespace client::testsupport
