#pragma once
// Fixtures shared by the world package's tests: a valid definition that exercises every
// collection, and maps built straight from a definition with a drawn water mask.

#include <functional>

#include "game/world/definition.h"
#include "game/world/internal.h"
#include "game/world/map.h"

namespace world::testing {

// A valid outdoor definition of 4096 by 4096 with one of everything: a tree, a fern, a
// berry plant, a vendor, a portal with an automatic doorway, a resident with a talk point,
// a rabbit and a boar, a fish, a ground patch and a shadow mask.
inline Definition validDefinition(std::string id = "test-area") {
  Definition d;
  d.FormatVersion = 2;
  d.ID = id;
  d.Name = "Test Area";
  d.AssetVersion = 1;
  d.Width = 4096;
  d.Height = 4096;
  d.Spawn = {2048, 2048};
  d.Terrain = {"assets/terrain/grass.png", "assets/terrain/dirt.png", "assets/terrain/stone.png"};
  d.Masks = {"assets/masks/dirt.png", "assets/masks/stone.png", "assets/masks/water.png"};
  d.Variations = {"assets/variation/grass.png", "assets/variation/dirt.png", "assets/variation/stone.png"};
  d.SpriteCatalog = "assets/sprites.json";
  for (const char* s : {"tree", "fern", "fern-2", "berry-blueberry", "berry-blueberry-picked", "stall", "rock"}) {
    d.Sprites[s] = std::string("assets/sprites/") + s + ".png";
  }
  d.Landmarks = {{"Old Oak", 1000, 1000}};
  Object tree;
  tree.Asset = "tree";
  tree.X = 1000;
  tree.Y = 1200;
  tree.Size = 400;
  tree.Radius = 20;
  Object fern;
  fern.Asset = "fern";
  fern.X = 1500;
  fern.Y = 1500;
  fern.Size = 60;
  fern.Variation = 0;
  Object berry;
  berry.Asset = "berry-blueberry";
  berry.ForageID = "bush-1";
  berry.X = 2200;
  berry.Y = 2000;
  berry.Size = 48;
  Object stall;
  stall.Asset = "stall";
  stall.VendorID = "grocer";
  stall.VendorKind = items::Merchant("produce");
  stall.X = 2600;
  stall.Y = 2600;
  stall.Size = 200;
  stall.Radius = 40;
  d.Objects = {tree, fern, berry, stall};
  Portal door;
  door.ID = "door";
  door.Name = "Cottage Door";
  door.X = 3000;
  door.Y = 3000;
  door.Area = "cottage";
  door.Arrival = {500, 500};
  door.AutoEnter = PortalApproach{{2980, 2980, 3020, 3020}, "north"};
  d.Portals = {door};
  Resident r;
  r.ID = "mira";
  r.Name = "Mira";
  r.X = 1800;
  r.Y = 1800;
  r.Facing = 0;
  r.Dialogue = "Fine weather.";
  r.TalkPoint = Point{1800, 1900};
  r.Outfit[0] = "805537";
  d.Residents = {r};
  d.Wildlife = {{0, "rabbit", 3000, 1000, 200, 2}, {2, "boar", 3200, 1200, 128, 4}};
  d.AmbientFish = {{500, 3500, 24, 64, 0.5}};
  d.GroundPatchAssets["moss"] = {"assets/patches/moss.png", "grass"};
  d.GroundPatches = {{"moss", 1200, 1300, 256, 0.8}};
  d.ShadowMasks["tree"] = {"assets/shadows/tree.png", {-10, -4, 10, 4}};
  return d;
}

// An interior variant of the valid definition: floor bounds, reflections and a matte region.
inline Definition validInterior() {
  Definition d = validDefinition();
  d.Interior = true;
  d.FloorReflections = true;
  d.FloorBounds = Bounds4{100, 100, 4000, 4000};
  d.FloorMatteRegions = {{200, 200, 400, 400}};
  return d;
}

// A 1024 by 1024 grey mask filled with v.
inline base::Gray filledMask(std::uint8_t v) {
  base::Gray g(base::Rectangle{0, 0, 1024, 1024});
  std::fill(g.Pix.begin(), g.Pix.end(), v);
  return g;
}

// Sets the mask pixels of the world rectangle [x0, x1) by [y0, y1) (mapped onto an area of
// width by height) to v.
inline void paintMask(base::Gray& g, double width, double height, double x0, double y0, double x1, double y1,
                      std::uint8_t v) {
  const int px0 = static_cast<int>(x0 / width * 1024), px1 = static_cast<int>(x1 / width * 1024);
  const int py0 = static_cast<int>(y0 / height * 1024), py1 = static_cast<int>(y1 / height * 1024);
  for (int y = std::max(py0, 0); y < std::min(py1, 1024); ++y) {
    for (int x = std::max(px0, 0); x < std::min(px1, 1024); ++x) g.Pix[g.PixOffset(x, y)] = v;
  }
}

// A bare definition of an open meadow of w by h holding the objects.
inline Definition meadow(double w = 4096, double h = 4096, std::vector<Object> objects = {}) {
  Definition d;
  d.FormatVersion = 2;
  d.ID = "meadow";
  d.Name = "Meadow";
  d.Width = w;
  d.Height = h;
  d.Objects = std::move(objects);
  for (const auto& o : d.Objects) d.Sprites[o.Asset] = "assets/" + o.Asset + ".png";
  return d;
}

// A map of the definition without images but a dry water mask (or the one given).
inline Map mapOf(const Definition& d, base::Gray water = filledMask(0)) {
  Map m = mapBuilder::assemble(d, nullptr);
  m.Water = std::move(water);
  return m;
}

// An object with a collision circle.
inline Object circle(std::string asset, double x, double y, double radius) {
  Object o;
  o.Asset = std::move(asset);
  o.X = x;
  o.Y = y;
  o.Size = 64;
  o.Radius = radius;
  return o;
}

// An object with a collision box given as offsets from its position.
inline Object box(std::string asset, double x, double y, Bounds4 bounds) {
  Object o;
  o.Asset = std::move(asset);
  o.X = x;
  o.Y = y;
  o.Size = 64;
  o.CollisionBounds = bounds;
  return o;
}

}  // namespace world::testing
