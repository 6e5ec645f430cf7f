/*
 * Checks the pose sampler: clip phase clamping and frame blending, quaternion blending across the
 * sign of q, the projection's turn per facing, skinning with two weighted bones, socket positions
 * through a loaded actor, and the moving thrust that layers an upper-body clip over a leg clip.
 * Meshes come from the testing fixtures and are changed in place. thrustMesh builds a nine-bone
 * skeleton with one rigid vertex per bone, so each bone's matrix and vertex can be checked on its
 * own.
 */
#include "game/character3d/pose.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/character3d/actor.h"
#include "game/character3d/fixtures_testing.h"

namespace character3d {
namespace {

using testing::identity;
using testing::minimalMesh;
using testing::rest;

// A pure translation: the identity 3 by 3 with (x, y, z) as the fourth column.
affine translation(double x, double y, double z) { return affine{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }

void expectNear(const affine& got, const affine& want, const char* what) {
  // Each of the 12 entries must match within an absolute tolerance of 1e-12.
  for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " [" << k << "]";
}

TEST(ClipSampling, PhaseIsClampedAndNeverWraps) {
  animationClip c;
  c.MatrixFrames = {{translation(0, 0, 0)}, {translation(2, 4, 6)}};
  expectNear(clipMatrix(c, 0, 0.5), translation(1, 2, 3), "phase 0.5 averages");
  // Phase 1.3 clamps to 1, which lands on the last frame with t = 0, so the result is exactly
  // equal.
  EXPECT_EQ(clipMatrix(c, 0, 1.3), translation(2, 4, 6)) << "beyond 1: the last frame exactly";
  EXPECT_EQ(clipMatrix(c, 0, 1), translation(2, 4, 6));
  EXPECT_EQ(clipMatrix(c, 0, -0.5), translation(0, 0, 0));
  EXPECT_EQ(clipMatrix(c, 0, std::nan("")), translation(0, 0, 0));
  c.MatrixFrames.push_back({translation(4, 0, 0)});
  // With three frames, p = 0.75 × 2 = 1.5, half way between (2, 4, 6) and (4, 0, 0), which gives
  // (3, 2, 3).
  expectNear(clipMatrix(c, 0, 0.75), translation(3, 2, 3), "three frames: half way into the second interval");
}

TEST(ClipSampling, OppositeQuaternionsBlendWithoutAFlip) {
  const double h = std::sqrt(0.5);
  // The layout is translation, quaternion x y z w, then scale, and a is the identity.
  const boneTransform a = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  const boneTransform b = {0, 0, 0, 0, 0, h, h, 1, 1, 1};         // 90 degrees about z
  const boneTransform bNeg = {0, 0, 0, -0, -0, -h, -h, 1, 1, 1};  // the same rotation
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    expectNear(blendTransform(a, bNeg, t), blendTransform(a, b, t), "q and -q");
  }
  const affine mid = blendTransform(a, b, 0.5);
  // The 45-degree rotation about z puts cos in entry 0 and sin in entry 4 (row 1, column 0).
  EXPECT_NEAR(mid[0], std::cos(M_PI / 4), 1e-12) << "half way is 45 degrees";
  EXPECT_NEAR(mid[4], std::sin(M_PI / 4), 1e-12);
  const boneTransform moved = {2, 4, 6, 0, 0, 0, 1, 3, 3, 3};
  // Translation halves to (1, 2, 3), and scale 1 to 3 blends to 2 on the diagonal.
  expectNear(blendTransform(a, moved, 0.5), affine{2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}, "translation and scale");
}

TEST(Projection, FacingsTurnTheModel) {
  mesh m = minimalMesh();
  // One vertex at the model's front (+y, in feet) and one up.
  m.Vertices = {{0, 1, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}};
  animator a(m);
  ASSERT_TRUE(a.selectClip("idle").has_value());
  // The view uses 2 pixels per world unit, puts the feet at (100, 50) and maps depth -20..20 to
  // 0..1.
  a.view = animationView{.scale = 2, .originX = 100, .originY = 50, .minDepth = -20, .depthRange = 40};
  auto pose = [&](int facing) {
    a.samplePhase(facing, 0);
    return a.vertices;
  };
  const auto south = pose(0);
  EXPECT_NEAR(south[0].dstX, 100, 1e-4);
  // At facing 0 the front vertex (y = 1) lands 16 c × 2 ≈ 22.6 below the feet on screen, and its
  // depth 16c ≈ 11.3 maps to (11.3 + 20) / 40.
  EXPECT_NEAR(south[0].dstY, 50 + 16 * 0.7071067811865476 * 2, 1e-4);
  EXPECT_NEAR(south[0].custom3, (16 * 0.7071067811865476 + 20) / 40, 1e-6) << "the front is nearer";
  EXPECT_NEAR(south[1].dstY, 50 - 16 * 0.7071067811865476 * 2, 1e-4) << "up is up the screen";
  EXPECT_NEAR(south[0].custom1, 1, 1e-6);

  const auto east = pose(2);
  // Facing 2 turns the front to turned x = 1, so screen x = 100 + 16 × 2.
  EXPECT_NEAR(east[0].dstX, 100 + 32, 1e-4) << "at facing 2 the front lies right of the feet";
  EXPECT_NEAR(east[0].dstY, 50, 1e-4);
  EXPECT_NEAR(east[0].custom0, 1, 1e-6) << "the normal turns too";
  const auto west = pose(6);
  EXPECT_NEAR(west[0].dstX, 100 - 32, 1e-4);

  // Each pair must give identical output: 8 reduces to 0, -1 and -9 to 7, and 17 to 1.
  for (auto [facing, same] : {std::pair{8, 0}, {-1, 7}, {17, 1}, {-9, 7}}) {
    const auto got = pose(facing), want = pose(same);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].dstX, want[i].dstX) << facing;
      EXPECT_EQ(got[i].custom3, want[i].custom3) << facing;
    }
  }
}

