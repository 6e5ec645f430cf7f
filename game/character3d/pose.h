#pragma once
// The pose sampler: picks a clip, samples every bone at a phase of it, skins every vertex on
// the processor and projects it for one of the eight facings through the fixed 45-degree
// camera, leaving ready-made triangle vertices for the renderer.
//
// Projection, for a model point (x, y, z) in feet already turned for the facing:
//   screen x = 16 x,  screen y = 16 c (y - z),  depth = 16 c (y + z)   (world units)
// with c = cos 45 degrees; depth grows towards the viewer. Facing f turns the model by
// -f x 45 degrees about the vertical, so that its front (+y) points along the facing
// direction (sin(f 45 deg), cos(f 45 deg)).
//
// One sampler is shared by everything drawn from the same actor: every user selects its
// clip before sampling. Posing allocates nothing; the game loop alone uses a sampler.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "game/character3d/mesh.h"
#include "internal/base/error.h"

namespace character3d {

// cos 45 degrees: the camera pitch's cosine and sine.
inline constexpr double cameraPitch = 0.7071067811865476;
// World units per foot.
inline constexpr double unitsPerFoot = 16;

// Where the sampler puts a pose: pixels per world unit, the pixel position of the feet and
// the world-unit depth interval mapped to 0..1.
struct animationView {
  double scale = 1;
  double originX = 0;
  double originY = 0;
  double minDepth = 0;
  double depthRange = 1;
};

// The cosine and sine of the turn for a facing (reduced modulo 8 first).
struct facingTurn {
  double cs = 1;
  double sn = 0;
  explicit facingTurn(int facing);
};
// A facing reduced into 0..7 (-1 is 7, 8 is 0).
int reduceFacing(int facing);

// The product of two affine matrices (each extended with the row 0 0 0 1).
affine multiplyAffine(const affine& a, const affine& b);
// The matrix of a bone transform: R(q) diag(s) with the translation as fourth column.
affine transformMatrix(const boneTransform& t);
// Two transforms blended at t: translation and scale linearly, the rotation by normalised
// linear interpolation on the nearer of q1 and -q1.
affine blendTransform(const boneTransform& a, const boneTransform& b, double t);
// The model-space matrix of one bone of a clip at a phase (clamped to 0..1, never wrapped).
affine clipMatrix(const animationClip& clip, std::size_t bone, double phase);

// The pose sampler of one actor.
class animator {
 public:
  // A sampler for a validated skinned mesh: one matrix per bone, one vertex record per
  // vertex (their source and colour are the caller's to fill), no clip selected.
  explicit animator(const mesh& m);

  // Selects the first clip of that name: "unknown clip %q (use idle, walk, or run)".
  base::Status selectClip(std::string_view name);
  // Poses the selected clip at a phase for a facing: skinning matrices and every vertex's
  // destination and custom values. The caller sets `view` first.
  void samplePhase(int facing, double phase);
  // The legs walk the locomotion clip while the upper body thrusts towards the body facing;
  // "thrust" is the selected clip afterwards. A mesh without "crouch_walk" or "crouch_idle"
  // moves its legs in "walk" or "idle" instead.
  base::Status sampleMovingThrust(std::string_view locomotion, int legFacing, int bodyFacing, double legPhase,
                                  double thrustPhase);

  // The selected clip, or null.
  const animationClip* clip() const { return clip_; }
  const mesh& source() const { return *mesh_; }

  std::vector<affine> matrices;        // skinning matrix of each bone of the last pose
  std::vector<engine::Vertex> vertices;  // one record per mesh vertex
  animationView view;

 private:
  // Skins and projects every vertex with the current matrices for a facing.
  void projectVertices(int facing);

  const mesh* mesh_;
  const animationClip* clip_ = nullptr;
  // The rest positions and normals as floats: x, y, z, nx, ny, nz, one array each.
  std::array<std::vector<float>, 6> rest;
  // Runs of consecutive vertices moved by one bone alone (most vertices of a figure), posed
  // without looking up their influences: first vertex, end and bone.
  struct rigidRun {
    std::uint32_t first, end, bone;
  };
  std::vector<rigidRun> runs;
  // The skin as flat lists: influences of vertex i are [skinStart[i], skinStart[i + 1]).
  std::vector<std::uint32_t> skinStart;
  std::vector<std::uint32_t> skinBone;
  std::vector<float> skinWeight;
  // Per bone, the skinning matrix folded with the facing turn and the projection (12
  // floats) and with the turn alone for normals (9 floats).
  std::vector<float> boneProjection;
};

}  // namespace character3d
