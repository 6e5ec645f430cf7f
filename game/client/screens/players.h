#pragma once
// The players list: the characters near the player, own character first, as row texts,
// and what a build of the list depended on, so that the per-tick refresh rebuilds only on
// a change of identities, names, levels or the own identity.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/protocol/protocol.h"

namespace client {

// What one listed entity gave a build of the players list.
struct playerListInput {
  std::uint64_t id = 0;     // entity identity
  std::string name;         // entity name
  std::uint64_t level = 0;  // entity level (0 when the snapshot gives none)
  friend bool operator==(const playerListInput&, const playerListInput&) = default;
};

// The entities that are players (neither rabbits nor boars), in entity order.
std::vector<const protocol::Entity*> playerEntities(std::span<const protocol::Entity> entities);
// The row texts: the own character first, then by lower-case name byte by byte, equal
// names by identity; "No travelers nearby." when there is nobody.
std::vector<std::string> playerListRows(std::span<const protocol::Entity> entities, std::uint64_t self);
// Whether the players of the list match a previous build's inputs, one for one.
bool samePlayerListInputs(std::span<const protocol::Entity> entities, std::span<const playerListInput> inputs);

}  // namespace client