TEST(Projection, SkinningBlendsBonesAndNormalisesTheNormal) {
  mesh m = minimalMesh();
  m.Animation->Bones.push_back(bone{"Other", identity});
  // Vertex 0 is weighted 0.25 to bone 0 and 0.75 to Other, whose two identical frames scale by 2
  // and move 4 along x, so the phase does not matter.
  m.Animation->Skin[0] = {{0, 0.25}, {1, 0.75}};
  m.Animation->Clips[0].Frames = {{rest, {4, 0, 0, 0, 0, 0, 1, 2, 2, 2}}, {rest, {4, 0, 0, 0, 0, 0, 1, 2, 2, 2}}};
  animator a(m);
  ASSERT_TRUE(a.selectClip("idle").has_value());
  a.view = animationView{.scale = 1, .originX = 0, .originY = 0, .minDepth = 0, .depthRange = 1};
  // At facing 0 and scale 1, dstX = 16 × (0.25 × -1 + 0.75 × 2) = 20.
  a.samplePhase(0, 0);
  // Vertex 0 at (-1, 0, 0): a quarter at rest, three quarters scaled by 2 and moved 4 east.
  EXPECT_NEAR(a.vertices[0].dstX, 16 * (0.25 * -1 + 0.75 * (-2 + 4)), 1e-4);
  // The blended normal, lengthened by Other's scale, is renormalised to length 1.
  EXPECT_NEAR(a.vertices[0].custom1, 1, 1e-6) << "a scaled normal is normalised";
  EXPECT_EQ(a.matrices.size(), 2u);
  // Other's inverse bind is the identity, so its skinning matrix is the clip matrix itself.
  EXPECT_EQ(a.matrices[1], (affine{2, 0, 0, 4, 0, 2, 0, 0, 0, 0, 2, 0}));
}

