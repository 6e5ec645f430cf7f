/*
 * Table-driven checks of the targeting and reach queries on maps built with the world_testing
 * helpers. The player stands at (1000, 1000), or at (1000, 2000) facing east for the bow. Expected
 * values are worked from the reach, cone, entry-point and sampling rules, and the NaN, infinity
 * and bad-facing checks after each table expect empty results. The forage test also edits plants
 * through the non-const overloads and checks that a copied Map keeps its own plants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/world/world_testing.h"

using namespace world;
using world::testing::box;
using world::testing::circle;
using world::testing::filledMask;
using world::testing::mapOf;
using world::testing::meadow;
using world::testing::paintMask;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Facing indices: 0 points along +y and 2 along +x.
constexpr int South = 0, East = 2;
// An ID with the top bit set, which as an unsigned value is larger than any small ID, so the tie
// must still go to 7.
constexpr std::uint64_t Wild = std::uint64_t{1} << 63;

// Arguments are ID, position and radius, then velocity, which defaults to still.
Body body(std::uint64_t id, double x, double y, double r, double vx = 0, double vy = 0) {
  return {id, x, y, r, vx, vy};
}

}  // namespace

TEST(Spear, Targets) {
  const Map open = mapOf(meadow());
  // A small tree right in front of (1000, 1000) facing south.
  const Map wooded = mapOf(meadow(4096, 4096, {circle("tree", 1000, 1030, 8)}));
  // 1074 is the 64 reach plus radius 10. Both tie bodies lie √2600 away. Fleeing at 100 gives 64 −
  // 0.1875·100 − 2 = 43.25, which with radius 5 reaches exactly 1048.25, and a NaN velocity falls
  // back to 48.
  struct Case {
    const char* name;
    const Map* map;
    bool approach;
    int facing;
    std::vector<Body> bodies;
    // Expected ID, where 0 means no target.
    std::uint64_t want;
  } cases[] = {
      {"at reach plus radius", &open, false, South, {body(1, 1000, 1074, 10)}, 1},
      {"a hair beyond", &open, false, South, {body(1, 1000, 1074.001, 10)}, 0},
      {"behind", &open, false, South, {body(1, 1000, 990, 10)}, 0},
      {"outside the cone", &open, false, South, {body(1, 1040, 1040, 5)}, 0},
      {"cone widened by the radius", &open, false, South, {body(1, 1030, 1040, 15)}, 1},
      {"nearest wins", &open, false, South, {body(1, 1000, 1060, 5), body(2, 1000, 1040, 5)}, 2},
      {"tie: lower ID", &open, false, South, {body(5, 1010, 1050, 5), body(3, 990, 1050, 5)}, 3},
      {"tie: top bit is larger", &open, false, South, {body(Wild, 1010, 1050, 5), body(7, 990, 1050, 5)}, 7},
      {"east", &open, false, East, {body(1, 1070, 1000, 10), body(2, 1000, 1030, 5)}, 1},
      {"behind a tree, the next visible body",
       &wooded,
       false,
       South,
       {body(1, 1000, 1045, 10), body(2, 1025, 1050, 10)},
       2},
      {"without the tree the nearer one", &open, false, South, {body(1, 1000, 1045, 10), body(2, 1025, 1050, 10)}, 1},
      {"approach reach 48", &open, true, South, {body(1, 1000, 1053, 5)}, 1},
      {"fleeing: reach 43.25", &open, true, South, {body(1, 1000, 1048.25, 5, 0, 100)}, 1},
      {"fleeing: a hair beyond", &open, true, South, {body(1, 1000, 1048.26, 5, 0, 100)}, 0},
      {"approaching keeps 48", &open, true, South, {body(1, 1000, 1053, 5, 0, -100)}, 1},
      {"NaN velocity ignored", &open, true, South, {body(1, 1000, 1053, 5, kNaN, 0)}, 1},
      {"NaN body", &open, false, South, {body(1, kNaN, 1040, 5)}, 0},
      {"facing 8", &open, false, 8, {body(1, 1000, 1040, 5)}, 0},
      {"facing -1", &open, false, -1, {body(1, 1000, 1040, 5)}, 0},
  };
  for (const auto& c : cases) {
    const Body got = c.approach ? c.map->SpearApproachTarget(1000, 1000, c.facing, c.bodies)
                                : c.map->SpearTarget(1000, 1000, c.facing, c.bodies);
    EXPECT_EQ(got.ID, c.want) << c.name;
  }
  const std::vector<Body> one = {body(1, 1000, 1040, 5)};
  EXPECT_EQ(open.SpearTarget(kNaN, 1000, South, one).ID, 0u);
  EXPECT_EQ(open.SpearTarget(1000, kInf, South, one).ID, 0u);
  // Compares the entire Body, not only its ID.
  EXPECT_EQ(open.SpearTarget(1000, 1000, South, one), one[0]);  // the whole body
}

TEST(Bow, TargetsAndImpacts) {
  const Map open = mapOf(meadow());
  // A rock from x 1100 to 1140 across the flight line y = 2000.
  const Map rocky = mapOf(meadow(4096, 4096, {box("rock", 1100, 2000, {0, -30, 40, 30})}));
  // The hit at 1090 is 1100 minus radius 10. The grazing rows sit 11.5 and 12.5 off the line
  // against 10 + 2. The tie bodies lie 3 off the line with radius 5, so both enter at 100 − 4. A
  // body at 1209 enters at 199 ≤ 200, and the rock stops the flight 2 units before its face at
  // 1100.
  struct Case {
    const char* name;
    const Map* map;
    std::vector<Body> bodies;
    double range;
    std::uint64_t want;
    double wantX, wantY;
  } cases[] = {
      {"entering a body", &open, {body(1, 1100, 2000, 10)}, 200, 1, 1090, 2000},
      {"passing 1.5 outside still hits", &open, {body(1, 1100, 2011.5, 10)}, 200, 1, 1100, 2000},
      {"passing 2.5 outside misses", &open, {body(1, 1100, 2012.5, 10)}, 200, 0, 1200, 2000},
      {"first along the flight",
       &open,
       {body(2, 1150, 2000, 10), body(1, 1120, 2005, 10)},
       200,
       1,
       1120 - std::sqrt(75.0),
       2000},
      {"tie: lower ID", &open, {body(4, 1100, 2003, 5), body(3, 1100, 1997, 5)}, 200, 3, 1096, 2000},
      {"beyond the range", &open, {body(1, 1215, 2000, 10)}, 200, 0, 1200, 2000},
      {"entry within the range", &open, {body(1, 1209, 2000, 10)}, 200, 1, 1199, 2000},
      {"behind", &open, {body(1, 990, 2000, 10)}, 200, 0, 1200, 2000},
      {"body behind a rock", &rocky, {body(1, 1160, 2000, 10)}, 200, 0, 1098, 2000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.map->BowTarget(1000, 2000, East, c.bodies, c.range).ID, c.want) << c.name;
    const Impact got = c.map->BowImpact(1000, 2000, East, c.bodies, c.range);
    EXPECT_EQ(got.Hit.ID, c.want) << c.name;
    // Stopped by the rock: the last clear point of eight halvings, within range/(n*256).
    const double tolerance = c.map == &rocky ? 200.0 / (25 * 256) : 1e-9;
    EXPECT_NEAR(got.At.X, c.wantX, tolerance) << c.name;
    // Bisection returns the last clear point, so the impact never passes the expected edge.
    EXPECT_LE(got.At.X, c.wantX + 1e-9) << c.name;
    EXPECT_NEAR(got.At.Y, c.wantY, 1e-9) << c.name;
  }
  const std::vector<Body> one = {body(1, 1100, 2000, 10)};
  // Each tuple is shooter x, range and facing: a NaN position, a zero, negative, infinite or NaN
  // range, and facing 9 are all rejected.
  for (auto [x, range, facing] : {std::tuple{kNaN, 200.0, East},
                                  {1000.0, 0.0, East},
                                  {1000.0, -5.0, East},
                                  {1000.0, kInf, East},
                                  {1000.0, kNaN, East},
                                  {1000.0, 200.0, 9}}) {
    EXPECT_EQ(open.BowTarget(x, 2000, facing, one, range).ID, 0u);
    const Impact none = open.BowImpact(x, 2000, facing, one, range);
    EXPECT_EQ(none.Hit.ID, 0u);
    // Rejected input gives the default Impact at (0, 0).
    EXPECT_EQ(none.At, (Point{0, 0}));
  }
}

namespace {

// Water south of y = 1000 + begin (shallow, 200) and deep (255) from y = 1000 + deep.
base::Gray shore(double begin, double deep, double end = 4096) {
  // Starts dry, paints the shallow band, then paints deep water over its far part; each band
  // starts 4 units before its named depth.
  base::Gray g = filledMask(0);
  paintMask(g, 4096, 4096, 0, 1000 + begin - 4, 4096, end, 200);
  paintMask(g, 4096, 4096, 0, 1000 + deep - 4, 4096, end, 255);
  return g;
}

}  // namespace

TEST(Fishing, WaterAhead) {
  // shore(40, 100) meets water at step 40, so deep water must lie at least max(128, 104) ahead,
  // giving 1128. shore(96, 96) needs 160, and a shore at 104 is past 96. shore(40, 100, 1100)
  // turns dry at step 104, and the two rocks put scenery on the samples at 80 and 24.
  struct Case {
    const char* name;
    base::Gray water;
    std::vector<Object> objects;
    std::optional<Point> want;
  } cases[] = {
      {"shore at 40, deep from 100", shore(40, 100), {}, Point{1000, 1128}},
      {"deep at once", shore(24, 24), {}, Point{1000, 1128}},
      {"shore at 96, deep", shore(96, 96), {}, Point{1000, 1160}},
      {"shore at 104", shore(104, 104), {}, std::nullopt},
      {"only shallow", shore(40, 4000), {}, std::nullopt},
      {"dry again after the shore", shore(40, 100, 1100), {}, std::nullopt},
      {"a rock in the water", shore(40, 100), {circle("rock", 1000, 1080, 4)}, std::nullopt},
      {"dry land blocked ahead", shore(40, 100), {circle("rock", 1000, 1024, 4)}, std::nullopt},
  };
  for (auto& c : cases) {
    // Each case builds its own map and moves its mask into it.
    const Map m = mapOf(meadow(4096, 4096, c.objects), std::move(c.water));
    EXPECT_EQ(m.FishingWater(1000, 1000, South), c.want) << c.name;
  }
  const Map m = mapOf(meadow(), shore(40, 100));
  EXPECT_EQ(m.FishingWater(1000, 1000, 8), std::nullopt);
  EXPECT_EQ(m.FishingWater(kNaN, 1000, South), std::nullopt);
  EXPECT_EQ(m.FishingWater(1000, 1050, South), std::nullopt);  // the angler stands in water
  const Map edge = mapOf(meadow(4096, 4096), shore(40, 100));
  EXPECT_EQ(edge.FishingWater(1000, 1000, 4), std::nullopt);  // north runs out of the area
}

TEST(Fishing, ChargedCast) {
  const Map m = mapOf(meadow(), shore(40, 100));
  const Map rocky = mapOf(meadow(4096, 4096, {circle("rock", 1000, 1250, 6)}), shore(40, 100));
  const Map dry = mapOf(meadow());
  // With the fishing point 128 ahead, the target lies 128 + 256·power ahead, so power 0.5 gives
  // 1256. The rock at 1250 sits on the 8-unit walk of a full cast, and a dry map aims from 128 but
  // is never valid.
  struct Case {
    const char* name;
    const Map* map;
    double power;
    Point want;
    bool valid;
  } cases[] = {
      {"power 0 at the fishing point", &m, 0, {1000, 1128}, true},
      {"power 1 at 384", &m, 1, {1000, 1384}, true},
      {"half way", &m, 0.5, {1000, 1256}, true},
      {"power above 1 is clamped", &m, 7, {1000, 1384}, true},
      {"NaN power counts as 0", &m, kNaN, {1000, 1128}, true},
      {"a rock in the deep water", &rocky, 1, {1000, 1384}, false},
      {"no water: aimed from 128", &dry, 1, {1000, 1384}, false},
      {"no water, no power", &dry, 0, {1000, 1128}, false},
  };
  for (const auto& c : cases) {
    const Cast got = c.map->FishingWaterForCast(1000, 1000, South, c.power);
    EXPECT_NEAR(got.At.X, c.want.X, 1e-9) << c.name;
    EXPECT_NEAR(got.At.Y, c.want.Y, 1e-9) << c.name;
    EXPECT_EQ(got.Valid, c.valid) << c.name;
  }
  // A NaN position finds no fishing water, so the cast is invalid.
  EXPECT_FALSE(m.FishingWaterForCast(kNaN, 1000, South, 1).Valid);
  // Facing 12 is not a valid facing, so FishingWater finds nothing and the cast is invalid.
  EXPECT_FALSE(m.FishingWaterForCast(1000, 1000, 12, 1).Valid);
}

TEST(Reach, BerryPlants) {
  Object a = circle("berry-blueberry", 1000, 1050, 0);
  a.ForageID = "south";
  Object b = circle("berry-blueberry", 1000, 960, 0);
  b.ForageID = "north";
  Object c = circle("berry-blueberry", 1000, 1100, 0);
  c.ForageID = "far";
  base::Gray water = filledMask(0);
  paintMask(water, 4096, 4096, 900, 980, 1100, 990, 255);  // a ditch between the player and "north"
  Map m = mapOf(meadow(4096, 4096, {circle("tree", 500, 500, 10), a, b, c}), std::move(water));
  // Object 0, the tree, has no ForageID, so the plants are the objects at indices 1 to 3, in
  // order.
  ASSERT_EQ(m.ForagePlants, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(m.ForagePlant(0).ForageNetID, 1u);
  EXPECT_EQ(m.ForagePlant(2).ForageNetID, 3u);

  // "north" is nearer at 40 but the ditch lies on its line, so the clear "south" plant 50 away
  // wins.
  const Object* any = m.ForageInReach("", 1000, 1000);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->ForageID, "south");
  EXPECT_EQ(m.ForageInReach("north", 1000, 1000), nullptr);  // across water
  EXPECT_EQ(m.ForageInReach("far", 1000, 1000), nullptr);    // beyond 64
  EXPECT_EQ(m.ForageInReach("", kNaN, 1000), nullptr);
  // The non-const overload hands back a writable pointer into Objects.
  m.ForageInReach("south", 1000, 1000)->ForageRemaining = 30;
  EXPECT_EQ(m.Objects[1].ForageRemaining, 30);

  int visited = 0;
  // The rectangle covers the whole area, so each plant is visited exactly once.
  m.VisitForage(Rect{0, 0, 4096, 4096}, [&](Object& plant) {
    plant.ForageFadeRemaining = 2;
    ++visited;
  });
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(m.Objects[0].ForageFadeRemaining, 0);  // the tree is no plant

  // A copy keeps its own plants.
  Map copy = m;
  copy.ForagePlant(0).ForageRemaining = 0;
  EXPECT_EQ(m.ForagePlant(0).ForageRemaining, 30);
  // The copy's lookup returns a pointer into its own Objects, not the original's.
  EXPECT_EQ(copy.ForageInReach("", 1000, 1000), &copy.Objects[1]);
}

TEST(Reach, PortalsResidentsVendors) {
  Definition d = meadow();
  Portal p1{"east-door", "East", 1040, 1000, "cottage", {1, 1}, PortalApproach{{990, 990, 1010, 1010}, "east"}};
  Portal p2{"south-door", "South", 1000, 1040, "cave", {1, 1}, std::nullopt};
  Portal p3{"far-door", "Far", 1000, 1065, "cave", {1, 1}, std::nullopt};
  d.Portals = {p1, p2, p3};
  Resident near;
  near.ID = "near";
  near.Dialogue = "Hello.";
  near.X = 1000;
  near.Y = 920;
  near.TalkPoint = Point{3000, 3000};
  Resident quiet = near;
  quiet.ID = "quiet";
  quiet.Dialogue.clear();
  quiet.Y = 990;
  // quiet stands only 10 away but has no dialogue, so it is skipped.
  d.Residents = {quiet, near};
  Object v1 = circle("stall", 1000, 1100, 40);
  v1.VendorID = "first";
  Object v2 = circle("stall", 1100, 1000, 40);
  v2.VendorID = "second";
  d.Objects = {v1, v2};
  d.Sprites["stall"] = "assets/stall.png";
  const Map m = mapOf(d);

  // south-door and east-door both stand 40 away, and far-door at 65 is past 64.
  auto portal = m.PortalInReach("", 1000, 1000);
  ASSERT_TRUE(portal);
  EXPECT_EQ(portal->ID, "south-door");  // equal distance: the later portal
  EXPECT_EQ(m.PortalInReach("east-door", 1000, 1000)->ID, "east-door");
  EXPECT_FALSE(m.PortalInReach("far-door", 1000, 1000));
  EXPECT_FALSE(m.PortalInReach("", kNaN, 1000));

  // The position is inside the east door's box (990–1010) while moving along +x, and PortalInReach
  // then finds east-door 40 away.
  EXPECT_EQ(m.AutoPortalAt(1000, 1000, 1, 0)->ID, "east-door");
  EXPECT_FALSE(m.AutoPortalAt(1000, 1000, 0, 1));  // dx = 0 never matches an east door
  EXPECT_FALSE(m.AutoPortalAt(1000, 1000, -1, 0));
  EXPECT_FALSE(m.AutoPortalAt(1020, 1000, 1, 0));  // outside the doorway's bounds
  EXPECT_FALSE(m.AutoPortalAt(1000, 1000, kInf, 0));

  auto resident = m.ResidentInReach(1000, 1000);  // 80 away, the talk point far off
  ASSERT_TRUE(resident);
  EXPECT_EQ(resident->ID, "near");
  EXPECT_FALSE(m.ResidentInReach(1000, 1003));           // 83 away
  EXPECT_EQ(m.ResidentInReach(3000, 3050)->ID, "near");  // by the talk point
  EXPECT_FALSE(m.ResidentInReach(kNaN, 0));

  auto vendor = m.VendorInReach("", 1000, 1000);  // both footprints 60 away: the earlier
  ASSERT_TRUE(vendor);
  EXPECT_EQ(vendor->VendorID, "first");
  EXPECT_EQ(m.VendorInReach("second", 1000, 1000)->VendorID, "second");
  // Far beyond 64 from both stall footprints.
  EXPECT_FALSE(m.VendorInReach("", 1000, 1300));
  EXPECT_FALSE(m.VendorInReach("", 1000, kNaN));
}

TEST(Reach, ResidentLineStopsShortOfTheBody) {
  Definition d = meadow(4096, 4096, {circle("post", 1000, 1070, 1)});
  Resident r;
  r.ID = "behind-post";
  r.Dialogue = "Hm.";
  r.X = 1000;
  r.Y = 1080;
  d.Residents = {r};
  // The post stands 10 units before the resident, inside the 19 units left unchecked.
  EXPECT_TRUE(mapOf(d).ResidentInReach(1000, 1000));
  // At 80 away the line walks only 80 − 19 = 61 units, to y 1061; a post at 1050 falls inside that
  // walk and blocks it.
  d.Objects[0].Y = 1050;
  EXPECT_FALSE(mapOf(d).ResidentInReach(1000, 1000));
}
