#pragma once
// Map: one loaded area, the shared description of the current area that the spatial
// queries, the game rules, prediction and the world renderer read.
//
// `LoadFS` reads and validates `area.json`, chooses the scenery variants, opens and checks
// every image the definition names, and builds the lookup structures: objects and ground
// patches by 512-unit cell, the vendor and berry-plant lists and the paddings by which
// queries widen their cell visits. Any failure rejects the whole area; a returned map is
// complete. After loading a map is read-only except the berry plants' timers, and it may be
// copied freely (the boar preview runs on a copy): berry plants are kept by index.
//
// Queries never fail: non-finite input, a facing outside 0..7 or a non-positive range is
// answered as nothing found or not allowed.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/world/blockmap.h"
#include "game/world/definition.h"
#include "game/world/geometry.h"
#include "game/world/view_scale.h"
#include "internal/artwork/artwork.h"
#include "internal/base/image.h"

namespace world {

// Where a scenery sprite's picture lives and its catalogue entry.
struct SpriteAsset {
  FileSystemPtr Files;
  std::string Path;
  artwork::SpriteMetadata Metadata;
};

// What a circle moving in a straight line met first (a zero Body when nothing) and where
// it stopped.
struct Sweep {
  Body Hit;
  double X = 0, Y = 0;
};

// The finding of `BowImpact`: the body hit (zero when none) and where the arrow ends.
struct Impact {
  Body Hit;
  Point At;
};

// A fishing target and whether a line may go in there.
struct Cast {
  Point At;
  bool Valid = false;
};

// The earliest contact of a circle of radius r moving from (x0, y0) to (x1, y1) with any
// of the bodies; ties in time go to the lower ID.
Sweep SweepBodies(std::span<const Body> bodies, double x0, double y0, double x1, double y1, double r);

// One loaded area. Every field of the definition reads as a field of the map; `Variations`
// here are the decoded images (the definition's paths are `Definition::Variations`).
class Map : public Definition {
 public:
  Map() = default;

  // The berry plants (objects with a ForageID) as indices into Objects, in definition order.
  std::vector<std::size_t> ForagePlants;
  // Copies of the vendor objects in definition order.
  std::vector<Object> Vendors;
  // The ground masks, 1024 by 1024 8-bit grey, stretched over the whole area.
  base::Gray Dirt, Stone, Water;
  // The variation images of grass, dirt and stone: 512 by 384, opaque.
  std::array<base::RGBA, 3> Variations;
  // One entry per key of Sprites.
  std::map<std::string, SpriteAsset> SpriteAssets;

  // The berry plant number k of ForagePlants.
  Object& ForagePlant(std::size_t k) { return Objects[ForagePlants[k]]; }
  const Object& ForagePlant(std::size_t k) const { return Objects[ForagePlants[k]]; }

  // ---- loading companions --------------------------------------------------------------

  // The area's file system and the path of terrain material 0 (grass), 1 (dirt) or 2 (stone).
  std::pair<FileSystemPtr, std::string> TerrainAsset(int material) const;
  // The file system the ground-patch pictures are read from.
  const FileSystemPtr& GroundPatchFiles() const { return files_; }
  // Appends the indices of the ground patches overlapping the rectangle (edges included);
  // the appended part is sorted ascending (the drawing order).
  std::vector<int>& AppendGroundPatches(std::vector<int>& list, const Rect& r) const;
  // The nearest landmark closer than 1100 (the earlier on a tie), else the area's name.
  std::string Location(double x, double y) const;
  // The weapon usable here: no spear or bow where the area disarms players.
  std::string EffectiveWeapon(std::string_view weapon) const;

  // ---- walkability, movement and views -----------------------------------------------

