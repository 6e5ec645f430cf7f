#pragma once
// What the equipment window's 3D portrait last showed: the screens keep it, the character
// renderer (mobile3d.h) compares against it and redraws only on a change.

#include <string>

#include "game/client/characters/clothing.h"

namespace client {

// The equipment portrait's last drawn inputs (the screens keep them).
struct equipmentPortraitState {
  bool portrait3D = false;  // drawn at least once since last cleared
  clothingPaletteKey portraitPalette;
  std::string portraitWeapon;
  int portraitDirection = 0;          // the facing asked for
  int portraitRenderedDirection = 0;  // the facing drawn
};

}  // namespace client
