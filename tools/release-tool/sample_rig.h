#pragma once
// Procedural skeletal characters for the sample release: a rig of bones with rounded-box
// parts, poses built by forward kinematics with two-bone reaches, and clips sampled from
// pose functions into a mesh document of the character3d format.
//
// Units are feet: x east, y south (the model's front), z up, feet at z = 0. A pose gives each
// bone a rotation about its joint relative to its parent, an offset of the root, and
// optionally reaches: a hand or foot placed at a model-space point, its limb solved as a
// two-bone chain.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/character3d/mesh.h"

namespace releasetool::rig {

struct v3 {
  double x = 0, y = 0, z = 0;
};
v3 operator+(v3 a, v3 b);
v3 operator-(v3 a, v3 b);
v3 operator*(v3 a, double s);
double dot(v3 a, v3 b);
v3 cross(v3 a, v3 b);
double length(v3 a);
v3 normalize(v3 a);
v3 lerp(v3 a, v3 b, double t);

// A rotation.
struct quat {
  double x = 0, y = 0, z = 0, w = 1;
};
quat operator*(quat a, quat b);
v3 rotate(quat q, v3 v);
// Rotations about the axes by an angle in degrees: about x a positive angle swings a
// hanging limb forward (+y) and tilts an upright one back.
quat rotX(double degrees);
quat rotY(double degrees);
quat rotZ(double degrees);
// The shortest rotation taking direction a to direction b.
quat fromTo(v3 a, v3 b);

// One bone: its name, parent (-1 for the root) and rest joint position.
struct bone {
  std::string name;
  int parent = -1;
  v3 joint;
};

// A rounded box bound to one bone: its rest centre and half extents, garment region (-1
// texture, 0..7 palette entry, 8 own colour), texture patch and own colour.
struct part {
  int bone = 0;
  v3 centre, half;
  int region = -1;
  int patch = 0;
  v3 colour;
  double round = 0.45;
};

// A skeleton with its parts, sockets and texture.
struct figure {
  std::vector<bone> bones;
  std::vector<part> parts;
  std::map<std::string, character3d::boneSocket> sockets;
  double height = 6;
  double exposure = 0;
  std::string texture = "skin.png";

  int index(const std::string& name) const;  // the bone of that name (throws when missing)
  int add(std::string name, const std::string& parent, v3 joint);
  void box(const std::string& bone, v3 centre, v3 half, int region, int patch, v3 colour = {}, double round = 0.45);
};

// A limb end placed at a model-space point with a model-space orientation; the chain's
// middle joint bends towards the pole.
struct reach {
  int end = 0;
  v3 target;
  quat orientation;
  v3 pole;
};

// A pose of a figure.
struct pose {
  std::vector<quat> local;  // per bone, about its joint, relative to the parent
  v3 root;                  // offset of the root from its rest joint
  quat rootTurn;            // extra rotation of the whole figure about its root joint
  std::vector<reach> reaches;

  explicit pose(const figure& f) : local(f.bones.size()), f_(&f) {}
  // Multiplies a bone's rotation (after what it already has).
  pose& turn(const std::string& bone, quat q);
  // Places a limb end (a hand or foot) at a point.
  pose& place(const std::string& end, v3 target, quat orientation, v3 pole);

 private:
  const figure* f_;
};

// The model-space rotation and joint position of every bone in a pose.
struct solved {
  std::vector<quat> rotation;
  std::vector<v3> position;
  // A bone-space point (relative to its rest joint) in model space.
  v3 apply(int bone, v3 offset) const;
};
solved solve(const figure& f, const pose& p);

// The vertices of one part in a built mesh: the parts' vertices follow one another in the
// figure's order.
inline constexpr std::size_t verticesPerPart = 96;

// A clip: its name, duration, stride, whether it loops (a loop's last frame repeats its
// first), its sample count and the pose at a phase 0..1.
struct clip {
  std::string name;
  double duration = 1;
  double stride = 0;
  bool loop = true;
  int samples = 17;
  std::function<pose(double phase)> at;
};

// The mesh document of a figure with its clips: vertices of the rounded boxes, each bound to
// its bone; the clips sampled as model-space bone transforms; fixed bounds over every pose
// (with a margin) grown to hold the extra points given.
character3d::mesh buildMesh(const figure& f, const std::vector<clip>& clips, const std::vector<v3>& extraPoints = {});

}  // namespace releasetool::rig
