// Call points of the entity pass whose drawing lives with other parts of the client, in
// their least form: each draws nothing until its own file takes it over and it is removed
// from here.
//
//   drawFloorReflections   interior floors mirroring the people on them
//   drawMobileShadows      the characters' and animals' shadows on the ground

#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"

namespace client {

void Game::drawFloorReflections(std::span<const drawEntity>) {}

void Game::drawMobileShadows(std::span<const drawEntity>) {}

}  // namespace client
