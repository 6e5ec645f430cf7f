#pragma once
// Test fixtures of the package: a minimal valid skinned mesh and small helpers.

#include <string>

#include "engine/png.h"
#include "game/character3d/mesh.h"

namespace character3d::testing {

inline constexpr affine identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
inline constexpr boneTransform rest = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};

// One triangle facing the viewer, one bone, an "idle" clip of two frames at rest and the
// fixed bounds [-1, -1, 0] to [1, 1, 6].
inline mesh minimalMesh() {
  mesh m;
  m.Version = 2;
  m.Units = "feet";
  m.HeightFeet = 6;
  m.Texture = "skin.png";
  m.VertexLayout = {"x", "y", "z", "nx", "ny", "nz", "u", "v"};
  m.Vertices = {{-1, 0, 0, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 1, 1}, {0, 0, 6, 0, 1, 0, 0.5, 0}};
  m.Indices = {0, 1, 2};
  animation a;
  a.Bones = {bone{"Root", identity}};
  a.Skin = {{{0, 1}}, {{0, 1}}, {{0, 1}}};
  animationClip idle;
  idle.Name = "idle";
  idle.DurationSeconds = 1;
  idle.Frames = {{rest}, {rest}};
  a.Clips = {idle};
  a.Bounds = {vec3{-1, -1, 0}, vec3{1, 1, 6}};
  m.Animation = a;
  return m;
}

// An opaque PNG of one colour.
inline std::string solidPNG(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (std::size_t k = 0; k < px.size(); k += 4) {
    px[k] = static_cast<std::uint8_t>(r * a / 255), px[k + 1] = static_cast<std::uint8_t>(g * a / 255);
    px[k + 2] = static_cast<std::uint8_t>(b * a / 255), px[k + 3] = a;
  }
  return *engine::encodePng(w, h, px);
}

}  // namespace character3d::testing
