#pragma once
// The skeletal mesh document: one JSON object per character mesh ("mesh.json",
// "mesh-spear.json", "mesh-bow.json" under "characters/<family>/"), its reading rules and
// every check the loader makes before a mesh is posed.
//
// Model space is in feet: x east, y south (towards the viewer), z up, feet at z = 0, the
// front along +y. Keys the reader does not know are ignored and missing keys read as zero,
// empty or false; a fixed-size array (8 numbers of a vertex, 12 of a matrix, 10 of a
// transform, 3 of a colour, offset or bound, 2 of an influence) takes its numbers in order,
// missing ones as 0 and extra ones dropped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/fs.h"

namespace character3d {

// Limits that bound the work of every draw (skinning runs on the processor).
inline constexpr std::size_t maxVertices = 100000;
inline constexpr std::size_t maxBones = 128;
inline constexpr std::size_t maxInfluences = 32;
inline constexpr std::size_t maxClipFrames = 1000;

// A 3 by 4 matrix in row order (r00 r01 r02 tx, r10 r11 r12 ty, r20 r21 r22 tz); the fourth
// row is 0 0 0 1.
using affine = std::array<double, 12>;
// Translation tx ty tz, rotation quaternion qx qy qz qw, scale sx sy sz.
using boneTransform = std::array<double, 10>;
// Three numbers: a point, a normal, a colour or an offset.
using vec3 = std::array<double, 3>;
// One bone moving one vertex: the bone index (an integral number) and the weight.
using influence = std::array<double, 2>;

// One bone: its name and the inverse of its model-space rest transform.
struct bone {
  std::string Name;
  affine InverseBind{};
};

// One clip: samples of every bone's model-space transform, in exactly one of two forms.
struct animationClip {
  std::string Name;
  double DurationSeconds = 0;
  double StrideFeet = 0;                            // ground covered by one locomotion cycle
  std::vector<std::vector<boneTransform>> Frames;   // per frame, one transform per bone
  std::vector<std::vector<affine>> MatrixFrames;    // per frame, one matrix per bone

  // The number of frames: the length of whichever sample list is present.
  std::size_t frameCount() const { return Frames.size() > MatrixFrames.size() ? Frames.size() : MatrixFrames.size(); }
};

// The skeleton, skin and clips of a skinned mesh.
struct animation {
  std::vector<bone> Bones;
  std::vector<std::vector<influence>> Skin;  // one list per vertex
  std::vector<animationClip> Clips;
  std::array<vec3, 2> Bounds{};  // fixed model-space box of every pose: minimum, maximum

  // The checks of a skeleton for a mesh of vertexCount vertices; the first failure.
  base::Status validate(std::size_t vertexCount) const;
};

// A named attachment point: a bone and an offset in that bone's own space (feet).
struct boneSocket {
  std::int64_t Bone = 0;
  vec3 Offset{};
};

// One mesh document.
struct mesh {
  std::int64_t Version = 0;  // 1 static, 2 skinned
  std::string Source;        // descriptive text
  std::string Pose;          // descriptive text
  std::string Units;         // "feet"
  double HeightFeet = 0;
  double Exposure = 0;  // the colour pass multiplies light by 2 to this power
  bool Cutout = false;  // the texture is alpha-tested at 0.5
  std::string Texture;  // file name beside the document
  std::vector<std::string> VertexLayout;
  std::vector<std::array<double, 8>> Vertices;  // x y z nx ny nz u v
  std::vector<std::uint32_t> Indices;
  std::optional<animation> Animation;
  std::vector<std::int64_t> Regions;  // per vertex: -1 texture, 0..7 garment entry, 8 own colour
  std::vector<vec3> Colors;           // per vertex linear RGB, with Regions
  std::map<std::string, boneSocket> Sockets;

  // Every check of the document in order; the first failure.
  base::Status validate() const;
};

// Decodes a mesh document (a JSON error is returned as it is; nothing is checked).
base::Result<mesh> parseMesh(std::string_view json);

// The document of a mesh, keys in the order above, optional parts left out when empty: what
// the tools that make meshes write.
std::string writeMesh(const mesh& m);

// Reads, decodes and checks the document at a path of the file system, including the rule
// that the texture is a plain file name beside the document.
base::Result<mesh> loadMeshFS(const base::fs::FS& fsys, std::string_view path);

}  // namespace character3d
