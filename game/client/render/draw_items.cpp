/*
 * Turns an area's visible objects, its residents and the latest snapshot's entities into
 * drawEntity items, then orders them back to front. appendFrameItems walks the visible indices and
 * drops collision objects. It sends ground objects to a separate list and culls the other
 * non-vendor objects against the cull rectangle. It pushes a vendor figure just before each
 * vendor's stand, then adds residents and then entities, using displayed positions and the own
 * player's inventory. The small helpers map layer names, vendor kinds, berry assets and resident
 * models to layers, assets, looks and labels.
 */
#include "game/client/render/draw_items.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/client/render/renderer.h"
#include "game/items/trade.h"
#include "game/protocol/protocol.h"
#include "game/world/map.h"

namespace client {

// Any other name, including the empty layer, draws at 0.
int objectDrawLayer(std::string_view layer) {
  if (layer == "background") return -1;
  if (layer == "foreground") return 1;
  return 0;
}

// Every kind but "outfitter", the empty kind included, gets the ranger figure.
std::string_view vendorAsset(std::string_view kind) { return kind == "outfitter" ? "vendor-wizard" : "vendor-ranger"; }

appearance::State vendorAppearance(std::string_view kind) {
  if (kind == "outfitter") return {1, 0, 6};
  return {};
}

// Only these three berry assets name a kind; any other asset leaves the label as the bare suffix,
// so "berry-cloud" gives " [E] Pick".
std::string forageLabel(std::string_view asset, bool regrowing) {
  std::string_view kind;
  if (asset == "berry-blueberry") kind = "blueberry";
  if (asset == "berry-raspberry") kind = "raspberry";
  if (asset == "berry-blackberry") kind = "blackberry";
  std::string label = kind.empty() ? std::string() : std::string(items::Define(kind).Name);
  label += regrowing ? " \u00b7 Regrowing" : " [E] Pick";
  return label;
}

// Model 0 and any unlisted model fall back to "ranger", so a resident of appearance {0, 0, 0} is
// drawn as "vendor-ranger".
std::string_view residentClass(std::uint8_t model) {
  if (model == 1) return "wizard";
  if (model == 2) return "rogue";
  return "ranger";
}

void appendFrameItems(const world::Map& area, const frameItemInputs& in, std::vector<drawEntity>& items,
                      std::vector<int>& groundObjects) {
  for (int i : in.visible) {
    // Negative or out-of-range indices are skipped rather than trusted.
    if (i < 0 || static_cast<std::size_t>(i) >= area.Objects.size()) continue;
    const auto k = static_cast<std::size_t>(i);
    const world::Object& o = area.Objects[k];
    if (o.Layer == "collision") continue;
    if (o.Layer == "ground") {
      groundObjects.push_back(i);
      continue;
    }
    // Vendor stands are never culled here.
    if (o.VendorID.empty() && (k >= in.sceneryBounds.size() || !drawBoundsIntersect(in.sceneryBounds[k], in.cull))) {
      continue;
    }
    const bool forage = !o.ForageID.empty();
    const bool regrowing = forage && o.ForageRemaining > 0;
    std::string label;
    // Only the plant whose ForageID matches the one in reach gets a nameplate; the rest stay
    // unlabelled.
    if (forage && o.ForageID == in.nearbyPlantID) label = forageLabel(o.Asset, regrowing);
    std::string asset = regrowing ? o.Asset + "-picked" : o.Asset;
    const int layer = objectDrawLayer(o.Layer);
    // The figure is pushed before its stand and keeps layer 0 and id 0, so the stable sort leaves
    // it ahead of a stand with the same y.
    if (!o.VendorID.empty()) {
      drawEntity figure;
      figure.asset = std::string(vendorAsset(o.VendorKind.Kind));
      figure.appearance = vendorAppearance(o.VendorKind.Kind);
      figure.outfit = items::VendorOutfit(o.VendorKind.Kind);
      figure.x = o.X;
      // Only the outfitter's figure stands 16 higher: a stand at y 200 puts it at 184.
      figure.y = o.Asset == "outfitter-stand" ? o.Y - 16 : o.Y;
      figure.size = 96;
      items.push_back(std::move(figure));
      // The vendor's name replaces any forage label on the stand.
      label = std::string(o.VendorKind.Name());
      if (o.VendorID == in.nearbyVendorID) label += " [E]";
    }
    drawEntity item;
    item.layer = layer;
    item.asset = std::move(asset);
    item.name = std::move(label);
    item.x = o.X;
    item.y = o.Y;
    item.size = o.Size;
    if (k < in.sceneryTints.size()) item.tint = in.sceneryTints[k];
    // A ripe plant fades by ForageFadeRemaining over 3, so 1.5 gives 0.5; regrowing plants and
    // plain scenery get 0.
    item.forageFade = forage && !regrowing ? static_cast<float>(o.ForageFadeRemaining) / 3.0f : 0.0f;
    items.push_back(std::move(item));
  }

  for (const world::Resident& r : area.Residents) {
    drawEntity item;
    item.asset = "vendor-" + std::string(residentClass(r.Appearance.Model));
    item.appearance = r.Appearance;
    item.outfit = r.Outfit;
    item.x = r.X;
    item.y = r.Y;
    item.facing = static_cast<int>(r.Facing);
    item.size = 96;
    item.name = r.Name;
    // The suffix needs a resident in reach whose identifier equals this one.
    if (in.residentInReach && *in.residentInReach == r.ID) item.name += " [E] Talk";
    items.push_back(std::move(item));
  }

  for (const protocol::Entity& e : in.entities) {
    drawEntity item;
    // Entities without a displayed position stay at 0, 0.
    if (in.positions != nullptr) {
      if (auto p = in.positions->find(e.ID); p != in.positions->end()) item.x = p->second.X, item.y = p->second.Y;
    }
    if (e.Asset == "rabbit" || e.Asset == "boar") {
      // Wildlife is sized by level and gets no nameplate: a level-3 boar is 37.44 × BoarScale(3).
      item.size = e.Asset == "rabbit" ? 20 * world::RabbitScale(e.Level) : 37.44 * world::BoarScale(e.Level);
    } else {
      item.size = 96;
      // Level 0 shows the bare name; level 4 "Fen" shows "4 Fen".
      item.name = e.Level > 0 ? fmt::format("{} {}", e.Level, e.Name) : e.Name;
    }
    item.self = in.isSelf && in.isSelf(e.ID);
    item.weapon = e.Weapon;
    item.outfit = e.Outfit;
    if (item.self) {
      // The own player shows the inventory's weapon through the area, which can disarm it, and the
      // inventory's outfit in place of the snapshot's.
      item.weapon = area.EffectiveWeapon(in.ownWeapon);
      item.outfit = in.ownOutfit;
    }
    if (in.fishingOf) item.fishing = in.fishingOf(e);
    item.health = e.Health;
    // This check must follow the health assignment; a defeated figure drops both its weapon and
    // its fishing view.
    if (item.defeated()) {
      item.weapon.clear();
      item.fishing.reset();
    }
    item.appearance = e.Appearance;
    item.level = e.Level;
    item.id = e.ID;
    item.asset = e.Asset;
    items.push_back(std::move(item));
  }
}

void sortDrawItems(std::vector<drawEntity>& items) {
  // The sort is stable, so items equal in layer, y and id keep their append order.
  std::stable_sort(items.begin(), items.end(), [](const drawEntity& a, const drawEntity& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.y != b.y) return a.y < b.y;
    return a.id < b.id;
  });
}

}  // namespace client
