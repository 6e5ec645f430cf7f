/*
 * Checks the frame assembly and the draw order without a window. The fixture builds a 4000 by 3000
 * area from the given objects and marks each of them visible. Each object gets bounds reaching
 * Size either side of X and Size above Y, a tint with red 0.5, and a 1000 by 800 cull rectangle.
 * items() reruns appendFrameItems into a fresh vector, so a test can change the inputs or the area
 * and assemble again. Each test then checks the items in the order they were appended.
 */
#include "game/client/render/draw_items.h"

#include <gtest/gtest.h>

#include "game/protocol/protocol.h"
#include "game/world/map.h"

namespace client {
namespace {

// The layer defaults to empty, which draws at layer 0 and is neither ground nor collision.
world::Object object(std::string asset, double x, double y, double size, std::string layer = "") {
  world::Object o;
  o.Asset = std::move(asset);
  o.X = x, o.Y = y, o.Size = size;
  o.Layer = std::move(layer);
  return o;
}

// An area of the objects, each with bounds of its size around it; every object visible.
struct fixture {
  world::Map area;
  std::vector<int> visible;
  std::vector<world::Rect> bounds;
  std::vector<engine::ColorScale> tints;
  // The spans in `in` point into this fixture's own vectors, so they stay valid only while those
  // vectors are not reallocated.
  frameItemInputs in;

  explicit fixture(std::vector<world::Object> objects) {
    area.Width = 4000, area.Height = 3000;
    area.Objects = std::move(objects);
    for (std::size_t i = 0; i < area.Objects.size(); ++i) {
      const world::Object& o = area.Objects[i];
      visible.push_back(static_cast<int>(i));
      // For "edge" at x 1050 with size 50 this gives {1000, 250, 1100, 300}, whose left side
      // touches the cull rectangle.
      bounds.push_back({o.X - o.Size, o.Y - o.Size, o.X + o.Size, o.Y});
      tints.push_back({0.5f, 1, 1, 1});
    }
    in.visible = visible;
    in.sceneryBounds = bounds;
    in.sceneryTints = tints;
    in.cull = {0, 0, 1000, 800};
  }
  std::vector<drawEntity> items() {
    std::vector<drawEntity> out;
    // The ground list is cleared first so that repeated calls do not pile up indices.
    ground.clear();
    appendFrameItems(area, in, out, ground);
    return out;
  }
  std::vector<int> ground;
};

TEST(FrameItems, ObjectsByLayerCullingAndGround) {
  // The indices run 0 collision, 1 fern, 2 rock, 3 tree, 4 banner, 5 edge. The tree's bounds, 4700
  // to 5300, lie wholly beyond the cull width of 1000.
  fixture f({object("collision-box", 100, 100, 50, "collision"), object("fern", 200, 200, 40, "ground"),
             object("rock", 300, 300, 60, "background"), object("tree", 5000, 300, 300),
             object("banner", 400, 100, 80, "foreground"), object("edge", 1050, 300, 50)});
  const auto items = f.items();
  EXPECT_EQ(f.ground, (std::vector<int>{1}));
  ASSERT_EQ(items.size(), 3u);  // the collision box never; the far tree culled
  EXPECT_EQ(items[0].asset, "rock");
  EXPECT_EQ(items[0].layer, -1);
  // Each item carries its object's tint, here a red of 0.5.
  EXPECT_EQ(items[0].tint.r, 0.5f);
  EXPECT_EQ(items[1].asset, "banner");
  EXPECT_EQ(items[1].layer, 1);
  // Bounds touching the cull rectangle count (1050 - 50 = 1000).
  EXPECT_EQ(items[2].asset, "edge");
  EXPECT_EQ(items[2].size, 50);
  EXPECT_EQ(items[2].id, 0u);
}

TEST(FrameItems, VendorsFiguresAndLabels) {
  world::Object stand = object("outfitter-stand", 100, 200, 150);
  stand.VendorID = "outfitter-1";
  stand.VendorKind = items::Merchant("outfitter");
  // Its bounds, 4850 to 5150, lie outside the cull rectangle, yet its vendor ID keeps it.
  world::Object produce = object("produce-stand", 5000, 200, 150);  // culled bounds, never culled
  produce.VendorID = "produce-1";
  produce.VendorKind = items::Merchant("produce");
  fixture f({stand, produce});
  f.in.nearbyVendorID = "outfitter-1";
  const auto items = f.items();
  // Each vendor yields a figure followed by its stand.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].asset, "vendor-wizard");
  EXPECT_EQ(items[0].x, 100);
  EXPECT_EQ(items[0].y, 184);
  EXPECT_EQ(items[0].size, 96);
  EXPECT_EQ(items[0].appearance, (appearance::State{1, 0, 6}));
  EXPECT_EQ(items[0].outfit, items::VendorOutfit("outfitter"));
  // The figure carries no nameplate; its stand gets the merchant's name plus " [E]" because its
  // vendor is the one in reach.
  EXPECT_TRUE(items[0].name.empty());
  EXPECT_EQ(items[1].asset, "outfitter-stand");
  EXPECT_EQ(items[1].name, "Woodland Outfitter [E]");
  EXPECT_EQ(items[2].asset, "vendor-ranger");
  EXPECT_EQ(items[2].y, 200);
  EXPECT_EQ(items[2].appearance, appearance::State{});
  // The produce vendor is not in reach, so its name has no suffix.
  EXPECT_EQ(items[3].name, "Produce Merchant");
}

TEST(FrameItems, ForagePlantsFadeAndLabel) {
  world::Object ripe = object("berry-blueberry", 100, 100, 40);
  ripe.ForageID = "b1";
  ripe.ForageFadeRemaining = 1.5;
  world::Object picked = object("berry-blueberry", 200, 100, 40);
  picked.ForageID = "b2";
  // A positive ForageRemaining makes this plant regrowing, so its ForageFadeRemaining of 2 is
  // ignored and its fade is 0.
  picked.ForageRemaining = 12;
  picked.ForageFadeRemaining = 2;
  fixture f({ripe, picked});
  f.in.nearbyPlantID = "b1";
  auto items = f.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].asset, "berry-blueberry");
  EXPECT_FLOAT_EQ(items[0].forageFade, 0.5f);
  EXPECT_EQ(items[0].name, "Blueberries [E] Pick");
  EXPECT_EQ(items[1].asset, "berry-blueberry-picked");
  EXPECT_EQ(items[1].forageFade, 0);
  EXPECT_TRUE(items[1].name.empty());
  // Moving the plant in reach moves the nameplate, which now reads as regrowing.
  f.in.nearbyPlantID = "b2";
  items = f.items();
  EXPECT_TRUE(items[0].name.empty());
  EXPECT_EQ(items[1].name, "Blueberries \u00b7 Regrowing");
  EXPECT_EQ(forageLabel("berry-cloud", false), " [E] Pick");
}

