#pragma once
// The draw items of a world frame: what stands on the ground this frame (scenery, vendor
// figures, residents, players, animals, bodies, arrows), assembled from the area's visible
// objects and the latest snapshot, then sorted back to front for the entity pass.
//
// Assembly is a pure function of its inputs (`appendFrameItems`), so that the rules (which
// objects are culled, labels in and out of reach, forage fades, vendor figures, animal
// sizes, the own player's weapon) are tested without a window. Objects of the layer
// "ground" are not items: they are drawn flat beneath every item, and the assembly lists
// them apart.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/types.h"
#include "game/appearance/appearance.h"
#include "game/client/core/position.h"
#include "game/fishing/view.h"
#include "game/health/health.h"
#include "game/items/items.h"
#include "game/world/geometry.h"

namespace protocol {
struct Entity;
}
namespace world {
class Map;
struct Object;
}  // namespace world

namespace client {

struct arrowFlight;

// One item of the entity pass.
struct drawEntity {
  const arrowFlight* arrow = nullptr;  // an arrow in flight; everything else then empty
  int layer = 0;                       // -1 background, 0 ordinary, 1 foreground
  bool corpse = false;                 // a body left at defeat
  int facing = 0;                      // 0..7, for residents and bodies
  health::State health;
  appearance::State appearance;
  items::Outfit outfit;
  std::optional<fishing::View> fishing;
  float forageFade = 0;  // 0..1: how far a ripe plant still shows its picked look
  std::uint64_t level = 0;
  std::uint64_t id = 0;  // 0 for scenery, vendor figures, residents, bodies and arrows
  std::string asset;
  std::string name;    // the nameplate's text, may be empty
  std::string weapon;  // "woodland-spear", "woodland-bow", "fishing-rod" or empty
  double x = 0, y = 0;
  double size = 0;
  bool self = false;  // the local player
  engine::ColorScale tint;

  // True for a person or animal drawn as defeated.
  bool defeated() const { return health.Maximum > 0 && health.Current < 1; }
};

// The draw layer of an object's "layer": "background" -1, "foreground" 1, else 0.
int objectDrawLayer(std::string_view layer);
// The figure standing at a vendor of the kind: "vendor-wizard" for "outfitter", else
// "vendor-ranger".
std::string_view vendorAsset(std::string_view kind);
// The figure's looks: the outfitter is a wizard with hair 6 and skin 0; the rest the zero
// appearance.
appearance::State vendorAppearance(std::string_view kind);
// The nameplate of the berry plant in reach: the berry's display name, then " · Regrowing"
// or " [E] Pick".
std::string forageLabel(std::string_view asset, bool regrowing);

// Everything the assembly reads besides the area.
struct frameItemInputs {
  std::span<const int> visible;                    // object indices in the query's order
  std::span<const world::Rect> sceneryBounds;      // per object
  std::span<const engine::ColorScale> sceneryTints;  // per object
  world::Rect cull;                                // the view widened by a pixel
  std::string_view nearbyPlantID, nearbyVendorID;  // empty when none
  std::optional<std::string> residentInReach;      // the identifier of the resident in reach
  std::span<const protocol::Entity> entities;      // the latest snapshot's
  const std::unordered_map<std::uint64_t, position>* positions = nullptr;  // displayed positions
  std::function<bool(std::uint64_t)> isSelf;
  std::string_view ownWeapon;  // the inventory's held weapon
  items::Outfit ownOutfit;     // the inventory's worn outfit
  // The fishing view to draw for an entity, or none.
  std::function<std::optional<fishing::View>(const protocol::Entity&)> fishingOf;
};

// The character class a resident of the appearance model is drawn as (a keeper of that
// class): "wizard", "rogue" or "ranger".
std::string_view residentClass(std::uint8_t model);

// Appends the frame's items in the order the entity pass receives them: visible objects
// (with vendor figures before their stands), residents, entities. Objects of the layer
// "ground" go to `groundObjects` instead; "collision" objects go nowhere.
void appendFrameItems(const world::Map& area, const frameItemInputs& in, std::vector<drawEntity>& items,
                      std::vector<int>& groundObjects);

// Sorts items back to front: by layer, then y, then identity; equal items keep their order.
void sortDrawItems(std::vector<drawEntity>& items);

}  // namespace client
