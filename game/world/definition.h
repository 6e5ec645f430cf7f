#pragma once
// The area definition: the decoded and validated `area.json` of one area folder.
//
// An area folder (one per area identifier under "areas/") holds `area.json` and the images
// it names. `ReadDefinition` finds, reads and decodes the document under the strict rule
// (an unknown key anywhere, or trailing data, is an error) and validates every rule of the
// format before any image is opened; one broken rule makes the whole area unloadable and
// the error names the rule. `WriteDefinition` writes a definition back in the same format.
// Coordinates are world units, 16 to a foot; an area spans 0..Width by 0..Height.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/appearance/appearance.h"
#include "game/items/items.h"
#include "game/items/trade.h"
#include "game/world/geometry.h"
#include "internal/base/error.h"
#include "internal/base/fs.h"
#include "internal/sceneryatlas/sceneryatlas.h"

namespace world {

// A shared read-only file system (the release's area files, an area folder, a test tree).
using FileSystemPtr = std::shared_ptr<const base::fs::FS>;

// The identifier of the area loaded when none is named.
inline constexpr std::string_view DefaultArea = "lantern-woodlands";

// Four doubles x0, y0, x1, y1 (a rectangle or box offsets).
using Bounds4 = std::array<double, 4>;

// The three images of the ground materials, by material.
struct TerrainFiles {
  std::string Grass, Dirt, Stone;
  friend bool operator==(const TerrainFiles&, const TerrainFiles&) = default;
};

// The three ground masks.
struct MaskFiles {
  std::string Dirt, Stone, Water;
  friend bool operator==(const MaskFiles&, const MaskFiles&) = default;
};

// An automatic doorway: walking inside Bounds in Direction passes through the portal.
struct PortalApproach {
  Bounds4 Bounds{};
  std::string Direction;  // "north", "south", "east" or "west"

  // True when the motion (dx, dy) goes in the doorway's direction.
  bool toward(double dx, double dy) const;
  friend bool operator==(const PortalApproach&, const PortalApproach&) = default;
};

// A doorway to another area.
struct Portal {
  std::string ID;
  std::string Name;
  double X = 0, Y = 0;
  std::string Area;  // identifier of the target area
  Point Arrival;     // where the traveller is placed, in the target area's coordinates
  std::optional<PortalApproach> AutoEnter;
  friend bool operator==(const Portal&, const Portal&) = default;
};

// A talking character standing in the area.
struct Resident {
  std::string Dialogue;
  std::optional<Point> TalkPoint;  // a second place from which it can be spoken to
  std::string ID;
  std::string Name;
  double X = 0, Y = 0;
  std::int64_t Facing = 0;
  appearance::State Appearance;
  items::Outfit Outfit;
  friend bool operator==(const Resident&, const Resident&) = default;
};

// One placed object of an area: scenery, a vendor or a berry plant.
struct Object {
  std::string Layer;               // "", "ground", "collision", "background" or "foreground"
  items::Merchant VendorKind;      // merchant kind of a vendor
  double ForageRemaining = 0;      // run time: seconds until a picked plant is ripe again
  std::uint32_t ForageNetID = 0;   // run time: 1-based rank among the area's berry plants
  double ForageFadeRemaining = 0;  // run time: time left of a plant's ripening fade
  std::string ForageID;            // makes the object a berry plant
  std::string VendorID;            // makes the object a vendor
  std::string Asset;               // a key of the definition's sprites
  double X = 0, Y = 0;
  double Size = 0;
  double Radius = 0;           // collision circle; 0 for none
  Bounds4 CollisionBounds{};   // box as offsets from (X, Y); all exactly 0 for none
  std::int64_t Variation = 0;  // 0: chosen automatically; 1..3: a fixed family member

