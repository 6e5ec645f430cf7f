/*
 * Tests the map's walkability, mask sampling, stepped movement with sliding, line sampling, body
 * sweeps, view rectangles, visible-object lookup and the BlockMap grid. Each map is built by the
 * world_testing helpers: meadow gives the area size and scenery, and mapOf adds an optional water
 * mask. Most tests are tables of named cases whose expected numbers follow from the geometry, with
 * non-finite inputs checked alongside ordinary ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/world/blockmap.h"
#include "game/world/world_testing.h"

using namespace world;
using world::testing::box;
using world::testing::circle;
using world::testing::filledMask;
using world::testing::mapOf;
using world::testing::meadow;
using world::testing::paintMask;

namespace {
// Non-finite inputs shared by the cases that check every query rejects them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// The bounds are inclusive: at x = 18 a radius-18 circle just fits, and at 17.999 it does not. The
// tree's limit is 20 + 18 = 38, and exact touching passes. The rock box spans x 1490..1530, so at
// 1540 the footprint is 10 away, which is less than 18.
TEST(Walkability, EdgesWaterAndFootprints) {
  base::Gray water = filledMask(0);
  paintMask(water, 4096, 4096, 2000, 0, 2400, 4096, 255);  // a river
  const Map m = mapOf(meadow(4096, 4096,
                             {circle("tree", 1000, 1000, 20), box("rock", 1500, 1500, {-10, -5, 30, 5}),
                              circle("flower", 1200, 1200, 0)}),
                      std::move(water));
  struct Case {
    const char* name;
    double x, y, r;
    bool want;
  } cases[] = {
      {"touching the west edge", 18, 500, 18, true},
      {"past the west edge", 17.999, 500, 18, false},
      {"touching the south edge", 500, 4096 - 18, 18, true},
      {"negative radius", 500, 500, -1, false},
      {"in the river", 2200, 500, 0, false},
      {"reaching into the river", 2000 - 10, 500, 18, false},
      {"short of the river", 2000 - 20, 500, 18, true},
      {"touching the tree", 1000 + 38, 1000, 18, true},
      {"a hair into the tree", 1000 + 37.999, 1000, 18, false},
      {"flower of radius 0", 1200, 1200, 18, true},
      {"on the rock's box", 1520, 1500, 0, false},
      {"beside the rock's box", 1531, 1500, 0, true},
      {"east of the rock's box within 18", 1540, 1500, 18, false},
      {"NaN", kNaN, 500, 18, false},
      {"infinite radius", 500, 500, kInf, false},
  };
  for (const auto& c : cases) EXPECT_EQ(m.WalkableRadius(c.x, c.y, c.r), c.want) << c.name;

  EXPECT_TRUE(m.Walkable(500, 500));
  // The tree is 30 away, minus its radius 20, which is 10. That is less than the player's 18.
  EXPECT_FALSE(m.Walkable(1000, 1030));
}

// A circle's distance is the centre distance minus its radius. Outside a box, the distance is to
// the nearest edge point: (133, 109) is 3 and 4 off the corner, which gives 5. Inside, it is minus
// the depth to the nearest edge, here the y edges at ±5.
TEST(Walkability, Footprints) {
  const Object c = circle("tree", 100, 100, 10);
  EXPECT_DOUBLE_EQ(c.FootprintDistance(130, 100), 20);
  EXPECT_DOUBLE_EQ(c.FootprintDistance(100, 100), -10);
  EXPECT_DOUBLE_EQ(c.collisionExtent(), 10);
  const Object b = box("rock", 100, 100, {-10, -5, 30, 5});
  EXPECT_DOUBLE_EQ(b.FootprintDistance(140, 100), 10);
  EXPECT_DOUBLE_EQ(b.FootprintDistance(133, 109), 5);
  EXPECT_DOUBLE_EQ(b.FootprintDistance(100, 100), -5);
  EXPECT_DOUBLE_EQ(b.collisionExtent(), 30);
  // Distances round as the server computes them (std::hypot gives 166.46631229582863 here),
  // so a circle exactly that far out is decided as the server decides it.
  const Object origin = circle("tree", 0, 0, 0);
  // EXPECT_EQ instead of DOUBLE_EQ, because the decision at an exact boundary depends on every
  // bit.
  EXPECT_EQ(origin.FootprintDistance(-130.04483345192074, 103.92003859619444), 166.46631229582866);
}

// Only pixel (1, 0) is 255. At x = 4, u = 4 / 4096 × 1024 − 0.5 = 0.5, so the sample is half of
// 255 over 255. At −100 the position clamps onto pixel 0, which is black.
TEST(Walkability, MaskSamplesBilinearly) {
  base::Gray g = filledMask(0);
  g.Pix[g.PixOffset(1, 0)] = 255;
  const Map m = mapOf(meadow(4096, 4096));
  // Pixel centres fall on (k + 0.5) * 4 world units.
  EXPECT_DOUBLE_EQ(m.Mask(g, 6, 2), 1);
  EXPECT_DOUBLE_EQ(m.Mask(g, 4, 2), 0.5);
  EXPECT_DOUBLE_EQ(m.Mask(g, 2, 2), 0);
  EXPECT_DOUBLE_EQ(m.Mask(g, -100, -100), 0);
  EXPECT_DOUBLE_EQ(m.Mask(g, kNaN, kInf), 0);
  EXPECT_DOUBLE_EQ(m.Mask(base::Gray(), 6, 2), 0);  // an empty image reads 0
}

// The wall spans x 1000..1040 and y 0..2000. An open move of 20 takes three steps of 20/3 and
// lands at 120. In the slant, x stops within one step short of 982, while every y-only step stays
// walkable. That keeps y exactly on course.
TEST(Movement, StepsAndSlides) {
  // A wall running north-south at x 1000..1040 from y 0 to 2000, and a corner pocket.
  const Map m =
      mapOf(meadow(4096, 4096,
                   {box("wall", 1000, 1000, {0, -1000, 40, 1000}), box("corner", 3000, 3000, {0, -100, 40, 0}),
                    box("corner", 2900, 3000, {0, 0, 140, 40})}));
  const Point open = m.Move(100, 100, 1, 0, 20);
  EXPECT_NEAR(open.X, 120, 1e-9);
  EXPECT_EQ(open.Y, 100);
  EXPECT_EQ(m.Move(100, 100, 1, 0, 0), (Point{100, 100}));

  // Slanting into the wall slides north along it.
  const double s = std::sqrt(0.5);
  const Point slid = m.Move(970, 500, s, -s, 100);
  EXPECT_LE(slid.X, 1000 - 18);
  EXPECT_GT(slid.X, 1000 - 18 - 8);
  EXPECT_NEAR(slid.Y, 500 - 100 * s, 1e-9);

  // Straight into the corner pocket the mover stays put once wedged.
  const Point wedged = m.Move(2982 - 5, 2982 - 5, s, s, 200);
  EXPECT_TRUE(m.Walkable(wedged.X, wedged.Y));
  EXPECT_LE(wedged.X, 2982);
  EXPECT_LE(wedged.Y, 2982);

  // Non-finite input never moves anyone onto a bad position and never hangs.
  EXPECT_EQ(m.Move(100, 100, kNaN, 0, 4), (Point{100, 100}));
  EXPECT_EQ(m.Move(100, 100, 1, 0, kInf), (Point{100, 100}));
  EXPECT_EQ(m.Move(100, 100, 1, 0, kNaN), (Point{100, 100}));
  // 50000 units becomes 6250 steps of 8. The east limit is 4096 − 18 = 4078, and 100 + 8 × 497 =
  // 4076 is the last position that fits.
  const Point far = m.Move(100, 2500, 1, 0, 50000);
  EXPECT_TRUE(m.Walkable(far.X, far.Y));
  EXPECT_EQ(far.X, 4076);  // the last whole step of 8 before the east edge
}

// The two end samples, i = 0 and i = n, return exactly the start and start plus the offset.
TEST(Movement, LineSamplesMultiplyBeforeDividing) {
  // Sample i of n is start + (end − start) × i / n in that order; with i / n folded first
  // each of these lands one bit away.
  struct Case {
    double x, g;
    std::int64_t i, n;
    double want;
  } cases[] = {
      {0, 0.37, 1, 3, 0.12333333333333334},
      {100, 5.92, 3, 5, 103.55199999999999},
      {1000, 13.69, 1, 3, 1004.5633333333334},
  };
  for (const auto& c : cases) {
    const Point p = LineSample(c.x, -c.x, c.g, -c.g, c.i, c.n);
    EXPECT_EQ(p.X, c.want) << c.x << " + " << c.g << " × " << c.i << " / " << c.n;
    EXPECT_EQ(p.Y, -c.want);
  }
  EXPECT_EQ(LineSample(3, 4, 10, 20, 0, 7), (Point{3, 4}));
  EXPECT_EQ(LineSample(3, 4, 10, 20, 7, 7), (Point{13, 24}));
}

// Head on stops at 72, as traced in SweepBodies. From 95 moving inward, B < 0 and t = 0. Moving
// away or only touching gives B ≥ 0, so there is no hit. A body passing 40 to the side is beyond
// the combined radius 28, so the discriminant is negative. A NaN body is skipped.
TEST(Movement, SweepBodies) {
  const Body a{1, 100, 0, 10, 0, 0};
  const Body b{2, 100, 0, 10, 5, 5};
  const Body high{std::uint64_t{1} << 63, 100, 0, 10, 0, 0};
  struct Case {
    const char* name;
    std::vector<Body> bodies;
    double x0, y0, x1, y1;
    std::uint64_t wantID;
    double wantX;
  } cases[] = {
      {"no motion", {a}, 100, 0, 100, 0, 0, 100},
      {"head on", {a}, 0, 0, 200, 0, 1, 100 - 28},
      {"short of it", {a}, 0, 0, 50, 0, 0, 50},
      {"inside moving inward", {a}, 95, 0, 120, 0, 1, 95},
      {"inside moving away", {a}, 95, 0, 40, 0, 0, 40},
      {"touching moving away", {a}, 72, 0, 0, 0, 0, 0},
      {"tie goes to the lower ID", {b, a}, 0, 0, 200, 0, 1, 72},
      {"top bit counts as larger", {high, b}, 0, 0, 200, 0, 2, 72},
      {"passing beside", {Body{3, 100, 40, 10, 0, 0}}, 0, 0, 200, 0, 0, 200},
      {"NaN body", {Body{4, kNaN, 0, 10, 0, 0}}, 0, 0, 200, 0, 0, 200},
  };
  for (const auto& c : cases) {
    const Sweep s = SweepBodies(c.bodies, c.x0, c.y0, c.x1, c.y1, 18);
    EXPECT_EQ(s.Hit.ID, c.wantID) << c.name;
    EXPECT_NEAR(s.X, c.wantX, 1e-9) << c.name;
  }
  // The whole body comes back, velocity included.
  EXPECT_EQ(SweepBodies(std::vector<Body>{b}, 0, 0, 200, 0, 18).Hit, b);
}

// Body 8 is listed second but lies first on the path. The mover stops at 150 − 28 and never
// reaches 200.
TEST(Movement, MoveWithBodiesStopsAtTheFirstHit) {
  const Map m = mapOf(meadow());
  const std::vector<Body> bodies = {{7, 200, 100, 10, 0, 0}, {8, 150, 100, 10, 0, 0}};
  const Sweep s = m.MoveWithBodies(100, 100, 1, 0, 100, bodies);
  EXPECT_EQ(s.Hit.ID, 8u);
  EXPECT_NEAR(s.X, 150 - 28, 1e-9);
  EXPECT_EQ(s.Y, 100);
  const Sweep free = m.MoveWithBodies(100, 100, 0, 1, 100, bodies);
  EXPECT_EQ(free.Hit.ID, 0u);
  EXPECT_NEAR(free.Y, 200, 1e-9);
  EXPECT_EQ(m.MoveWithBodies(100, 100, 0, 1, kNaN, bodies).Y, 100);
}

// The interest rectangle is the view at the origin grown by 128 on every side. A view against the
// far corner is shifted inward. For an area smaller than the view, the view starts at 0. A NaN
// centre gives a NaN rectangle that contains nothing. The speed and collision-radius checks pin
// exact values.
TEST(Views, Rectangles) {
  const Map m = mapOf(meadow(8192, 8192));
  EXPECT_EQ(m.InterestRect(0, 0), (Rect{-128, -128, 1952, 1463}));
  EXPECT_EQ(m.ViewRect(8192, 8192, 1824, 1335), (Rect{8192 - 1824, 8192 - 1335, 8192, 8192}));
  EXPECT_EQ(viewRect(1000, 900, 400, 400, 1824, 1335), (Rect{0, 0, 1824, 1335}));
  const Rect nan = viewRect(1000, 900, kNaN, 400, 1824, 1335);
  EXPECT_TRUE(std::isnan(nan.MinX));
  EXPECT_FALSE(nan.Contains(0, 0));
  EXPECT_TRUE((Rect{0, 0, 1, 1}).Contains(1, 1));
  EXPECT_FALSE((Rect{0, 0, 1, 1}).Contains(kNaN, 0));
  EXPECT_EQ((Rect{0, 0, 1, 1}).Expanded(2), (Rect{-2, -2, 3, 3}));
  EXPECT_EQ(MovementSpeed(true, true), 48);
  EXPECT_EQ(MovementSpeed(true, false), 96);
  EXPECT_EQ(MovementSpeed(false, false), 240);
  EXPECT_DOUBLE_EQ(BoarCollisionRadius(3), 14.56);
  EXPECT_DOUBLE_EQ(BoarCollisionRadius(0), 11.2);
  EXPECT_DOUBLE_EQ(RabbitCollisionRadius(9), 6.72);
}

// With padding 450, a 100-wide view reaches column trunc(550 / 512) = 1, which takes in object 3
// but not object 1. A 1200 view reaches column 3, and its order 0, 3, 1, 2 follows cells row by
// row.
TEST(Views, VisibleObjectsByCell) {
  // Object cells (x, y): 0 -> (0, 0), 1 -> (3, 0), 2 -> (0, 3), 3 -> (1, 0).
  const Map m = mapOf(
      meadow(8192, 8192,
             {circle("a", 10, 10, 0), circle("b", 1600, 10, 0), circle("c", 10, 1600, 0), circle("d", 600, 20, 0)}));
  EXPECT_EQ(m.Visible(0, 0, 100, 100), (std::vector<int>{0, 3}));  // padding 450 reaches cell 1
  EXPECT_EQ(m.Visible(0, 0, 1200, 1200), (std::vector<int>{0, 3, 1, 2}));
  std::vector<int> list = {9};
  m.AppendVisible(list, 0, 0, 100, 100);
  EXPECT_EQ(list, (std::vector<int>{9, 0, 3}));
  EXPECT_TRUE(m.Visible(kNaN, 0, 100, 100).empty());
  EXPECT_EQ(m.Visible(-1e300, -1e300, 1e301, 1e301).size(), 4u);  // every cell, without walking the plane
}

// Moving an id into another cell drops the cell it leaves once that cell is empty. Query filters
// by position as well as by cell: at 650 the range holds id 2 at x 600 but not id 1 at 700.
// Removing an unknown id changes nothing.
TEST(BlockMap, UpdateRemoveQuery) {
  BlockMap<int> grid;
  EXPECT_TRUE(grid.Query(Rect{0, 0, 1e6, 1e6}).empty());
  grid.Update(1, 10, 10);
  grid.Update(2, 600, 10);
  grid.Update(1, 20, 20);  // within its cell
  EXPECT_EQ(grid.size(), 2u);
  EXPECT_EQ(grid.cellCount(), 2u);
  grid.Update(1, 700, 10);  // crosses into cell (1, 0); cell (0, 0) is emptied
  EXPECT_EQ(grid.cellCount(), 1u);
  auto found = grid.Query(Rect{512, 0, 1024, 512});
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{1, 2}));
  EXPECT_EQ(grid.Query(Rect{0, 0, 650, 512}), (std::vector<int>{2}));
  EXPECT_TRUE(grid.Query(Rect{800, 0, 700, 512}).empty());  // min beyond max
  EXPECT_TRUE(grid.Query(Rect{kNaN, 0, 1e9, 1e9}).empty());
  EXPECT_EQ(grid.Query(Rect{-kInf, -kInf, kInf, kInf}).size(), 2u);
  grid.Remove(2);
  grid.Remove(42);
  EXPECT_EQ(grid.size(), 1u);
  grid.Remove(1);
  EXPECT_EQ(grid.cellCount(), 0u);
  grid.Update(3, -1, -1);  // negative positions floor into cell (-1, -1)
  EXPECT_EQ(grid.Query(Rect{-512, -512, -0.5, -0.5}), (std::vector<int>{3}));
}