TEST(Sockets, PositionPerFacing) {
  mesh m = minimalMesh();
  // The socket sits on bone 0 at (0, 1, 0) in feet.
  m.Sockets["right_hand"] = boneSocket{0, {0, 1, 0}};
  base::fs::MemoryFS fsys({{"m.json", writeMesh(m)}, {"skin.png", testing::solidPNG(2, 2, 0, 0, 0)}});
  ActorLoader loader(fsys);
  auto actor = loader.Load("m.json");
  ASSERT_TRUE(actor.has_value()) << actor.error().text();
  Actor& a = **actor;
  for (int f = 0; f < 8; ++f) {
    auto p = a.Socket("right_hand", "idle", 0.5, f);
    ASSERT_TRUE(p.has_value());
    // Sockets follow the facing turn in world units: facing f places the point at 16 × (sin f·45°,
    // cos f·45°), at height 0.
    EXPECT_NEAR((*p)[0], 16 * std::sin(f * M_PI / 4), 1e-9) << f;
    EXPECT_NEAR((*p)[1], 16 * std::cos(f * M_PI / 4), 1e-9) << f;
    EXPECT_EQ((*p)[2], 0) << f;
  }
  EXPECT_EQ(a.Socket("left_hand", "idle", 0, 0).error().text(), "missing socket \"left_hand\"");
  EXPECT_EQ(a.Socket("right_hand", "swim", 0, 0).error().text(), "unknown clip \"swim\" (use idle, walk, or run)");
  // After the failed "swim" lookup, "idle" from the last successful lookup is still selected.
  EXPECT_EQ(a.pose.clip()->Name, "idle") << "a failed lookup leaves the selection";
}

// A skeleton whose every bone has one vertex, with a two-frame "walk" and a "thrust".
mesh thrustMesh(bool withHips = true) {
  mesh m = minimalMesh();
  const char* names[] = {"Hips", "Spine", "Abdomen", "LegUpper.L", "ShinLeg", "FootR", "PoleTargetKnee", "Root", "Body"};
  animation& a = *m.Animation;
  a.Bones.clear();
  // withHips false renames only Hips to Pelvis, so that the pelvis search fails.
  for (const char* n : names) a.Bones.push_back(bone{withHips ? n : (std::string(n) == "Hips" ? "Pelvis" : n), identity});
  const std::size_t n = a.Bones.size();
  m.Vertices.assign(n, m.Vertices[0]);
  a.Skin.clear();
  // Each vertex has one influence of weight 1 on its own bone, so each is its own rigid run.
  for (std::size_t b = 0; b < n; ++b) a.Skin.push_back({{static_cast<double>(b), 1}});
  m.Indices = {0, 1, 2};
  animationClip walk, thrust;
  walk.Name = "walk";
  walk.DurationSeconds = 1;
  walk.StrideFeet = 4;
  thrust.Name = "thrust";
  thrust.DurationSeconds = 0.5;
  for (int f = 0; f < 2; ++f) {
    // In walk every bone lifts to z 1 + f, and in thrust every bone sits at (0, 2, 5) in both
    // frames.
    std::vector<affine> w(n, translation(0, 0, 1 + f)), t(n, translation(0, 2, 5));
    w[0] = translation(0, 0, 3 + 2 * f);  // the legs' hips
    t[0] = translation(0, 0, 4);          // the thrust's hips
    walk.MatrixFrames.push_back(w);
    thrust.MatrixFrames.push_back(t);
  }
  a.Clips = {a.Clips[0], walk, thrust};
  return m;
}

TEST(MovingThrust, LegsKeepTheirClipWhileTheUpperBodyTurns) {
  const mesh m = thrustMesh();
  animator a(m);
  a.view = animationView{};
  // A turn of 2 steps gives angle -90 degrees, so c = 0 and s = -1.
  const double c = std::cos(-M_PI / 2), s = std::sin(-M_PI / 2);

  // Legs facing south, body facing east: two steps, the upper body fully the thrust.
  ASSERT_TRUE(a.sampleMovingThrust("walk", 0, 2, 0.25, 0.5).has_value());
  EXPECT_EQ(a.clip()->Name, "thrust");
  // Leg phase 0.25 puts the leg hips at z 3 + 0.5 = 3.5 and other leg bones at 1.25. Spine's
  // offset from the thrust hips, (0, 2) with height 1, turned by -90 degrees becomes (2, 0) on the
  // leg hips, at z 5 - 4 + 3.5 = 4.5. Thrust phase 0.5 gives weight 1.
  const affine upper = {c, -s, 0, -2 * s, s, c, 0, 2 * c, 0, 0, 1, 5 - 4 + 3.5};
  expectNear(a.matrices[1], upper, "Spine: the thrust turned onto the legs' hips");
  affine abdomen{};
  const affine legs = translation(0, 0, 1.25);
  for (std::size_t k = 0; k < 12; ++k) abdomen[k] = legs[k] + (upper[k] - legs[k]) * 0.5;
  expectNear(a.matrices[2], abdomen, "Abdomen takes half");
  // Bones 3 to 8 have lower-body names (Leg in the name, Foot, PoleTarget, Root, Body) with weight
  // 0, so they keep the walk matrix.
  for (std::size_t b : {3u, 4u, 5u, 6u, 7u, 8u}) expectNear(a.matrices[b], legs, m.Animation->Bones[b].Name.c_str());
  expectNear(a.matrices[0], translation(0, 0, 3.5), "Hips");
  EXPECT_NEAR(a.matrices[1][3], 2, 1e-12) << "the thrust points east";

  // At the ends of the thrust the pose is the leg clip alone.
  for (double phase : {0.0, 1.0}) {
    ASSERT_TRUE(a.sampleMovingThrust("walk", 0, 2, 0.25, phase).has_value());
    // Phases 0 and 1 give weight 0, which leaves the walk pose.
    expectNear(a.matrices[1], legs, "no thrust at its ends");
  }
}