  // A bilinear sample (0..1) of a 1024-pixel mask stretched over the area.
  double Mask(const base::Gray& img, double x, double y) const;
  // True when a circle of radius r at (x, y) lies wholly inside the area, out of water and
  // clear of every scenery footprint.
  bool WalkableRadius(double x, double y, double r) const;
  // WalkableRadius with a player's radius (18).
  bool Walkable(double x, double y) const { return WalkableRadius(x, y, PlayerRadius); }
  // Steps of at most 8 units from (x, y) along (dx, dy) for `distance`, sliding along
  // obstacles.
  Point Move(double x, double y, double dx, double dy, double distance) const;
  // Move, stopping at the first body a player's circle meets; the hit is a zero Body when
  // none.
  Sweep MoveWithBodies(double x, double y, double dx, double dy, double distance, std::span<const Body> bodies) const;
  // The indices of the objects near a view whose top-left is (x, y), row by row of cells.
  std::vector<int> Visible(double x, double y, double w, double h) const;
  std::vector<int>& AppendVisible(std::vector<int>& list, double x, double y, double w, double h) const;
  // The camera view of w by h centred on (cx, cy), kept inside the area.
  Rect ViewRect(double cx, double cy, double w, double h) const { return viewRect(Width, Height, cx, cy, w, h); }
  // The fixed view around a point widened by 128: where bodies and entities matter.
  Rect InterestRect(double cx, double cy) const { return ViewRect(cx, cy, ViewWidth, ViewHeight).Expanded(128); }

  // ---- targeting and reach -------------------------------------------------------------

  // The nearest body within spear reach (64 plus its radius) in the facing's 22.5-degree
  // cone with a clear line; the lower ID on a tie.
  Body SpearTarget(double x, double y, int facing, std::span<const Body> bodies) const;
  // As SpearTarget with reach 48, shortened further for bodies moving away.
  Body SpearApproachTarget(double x, double y, int facing, std::span<const Body> bodies) const;
  // The body an arrow along the facing enters first within range.
  Body BowTarget(double x, double y, int facing, std::span<const Body> bodies, double range) const;
  // What an arrow hits and where it ends.
  Impact BowImpact(double x, double y, int facing, std::span<const Body> bodies, double range) const;
  // The deep-water spot straight ahead where a line can go in.
  std::optional<Point> FishingWater(double x, double y, std::int64_t facing) const;
  // The target of a cast charged to `power` (0..1) and whether it is valid.
  Cast FishingWaterForCast(double x, double y, std::int64_t facing, double power) const;
  // Calls visit(Object&) for every berry plant whose position the rectangle contains,
  // cell by cell.
  void VisitForage(const Rect& r, const std::function<void(Object&)>& visit);
  void VisitForage(const Rect& r, const std::function<void(const Object&)>& visit) const;
  // The nearest berry plant within 64 with a clear line (any plant for an empty id).
  Object* ForageInReach(std::string_view forageID, double x, double y);
  const Object* ForageInReach(std::string_view forageID, double x, double y) const;
  // The nearest portal within 64 with a clear line; the later portal on a tie.
  std::optional<Portal> PortalInReach(std::string_view portalID, double x, double y) const;
  // The automatic doorway the mover at (x, y) walking along (dx, dy) passes through.
  std::optional<Portal> AutoPortalAt(double x, double y, double dx, double dy) const;
  // The nearest resident with dialogue that can be talked to from (x, y).
  std::optional<Resident> ResidentInReach(double x, double y) const;
  // The nearest vendor whose footprint is within 64 (any vendor for an empty id).
  std::optional<Object> VendorInReach(std::string_view vendorID, double x, double y) const;

 private:
  friend class mapBuilder;

  bool sceneryClear(double x, double y, double r) const;
  bool lineClear(double x, double y, double gx, double gy, std::int64_t n, double r) const;
  Body spearTarget(double x, double y, int facing, std::span<const Body> bodies, bool approach, double reach) const;
  template <class Self, class Fn>
  static void visitForage(Self& self, const Rect& r, Fn&& fn);

  std::unordered_map<CellKey, std::vector<int>, CellKeyHash> patchCells_;
  double patchPadding_ = 0;
  FileSystemPtr files_;
  std::unordered_map<CellKey, std::vector<int>, CellKeyHash> cells_;
  double collisionRadius_ = 0;
  double visibilityPadding_ = 450;
};

// Loads area `id` from a file system holding area folders.
base::Result<Map> LoadFS(const FileSystemPtr& fsys, std::string_view id);
// Loads area `id` from the release's area files; "" is the default area.
base::Result<Map> LoadArea(std::string_view id);

// The place of variation image k (0..2) in a 2 by 2 arrangement of 512 by 384 tiles.
std::pair<int, int> VariationOffset(int k);

}  // namespace world