TEST(FrameItems, ResidentsAndEntities) {
  fixture f({});
  world::Resident ada;
  ada.ID = "ada";
  ada.Name = "Warden Ada";
  ada.X = 10, ada.Y = 20, ada.Facing = 3;
  ada.Appearance = {1, 3, 2};
  world::Resident bo = ada;
  bo.ID = "bo";
  bo.Name = "Bo";
  bo.Appearance = {0, 0, 0};
  f.area.Residents = {ada, bo};
  // The disarmed area makes the own player's effective weapon empty.
  f.area.ForceDisarmed = true;

  auto entity = [](std::uint64_t id, std::string asset, std::uint64_t level, std::string weapon = "") {
    protocol::Entity e;
    e.ID = id, e.Asset = std::move(asset), e.Level = level, e.Name = "Fen", e.Weapon = std::move(weapon);
    e.Health = {100, 100};
    return e;
  };
  std::vector<protocol::Entity> entities = {
      entity(7, "boar", 3), entity(8, "rabbit", 0), entity(1, "wanderer", 4, "woodland-spear"),
      entity(9, "wanderer", 0, "woodland-spear"), entity(10, "wizard", 2, "fishing-rod")};
  // Entity 10 has 0 of 100 health, so it is drawn as defeated.
  entities[4].Health = {0, 100};
  entities[4].Fishing = fishing::View{};
  // Only the boar has a displayed position; the others stay at the origin.
  std::unordered_map<std::uint64_t, position> positions{{7, {500, 600}}};
  f.in.entities = entities;
  f.in.positions = &positions;
  f.in.residentInReach = "bo";
  f.in.isSelf = [](std::uint64_t id) { return id == 1; };
  f.in.ownWeapon = "woodland-bow";
  f.in.ownOutfit = items::VendorOutfit("outfitter");
  // The lambda passes on the snapshot's fishing view, so only the defeated wizard has one, and the
  // assembly clears it.
  f.in.fishingOf = [](const protocol::Entity& e) { return e.Fishing; };
  const auto items = f.items();
  // The two residents come first, then the five entities in snapshot order.
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].asset, "vendor-wizard");
  EXPECT_EQ(items[0].name, "Warden Ada");
  EXPECT_EQ(items[0].facing, 3);
  EXPECT_EQ(items[0].size, 96);
  EXPECT_EQ(items[1].asset, "vendor-ranger");
  EXPECT_EQ(items[1].name, "Bo [E] Talk");

  EXPECT_DOUBLE_EQ(items[2].size, 37.44 * 1.3);  // a level-3 boar
  EXPECT_TRUE(items[2].name.empty());
  EXPECT_EQ(items[2].x, 500);
  EXPECT_EQ(items[2].y, 600);
  EXPECT_DOUBLE_EQ(items[3].size, 20);  // a level-0 rabbit
  EXPECT_EQ(items[3].x, 0);             // no displayed position yet

  EXPECT_EQ(items[4].name, "4 Fen");
  EXPECT_TRUE(items[4].self);
  EXPECT_EQ(items[4].weapon, "") << "the area disarms the own player";
  EXPECT_EQ(items[4].outfit, items::VendorOutfit("outfitter"));
  EXPECT_EQ(items[5].name, "Fen");
  EXPECT_EQ(items[5].weapon, "woodland-spear") << "others keep what the snapshot reports";
  EXPECT_FALSE(items[5].self);
  // Defeated: no weapon and no fishing view.
  EXPECT_EQ(items[6].weapon, "");
  EXPECT_FALSE(items[6].fishing.has_value());
  EXPECT_EQ(items[6].id, 10u);
  EXPECT_EQ(items[6].level, 2u);
}

// With the rows sorted, c comes first at layer -1 and d next at y 10. At y 50 come b and e with id
// 0 in their original order, then a with id 3, and f last at layer 1.
TEST(FrameItems, SortedByLayerThenYThenIdentityStably) {
  std::vector<drawEntity> items(6);
  const struct {
    int layer;
    double y;
    std::uint64_t id;
    const char* name;
  } rows[] = {{0, 50, 3, "a"}, {0, 50, 0, "b"}, {-1, 900, 0, "c"}, {0, 10, 0, "d"}, {0, 50, 0, "e"}, {1, 0, 0, "f"}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].layer = rows[i].layer, items[i].y = rows[i].y, items[i].id = rows[i].id, items[i].name = rows[i].name;
  }
  sortDrawItems(items);
  std::string order;
  for (const drawEntity& e : items) order += e.name;
  EXPECT_EQ(order, "cdbeaf");
}

}  // namespace
}  // namespace client