TEST(MovingThrust, LegsTurnAboutBeyondNinetyDegrees) {
  const mesh m = thrustMesh();
  animator a(m);
  a.view = animationView{};
  // Body facing 3 from legs facing 0: the legs face 4 and play backwards; the upper body
  // turns one step back from them.
  ASSERT_TRUE(a.sampleMovingThrust("walk", 0, 3, 0.25, 0.5).has_value());
  // The legs flip to facing 4 and play at phase 1 - 0.25 = 0.75, lifting to z 1.75, and the turn
  // becomes -1, an angle of +45 degrees.
  expectNear(a.matrices[3], translation(0, 0, 1.75), "leg phase 1 - 0.25");
  const double ca = std::cos(M_PI / 4), sa = std::sin(M_PI / 4);
  // The Spine offset (0, 2) turned by +45 degrees is (-2 sin 45°, 2 cos 45°), and its height sits
  // on leg hips at 3 + 1.5 = 4.5.
  EXPECT_NEAR(a.matrices[1][3], -2 * sa, 1e-12);
  EXPECT_NEAR(a.matrices[1][7], 2 * ca, 1e-12);
  EXPECT_NEAR(a.matrices[1][11], 5 - 4 + 4.5, 1e-12);
  // The projection uses the legs' facing 4: a point of the legs' front (+y) lies up the screen.
  animator b(m);
  b.view = a.view;
  ASSERT_TRUE(b.selectClip("walk").has_value());
  b.samplePhase(4, 0.75);
  // LegUpper.L has no thrust weight, so its vertex matches a plain walk at facing 4 and phase
  // 0.75.
  EXPECT_EQ(a.vertices[3].dstX, b.vertices[3].dstX);
  EXPECT_EQ(a.vertices[3].dstY, b.vertices[3].dstY);
}

TEST(MovingThrust, Errors) {
  const mesh noHips = thrustMesh(false);
  animator a(noHips);
  // The error comes only after both clip lookups have succeeded.
  EXPECT_EQ(a.sampleMovingThrust("walk", 0, 0, 0, 0).error().text(), "moving thrust requires a pelvis bone");
  EXPECT_EQ(a.clip()->Name, "thrust") << "both clips were selected";
  // "swim" has no standing form, so its own lookup error is returned.
  EXPECT_EQ(a.sampleMovingThrust("swim", 0, 0, 0, 0).error().text(), "unknown clip \"swim\" (use idle, walk, or run)");

  // Without crouching clips the legs take the standing ones.
  const mesh m = thrustMesh();
  animator crouched(m), standing(m);
  ASSERT_TRUE(crouched.sampleMovingThrust("crouch_walk", 0, 0, 0.25, 0.5).has_value());
  ASSERT_TRUE(standing.sampleMovingThrust("walk", 0, 0, 0.25, 0.5).has_value());
  // crouch_walk is absent from thrustMesh, so the legs pose exactly as in walk.
  EXPECT_EQ(crouched.matrices, standing.matrices);
  // On the pelvis-less mesh, crouch_idle falls back to idle and thrust is found, so the failure
  // reached is the pelvis check.
  EXPECT_EQ(a.sampleMovingThrust("crouch_idle", 0, 0, 0, 0).error().text(), "moving thrust requires a pelvis bone")
      << "idle stands in for crouch_idle";
}

}  // namespace
}  // namespace character3d
