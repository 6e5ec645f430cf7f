/*
 * Tests the mesh document's checks, its reading, writing and loading. EveryRuleInOrder gives each
 * case its own fresh minimalMesh with one edit, then compares validate's result with the exact
 * text of the first failure, or with success when no text is given. The reading tests check how
 * fixed-size arrays are padded and cut, how missing keys read, and which JSON kinds are rejected.
 * A written document must read back and write again to the same text. loadMeshFS must refuse any
 * texture name that is not a plain file name, and must report a missing document as NotExist.
 */
#include "game/character3d/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "game/character3d/fixtures_testing.h"

namespace character3d {
namespace {

using testing::minimalMesh;

// A quiet NaN, used to hit each finiteness rule: vertex, exposure, socket offset, inverse bind,
// matrix, transform and bounds.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One edit of the minimal mesh and the exact message validate must return; an empty want means the
// edited mesh must pass.
struct validationCase {
  const char* name;
  std::function<void(mesh&)> change;
  std::string want;  // empty: valid
};

// The first clip, which the cases treat as "idle"; the mesh must still have an animation with at
// least one clip.
animationClip& idle(mesh& m) { return m.Animation->Clips[0]; }

// Resizes vertices and skin together to n copies of their first entries, so only the vertex-count
// rule changes and the one-skin-list-per-vertex count stays matched; it reads entry 0, so both
// lists must be non-empty.
void setVertices(mesh& m, std::size_t n) {
  m.Vertices.assign(n, m.Vertices[0]);
  m.Animation->Skin.assign(n, m.Animation->Skin[0]);
}

TEST(MeshValidation, EveryRuleInOrder) {
  const validationCase cases[] = {
      {"minimal", [](mesh&) {}, ""},
      {"version 3", [](mesh& m) { m.Version = 3; }, "expected a version 1 or 2 mesh with valid physical height/exposure"},
      {"units", [](mesh& m) { m.Units = "meters"; }, "expected a version 1 or 2 mesh with valid physical height/exposure"},
      {"height 0", [](mesh& m) { m.HeightFeet = 0; }, "expected a version 1 or 2 mesh with valid physical height/exposure"},
      {"height 16 passes", [](mesh& m) { m.HeightFeet = 16; }, ""},
      {"height 16.5", [](mesh& m) { m.HeightFeet = 16.5; }, "expected a version 1 or 2 mesh with valid physical height/exposure"},
      {"exposure -8 passes", [](mesh& m) { m.Exposure = -8; }, ""},
      {"exposure 8.5", [](mesh& m) { m.Exposure = 8.5; }, "expected a version 1 or 2 mesh with valid physical height/exposure"},
      {"exposure NaN", [](mesh& m) { m.Exposure = nan; }, "expected a version 1 or 2 mesh with valid physical height/exposure"},
      {"seven names", [](mesh& m) { m.VertexLayout.pop_back(); }, "unexpected vertex layout"},
      {"names reordered", [](mesh& m) { std::swap(m.VertexLayout[6], m.VertexLayout[7]); }, "unexpected vertex layout"},
      {"no vertices", [](mesh& m) { setVertices(m, 0); }, "invalid triangle counts"},
      {"100000 vertices", [](mesh& m) { setVertices(m, 100000); }, ""},
      {"100001 vertices", [](mesh& m) { setVertices(m, 100001); }, "invalid triangle counts"},
      {"no indices", [](mesh& m) { m.Indices.clear(); }, "invalid triangle counts"},
      {"four indices", [](mesh& m) { m.Indices.push_back(0); }, "invalid triangle counts"},
      {"regions without colours",
       [](mesh& m) {
         // Three regions but two colours: the per-vertex counts differ, so the count rule fails
         // before any single region is looked at.
         m.Regions = {0, 0, 0};
         m.Colors = {vec3{}, vec3{}};
       },
       "invalid garment/material counts"},
      {"region 9",
       [](mesh& m) {
         // 9 is one past the top region 8; the message names vertex 1, the first bad index.
         m.Regions = {0, 9, 0};
         m.Colors.assign(3, vec3{});
       },
       "invalid garment region at vertex 1"},
      {"region -2",
       [](mesh& m) {
         // -2 is one below -1, the texture region, so vertex 0 is reported.
         m.Regions = {-2, 0, 0};
         m.Colors.assign(3, vec3{});
       },
       "invalid garment region at vertex 0"},
      {"regions -1 to 8 pass",
       [](mesh& m) {
         // The two ends of the range, -1 and 8, and a middle value all pass.
         m.Regions = {-1, 8, 3};
         m.Colors.assign(3, vec3{1, 0.5, 0});
       },
       ""},
      {"colour 1.2",
       [](mesh& m) {
         // Region 8 takes the vertex's own colour, and 1.2 lies outside 0..1, so vertex 2 fails.
         m.Regions = {0, 0, 8};
         m.Colors = {vec3{}, vec3{}, vec3{1.2, 0, 0}};
       },
       "invalid material color at vertex 2"},
      {"vertex NaN", [](mesh& m) { m.Vertices[1][6] = nan; }, "vertex 1 is not finite"},
      {"normal 0.7", [](mesh& m) { m.Vertices[0][3] = 0.7, m.Vertices[0][4] = 0; }, "vertex 0 has no usable normal"},
      {"normal squared 0.5", [](mesh& m) { m.Vertices[0][3] = std::sqrt(0.5), m.Vertices[0][4] = 0; }, ""},
      {"static top 0.002 high",
       [](mesh& m) {
         // Only a version 1 mesh is measured against HeightFeet: a top at 6.002 fails against the
         // minimal height, while 4.0005 passes at height 4. So the allowance lies between 0.0005
         // and 0.002, and the next case shows a skinned mesh is not measured at all.
         m.Version = 1;
         m.Vertices[2][2] = 6.002;
       },
       "mesh must stand at z=0 and measure six feet including clothing"},
      {"static measured at its own height",
       [](mesh& m) {
         // The measure follows HeightFeet, not a fixed six feet, despite the message text.
         m.Version = 1;
         m.HeightFeet = 4;
         m.Vertices[2][2] = 4.0005;
       },
       ""},
      {"skinned mesh not measured", [](mesh& m) { m.Vertices[2][2] = 7; }, ""},
      {"index past the vertices", [](mesh& m) { m.Indices[2] = 3; }, "triangle index 2 is out of bounds"},
      {"version 2 without animation", [](mesh& m) { m.Animation.reset(); }, "version 2 mesh has no animation"},
      {"static without animation", [](mesh& m) { m.Version = 1, m.Animation.reset(); }, ""},
      {"static with a broken skeleton",
       [](mesh& m) {
         // A static mesh need not have an animation, but one that has it is still checked, so a
         // short skin fails.
         m.Version = 1;
         m.Animation->Skin.pop_back();
       },
       "invalid skeleton/skin counts"},
      {"static socket without skeleton",
       [](mesh& m) {
         // Without a skeleton no socket bone can exist, so even bone 0 fails.
         m.Version = 1;
         m.Animation.reset();
         m.Sockets["hand"] = boneSocket{0, {}};
       },
       "invalid socket \"hand\""},
      {"socket bone 1", [](mesh& m) { m.Sockets["right_hand"] = boneSocket{1, {}}; }, "invalid socket \"right_hand\""},
      {"socket bone -1", [](mesh& m) { m.Sockets["a"] = boneSocket{-1, {}}; }, "invalid socket \"a\""},
      {"socket unnamed", [](mesh& m) { m.Sockets[""] = boneSocket{0, {}}; }, "invalid socket \"\""},
      {"socket offset NaN", [](mesh& m) { m.Sockets["a"] = boneSocket{0, {0, nan, 0}}; }, "invalid socket \"a\""},
      {"no bones", [](mesh& m) { m.Animation->Bones.clear(); }, "invalid skeleton/skin counts"},
      {"129 bones", [](mesh& m) { m.Animation->Bones.resize(129, m.Animation->Bones[0]); }, "invalid skeleton/skin counts"},
      {"skin short", [](mesh& m) { m.Animation->Skin.pop_back(); }, "invalid skeleton/skin counts"},
      {"no clips", [](mesh& m) { m.Animation->Clips.clear(); }, "invalid skeleton/skin counts"},
      {"inverse bind NaN", [](mesh& m) { m.Animation->Bones[0].InverseBind[5] = nan; }, "invalid inverse bind matrix"},
      {"no influence", [](mesh& m) { m.Animation->Skin[1].clear(); }, "vertex 1 has invalid skin weights"},
      {"33 influences",
       [](mesh& m) { m.Animation->Skin[0].assign(33, influence{0, 1.0 / 33}); },
       "vertex 0 has invalid skin weights"},
      {"32 influences", [](mesh& m) { m.Animation->Skin[0].assign(32, influence{0, 1.0 / 32}); }, ""},
      {"bone 1.5", [](mesh& m) { m.Animation->Skin[0] = {{1.5, 1}}; }, "vertex 0 has invalid bone influence"},
      {"bone past the skeleton", [](mesh& m) { m.Animation->Skin[2] = {{1, 1}}; }, "vertex 2 has invalid bone influence"},
      {"weight 0", [](mesh& m) { m.Animation->Skin[0] = {{0, 1}, {0, 0}}; }, "vertex 0 has invalid bone influence"},
      {"weights 0.5 and 0.5000005", [](mesh& m) { m.Animation->Skin[0] = {{0, 0.5}, {0, 0.5000005}}; }, ""},
      {"weights 0.5 and 0.50001",
       [](mesh& m) { m.Animation->Skin[0] = {{0, 0.5}, {0, 0.50001}}; },
       "vertex 0 skin weights do not sum to one"},
      {"one frame", [](mesh& m) { idle(m).Frames.pop_back(); }, "invalid animation clip \"idle\""},
      {"1000 frames", [](mesh& m) { idle(m).Frames.assign(1000, {testing::rest}); }, ""},
      {"1001 frames", [](mesh& m) { idle(m).Frames.assign(1001, {testing::rest}); }, "invalid animation clip \"idle\""},
      {"both sample lists",
       [](mesh& m) { idle(m).MatrixFrames = {{testing::identity}, {testing::identity}}; },
       "invalid animation clip \"idle\""},
      {"matrix frames alone",
       [](mesh& m) {
         // Exactly one sample form must be present: matrices alone pass, while matrices beside the
         // existing frames fail.
         idle(m).Frames.clear();
         idle(m).MatrixFrames = {{testing::identity}, {testing::identity}};
       },
       ""},
      {"duplicate name",
       [](mesh& m) { m.Animation->Clips.push_back(m.Animation->Clips[0]); },
       "invalid animation clip \"idle\""},
      {"unnamed", [](mesh& m) { idle(m).Name = ""; }, "invalid animation clip \"\""},
      {"duration 0", [](mesh& m) { idle(m).DurationSeconds = 0; }, "invalid animation clip \"idle\""},
      {"stride -1", [](mesh& m) { idle(m).StrideFeet = -1; }, "invalid animation clip \"idle\""},
      {"walk without stride", [](mesh& m) { idle(m).Name = "walk"; }, "locomotion clip walk has no stride"},
      {"run without stride", [](mesh& m) { idle(m).Name = "run"; }, "locomotion clip run has no stride"},
      {"hop without stride", [](mesh& m) { idle(m).Name = "hop"; }, ""},
      {"matrix frame short",
       [](mesh& m) {
         // The second matrix frame has no matrix for the single bone.
         idle(m).Frames.clear();
         idle(m).MatrixFrames = {{testing::identity}, {}};
       },
       "clip idle has incomplete matrix samples"},
      {"matrix NaN",
       [](mesh& m) {
         idle(m).Frames.clear();
         idle(m).MatrixFrames = {{testing::identity}, {testing::identity}};
         // Element 3 of a row-order affine is tx, the translation.
         idle(m).MatrixFrames[1][0][3] = nan;
       },
       "clip idle has invalid matrix"},
      {"bone frame short", [](mesh& m) { idle(m).Frames[1].clear(); }, "clip idle has incomplete bone samples"},
      {"transform NaN", [](mesh& m) { idle(m).Frames[0][0][0] = nan; }, "clip idle has non-finite transforms"},
      {"rotation of length 2", [](mesh& m) { idle(m).Frames[0][0][6] = 2; }, "clip idle has invalid rotation/scale"},
      {"scale 0", [](mesh& m) { idle(m).Frames[0][0][8] = 0; }, "clip idle has invalid rotation/scale"},
      {"flat bounds", [](mesh& m) { m.Animation->Bounds[0][2] = 6; }, "invalid fixed animation bounds"},
      {"bounds NaN", [](mesh& m) { m.Animation->Bounds[1][0] = nan; }, "invalid fixed animation bounds"},
      {"bounds of 16 feet", [](mesh& m) { m.Animation->Bounds[1] = {16, 16, 16}; }, ""},
      {"bounds beyond 16 feet", [](mesh& m) { m.Animation->Bounds[0][0] = -16.5; }, ""},
      {"bounds of 1e300 feet", [](mesh& m) { m.Animation->Bounds[1] = {1e300, 1e300, 1e300}; }, ""},
  };
  // Each case starts from a fresh copy, so no edit leaks into the next case.
  for (const auto& c : cases) {
    mesh m = minimalMesh();
    c.change(m);
    auto s = m.validate();
    if (c.want.empty()) {
      // gtest builds the streamed message only when the expectation fails, so s.error() is read
      // only when s holds an error.
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().text();
    } else {
      EXPECT_FALSE(s.has_value()) << c.name;
      // Reading the error of a success would be invalid, so the text is compared only after
      // failing was confirmed.
      if (!s) {
        EXPECT_EQ(s.error().text(), c.want) << c.name;
      }
    }
  }
}

// Each key shows one padding or cutting rule. A vertex of ten numbers keeps its first eight, and
// one of three is padded with zeros. An influence [0] gets weight 0. A frame of eleven numbers
// drops the 99 and equals rest. Bounds [-1,-1] read as -1,-1,0. The absent exposure and cutout
// read as 0 and false.
TEST(MeshReading, FixedArraysAndMissingKeys) {
  auto m = parseMesh(R"({"version": 2, "units": "feet", "height_feet": 6, "texture": "t.png",
    "vertex_layout": ["x","y","z","nx","ny","nz","u","v"],
    "vertices": [[1,2,3,4,5,6,7,8,9,10], [1,2,3]], "indices": [0,1,1],
    "unknown": {"ignored": true},
    "animation": {"bones": [{"name": "Root", "inverse_bind": [1,0,0,5]}], "skin": [[[0,1]], [[0]]],
      "clips": [{"name": "idle", "duration_seconds": 1, "frames": [[[1,2]], [[0,0,0,0,0,0,1,1,1,1,99]]]}],
      "bounds": [[-1,-1], [1,1,6,7]]},
    "sockets": {"hand": {"bone": 0, "offset": [0.5]}}})");
  // ASSERT stops here, because the lines below dereference m.
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->Exposure, 0);
  EXPECT_FALSE(m->Cutout);
  EXPECT_EQ(m->Vertices[0], (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, 8})) << "extra numbers dropped";
  EXPECT_EQ(m->Vertices[1], (std::array<double, 8>{1, 2, 3, 0, 0, 0, 0, 0})) << "missing numbers read as 0";
  const animation& a = *m->Animation;
  EXPECT_EQ(a.Bones[0].InverseBind, (affine{1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(a.Skin[1][0], (influence{0, 0})) << "a missing weight reads as 0";
  // [1,2] fills tx and ty only; the quaternion and scale read as zeros, which validate would
  // reject.
  EXPECT_EQ(a.Clips[0].Frames[0][0], (boneTransform{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(a.Clips[0].Frames[1][0], testing::rest);
  EXPECT_EQ(a.Bounds[0], (vec3{-1, -1, 0}));
  EXPECT_EQ(a.Bounds[1], (vec3{1, 1, 6}));
  EXPECT_EQ(m->Sockets.at("hand").Offset, (vec3{0.5, 0, 0}));
  // Vertex 1's normal read as 0,0,0. It is reported even though skin [[0]] also has a zero weight,
  // so the normal rule comes first.
  EXPECT_EQ(m->validate().error().text(), "vertex 1 has no usable normal");
}

// Wrong kinds fail to read. These include a string version and an index below 0 or at 2^32, beyond
// uint32. Others are a fractional region, a string inside a vertex, a top-level array and trailing
// text.
TEST(MeshReading, WrongKindsAreJSONErrors) {
  for (const char* doc : {R"({"version": "2"})", R"({"indices": [-1]})", R"({"indices": [4294967296]})",
                          R"({"regions": [0.5]})", R"({"vertices": [["1"]]})", R"([1])", R"({"version": 2} x)"}) {
    EXPECT_FALSE(parseMesh(doc).has_value()) << doc;
  }
}

// Writing, reading and writing again must give the same text, and the optional regions, colours,
// cutout, exposure and socket keys must survive it.
TEST(MeshReading, WrittenDocumentsReadBackUnchanged) {
  mesh m = minimalMesh();
  m.Exposure = -1.5;
  m.Cutout = true;
  m.Regions = {-1, 8, 2};
  m.Colors = {vec3{0, 0, 0}, vec3{0.25, 0.5, 1}, vec3{0, 0, 0}};
  m.Sockets["right_hand"] = boneSocket{0, {0.1, 0.2, 0.3}};
  auto back = parseMesh(writeMesh(m));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(writeMesh(*back), writeMesh(m));
  EXPECT_TRUE(back->validate().has_value());
  EXPECT_EQ(back->Colors[1], m.Colors[1]);
  EXPECT_EQ(back->Animation->Clips[0].Frames, m.Animation->Clips[0].Frames);
}

// Empty, dot and dot-dot names are rejected. So are subfolders with either slash and absolute
// paths, all with one message.
TEST(MeshLoading, TextureMustBeAPlainFileName) {
  for (const char* name : {"", ".", "..", "sub/skin.png", "/skin.png", "..\\skin.png", "sub\\skin.png"}) {
    mesh m = minimalMesh();
    m.Texture = name;
    // The file system holds only the document, so the failure comes from the name rule and not
    // from a missing texture.
    base::fs::MemoryFS fsys({{"characters/ranger/mesh.json", writeMesh(m)}});
    auto got = loadMeshFS(fsys, "characters/ranger/mesh.json");
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().text(), "texture must be a filename beside the mesh") << name;
  }
  // No texture file exists here and the load still succeeds, so loadMeshFS does not need the
  // texture present.
  base::fs::MemoryFS fsys({{"characters/ranger/mesh.json", writeMesh(minimalMesh())}});
  EXPECT_TRUE(loadMeshFS(fsys, "characters/ranger/mesh.json").has_value());
  // An absent document keeps the NotExist kind, so callers can tell it apart from a bad document.
  EXPECT_TRUE(loadMeshFS(fsys, "characters/ranger/missing.json").error().is(base::ErrorKind::NotExist));
}

}  // namespace
}  // namespace character3d
