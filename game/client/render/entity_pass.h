#pragma once
// The entity pass: everything that stands on the ground, drawn back to front.
//
// The pass (`Game::drawWorldEntities`, entity_pass.cpp) sorts the frame's draw items, lays
// down the ground passes (floor reflections, static shadows, character shadows, the fishing
// line's ground part), the contact shadows and level-up rings, and then draws each item in
// order: culled on its sprite rectangle, tinted, with its level-up glow, the back and front
// halves of its fishing rod around the body, the body itself (forage crossfade, 3D figure,
// clothed frame, swaying tree or plain sprite), its health bar, nameplate and, for the own
// player, the fishing prompt.
//
// This header holds the pass's rules that need no GPU: contact-shadow sizes, cull margins,
// the prompt's text, and the resolvers that pick an item's animation set. The game object's
// operations (`entitySprite`, `entityMotion`, `animationFor`) are declared in game.h.
//
// What it does not do: it keeps no state between frames; it only adds names to the
// renderer's variant requests and may store a draw error in the game object.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/render/scenery.h"
#include "game/fishing/view.h"

namespace client {

class terrainRenderer;
struct arrowScene;
struct characterAnimation;
struct drawEntity;

// An ellipse's size on screen, pixels.
struct contactSize {
  double w = 0, h = 0;
  friend bool operator==(const contactSize&, const contactSize&) = default;
};

// The contact shadow of a rabbit or a boar at a level and render scale; none for any other
// asset. The level counts from 1 to 3.
std::optional<contactSize> wildlifeContactSize(std::string_view asset, std::uint64_t level, double s);
// The contact shadow of a scenery object of a size whose sprite has the aspect.
contactSize sceneryContactSize(double size, double aspect, double s);

// How far beyond the view an item's sprite rectangle may lie before it is culled: room for
// a tree's sway or for a held rod and its line.
double entityCullMargin(const drawEntity& item, double s);

// The fishing prompt over the own player: the view's phase, else the offer to cast when
// fishing is possible here; "Fishing…" while a request is pending. `label` names the
// interact key. Empty: no prompt.
std::string fishingPrompt(const std::optional<fishing::View>& view, bool available, bool pending,
                          std::string_view label);

// The animation set of a fallen character: "ranger-fall" for "ranger" and "wanderer", the
// asset with "-fall" for "wizard" and "rogue"; empty for every other asset.
std::string fallActor(std::string_view asset);

// The animation set of an asset holding a weapon (only the first weapon counts), or null:
// the renderer's own sets for the ranger, spear, rabbit and boar, the loaded variants for
// the other classes and the bow. A variant not loaded yet is null.
characterAnimation* entityAnimation(terrainRenderer& r, std::string_view asset, std::string_view weapon);

// What an item is drawn with: whether it can be drawn at all, its height on screen in
// pixels and the sprite frame (which may lack a texture: then nothing is drawn).
struct entitySpriteResult {
  bool drawable = false;
  double height = 0;
  scenery frame;
  // A 3D figure's drawn body: its top as a fraction of the height, from the frame's top.
  std::optional<double> poseTop;
};

// Appends one item per arrow in flight: asset "fired-arrow" at the arrow's ground position,
// everything else empty.
void appendArrowDrawItems(const arrowScene& arrows, std::vector<drawEntity>& items);

// The name of the forage crossfade shader in the asset files.
inline constexpr std::string_view forageShaderFile = "forage.glsl";

}  // namespace client
