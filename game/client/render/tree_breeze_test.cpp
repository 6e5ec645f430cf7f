#include "game/client/render/tree_breeze.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/client/render/scenery.h"

namespace client {
namespace {

scenery tree() {
  scenery s;
  s.aspect = 0.75;
  s.anchor = {0.5, 0.95};
  return s;
}

double total(const std::array<double, breezeGroups>& w) {
  double sum = 0;
  for (double v : w) sum += v;
  return sum;
}

TEST(TreeBreeze, WeightsLeaveTheFootAndTheOutsideStill) {
  const scenery s = tree();
  // Height fraction h = (0.95 - v) / 0.95: below 0.18 (v > 0.779) nothing moves.
  for (double v : {0.95, 0.9, 0.78}) EXPECT_EQ(total(treeBranchWeights(0.2, v, s)), 0) << v;
  for (auto [u, v] : {std::pair{-0.01, 0.3}, {1.01, 0.3}, {0.3, -0.01}, {0.5, 1.2}}) {
    EXPECT_EQ(total(treeBranchWeights(u, v, s)), 0) << u << "," << v;
  }
  // The crown moves, its sides more than the trunk's middle at the same height.
  const double side = total(treeBranchWeights(0.2, 0.4, s)), middle = total(treeBranchWeights(0.5, 0.6, s));
  EXPECT_GT(side, 0.2);
  EXPECT_GT(side, middle);
  // Weights never sum above 1.
  for (double u = 0; u <= 1; u += 0.05) {
    for (double v = 0; v <= 1; v += 0.05) EXPECT_LE(total(treeBranchWeights(u, v, s)), 1 + 1e-12);
  }
  // Group 5 sits at the crown's top middle: it dominates there.
  const auto top = treeBranchWeights(0.5, 0.1, s);
  EXPECT_GT(top[4], top[0]);
  EXPECT_GT(top[4], top[2]);
}

TEST(TreeBreeze, MotionAndOffsets) {
  const treeMotion m = treeBranchMotion(0, 0, 0);
  EXPECT_DOUBLE_EQ(m[0].first, 0);
  EXPECT_DOUBLE_EQ(m[0].second, 0.0052272 * 0.7 * std::sin(1.2));
  // Two trees of one asset at different places sway out of phase.
  const treeMotion a = treeBranchMotion(100, 200, 3), b = treeBranchMotion(900, 200, 3);
  EXPECT_NE(a[1].first, b[1].first);

  const std::array<double, breezeGroups> w{1, 0, 0, 0, 0};
  const treeMotion one{{{0.01, 0.005}, {}, {}, {}, {}}};
  const auto [bx, by] = treeBranchOffset(false, w, one);
  EXPECT_DOUBLE_EQ(bx, 0.7071067811865476 * 0.01);
  EXPECT_DOUBLE_EQ(by, 0.7071067811865476 * 0.005);
  // The shadow: a move a and a height change -b laid on the ground.
  const double a0 = 0.7071067811865476 * 0.01, b0 = 0.005;
  const auto [sx, sy] = treeBranchOffset(true, w, one);
  EXPECT_DOUBLE_EQ(sx, 0.3511234415883917 * a0 + 3 * 0.9363291775690445 * b0);
  EXPECT_DOUBLE_EQ(sy, 0.7071067811865476 * (0.9363291775690445 * a0 - 3 * 0.3511234415883917 * b0));
  const std::array<double, breezeGroups> still{};
  EXPECT_EQ(treeBranchOffset(true, still, one), (std::pair{0.0, 0.0}));
}

TEST(TreeBreeze, MeshesAndIndices) {
  const scenery s = tree();
  const treeBreeze t = newTreeBreeze({-0.5, -0.2, 1.5, 0.6}, s);
  const auto indices = treeBreezeIndices();
  ASSERT_EQ(indices.size(), 864u);
  EXPECT_EQ((std::array<int, 6>{indices[0], indices[1], indices[2], indices[3], indices[4], indices[5]}),
            (std::array<int, 6>{0, 1, 13, 1, 14, 13}));
  EXPECT_EQ(indices.back(), 167);
  // Body point (u, v) = (1, 1): the picture's bottom-right corner around the anchor.
  const treeBreezePoint& corner = t.body.points[168];
  EXPECT_DOUBLE_EQ(corner.x, 0.5 * 0.75 * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(corner.y, 0.05 * 0.7071067811865476);
  EXPECT_EQ(total(corner.weights), 0);
  // Shadow points span the shadow's bounds, y foreshortened.
  EXPECT_DOUBLE_EQ(t.shadow.points[0].x, -0.5);
  EXPECT_DOUBLE_EQ(t.shadow.points[0].y, -0.2 * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(t.shadow.points[168].x, 1.5);
  EXPECT_EQ(t.body.vertices.size(), 169u);
  // A shadow point takes the weights of the picture point that casts onto it.
  bool moving = false;
  for (const treeBreezePoint& p : t.shadow.points) moving = moving || total(p.weights) > 0;
  EXPECT_TRUE(moving);
}

// A shadow picture of 120 by 60 texels (10 by 5 per cell). Cells whose texels, widened by
// one for the linear filter, are all transparent are left out of the shadow's draw.
TEST(TreeBreeze, ShadowCellsWithoutAlphaAreNotDrawn) {
  auto cellsOf = [](const std::vector<std::uint16_t>& indices) {
    std::vector<int> cells;
    for (std::size_t k = 0; k < indices.size(); k += 6) {
      cells.push_back((indices[k] / breezeSide) * (breezeSide - 1) + indices[k] % breezeSide);
    }
    return cells;
  };
  base::Gray alpha(base::Rectangle{0, 0, 120, 60});
  EXPECT_TRUE(occupiedBreezeIndices(alpha).empty()) << "nothing to draw";
  alpha.Pix[alpha.PixOffset(15, 7)] = 1;  // inside cell (1, 1) only
  EXPECT_EQ(cellsOf(occupiedBreezeIndices(alpha)), (std::vector<int>{13}));
  alpha.Pix[alpha.PixOffset(15, 7)] = 0;
  alpha.Pix[alpha.PixOffset(30, 0)] = 255;  // on the edge of cells 2 and 3: read by both
  EXPECT_EQ(cellsOf(occupiedBreezeIndices(alpha)), (std::vector<int>{2, 3}));
  alpha.Pix[alpha.PixOffset(30, 0)] = 0;
  alpha.Pix[alpha.PixOffset(119, 59)] = 9;  // the last texel
  const std::vector<std::uint16_t> last = occupiedBreezeIndices(alpha);
  EXPECT_EQ(cellsOf(last), (std::vector<int>{143}));
  EXPECT_TRUE(std::equal(last.begin(), last.end(), treeBreezeIndices().end() - 6));
  for (auto& a : alpha.Pix) a = 1;
  EXPECT_EQ(occupiedBreezeIndices(alpha).size(), treeBreezeIndices().size());
}

}  // namespace
}  // namespace client
