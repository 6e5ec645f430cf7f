// Bow strings, arrows and fishing rods as held-item geometry.

#include "game/client/characters/held_meshes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace client {

namespace {

// Arrow parts.
constexpr double shaftRadius = 0.432;
constexpr std::array<float, 3> shaftColor = {0.26f, 0.12f, 0.035f};
constexpr double headLength = 2.88, headRadius = 1.2;
constexpr std::array<float, 3> headColor = {0.32f, 0.36f, 0.34f};
constexpr double fletchingLength = 6.72, fletchingRadius = 1.04;
constexpr std::array<float, 3> fletchingColor = {0.36f, 0.07f, 0.035f};

// Rod parts.
constexpr double handleRadius = 1.2;
constexpr std::array<float, 3> handleColor = {0.075f, 0.035f, 0.012f};
constexpr std::array<float, 3> blankColor = {0.25f, 0.12f, 0.035f};
constexpr std::array<float, 3> guideColor = {0.34f, 0.23f, 0.095f};
constexpr double guideHalfLength = 0.368, guideWidening = 1.22;
constexpr std::array<std::size_t, 4> guidePoints = {2, 5, 8, 11};

// The Euclidean length, as the square root of the vector's dot product with itself.
double length(const bowVec& a) { return std::sqrt(dotBowPoint(a, a)); }

// The unit vector of the k-th of six directions around an axis with basis (b1, b2).
bowVec around(int k, const bowVec& b1, const bowVec& b2) {
  // Neighbouring directions are 60 degrees apart: k = 0 gives b1, k = 3 gives -b1, and k = 0 to 5
  // walks once around the axis.
  const double angle = k * std::numbers::pi / 3;
  return addBowPoint(scaleBowPoint(b2, std::sin(angle)), scaleBowPoint(b1, std::cos(angle)));
}

// The radius of rod point i.
double rodRadius(std::size_t i) {
  // Points 0 and 1 form the handle at radius 1.2. From point 2 the blank tapers linearly: i = 2
  // gives about 0.819 and i = 12 gives (0.058 - 0.041) * 16 = 0.272.
  return i <= 1 ? handleRadius : (0.058 - static_cast<double>(i) * 0.041 / 12) * 16;
}

character3d::GeometryVertex vertex(const bowVec& p, const bowVec& n, const std::array<float, 3>& color) {
  return {p, n, color};
}

}  // namespace

