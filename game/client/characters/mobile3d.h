#pragma once
// The client's 3D characters: players, vendor keepers, rabbits and boars drawn as skinned
// meshes through character3d.
//
// `mobile3DRenderer` holds the five families ("ranger", "wizard", "rogue", "rabbit",
// "boar"), each with its actors by held item and up to three shared offscreen surfaces
// (base, fishing rod, bow), plus the anti-aliasing shader, the equipment portrait's surface
// and the arrow surface and mesh of arrows in flight. Each frame the world pass asks for an
// entity's sprite (`mobile3DSprite`): the entity is posed and rendered into its family's
// surface, and the surface image is drawn into the view (`draw`, with the anti-aliasing
// pass) before the next entity of the family is rendered into the same surface.
//
// What it does not do: it keeps no game state. What the game object knows (the scene's
// scale, camera and size, an entity's motion, its rod points, its garment palette) comes in
// through `mobile3DScene`; errors are returned for the game to store as its draw error.
//
// Lifecycle: newMobile3DRenderer once at start (loads every mesh, builds the materials'
// mipmaps, compiles the shader); per frame mobile3DSprite and draw per entity; close at
// exit. Game loop only.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/appearance/appearance.h"
#include "game/character3d/character3d.h"
#include "game/client/characters/animation.h"
#include "game/client/characters/clothing.h"
#include "game/client/characters/equipment_portrait.h"
#include "game/client/characters/family_name.h"
#include "game/client/characters/held_meshes.h"
#include "game/client/render/scenery.h"
#include "game/items/items.h"
#include "game/world/geometry.h"
#include "internal/base/error.h"

namespace client {

// The families and the held-item keys of their actors ("" is nothing held).
inline constexpr std::array<std::string_view, 5> mobile3DFamilies = {"ranger", "wizard", "rogue", "rabbit", "boar"};
inline constexpr std::string_view spearKind = items::SpearKind;
inline constexpr std::string_view bowKind = items::BowKind;
inline constexpr std::string_view rodKind = items::RodKind;

// How far a rod reaches beyond a family's bounds, world units.
inline constexpr double rodReach = 105.6;

// Whether an asset holding a weapon is drawn in 3D (given a renderer): it has a family and
// holds nothing, the spear, the rod or the bow.
bool mobile3DSupported(std::string_view asset, std::string_view weapon);

// The clip to show for a motion and its phase in 0..1.
std::pair<std::string, double> mobile3DPose(const characterMotion& motion, const character3d::Actor& actor);
// As mobile3DPose, with the "rod_" variants of the locomotion clips while a rod is held.
std::pair<std::string, double> mobile3DHeldPose(const characterMotion& motion, const character3d::Actor& actor,
                                                std::string_view held);
// Surface pixels per world unit for bounds at a scene scale: the longer side of the bounds
// lands on a raster tier (1, 2, 3, 4, 6, 8, 12 ...) of factor x min(scale, the cap) x extent.
double mobile3DRasterScale(const world::Rect& bounds, double scale, double factor = 1);
// The brightness factor of a boar's coat: one of 0.88, 0.91, 0.94, 0.97 and 1.0 by identity.
float boarCoatShade(std::uint64_t id);

// One family: its actors and surfaces, shared by every entity of the family.
struct mobile3DFamily {
  std::map<std::string, std::unique_ptr<character3d::Actor>, std::less<>> actors;
  character3d::Surface surface;     // unarmed, spear and every "death" pose
  character3d::Surface rodSurface;  // while holding the rod
  character3d::Surface bowSurface;  // while holding the bow, not fallen
  world::Rect bounds;               // every actor's bounds and the origin
  world::Rect rodBounds;            // bounds grown by the rod's reach
  rodMesh3D rod;
  bowMesh3D bow;

