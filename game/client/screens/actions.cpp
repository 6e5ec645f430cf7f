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


// ---- the local player --------------------------------------------------------------------

bool Game::isSelf(std::uint64_t id) const {
  if (connection) return id == connection->id;
  return options.Preview && id == 1;
}

protocol::Entity* Game::ownEntity() {
  if (connection || !options.Preview || online.entities.empty() || online.entities.front().ID != 1) return nullptr;
  return &online.entities.front();
}

}  // namespace client