bowVec bowPoint(double x, double y, double z) { return {x, y, z}; }
bowVec addBowPoint(const bowVec& a, const bowVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
bowVec subtractBowPoint(const bowVec& a, const bowVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
bowVec scaleBowPoint(const bowVec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dotBowPoint(const bowVec& a, const bowVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bowVec normalizeBowPoint(const bowVec& a) {
  const double l = length(a);
  // Written as a negated comparison so that a NaN length also yields the zero vector. bowDrawFrame
  // relies on that zero result when the tips or the grip line up.
  if (!(l >= 1e-9)) return {};
  return scaleBowPoint(a, 1 / l);
}

bowVec rodNormal(const bowVec& a) {
  const double l = length(a);
  // Callers rule out zero-length input first, as tube and arrow do with their 1e-12 squared-length
  // test.
  return {a[0] / l, a[1] / l, a[2] / l};
}

std::pair<bowVec, bowVec> rodBasis(const bowVec& d) {
  const double h = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  // (-dy, dx, 0) / h is horizontal and perpendicular to d. For example, d = (0, 1, 0) gives (-1,
  // 0, 0). Below h = 1e-4 the direction counts as vertical and x is used instead.
  const bowVec b1 = h < 1e-4 ? bowVec{1, 0, 0} : bowVec{-d[1] / h, d[0] / h, 0};
  // The cross product d x b1. For d = (0, 1, 0) and b1 = (-1, 0, 0) it gives (0, 0, 1), so rings
  // built from this basis start on b1 and turn towards b2.
  const bowVec b2 = {d[1] * b1[2] - d[2] * b1[1], d[2] * b1[0] - d[0] * b1[2], d[0] * b1[1] - d[1] * b1[0]};
  return {b1, b2};
}

bowFrame bowDrawFrame(const bowPose3D& pose) {
  bowFrame f;
  // The string's rest point is the midpoint of the two tips.
  f.rest = scaleBowPoint(addBowPoint(pose.top, pose.bottom), 0.5);
  const bowVec axis = normalizeBowPoint(subtractBowPoint(pose.top, pose.bottom));
  const bowVec g = subtractBowPoint(pose.grip, f.rest);
  // Removing the grip offset's component along the string axis leaves forward perpendicular to the
  // string. With the tips together the axis is zero, so nothing is removed and forward is just the
  // grip direction.
  const double along = dotBowPoint(g, axis);
  f.forward = normalizeBowPoint(subtractBowPoint(g, scaleBowPoint(axis, along)));
  // The hand's offset along forward is clamped to at most 0, so the nock only moves back from the
  // grip. A hand at y = -12 with rest (0, 0, 20) puts the nock at (0, -12, 20), while a hand at y
  // = 5 leaves it at rest.
  const double pull = std::min(dotBowPoint(subtractBowPoint(pose.hand, f.rest), f.forward), 0.0);
  f.nock = addBowPoint(f.rest, scaleBowPoint(f.forward, pull));
  return f;
}

// ---- bow string and arrows ------------------------------------------------------------------

void bowMesh3D::reset() {
  geometry.Vertices.clear();
  geometry.Indices.clear();
  geometry.Lines.clear();
}

void bowMesh3D::line(const bowVec& start, const bowVec& end, double radius, const std::array<float, 3>& color) {
  geometry.Lines.push_back({start, end, radius, color});
}

void bowMesh3D::tube(const bowVec& from, const bowVec& to, double radius, const std::array<float, 3>& color) {
  const bowVec v = subtractBowPoint(to, from);
  // A squared length under 1e-12 means shorter than 1e-6. Returning here also keeps rodNormal from
  // dividing by zero.
  if (dotBowPoint(v, v) < 1e-12) return;
  const auto [b1, b2] = rodBasis(rodNormal(v));
  // The first index of this tube is taken before anything is appended, so its indices point at its
  // own vertices after those already in the buffer.
  const auto base = static_cast<std::uint32_t>(geometry.Vertices.size());
  // Two rings of six vertices with radial normals: base to base+5 at from, and base+6 to base+11
  // at to.
  for (const bowVec& end : {from, to}) {
    for (int k = 0; k < 6; ++k) {
      const bowVec n = around(k, b1, b2);
      geometry.Vertices.push_back(vertex(addBowPoint(end, scaleBowPoint(n, radius)), n, color));
    }
  }
  // Each of the six sides gets two triangles. j wraps from 5 back to 0 to close the ring, and no
  // end faces are added.
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::uint32_t j = (i + 1) % 6;
    geometry.Indices.insert(geometry.Indices.end(),
                            {base + i, base + j, base + i + 6, base + j, base + j + 6, base + i + 6});
  }
}

void bowMesh3D::arrow(const bowVec& nockEnd, const bowVec& tip) {
  const bowVec v = subtractBowPoint(tip, nockEnd);
  if (dotBowPoint(v, v) < 1e-12) return;  // no direction to draw it along
  const bowVec d = rodNormal(v);
  line(nockEnd, tip, shaftRadius, shaftColor);
  // The head covers the last 2.88 units before the tip and the fletching the first 6.72 units from
  // the nock. The shaft is only a capsule line, so one arrow adds 24 vertices and 72 indices.
  tube(subtractBowPoint(tip, scaleBowPoint(d, headLength)), tip, headRadius, headColor);
  tube(nockEnd, addBowPoint(nockEnd, scaleBowPoint(d, fletchingLength)), fletchingRadius, fletchingColor);
}

const character3d::Geometry& bowMesh3D::update(std::string_view clip, double phase, const bowPose3D& pose,
                                               const bowPose3D& shot) {
  // Emptying first makes the result hold only this call's string and arrow.
  reset();
  const bowFrame frame = bowDrawFrame(pose);
  bowVec string = frame.rest;
  if (clip == "bow_shoot") {
    const bowFrame released = bowDrawFrame(shot);
    // x rises from 0 to 1 over the first 0.12 of the phase, moving the string from the release
    // nock to rest. Phase 0.06 gives x = 0.5, so a nock at y = -12 puts the string at y = -6.
    const double x = std::min(phase / bowStringSnap, 1.0);
    string = addBowPoint(scaleBowPoint(released.nock, 1 - x), scaleBowPoint(frame.rest, x));
  } else if (clip == "bow_draw") {
    string = frame.nock;
  }
  // Two lines, from the top tip to the string point and from there to the bottom tip, bend the
  // string at the nock.
  line(pose.top, string, bowStringRadius, bowStringColor);
  line(string, pose.bottom, bowStringRadius, bowStringColor);
  // The arrow lies from the nock 44 units along forward. A nock at (0, -12, 20) with forward (0,
  // 1, 0) puts the tip at (0, 32, 20).
  if (clip == "bow_draw") arrow(string, addBowPoint(string, scaleBowPoint(frame.forward, arrowLength)));
  return geometry;
}

// ---- fishing rod ----------------------------------------------------------------------------

std::uint32_t rodMesh3D::ring(const bowVec& centre, double radius, const bowVec& axis,
                              const std::array<float, 3>& color) {
  const auto [b1, b2] = rodBasis(axis);
  // The returned first index is what connect and cap later use to address this ring.
  const auto first = static_cast<std::uint32_t>(geometry.Vertices.size());
  for (int k = 0; k < 6; ++k) {
    const bowVec n = around(k, b1, b2);
    geometry.Vertices.push_back(vertex(addBowPoint(centre, scaleBowPoint(n, radius)), n, color));
  }
  return first;
}

void rodMesh3D::connect(std::uint32_t a, std::uint32_t b) {
  for (std::uint32_t j = 0; j < 6; ++j) {
    const std::uint32_t k = (j + 1) % 6;
    // Vertex j of one ring is paired with vertex j of the other, with two triangles per side.
    geometry.Indices.insert(geometry.Indices.end(), {a + j, a + k, b + j, a + k, b + k, b + j});
  }
}

void rodMesh3D::cap(std::uint32_t first, const bowVec& centre, const bowVec& normal,
                    const std::array<float, 3>& color) {
  // A centre vertex followed by six copies of the ring, each carrying the cap normal. The ring's
  // own vertices keep their radial normals for the sides, so the cap needs its own copies.
  const auto c = static_cast<std::uint32_t>(geometry.Vertices.size());
  geometry.Vertices.push_back(vertex(centre, normal, color));
  for (std::uint32_t i = 0; i < 6; ++i) {
    character3d::GeometryVertex copy = geometry.Vertices[first + i];
    copy.Normal = normal;
    geometry.Vertices.push_back(copy);
  }
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Six fan triangles, from the centre c to consecutive copied vertices, wrapping from copy 6
    // back to copy 1.
    geometry.Indices.insert(geometry.Indices.end(), {c, c + 1 + i, c + 1 + (i + 1) % 6});
  }
}

const character3d::Geometry& rodMesh3D::update(double x, double y, std::span<const rodPoint, rodPointCount> points) {
  geometry.Vertices.clear();
  geometry.Indices.clear();
  geometry.Lines.clear();
  std::array<bowVec, rodPointCount> p;
  // Positions become relative to the holder's ground point, with z unchanged.
  for (std::size_t i = 0; i < rodPointCount; ++i) p[i] = {points[i].x - x, points[i].y - y, points[i].z};
  std::array<bowVec, rodPointCount> tangent;
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < rodPointCount; ++i) {
    // Tangents come from the neighbours on each side; at the ends the index is clamped, so point 0
    // uses p1 - p0 and point 12 uses p12 - p11.
    tangent[i] = rodNormal(subtractBowPoint(p[std::min(i + 1, rodPointCount - 1)], p[i == 0 ? 0 : i - 1]));
    const std::uint32_t r = ring(p[i], rodRadius(i), tangent[i], i <= 1 ? handleColor : blankColor);
    // Rings are appended back to back from an empty buffer, so ring i starts at vertex 6 * i.
    if (i > 0) connect(previous, r);
    previous = r;
  }
  const std::size_t last = rodPointCount - 1;
  // The butt cap faces back along the negated tangent. The tip cap closes the last ring at 6 * 12
  // = 72, so 78 ring vertices plus 14 cap vertices come before the guides.
  cap(0, p[0], scaleBowPoint(tangent[0], -1), handleColor);
  cap(static_cast<std::uint32_t>(6 * last), p[last], tangent[last], blankColor);
  for (std::size_t k : guidePoints) {
    // Each guide is a ring pair 1.22 times the rod radius at its point, 0.368 units either side
    // along the tangent, joined into an open band: 12 vertices and 12 triangles per guide.
    const double radius = guideWidening * rodRadius(k);
    const std::uint32_t a =
        ring(subtractBowPoint(p[k], scaleBowPoint(tangent[k], guideHalfLength)), radius, tangent[k], guideColor);
    const std::uint32_t b =
        ring(addBowPoint(p[k], scaleBowPoint(tangent[k], guideHalfLength)), radius, tangent[k], guideColor);
    connect(a, b);
  }
  return geometry;
}

}  // namespace client