  // The actor for a held-item key, or null.
  character3d::Actor* find(std::string_view key) const;
  // A new surface sharing the material of the first of surface, rodSurface, bowSurface made
  // for the actor's material; an absent surface when none is.
  base::Result<character3d::Surface> siblingSurface(const character3d::Actor& actor, const world::Rect& bounds,
                                                    double r) const;
  // The bow string (and arrow while drawing) of a bow holder, from its sockets; none unless
  // holding the bow and not fallen.
  base::Result<const character3d::Geometry*> bowGeometry(character3d::Actor& actor, const characterMotion& motion,
                                                         std::string_view held);
};

// The sprite of one render and the height it is drawn at, screen pixels.
struct mobile3DDrawn {
  scenery sprite;
  double height = 0;
};

// The parts of a draw item the 3D path reads.
struct mobile3DItem {
  std::string_view asset;
  std::string_view weapon;  // "", "woodland-spear", "woodland-bow" or "fishing-rod"
  std::uint64_t level = 0;
  std::uint64_t id = 0;
  double x = 0, y = 0;  // world position
  appearance::State appearance;
  items::Outfit outfit;
};

// What the game knows of the drawn scene.
struct mobile3DScene {
  double scale = 1;          // render scale, screen pixels per world unit
  position camera;           // the view's top-left world point
  double width = 0, height = 0;  // the scene's size in screen pixels
  // The motion that poses an item.
  std::function<characterMotion(const mobile3DItem&)> motion;
  // The 13 rod points of an item holding the rod, none when it has no rod (an error is the
  // game's to store).
  std::function<base::Result<std::optional<std::array<rodPoint, rodPointCount>>>(const mobile3DItem&)> rod;
  // The garment palette of an appearance and outfit.
  std::function<clothingPalette(const appearance::State&, const items::Outfit&)> colors;
};

// The equipment window's portrait image, and its background colour.
inline constexpr int equipmentPortraitWidth = 192, equipmentPortraitHeight = 224;
inline constexpr engine::Color equipmentPortraitBackground = {29, 34, 32, 255};

class mobile3DRenderer {
 public:
  mobile3DRenderer() = default;
  mobile3DRenderer(const mobile3DRenderer&) = delete;
  mobile3DRenderer& operator=(const mobile3DRenderer&) = delete;
  ~mobile3DRenderer() { close(); }

  // Releases every surface and the shader; safe to call twice.
  void close();

  // The family and actor that draw an entity: the unarmed actor when fallen, or when the
  // family has no actor for the held item (a rabbit reported with a bow). Null for an asset
  // without a family.
  std::pair<mobile3DFamily*, character3d::Actor*> actor(std::string_view asset, std::string_view weapon,
                                                        const characterMotion& motion);

  // Poses the actor for the motion into the slot's surface (made, replaced or resized for
  // the actor's material, bounds and raster scale r) with the palette and extra geometry,
  // and returns the sprite drawn at display scale D.
  base::Result<mobile3DDrawn> render(character3d::Surface& slot, character3d::Actor& actor, std::string_view held,
                                     std::span<const float> palette, const world::Rect& bounds, double r, double D,
                                     const characterMotion& motion,
                                     std::span<const character3d::Geometry* const> extra = {});

  // Draws the most recently rendered image through the anti-aliasing shader with the
  // options' transform and colour scale; false (nothing drawn) when anti-aliasing is off or
  // the sprite shows another image: the caller then draws it itself.
  bool draw(engine::Image& target, const engine::DrawImageOptions& options, bool antialiasingWanted,
            const scenery& sprite);

  // Renders an entity on screen into its family's surface: none when off screen or without
  // a rod to show.
  base::Result<std::optional<mobile3DDrawn>> sprite(const mobile3DScene& scene, const mobile3DItem& item);

  // Redraws the equipment portrait into the image when the look, garments, held item or
  // facing changed since it was last drawn; true when it drew. `rodFromHand` gives the rod
  // points of a holder at the origin from the hand's position.
  using rodFromHandFn =
      std::function<std::array<rodPoint, rodPointCount>(const characterMotion&, const rodPoint& hand)>;
  base::Result<bool> drawEquipmentPortrait3D(equipmentPortraitState& state, engine::Image& image,
                                             const appearance::State& look, const items::Outfit& outfit,
                                             std::string_view held, bool antialiasing, const clothingPalette& colors,
                                             const rodFromHandFn& rodFromHand);

  std::map<std::string, mobile3DFamily, std::less<>> families;
  engine::Shader antialiasing;
  const engine::Image* activeImage = nullptr;  // the image of the latest 3D draw
  character3d::Surface portrait;               // the equipment portrait's surface
  character3d::Surface arrowSurface;           // arrows in flight
  bowMesh3D arrowMesh;                         // scratch of one arrow in flight
  std::string portraitFamily;                  // the family `portrait` was made for
};

// The name of the anti-aliasing shader's compiled-in source.
inline constexpr std::string_view antialiasingShaderName = "antialiasing.glsl";

// Loads the five families from the asset files and compiles the anti-aliasing shader; the
// first error is returned unchanged.
base::Result<std::unique_ptr<mobile3DRenderer>> newMobile3DRenderer();

}  // namespace client
