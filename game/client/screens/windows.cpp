// The windows and services of other concerns that the screens call, in their first form:
// each window builder makes its window with a title and its default size, lists it closed
// and stores it in the screens' record, so that `makeUI`, the layout, the tabs and the keys
// work on all of them. Each concern's own file replaces its first form here (deleting it
// from this file) with the full window, refresh or rule.

#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// A closed, listed panel with a title bar: closable, movable and resizable.
vorn::WindowRef panel(std::string_view title, float width, float height) {
  auto w = vorn::NewWindow();
  w->Title = std::string(title);
  w->Size = {width, height};
  w->Closable = w->Movable = w->Resizable = true;
  w->AddWindow();
  return w;
}

}  // namespace

void Game::makeInventoryUI() { ui.inventoryWindow = panel("Inventory", 320, 420); }
void Game::makeEquipmentUI() { ui.equipmentWindow = panel("Equipment", 450, 620); }

}  // namespace client
