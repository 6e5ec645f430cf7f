// Writes the seed corpus of the mesh fuzz target into the folder named by argv[1]: valid
// documents of each shape the loader takes (a static mesh, a minimal skinned one, garment
// regions and colours, matrix samples, a rig with hips, legs and an abdomen for the moving
// thrust, locomotion clips with strides, sockets).

#include <cstdio>
#include <fstream>
#include <string>

#include "game/character3d/fixtures_testing.h"
#include "game/character3d/mesh.h"

namespace {

using namespace character3d;
using testing::identity;
using testing::minimalMesh;
using testing::rest;

animationClip clip(std::string name, double stride, std::vector<std::vector<boneTransform>> frames) {
  animationClip c;
  c.Name = std::move(name);
  c.DurationSeconds = 0.8;
  c.StrideFeet = stride;
  c.Frames = std::move(frames);
  return c;
}

// A rig of five bones (Root, Hips, LegL, Abdomen, Arm), a clip each of idle, walk, run and
// thrust, and two sockets.
mesh rigged() {
  mesh m = minimalMesh();
  animation& a = *m.Animation;
  a.Bones.clear();
  for (const char* name : {"Root", "Hips", "LegL", "Abdomen", "Arm"}) a.Bones.push_back(bone{name, identity});
  a.Skin = {{{1, 0.5}, {2, 0.5}}, {{3, 1}}, {{4, 0.25}, {0, 0.75}}};
  const boneTransform turned = {0.5, 0, 1, 0, 0, 0.7071067811865476, 0.7071067811865476, 1, 1, 1};
  const boneTransform flipped = {0, 0.2, 0, 0, 0, 0, -1, 1, 2, 1};
  const std::vector<boneTransform> still(5, rest), moved = {rest, turned, flipped, turned, flipped};
  a.Clips = {clip("idle", 0, {still, still}), clip("walk", 2.5, {still, moved, still}), clip("run", 4, {moved, still}),
             clip("thrust", 0, {still, moved, moved, still})};
  m.Sockets["right_hand"] = boneSocket{4, vec3{0.1, 0.2, 0.3}};
  m.Sockets["tip"] = boneSocket{1, vec3{0, 1, 0}};
  return m;
}

mesh regions() {
  mesh m = minimalMesh();
  m.Regions = {-1, 3, 8};
  m.Colors = {vec3{0, 0, 0}, vec3{0.5, 0.5, 0.5}, vec3{1, 0.25, 0}};
  m.Cutout = true;
  m.Exposure = -1.5;
  return m;
}

mesh matrices() {
  mesh m = minimalMesh();
  animationClip& idle = m.Animation->Clips[0];
  idle.Frames.clear();
  const affine scaled = {2, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0.25};
  idle.MatrixFrames = {{identity}, {scaled}, {identity}};
  return m;
}

mesh staticMesh() {
  mesh m = minimalMesh();
  m.Version = 1;
  m.Animation.reset();
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    mesh m;
  } seeds[] = {
      {"minimal", minimalMesh()}, {"rigged", rigged()},     {"regions", regions()},
      {"matrices", matrices()},   {"static", staticMesh()},
  };
  for (const auto& s : seeds) {
    std::ofstream out(dir + "/" + s.name + ".json", std::ios::binary);
    out << writeMesh(s.m);
    if (!out) return 1;
  }
  return 0;
}
