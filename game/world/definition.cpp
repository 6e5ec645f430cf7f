// Validation of an area definition and the small operations of its records.

#include "game/world/definition.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "game/world/internal.h"
#include "internal/base/distance.h"
#include "internal/base/text.h"

namespace world {

// ---- records ---------------------------------------------------------------------------

bool PortalApproach::toward(double dx, double dy) const {
  // The y axis grows southward here, so "north" means dy < 0 and "south" means dy > 0. Motion of
  // exactly 0 along the doorway's axis never counts as toward it, and any Direction other than the
  // four names gives false. For example, (dx, dy) = (3, 0) with "east" is true, and (0, 5) with
  // "east" is false.
  if (Direction == "east") return dx > 0;
  if (Direction == "west") return dx < 0;
  if (Direction == "north") return dy < 0;
  if (Direction == "south") return dy > 0;
  return false;
}

bool Object::hasCollisionBounds() const {
  // A NaN bound is not 0, so it counts as given.
  return !(CollisionBounds[0] == 0 && CollisionBounds[1] == 0 && CollisionBounds[2] == 0 && CollisionBounds[3] == 0);
}

// Without a box, the footprint is the collision circle: Euclidean distance minus Radius, which is
// negative inside. With Radius 0 this is the plain distance to (X, Y).
double Object::FootprintDistance(double x, double y) const {
  if (!hasCollisionBounds()) return base::hypot(x - X, y - Y) - Radius;
  const auto& b = CollisionBounds;
  // The box centre sits (b0+b2)/2 from X and its half-width is (b2-b0)/2, so qx is how far the
  // point lies outside the box along x, negative when within that span. For bounds {-8,-4,8,4} at
  // (100,100) and the point (110,100): qx = 10-8 = 2 and qy = 0-4 = -4.
  const double qx = std::fabs(x - X - (b[0] + b[2]) / 2) - (b[2] - b[0]) / 2;
  const double qy = std::fabs(y - Y - (b[1] + b[3]) / 2) - (b[3] - b[1]) / 2;
  // The positive parts give the outside distance; the larger negative part gives the depth inside.
  // For the point (110,100) the result is hypot(2,0)+0 = 2. For (102,101), qx = -6 and qy = -3, so
  // the result is 0+(-3) = -3, the distance to the nearest edge.
  return base::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

// This is the largest absolute offset in the box, not the distance to its far corner: bounds
// {-8,-4,8,20} give 20. Without a box the result is Radius.
double Object::collisionExtent() const {
  if (!hasCollisionBounds()) return Radius;
  const auto& b = CollisionBounds;
  return std::max({std::fabs(b[0]), std::fabs(b[1]), std::fabs(b[2]), std::fabs(b[3])});
}

AmbientFish::Placement AmbientFish::Pose(double t) const {
  const double theta = Phase + t * (0.11 + 0.025 * std::sin(1.7 * Phase));
  const double x = X + RoamRadius * (std::cos(theta) + 0.12 * std::sin(2 * theta));
  const double y = Y + RoamRadius * (0.6 * std::sin(theta) + 0.1 * std::sin(3 * theta));
  // The heading comes from the derivative of the path with respect to theta: dx/dθ = R(0.24cos2θ -
  // sinθ) and dy/dθ = R(0.6cosθ + 0.3cos3θ). RoamRadius cancels inside atan2, and the rate is
  // always positive, so the fish faces along its motion.
  const double heading =
      std::atan2(0.6 * std::cos(theta) + 0.3 * std::cos(3 * theta), 0.24 * std::cos(2 * theta) - std::sin(theta));
  return {x, y, heading};
}

// |x-X| is at most R(1+0.12) and |y-Y| is at most R(0.6+0.1), so 1.12R covers both axes; Length is
// added as a margin. For R = 100 and Length = 20 the half side is 132.
Rect AmbientFish::Bounds() const {
  const double h = RoamRadius * 1.12 + Length;
  return {X - h, Y - h, X + h, Y + h};
}

// The -1 result is what groundPatches rejects for an unknown material.
int GroundPatchAsset::Layer() const {
  if (Material == "grass") return 0;
  if (Material == "dirt") return 1;
  if (Material == "stone") return 2;
  return -1;
}

// ---- names and paths -------------------------------------------------------------------

bool validAreaID(std::string_view id) {
  // The check is byte-wise, so uppercase letters, underscores and any non-ASCII byte fail.
  // "old-mill-2" passes.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Both the "assets/" prefix and base::fs::ValidPath must hold. A backslash anywhere fails here
// whatever ValidPath decides.
bool localAsset(std::string_view path) {
  return path.size() >= 7 && path.starts_with("assets/") && path.find('\\') == std::string_view::npos && path != "." &&
         base::fs::ValidPath(path);
}

// Empty after removing leading and trailing Unicode white space.
bool blank(std::string_view s) {
  // The loop advances by the byte count n that decodeRune reports and stops false at the first
  // rune that is not space. An empty string is blank.
  for (std::size_t i = 0, n = 0; i < s.size(); i += n) {
    if (!base::isUnicodeSpace(base::decodeRune(s.substr(i), n))) return false;
  }
  return true;
}

// ---- validation ------------------------------------------------------------------------

namespace {

using base::fail;
using base::failf;
using base::quote;
using base::Status;

bool isFinite4(const Bounds4& b) {
  return std::all_of(b.begin(), b.end(), [](double v) { return finite(v); });
}

// Holds the definition for one pass. Each check returns the first broken rule as a failed Status;
// an empty Status means it passed.
struct Checker {
  const Definition& d;

  // Edges count as inside. NaN and infinities fail before the comparisons.
  bool inside(double x, double y) const {
    return finite(x) && finite(y) && x >= 0 && x <= d.Width && y >= 0 && y <= d.Height;
  }

  // x0 >= 0, y0 >= 0, x1 <= Width, y1 <= Height, x0 < x1, y0 < y1, all finite.
  bool rectInArea(const Bounds4& b) const {
    // The strict x0 < x1 and y0 < y1 reject zero-area rectangles.
    return isFinite4(b) && b[0] >= 0 && b[1] >= 0 && b[2] <= d.Width && b[3] <= d.Height && b[0] < b[2] && b[1] < b[3];
  }

  Status groundPatches() const {
    // The count caps are checked before any entry is looked at.
    if (d.GroundPatchAssets.size() > 16 || d.GroundPatches.size() > 8192) {
      return failf("ground patches exceed 16 assets or 8192 placements");
    }
    for (const auto& [key, a] : d.GroundPatchAssets) {
      if (!validAreaID(key) || !localAsset(a.Path) || a.Layer() < 0)
        return failf("invalid ground patch asset {}", quote(key));
    }
    for (std::size_t i = 0; i < d.GroundPatches.size(); ++i) {
      const GroundPatch& p = d.GroundPatches[i];
      // A patch may name only a declared asset key.
      if (!d.GroundPatchAssets.contains(p.Asset)) {
        return failf("ground patch {} references unknown asset {}", i, quote(p.Asset));
      }
      // Only the centre must lie in the area; the square may overhang the edge. Size must be in
      // (0, 1024] and Opacity in (0, 1].
      if (!inside(p.X, p.Y) || !finite(p.Size) || !(p.Size > 0) || !(p.Size <= 1024) || !finite(p.Opacity) ||
          !(p.Opacity > 0) || !(p.Opacity <= 1)) {
        return failf("ground patch {} has invalid position, size, or opacity", i);
      }
    }
    return {};
  }

  // Adds each berry plant to the caller's plants counter, which the caller starts at 0. The two
  // sets catch duplicate forage and vendor IDs within this one pass.
  Status objects(std::size_t& plants) const {
    const double most = std::max(d.Width, d.Height);
    std::set<std::string, std::less<>> forageIDs, vendorIDs;
    for (std::size_t i = 0; i < d.Objects.size(); ++i) {
      const Object& o = d.Objects[i];
      // An empty Layer is allowed as well as the four names.
      if (o.Layer != "" && o.Layer != "ground" && o.Layer != "collision" && o.Layer != "background" &&
          o.Layer != "foreground") {
        return failf("object {}: invalid layer", i);
      }
      if (o.hasCollisionBounds()) {
        const auto& b = o.CollisionBounds;
        // Both box corners are taken to world coordinates and must lie in the area. A berry plant
        // may not have a box.
        if (!o.ForageID.empty() || !inside(o.X + b[0], o.Y + b[1]) || !inside(o.X + b[2], o.Y + b[3]) ||
            !(b[0] < b[2]) || !(b[1] < b[3])) {
          return failf("object {} has invalid collision bounds", i);
        }
      }
      if (!o.ForageID.empty()) {
        // A plant's asset must have a berry from items::BerryForPlant, and the object may be no
        // vendor and may have no collision circle (Radius exactly 0).
        if (!validAreaID(o.ForageID) || forageIDs.contains(o.ForageID) || items::BerryForPlant(o.Asset).empty() ||
            !o.VendorID.empty() || o.Radius != 0) {
          return failf("object {} has invalid forage plant or duplicate forage_id", i);
        }
        forageIDs.insert(o.ForageID);
        ++plants;
        // The harvested sprite key is the asset with "-picked" appended: asset "bush" needs
        // "bush-picked" among the sprites.
        if (!d.Sprites.contains(o.Asset + "-picked")) return failf("object {} missing harvested sprite", i);
      }
      if (!o.VendorKind.Kind.empty() && o.VendorID.empty())
        return failf("object {} has vendor_kind without vendor_id", i);
      if (!o.VendorID.empty()) {
        // A vendor needs a collision circle (Radius > 0) and a VendorKind for which Valid holds.
        if (!validAreaID(o.VendorID) || vendorIDs.contains(o.VendorID) || !(o.Radius > 0) || !o.VendorKind.Valid()) {
          return failf("object {} has invalid vendor kind, duplicate vendor_id, or no footprint", i);
        }
        vendorIDs.insert(o.VendorID);
      }
      if (!d.Sprites.contains(o.Asset)) return failf("object {} references unknown sprite {}", i, quote(o.Asset));
      if (o.Variation != 0) {
        const auto family = sceneryVariants(o.Asset);
        // sceneryVariants gives no members for an asset that is not a base scenery asset, so any
        // nonzero Variation fails for it. The < 1 test runs first, so a negative value never
        // reaches the unsigned cast. With 3 members, Variation 2 picks family[1].
        if (o.Variation < 1 || static_cast<std::uint64_t>(o.Variation) > family.size()) {
          return failf("object {}: variation requires a base scenery asset and a value from 1 to {}", i, family.size());
        }
        const std::string& member = family[static_cast<std::size_t>(o.Variation - 1)];
        if (!d.Sprites.contains(member))
          return failf("object {}: variation references unknown sprite {}", i, quote(member));
      }
      // Size and Radius are bounded by the larger of Width and Height. Radius may be 0.
      if (!inside(o.X, o.Y) || !finite(o.Size) || !(o.Size > 0) || !(o.Size <= most) || !finite(o.Radius) ||
          !(o.Radius >= 0) || !(o.Radius <= most)) {
        return failf("object {} has invalid position, size, or radius", i);
      }
    }
    return {};
  }

  // The checks run in a fixed order and the first failure wins, so one area reports only one
  // broken rule.
  Status run(std::string_view id, const DefinitionPresence& present) const {
    // Matte regions are allowed only when floor reflections are on, and there may be at most 16.
    if (d.FloorMatteRegions.size() > 16 || (!d.FloorMatteRegions.empty() && !d.FloorReflections)) {
      return failf("invalid floor_matte_regions");
    }
    for (const auto& r : d.FloorMatteRegions) {
      if (!rectInArea(r)) return failf("invalid floor matte region");
    }
    if (d.FloorReflections && !(d.Interior && d.FloorBounds))
      return failf("floor_reflections requires interior floor_bounds");
    if (d.FloorBounds && !(d.Interior && rectInArea(*d.FloorBounds))) return failf("invalid floor_bounds");
    if (d.FormatVersion != 2) return failf("unsupported format_version {}", d.FormatVersion);
    // These flags come from decodeDefinition. A null collection decodes as empty, so only these
    // flags tell a missing key from an empty list.
    if (!present.objects || !present.landmarks || !present.sprites) {
      return failf("objects, landmarks, and sprites collections are required");
    }
    // The ID must equal the folder identifier that was asked for.
    if (d.ID != id || blank(d.Name) || d.AssetVersion < 1) return failf("invalid identity, name, or asset_version");
    // The area must be at least the fixed view in each axis and at most 1048576 world units.
    if (!finite(d.Width) || !finite(d.Height) || !(d.Width >= ViewWidth) || !(d.Height >= ViewHeight) ||
        d.Width > 1048576 || d.Height > 1048576) {
      return failf("dimensions must contain the fixed view and be at most 1048576 world pixels");
    }
    if (!inside(d.Spawn.X, d.Spawn.Y)) return failf("spawn outside area");
    if (d.SpriteAtlas && !d.Interior) return failf("sprite_atlas requires an interior area");
    for (const auto& [name, path] : d.Sprites) {
      // "wanderer" is refused as a sprite name even though it is a valid ID.
      if (!validAreaID(name) || name == "wanderer") return failf("invalid or reserved scenery asset {}", quote(name));
    }
    // These are pointers into d, not copies; they are only used while d is alive in this loop.
    std::vector<const std::string*> paths = {
        &d.Terrain.Grass, &d.Terrain.Dirt,     &d.Terrain.Stone,   &d.Masks.Dirt,       &d.Masks.Stone,
        &d.Masks.Water,   &d.Variations.Grass, &d.Variations.Dirt, &d.Variations.Stone, &d.SpriteCatalog,
    };
    if (d.SpriteAtlas) paths.push_back(&d.SpriteAtlas->Path);
    for (const auto& [name, path] : d.Sprites) paths.push_back(&path);
    for (const std::string* p : paths) {
      if (!localAsset(*p)) return failf("asset path {} must stay inside assets/", quote(*p));
    }
    if (auto s = groundPatches(); !s) return s;
    for (const auto& [key, m] : d.ShadowMasks) {
      if (!d.Sprites.contains(key) || !localAsset(m.Path)) return failf("invalid shadow mask for {}", quote(key));
      // Each bound must be finite and within 128 feet of the sprite.
      for (double v : m.BoundsFeet) {
        if (!finite(v) || std::fabs(v) > 128) return failf("{}: invalid shadow bounds", key);
      }
      if (!(m.BoundsFeet[0] < m.BoundsFeet[2]) || !(m.BoundsFeet[1] < m.BoundsFeet[3])) {
        return failf("{}: empty shadow bounds", key);
      }
    }

    if (d.Portals.size() > 64) return failf("portals exceeds 64");
    // The set is cleared and reused for residents, so a portal and a resident may share an ID.
    std::set<std::string, std::less<>> seen;
    for (const Portal& p : d.Portals) {
      // Name length is counted in bytes. Arrival is only checked as finite because it uses the
      // target area's coordinates.
      if (!validAreaID(p.ID) || seen.contains(p.ID) || blank(p.Name) || p.Name.size() > 64 || !inside(p.X, p.Y) ||
          !validAreaID(p.Area) || !finite(p.Arrival.X) || !finite(p.Arrival.Y)) {
        return failf("invalid portal {}", quote(p.ID));
      }
      seen.insert(p.ID);
      if (p.AutoEnter) {
        const auto& b = p.AutoEnter->Bounds;
        const auto& dir = p.AutoEnter->Direction;
        if (!inside(b[0], b[1]) || !inside(b[2], b[3]) || !(b[0] < b[2]) || !(b[1] < b[3]) ||
            (dir != "north" && dir != "south" && dir != "east" && dir != "west")) {
          return failf("invalid automatic doorway {}", quote(p.ID));
        }
        // All four corners must lie within 64 world units (4 feet) of the portal's position.
        for (double cx : {b[0], b[2]}) {
          for (double cy : {b[1], b[3]}) {
            if (!(base::distance(cx, cy, p.X, p.Y) <= 64))
              return failf("automatic doorway {} exceeds interaction reach", quote(p.ID));
          }
        }
      }
    }

    if (d.Residents.size() > 64) return failf("residents exceeds 64");
    seen.clear();
    for (std::size_t i = 0; i < d.Residents.size(); ++i) {
      const Resident& r = d.Residents[i];
      if (!validAreaID(r.ID) || seen.contains(r.ID) || blank(r.Name) || r.Name.size() > 64 || !inside(r.X, r.Y) ||
          r.Facing < 0 || r.Facing > 7 || !r.Appearance.Valid() || !(r.Outfit == r.Outfit.Normalized())) {
        return failf("resident {} invalid", i);
      }
      seen.insert(r.ID);
      // Dialogue may be at most 512 bytes, and if present it may not be blank. A talk point must
      // be inside the area and needs dialogue.
      if (r.Dialogue.size() > 512 || (!r.Dialogue.empty() && blank(r.Dialogue)) ||
          (r.TalkPoint && (!inside(r.TalkPoint->X, r.TalkPoint->Y) || r.Dialogue.empty()))) {
        return failf("resident {} invalid dialogue or talk point", i);
      }
    }

    // The plant cap is tested only after objects passes, so an invalid object is reported before
    // too many plants.
    std::size_t plants = 0;
    if (auto s = objects(plants); !s) return s;
    for (std::size_t i = 0; i < d.Landmarks.size(); ++i) {
      const Landmark& l = d.Landmarks[i];
      if (blank(l.Name) || !inside(l.X, l.Y)) return failf("landmark {} has invalid name or position", i);
    }
    if (plants > 256) return failf("forage exceeds 256 plants");
    if (d.Wildlife.size() > 256) return failf("wildlife exceeds 256 spawns");
    if (d.AmbientFish.size() > 32) return failf("ambient fish exceeds 32 placements");
    for (std::size_t i = 0; i < d.AmbientFish.size(); ++i) {
      const world::AmbientFish& f = d.AmbientFish[i];
      if (!inside(f.X, f.Y) || !finite(f.Length) || !(f.Length >= 8) || !(f.Length <= 48) || !finite(f.RoamRadius) ||
          !(f.RoamRadius >= 16) || !(f.RoamRadius <= 256) || !finite(f.Phase)) {
        return failf("ambient fish {} has invalid position, length, roam radius, or phase", i);
      }
      const Rect b = f.Bounds();
      // For a fish at (100,100) with R = 100 and Length = 20, the minimum corner is (-32,-32), so
      // this fails.
      if (!inside(b.MinX, b.MinY) || !inside(b.MaxX, b.MaxY)) return failf("ambient fish {} leaves area bounds", i);
    }
    for (std::size_t i = 0; i < d.Wildlife.size(); ++i) {
      const WildlifeSpawn& w = d.Wildlife[i];
      // Level is unsigned, so > 3 covers every level outside 0 to 3. A NaN roam radius passes this
      // test and is caught by the next one.
      if (w.Asset == "boar" && (w.RoamRadius > 128 || w.Level > 3)) {
        return failf("wildlife {}: boar requires level 1\u20133 (or default 0) and at most eight-foot roam radius", i);
      }
      // The roam radius must be from 40 to 1024, and facing from 0 to 7.
      if ((w.Asset != "rabbit" && w.Asset != "boar") || !inside(w.X, w.Y) || !finite(w.RoamRadius) ||
          !(w.RoamRadius >= 40) || !(w.RoamRadius <= 1024) || w.Facing < 0 || w.Facing > 7) {
        return failf("wildlife {} has invalid asset, position, roam radius, or facing", i);
      }
    }
    return {};
  }
};

}  // namespace

// The Checker keeps only a reference to d for the duration of this call.
Status validate(const Definition& d, std::string_view id, const DefinitionPresence& present) {
  return Checker{d}.run(id, present);
}

}  // namespace world
