#pragma once
// The test server's answers to a player's requests: equipping, trade at the vendors, berry
// picking and fishing, by the same rules packages the client runs offline (game/items,
// game/fishing, game/forage), so that the client's online path can be tried end to end.
// The player's pack, line and the area's plants live in `playerRules`, one per player, on
// the server's thread. Reach is not checked: the server walks players on its open meadow,
// not on the area whose stands and water the rules read.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "game/fishing/fishing.h"
#include "game/forage/forage.h"
#include "game/items/inventory.h"
#include "game/protocol/protocol.h"
#include "game/world/map.h"

namespace testserver {

// What the rules keep for one player.
struct playerRules {
  items::Inventory inventory = items::Starter();
  fishing::State line;
  std::shared_ptr<world::Map> area;  // the player's area, when the release in this process has it
  std::optional<forage::Garden> garden;
  std::mt19937_64 random{7};  // the bite delays
};

// Rules for a player entering an area: the area loaded from the release's area files when
// they hold it, its berry plants ripe.
playerRules rulesFor(std::string_view world);

// The reply to one request of a player standing at (x, y): "inventory" for "equip", "sale"
// for "sell" and "sell_all", "purchase" for "buy", "harvest" for "harvest", "fishing" for
// "fish". A refused request gets the same type of reply, which the client waits for,
// carrying the refusal's text and (but for "fishing") the unchanged pack. None for any other
// type.
std::optional<protocol::Message> answer(playerRules& rules, const protocol::Message& request, double x, double y,
                                        std::uint64_t tick);

// Advances the line and the plants by a frame time; a line the player left by walking is
// taken out. The reply to send, when the line changed in a way the player must hear of.
std::optional<protocol::Message> advance(playerRules& rules, double dt, double x, double y, std::uint64_t tick);

}  // namespace testserver