  // True when the collision box is given (not all four exactly 0).
  bool hasCollisionBounds() const;
  // Signed distance from (x, y) to the object's footprint (negative inside).
  double FootprintDistance(double x, double y) const;
  // How far the footprint reaches from the position.
  double collisionExtent() const;
  friend bool operator==(const Object&, const Object&) = default;
};

// The home of a rabbit or a boar.
struct WildlifeSpawn {
  std::uint32_t Level = 0;  // 0 is the default level
  std::string Asset;        // "rabbit" or "boar"
  double X = 0, Y = 0;
  double RoamRadius = 0;
  std::int64_t Facing = 0;
  friend bool operator==(const WildlifeSpawn&, const WildlifeSpawn&) = default;
};

// A decorative fish swimming a fixed loop.
struct AmbientFish {
  double X = 0, Y = 0;
  double Length = 0;
  double RoamRadius = 0;
  double Phase = 0;

  struct Placement {
    double X, Y, Heading;  // heading in radians from +x toward +y
  };
  // Position and heading at t seconds.
  Placement Pose(double t) const;
  // The square that holds every point of the path with a margin of Length.
  Rect Bounds() const;
  friend bool operator==(const AmbientFish&, const AmbientFish&) = default;
};

// A named place.
struct Landmark {
  std::string Name;
  double X = 0, Y = 0;
  friend bool operator==(const Landmark&, const Landmark&) = default;
};

// A ground decal texture.
struct GroundPatchAsset {
  std::string Path;
  std::string Material;  // "grass", "dirt" or "stone"

  // 0 for "grass", 1 for "dirt", 2 for "stone", -1 otherwise.
  int Layer() const;
  friend bool operator==(const GroundPatchAsset&, const GroundPatchAsset&) = default;
};

// A placed ground decal: a square of side Size centred on (X, Y).
struct GroundPatch {
  std::string Asset;
  double X = 0, Y = 0;
  double Size = 0;
  double Opacity = 0;
  friend bool operator==(const GroundPatch&, const GroundPatch&) = default;
};

// The shadow image of a scenery sprite and its extent in feet.
struct ShadowMask {
  std::string Path;
  Bounds4 BoundsFeet{};
  friend bool operator==(const ShadowMask&, const ShadowMask&) = default;
};

// The decoded `area.json` of one area.
struct Definition {
  std::vector<Bounds4> FloorMatteRegions;
  bool ForceWalk = false;
  bool FloorReflections = false;
  std::vector<Portal> Portals;
  std::optional<Bounds4> FloorBounds;
  bool Interior = false;
  bool ForceDisarmed = false;
  std::vector<Resident> Residents;
  std::string Schema;
  std::int64_t FormatVersion = 0;
  std::string ID;
  std::string Name;
  std::int64_t AssetVersion = 0;
  double Width = 0, Height = 0;
  Point Spawn;
  TerrainFiles Terrain;
  MaskFiles Masks;
  TerrainFiles Variations;
  std::string SpriteCatalog;
  std::optional<sceneryatlas::Layout> SpriteAtlas;
  std::map<std::string, std::string> Sprites;
  std::vector<Landmark> Landmarks;
  std::vector<Object> Objects;
  std::vector<WildlifeSpawn> Wildlife;
  std::vector<world::AmbientFish> AmbientFish;
  std::map<std::string, GroundPatchAsset> GroundPatchAssets;
  std::vector<GroundPatch> GroundPatches;
  std::map<std::string, ShadowMask> ShadowMasks;

  // The objects with every scenery variant chosen (the definition is not changed).
  std::vector<Object> ResolveObjects() const;
};

// A text of 1 to 64 bytes of a-z, 0-9 and "-".
bool validAreaID(std::string_view id);
// A clean relative path of at least 7 bytes that begins "assets/" and has no backslash.
bool localAsset(std::string_view path);
// The three members of a base scenery asset's family, or none.
std::vector<std::string> sceneryVariants(std::string_view asset);

// The definition read from the area's folder, and that folder as a file system.
struct AreaDocument {
  Definition definition;
  FileSystemPtr files;
};

// Finds, reads, decodes and validates the definition of area `id` in the file system.
base::Result<AreaDocument> ReadDefinition(const FileSystemPtr& fsys, std::string_view id);

// The definition as compact `area.json` text; optional keys with an empty value are left
// out. Fails only for a number that JSON cannot hold (NaN, infinities).
base::Result<std::string> WriteDefinition(const Definition& d);

}  // namespace world
