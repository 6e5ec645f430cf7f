// Procedural rigs: rounded-box geometry, forward kinematics with two-bone reaches, and
// clips sampled into mesh documents.

#include "tools/release-tool/sample_rig.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace releasetool::rig {

// ---- vectors and rotations -----------------------------------------------------------------

v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(v3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(v3 a) { return std::sqrt(dot(a, a)); }
// A vector shorter than 1e-12 comes back as the zero vector instead of being divided by its tiny
// length, so callers must cope with a zero direction.
v3 normalize(v3 a) {
  const double l = length(a);
  return l > 1e-12 ? a * (1 / l) : v3{};
}
v3 lerp(v3 a, v3 b, double t) { return a + (b - a) * t; }

// Hamilton product with components stored x, y, z, w; rotate(a * b, v) applies b first and then a,
// which is how solve composes a parent's rotation with a child's local one.
quat operator*(quat a, quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by a unit quaternion without building a matrix: with u the vector part and t = 2(u ×
// v), the result is v + w t + u × t.
v3 rotate(quat q, v3 v) {
  const v3 u{q.x, q.y, q.z};
  const v3 t = cross(u, v) * 2;
  return v + t * q.w + cross(u, t);
}

namespace {

quat axisAngle(v3 axis, double degrees) {
  // Degrees times pi over 360 is the half angle in radians; for 90 degrees h is pi/4, so w = cos
  // 45° ≈ 0.707 and the axis is scaled by the same 0.707.
  const double h = degrees * std::numbers::pi / 360;
  const v3 a = normalize(axis) * std::sin(h);
  return {a.x, a.y, a.z, std::cos(h)};
}

quat normalized(quat q) {
  const double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

}  // namespace

quat rotX(double degrees) { return axisAngle({1, 0, 0}, degrees); }
quat rotY(double degrees) { return axisAngle({0, 1, 0}, degrees); }
quat rotZ(double degrees) { return axisAngle({0, 0, 1}, degrees); }

// Shortest-arc rotation taking direction a onto direction b; both are normalised first, so only
// their directions matter.
quat fromTo(v3 a, v3 b) {
  a = normalize(a);
  b = normalize(b);
  const double d = dot(a, b);
  // For nearly opposite directions the cross product vanishes, so any axis perpendicular to a is
  // used: a × x, or a × y when a lies along x, turned 180 degrees.
  if (d < -0.999999) {
    v3 axis = cross({1, 0, 0}, a);
    if (length(axis) < 1e-6) axis = cross({0, 1, 0}, a);
    return axisAngle(axis, 180);
  }
  // The pair (a × b, 1 + a·b) is twice the half-angle quaternion; for perpendicular unit a and b
  // it is (c, 1), which normalises to a 90 degree turn about c.
  const v3 c = cross(a, b);
  return normalized({c.x, c.y, c.z, 1 + d});
}

// ---- figures -------------------------------------------------------------------------------

int figure::index(const std::string& name) const {
  // Linear search by name; a missing bone throws std::logic_error rather than returning -1.
  for (std::size_t k = 0; k < bones.size(); ++k) {
    if (bones[k].name == name) return static_cast<int>(k);
  }
  throw std::logic_error("no bone " + name);
}

// The parent is looked up at once, so it must be added first; bones therefore stay in
// parent-before-child order, which the forward pass in solve depends on. An empty parent name
// makes a root with parent -1.
int figure::add(std::string name, const std::string& parent, v3 joint) {
  bones.push_back(bone{std::move(name), parent.empty() ? -1 : index(parent), joint});
  return static_cast<int>(bones.size()) - 1;
}

void figure::box(const std::string& b, v3 centre, v3 half, int region, int patch, v3 colour, double round) {
  parts.push_back(part{index(b), centre, half, region, patch, colour, round});
}

pose& pose::turn(const std::string& bone, quat q) {
  quat& r = local[static_cast<std::size_t>(f_->index(bone))];
  // Post-multiplying makes q act in the bone's own frame, and repeated turns on one bone
  // accumulate.
  r = r * q;
  return *this;
}

pose& pose::place(const std::string& end, v3 target, quat orientation, v3 pole) {
  // Only recorded here; the reach is resolved in solve after all local rotations, overriding them
  // for the chain.
  reaches.push_back(reach{f_->index(end), target, orientation, pole});
  return *this;
}

// The offset is measured from the bone's rest joint, so a vertex's rest position minus its bone's
// joint is what this expects.
v3 solved::apply(int bone, v3 offset) const {
  const auto b = static_cast<std::size_t>(bone);
  return position[b] + rotate(rotation[b], offset);
}

solved solve(const figure& f, const pose& p) {
  solved s;
  s.rotation.resize(f.bones.size());
  s.position.resize(f.bones.size());
  for (std::size_t b = 0; b < f.bones.size(); ++b) {
    const bone& bn = f.bones[b];
    // Roots take the whole-pose turn and translation; every other bone inherits them through its
    // parent.
    if (bn.parent < 0) {
      s.rotation[b] = p.rootTurn * p.local[b];
      s.position[b] = bn.joint + p.root;
      continue;
    }
    const auto parent = static_cast<std::size_t>(bn.parent);
    s.rotation[b] = s.rotation[parent] * p.local[b];
    // A child's joint sits at its rest offset from the parent's joint, carried by the parent's
    // world rotation.
    s.position[b] = s.position[parent] + rotate(s.rotation[parent], bn.joint - f.bones[parent].joint);
  }
  // Two-bone reaches: the chain end, its parent and grandparent.
  for (const reach& r : p.reaches) {
    const auto end = static_cast<std::size_t>(r.end);
    const auto mid = static_cast<std::size_t>(f.bones[end].parent);
    const auto top = static_cast<std::size_t>(f.bones[mid].parent);
    const double l1 = length(f.bones[mid].joint - f.bones[top].joint);
    const double l2 = length(f.bones[end].joint - f.bones[mid].joint);
    const v3 start = s.position[top];
    const v3 toTarget = r.target - start;
    // Clamping the reach keeps the triangle possible so h stays real; with l1 = l2 = 1 and a
    // target 1.2 away, a = 1.44 / 2.4 = 0.6 and h = sqrt(1 − 0.36) = 0.8.
    const double d = std::clamp(length(toTarget), std::abs(l1 - l2) + 1e-6, l1 + l2 - 1e-6);
    const v3 dir = normalize(toTarget);
    const double a = (l1 * l1 - l2 * l2 + d * d) / (2 * d);
    const double h = std::sqrt(std::max(l1 * l1 - a * a, 0.0));
    // Only the part of the pole perpendicular to the reach direction counts; the elbow bends
    // towards it, and a pole along that direction gives a zero vector and a straight chain.
    const v3 pole = normalize(r.pole - dir * dot(r.pole, dir));
    const v3 elbow = start + dir * a + pole * h;
    const v3 wrist = start + dir * d;
    // Rotations here are absolute: each bone's rest direction is turned straight onto its new
    // direction, and the end bone takes the given orientation as its world rotation.
    s.rotation[top] = fromTo(f.bones[mid].joint - f.bones[top].joint, elbow - start);
    s.rotation[mid] = fromTo(f.bones[end].joint - f.bones[mid].joint, wrist - elbow);
    s.position[mid] = elbow;
    s.rotation[end] = r.orientation;
    s.position[end] = wrist;
  }
  return s;
}

// ---- mesh ----------------------------------------------------------------------------------

namespace {

// Texture patches: a 4 by 4 grid of 16-pixel squares in a 64-pixel texture.
constexpr double textureSide = 64, patchSide = 16;

// A number rounded to a fixed count of decimals, so that documents stay short.
double rounded(double v, double scale) { return std::round(v * scale) / scale; }

// The rounded box's surface point of a cube point p in [-1, 1]^3.
v3 surfacePoint(const part& pt, v3 p) {
  const v3 n = normalize(p);
  // The round factor blends the cube point towards its unit-sphere direction: 0 keeps a box, 1
  // gives an ellipsoid, before scaling by the half extents.
  const v3 q = lerp(p, n, pt.round);
  return pt.centre + v3{q.x * pt.half.x, q.y * pt.half.y, q.z * pt.half.z};
}

void addPart(character3d::mesh& m, const figure& f, const part& pt) {
  // The six faces, each a grid of k by k quads: (normal axis, s axis, t axis).
  constexpr int k = 3;  // 6 faces of (k + 1)^2 vertices: verticesPerPart
  static const v3 faces[6][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  // Patch numbers run row by row over the 4 by 4 grid; patch 6 has its corner at (32, 16) pixels.
  const double pu = (pt.patch % 4) * patchSide, pv = (pt.patch / 4) * patchSide;
  for (const auto& [normal, sAxis, tAxis] : faces) {
    const auto base = static_cast<std::uint32_t>(m.Vertices.size());
    for (int j = 0; j <= k; ++j) {
      for (int i = 0; i <= k; ++i) {
        const double s = -1 + 2.0 * i / k, t = -1 + 2.0 * j / k;
        auto at = [&](double ds, double dt) { return surfacePoint(pt, normal + sAxis * (s + ds) + tAxis * (t + dt)); };
        const v3 p = at(0, 0);
        const double e = 1e-4;
        // The normal comes from central differences along the surface, then is flipped outward by
        // testing against the direction from the part's centre.
        v3 n = normalize(cross(at(e, 0) - at(-e, 0), at(0, e) - at(0, -e)));
        if (dot(n, p - pt.centre) < 0) n = n * -1;
        // Texture coordinates keep a two-pixel inset inside the patch, spanning pu + 2 to pu + 14
        // pixels; v is flipped so t = +1 maps to the patch's top.
        const double u = (pu + 2 + (s + 1) / 2 * (patchSide - 4)) / textureSide;
        const double v = (pv + 2 + (1 - (t + 1) / 2) * (patchSide - 4)) / textureSide;
        m.Vertices.push_back({rounded(p.x, 1e5), rounded(p.y, 1e5), rounded(p.z, 1e5), rounded(n.x, 1e4),
                              rounded(n.y, 1e4), rounded(n.z, 1e4), rounded(u, 1e5), rounded(v, 1e5)});
        // Every vertex is bound rigidly to one bone with weight 1; buildMesh reads that bone back
        // from Skin when bounding poses.
        m.Animation->Skin.push_back({{static_cast<double>(pt.bone), 1}});
        m.Regions.push_back(pt.region);
        m.Colors.push_back({rounded(pt.colour.x, 1e4), rounded(pt.colour.y, 1e4), rounded(pt.colour.z, 1e4)});
      }
    }
    for (int j = 0; j < k; ++j) {
      for (int i = 0; i < k; ++i) {
        // Vertices are shared only within a face, so face edges are duplicated and each face keeps
        // its own normals; each quad becomes triangles (a, b, c) and (b, d, c).
        const std::uint32_t a = base + static_cast<std::uint32_t>(j * (k + 1) + i);
        const std::uint32_t b = a + 1, c = a + k + 1, d = c + 1;
        for (std::uint32_t x : {a, b, c, b, d, c}) m.Indices.push_back(x);
      }
    }
  }
}

character3d::boneTransform transformOf(const solved& s, std::size_t b) {
  const quat q = s.rotation[b];
  // q and −q are the same rotation, so flipping to a non-negative w changes no pose.
  const double sign = q.w < 0 ? -1 : 1;  // a canonical sign keeps the numbers short
  constexpr double d = 1e6;
  character3d::boneTransform t = {rounded(s.position[b].x, d), rounded(s.position[b].y, d), rounded(s.position[b].z, d),
                                  rounded(sign * q.x, d),      rounded(sign * q.y, d),      rounded(sign * q.z, d),
                                  rounded(sign * q.w, d),      1,                           1,
                                  1};
  return t;
}

}  // namespace

character3d::mesh buildMesh(const figure& f, const std::vector<clip>& clips, const std::vector<v3>& extraPoints) {
  character3d::mesh m;
  m.Version = 2;
  m.Source = "release-tool sample: procedural figure";
  m.Pose = "rest";
  m.Units = "feet";
  m.HeightFeet = f.height;
  m.Exposure = f.exposure;
  m.Texture = f.texture;
  m.VertexLayout = {"x", "y", "z", "nx", "ny", "nz", "u", "v"};
  m.Animation.emplace();
  character3d::animation& a = *m.Animation;
  for (const bone& b : f.bones) {
    // Each bone's 3 by 4 inverse bind matrix is a pure translation by minus its rest joint.
    a.Bones.push_back({b.name, {1, 0, 0, -b.joint.x, 0, 1, 0, -b.joint.y, 0, 0, 1, -b.joint.z}});
  }
  for (const part& pt : f.parts) addPart(m, f, pt);
  m.Sockets = f.sockets;

  // Every sampled pose's skinned vertices bound the fixed box.
  v3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  auto grow = [&](v3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  };
  for (const v3& p : extraPoints) grow(p);
  for (const clip& c : clips) {
    character3d::animationClip out;
    out.Name = c.name;
    out.DurationSeconds = c.duration;
    out.StrideFeet = c.stride;
    for (int i = 0; i < c.samples; ++i) {
      // A looping clip's last sample returns to phase 0 so the cycle closes; with 5 samples the
      // phases are 0, 0.25, 0.5, 0.75, 0, otherwise the last reaches 1.
      const double phase = c.loop && i == c.samples - 1 ? 0 : static_cast<double>(i) / (c.samples - 1);
      const solved s = solve(f, c.at(phase));
      std::vector<character3d::boneTransform> frame;
      for (std::size_t b = 0; b < f.bones.size(); ++b) frame.push_back(transformOf(s, b));
      out.Frames.push_back(std::move(frame));
      for (std::size_t v = 0; v < m.Vertices.size(); ++v) {
        const auto b = static_cast<std::size_t>(a.Skin[v][0][0]);
        const auto& r = m.Vertices[v];
        // Bounds grow with every vertex skinned in every sampled frame, plus the extra points,
        // then widen by the margin and round to hundredths.
        grow(s.apply(static_cast<int>(b), v3{r[0], r[1], r[2]} - f.bones[b].joint));
      }
    }
    a.Clips.push_back(std::move(out));
  }
  constexpr double margin = 0.25;
  a.Bounds = {character3d::vec3{rounded(lo.x - margin, 100), rounded(lo.y - margin, 100), rounded(lo.z - margin, 100)},
              character3d::vec3{rounded(hi.x + margin, 100), rounded(hi.y + margin, 100), rounded(hi.z + margin, 100)}};
  return m;
}

}  // namespace releasetool::rig
