#include "game/client/characters/held_meshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace client {
namespace {

void expectNear(const bowVec& got, const bowVec& want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " [" << k << "]";
}

// A bow standing upright in front of the body: tips above and below the string's rest
// point, the grip 10 units ahead along +y.
bowPose3D uprightBow(double handY) {
  return {{0, 0, 40}, {0, 0, 0}, {0, 10, 20}, {0, handY, 20}};
}

TEST(BowDrawFrame, NockFollowsTheHandOnlyBackwards) {
  struct row {
    const char* name;
    bowPose3D pose;
    bowVec nock, forward;
  };
  const row rows[] = {
      {"drawn back 12", uprightBow(-12), {0, -12, 20}, {0, 1, 0}},
      {"hand on the grip side stays at rest", uprightBow(5), {0, 0, 20}, {0, 1, 0}},
      {"tips together: zero axis", {{0, 0, 20}, {0, 0, 20}, {0, 10, 20}, {0, -4, 20}}, {0, -4, 20}, {0, 1, 0}},
      {"grip on the string line: zero forward", {{0, 0, 40}, {0, 0, 0}, {0, 0, 30}, {0, -9, 20}}, {0, 0, 20}, {0, 0, 0}},
  };
  for (const row& r : rows) {
    const bowFrame f = bowDrawFrame(r.pose);
    expectNear(f.rest, {0, 0, 20}, r.name);
    expectNear(f.nock, r.nock, r.name);
    expectNear(f.forward, r.forward, r.name);
  }
}

TEST(BowMesh, StringArrowAndSnap) {
  bowMesh3D m;
  const bowPose3D drawn = uprightBow(-12), rest = uprightBow(10);

  // Drawing: the string meets at the nock and the arrow lies on it, 44 units long.
  const character3d::Geometry& g = m.update("bow_draw", 0.5, drawn, drawn);
  ASSERT_EQ(g.Lines.size(), 3u);
  expectNear(g.Lines[0].Start, {0, 0, 40}, "upper string from the top");
  expectNear(g.Lines[0].End, {0, -12, 20}, "upper string to the nock");
  expectNear(g.Lines[1].End, {0, 0, 0}, "lower string to the bottom");
  EXPECT_DOUBLE_EQ(g.Lines[0].Radius, 0.144);
  expectNear(g.Lines[2].Start, {0, -12, 20}, "arrow's nock end");
  expectNear(g.Lines[2].End, {0, 32, 20}, "arrow's tip");
  EXPECT_DOUBLE_EQ(g.Lines[2].Radius, 0.432);
  EXPECT_EQ(g.Vertices.size(), 24u) << "head and fletching tubes of 12 vertices";
  EXPECT_EQ(g.Indices.size(), 72u);

  // Shooting: the string snaps from the release nock to rest over the first 0.12.
  const struct {
    double phase, y;
  } snaps[] = {{0, -12}, {0.06, -6}, {0.12, 0}, {0.5, 0}};
  for (const auto& s : snaps) {
    const character3d::Geometry& shot = m.update("bow_shoot", s.phase, rest, drawn);
    ASSERT_EQ(shot.Lines.size(), 2u) << "no arrow after the release";
    EXPECT_NEAR(shot.Lines[0].End[1], s.y, 1e-9) << "phase " << s.phase;
    EXPECT_TRUE(shot.Vertices.empty());
  }

  // Any other clip: a straight string, no arrow; the buffers are reused.
  const std::size_t capacity = m.geometry.Vertices.capacity();
  const character3d::Geometry& idle = m.update("idle", 0.3, rest, rest);
  ASSERT_EQ(idle.Lines.size(), 2u);
  expectNear(idle.Lines[0].End, {0, 0, 20}, "rest");
  EXPECT_EQ(m.geometry.Vertices.capacity(), capacity);
}

TEST(BowMesh, TubesSkipNothingLongAndArrowsWithoutLength) {
  bowMesh3D m;
  m.tube({1, 2, 3}, {1, 2, 3 + 1e-7}, 1, {1, 1, 1});
  EXPECT_TRUE(m.geometry.Vertices.empty());
  m.arrow({5, 5, 5}, {5, 5, 5});
  EXPECT_TRUE(m.geometry.Lines.empty());
  m.tube({0, 0, 0}, {0, 0, 10}, 2, {1, 1, 1});
  ASSERT_EQ(m.geometry.Vertices.size(), 12u);
  // A vertical tube: the basis falls back to x, so the first vertex lies along +x.
  expectNear(m.geometry.Vertices[0].Position, {2, 0, 0}, "first ring vertex");
  expectNear(m.geometry.Vertices[6].Position, {2, 0, 10}, "second ring vertex");
}

std::array<rodPoint, rodPointCount> straightRod(double x, double y, bowVec step) {
  std::array<rodPoint, rodPointCount> p;
  for (std::size_t i = 0; i < rodPointCount; ++i) {
    p[i] = {x + step[0] * i, y + step[1] * i, 30 + step[2] * i};
  }
  return p;
}

TEST(RodMesh, CountsRadiiCapsAndGuides) {
  rodMesh3D m;
  const auto& g = m.update(100, 200, straightRod(100, 200, {0, 0, 8}));  // straight up
  EXPECT_EQ(g.Vertices.size(), 140u);
  EXPECT_EQ(g.Indices.size(), 204u * 3);
  EXPECT_TRUE(g.Lines.empty());
  // Relative to the holder; vertical axis: ring vertex 0 lies along +x at the radius.
  expectNear(g.Vertices[0].Position, {1.2, 0, 30}, "handle ring");
  expectNear(g.Vertices[12].Position, {(0.058 - 2 * 0.041 / 12) * 16, 0, 46}, "blank ring at point 2");
  expectNear(g.Vertices[72].Position, {(0.058 - 12 * 0.041 / 12) * 16, 0, 126}, "tip ring");
  EXPECT_NEAR((0.058 - 12 * 0.041 / 12) * 16, 0.272, 1e-12);
  // Butt cap: the centre at point 0 facing backwards, then copies of ring 0.
  expectNear(g.Vertices[78].Position, {0, 0, 30}, "butt centre");
  expectNear(g.Vertices[78].Normal, {0, 0, -1}, "butt normal");
  expectNear(g.Vertices[79].Position, g.Vertices[0].Position, "butt copy");
  expectNear(g.Vertices[79].Normal, {0, 0, -1}, "butt copy normal");
  // Tip cap: copies of the ring starting at vertex 72.
  expectNear(g.Vertices[85].Position, {0, 0, 126}, "tip centre");
  expectNear(g.Vertices[86].Position, g.Vertices[72].Position, "tip copy");
  EXPECT_FLOAT_EQ(g.Vertices[86].Color[0], 0.25f);
  // The first guide, around point 2, 0.368 units each side and 1.22 times as wide.
  expectNear(g.Vertices[92].Position, {1.22 * (0.058 - 2 * 0.041 / 12) * 16, 0, 46 - 0.368}, "guide");
  EXPECT_FLOAT_EQ(g.Vertices[92].Color[1], 0.23f);
  // Every index names a vertex.
  for (std::uint32_t i : g.Indices) ASSERT_LT(i, g.Vertices.size());
}

TEST(RodBasis, HorizontalFirstThenCross) {
  const auto [b1, b2] = rodBasis({0, 1, 0});
  expectNear(b1, {-1, 0, 0}, "b1");
  expectNear(b2, {0, 0, 1}, "b2");
  const auto [v1, v2] = rodBasis({0, 0, 1});
  expectNear(v1, {1, 0, 0}, "vertical b1");
  expectNear(v2, {0, 1, 0}, "vertical b2");
  expectNear(normalizeBowPoint({0, 0, 1e-10}), {0, 0, 0}, "tiny");
}

}  // namespace
}  // namespace client
