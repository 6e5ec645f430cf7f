// Reading and checking mesh documents.

#include "game/character3d/mesh.h"

#include <cmath>
#include <string>

#include "internal/base/json.h"
#include "internal/base/text.h"

namespace character3d {

namespace json = base::json;

// ---- reading -------------------------------------------------------------------------------

base::Status readValue(const json::Value& v, bone& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  // The reader records any field error, and finish returns the status of the whole read.
  r.field("name", out.Name).field("inverse_bind", out.InverseBind);
  return r.finish();
}

base::Status readValue(const json::Value& v, animationClip& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  // A clip may carry either transform frames or matrix frames. animation::validate rejects a clip
  // that has both.
  r.field("name", out.Name)
      .field("duration_seconds", out.DurationSeconds)
      .field("stride_feet", out.StrideFeet)
      .field("frames", out.Frames)
      .field("matrix_frames", out.MatrixFrames);
  return r.finish();
}

base::Status readValue(const json::Value& v, animation& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("bones", out.Bones).field("skin", out.Skin).field("clips", out.Clips).field("bounds", out.Bounds);
  return r.finish();
}

base::Status readValue(const json::Value& v, boneSocket& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("bone", out.Bone).field("offset", out.Offset);
  return r.finish();
}

// Parses and reads the document but does not validate it; loadMeshFS runs mesh::validate
// afterwards. The animation field is set only through the `with` callback, so a document without
// "animation" leaves m.Animation empty.
base::Result<mesh> parseMesh(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  mesh m;
  json::ObjectReader r(*doc, json::Mode::Lenient, "mesh");
  r.field("version", m.Version)
      .field("source", m.Source)
      .field("pose", m.Pose)
      .field("units", m.Units)
      .field("height_feet", m.HeightFeet)
      .field("exposure", m.Exposure)
      .field("cutout", m.Cutout)
      .field("texture", m.Texture)
      .field("vertex_layout", m.VertexLayout)
      .field("vertices", m.Vertices)
      .field("indices", m.Indices)
      .with("animation",
            [&](const json::Value& v) -> base::Status {
              animation a;
              // The animation is read into a local and assigned only on success, so a bad
              // animation never lands in m.
              if (auto s = readValue(v, a, "mesh.animation"); !s) return s;
              m.Animation = std::move(a);
              return {};
            })
      .field("regions", m.Regions)
      .field("colors", m.Colors)
      .field("sockets", m.Sockets);
  if (auto s = r.finish(); !s) return base::fail(s.error());
  return m;
}

// ---- writing -------------------------------------------------------------------------------

namespace {

template <std::size_t N>
void writeNumbers(json::Writer& w, const std::array<double, N>& a) {
  w.beginArray();
  for (double v : a) w.value(v);
  w.endArray();
}

template <class T>
void writeList(json::Writer& w, const std::vector<T>& items) {
  w.beginArray();
  for (const T& item : items) writeNumbers(w, item);
  w.endArray();
}

void writeAnimation(json::Writer& w, const animation& a) {
  w.beginObject();
  w.key("bones").beginArray();
  for (const bone& b : a.Bones) {
    w.beginObject().key("name").value(b.Name).key("inverse_bind");
    writeNumbers(w, b.InverseBind);
    w.endObject();
  }
  w.endArray();
  w.key("skin").beginArray();
  for (const auto& weights : a.Skin) writeList(w, weights);
  w.endArray();
  w.key("clips").beginArray();
  for (const animationClip& c : a.Clips) {
    w.beginObject().key("name").value(c.Name).key("duration_seconds").value(c.DurationSeconds);
    w.key("stride_feet").value(c.StrideFeet);
    // Only a non-empty sample list is written, so a clip reads back with the same single kind of
    // samples.
    if (!c.Frames.empty()) {
      w.key("frames").beginArray();
      for (const auto& frame : c.Frames) writeList(w, frame);
      w.endArray();
    }
    if (!c.MatrixFrames.empty()) {
      w.key("matrix_frames").beginArray();
      for (const auto& frame : c.MatrixFrames) writeList(w, frame);
      w.endArray();
    }
    w.endObject();
  }
  w.endArray();
  w.key("bounds").beginArray();
  writeNumbers(w, a.Bounds[0]);
  writeNumbers(w, a.Bounds[1]);
  w.endArray();
  w.endObject();
}

}  // namespace

std::string writeMesh(const mesh& m) {
  // Writes the keys parseMesh reads. Source, pose, exposure and cutout are omitted at their empty,
  // zero or false values.
  json::Writer w;
  w.beginObject();
  w.key("version").value(static_cast<std::int64_t>(m.Version));
  if (!m.Source.empty()) w.key("source").value(m.Source);
  if (!m.Pose.empty()) w.key("pose").value(m.Pose);
  w.key("units").value(m.Units).key("height_feet").value(m.HeightFeet);
  if (m.Exposure != 0) w.key("exposure").value(m.Exposure);
  if (m.Cutout) w.key("cutout").value(true);
  w.key("texture").value(m.Texture);
  w.key("vertex_layout").beginArray();
  for (const std::string& name : m.VertexLayout) w.value(name);
  w.endArray();
  w.key("vertices");
  writeList(w, m.Vertices);
  w.key("indices").beginArray();
  // Indices are widened to std::uint64_t for the writer.
  for (std::uint32_t i : m.Indices) w.value(static_cast<std::uint64_t>(i));
  w.endArray();
  if (m.Animation) {
    w.key("animation");
    writeAnimation(w, *m.Animation);
  }
  // Colors are written only alongside a non-empty Regions list, so colors without regions are
  // dropped.
  if (!m.Regions.empty()) {
    w.key("regions").beginArray();
    for (std::int64_t r : m.Regions) w.value(r);
    w.endArray();
    w.key("colors");
    writeList(w, m.Colors);
  }
  if (!m.Sockets.empty()) {
    w.key("sockets").beginObject();
    for (const auto& [name, socket] : m.Sockets) {
      w.key(name).beginObject().key("bone").value(static_cast<std::int64_t>(socket.Bone)).key("offset");
      writeNumbers(w, socket.Offset);
      w.endObject();
    }
    w.endObject();
  }
  w.endObject();
  return w.take();
}

// ---- checks --------------------------------------------------------------------------------

namespace {

bool finite(double v) { return std::isfinite(v); }

template <std::size_t N>
bool allFinite(const std::array<double, N>& a) {
  for (double v : a) {
    if (!finite(v)) return false;
  }
  return true;
}

// The one accepted vertex column order. Actor reads u and v from columns 6 and 7 because of it.
constexpr std::array<std::string_view, 8> vertexLayoutNames = {"x", "y", "z", "nx", "ny", "nz", "u", "v"};

// Every matrix frame must hold exactly one affine per bone, and every value must be finite.
base::Status checkMatrixSamples(const animationClip& c, std::size_t bones) {
  for (const auto& frame : c.MatrixFrames) {
    if (frame.size() != bones) return base::failf("clip {} has incomplete matrix samples", c.Name);
    for (const affine& m : frame) {
      if (!allFinite(m)) return base::failf("clip {} has invalid matrix", c.Name);
    }
  }
  return {};
}

// Every frame must hold one transform per bone. The four rotation values t[3]..t[6] must have a
// squared length within 1e-5 of one, and each scale t[7]..t[9] must be at least 1e-8 in magnitude.
// The rest transform {0,0,0,0,0,0,1,1,1,1} has q2 = 1 and unit scales, so it passes.
base::Status checkTransformSamples(const animationClip& c, std::size_t bones) {
  for (const auto& frame : c.Frames) {
    if (frame.size() != bones) return base::failf("clip {} has incomplete bone samples", c.Name);
    for (const boneTransform& t : frame) {
      if (!allFinite(t)) return base::failf("clip {} has non-finite transforms", c.Name);
      const double q2 = t[3] * t[3] + t[4] * t[4] + t[5] * t[5] + t[6] * t[6];
      const bool scaled = std::abs(t[7]) >= 1e-8 && std::abs(t[8]) >= 1e-8 && std::abs(t[9]) >= 1e-8;
      if (std::abs(q2 - 1) > 1e-5 || !scaled) return base::failf("clip {} has invalid rotation/scale", c.Name);
    }
  }
  return {};
}

}  // namespace

base::Status animation::validate(std::size_t vertexCount) const {
  // Skin must hold exactly one weight list per vertex, and at least one bone and one clip are
  // required.
  if (Bones.empty() || Bones.size() > maxBones || Skin.size() != vertexCount || Clips.empty()) {
    return base::failf("invalid skeleton/skin counts");
  }
  for (const bone& b : Bones) {
    if (!allFinite(b.InverseBind)) return base::failf("invalid inverse bind matrix");
  }
  const auto boneCount = static_cast<double>(Bones.size());
  for (std::size_t i = 0; i < Skin.size(); ++i) {
    const auto& weights = Skin[i];
    if (weights.empty() || weights.size() > maxInfluences) return base::failf("vertex {} has invalid skin weights", i);
    double sum = 0;
    for (const influence& in : weights) {
      const double b = in[0], w = in[1];
      // A bone reference is stored as a double, so it must be a finite whole number in [0, bone
      // count). The weight must be finite and positive.
      if (!finite(b) || b != std::trunc(b) || b < 0 || b >= boneCount || !finite(w) || w <= 0) {
        return base::failf("vertex {} has invalid bone influence", i);
      }
      sum += w;
    }
    // Weights must sum to one within 1e-6. The minimal skin {{0, 1}} sums to exactly 1.
    if (std::abs(sum - 1) > 1e-6) return base::failf("vertex {} skin weights do not sum to one", i);
  }
  for (std::size_t k = 0; k < Clips.size(); ++k) {
    const animationClip& c = Clips[k];
    bool duplicate = false;
    // Each name is compared with every earlier clip, so the second clip of a repeated name fails
    // here.
    for (std::size_t j = 0; j < k; ++j) duplicate = duplicate || Clips[j].Name == c.Name;
    const std::size_t frames = c.frameCount();
    // A clip needs a non-empty unique name, a positive finite duration, a finite non-negative
    // stride, a frame count from 2 to maxClipFrames, and at most one kind of samples.
    if (c.Name.empty() || duplicate || !finite(c.DurationSeconds) || c.DurationSeconds <= 0 ||
        !finite(c.StrideFeet) || c.StrideFeet < 0 || frames < 2 || frames > maxClipFrames ||
        (!c.Frames.empty() && !c.MatrixFrames.empty())) {
      return base::failf("invalid animation clip {}", base::quote(c.Name));
    }
    // Only "walk" and "run" need a positive stride. "idle" may keep stride 0, which ClipStride
    // then returns.
    if ((c.Name == "walk" || c.Name == "run") && !(c.StrideFeet > 0)) {
      return base::failf("locomotion clip {} has no stride", c.Name);
    }
    // Both checks run on every clip. The one whose sample list is empty loops over nothing.
    if (auto s = checkMatrixSamples(c, Bones.size()); !s) return s;
    if (auto s = checkTransformSamples(c, Bones.size()); !s) return s;
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double lo = Bounds[0][axis], hi = Bounds[1][axis];
    // Each axis needs finite lo < hi; a box that is flat on any axis is rejected.
    if (!finite(lo) || !finite(hi) || !(lo < hi)) return base::failf("invalid fixed animation bounds");
  }
  // The bounds size every surface the mesh is drawn into; the surface refuses a size the
  // GPU cannot hold.
  return {};
}

base::Status mesh::validate() const {
  // The checks run in order: header values, layout, counts, regions, vertices, indices, animation,
  // then sockets. The first failure is returned.
  if ((Version != 1 && Version != 2) || Units != "feet" || !finite(HeightFeet) || HeightFeet <= 0 ||
      HeightFeet > 16 || !finite(Exposure) || std::abs(Exposure) > 8) {
    return base::failf("expected a version 1 or 2 mesh with valid physical height/exposure");
  }
  bool layout = VertexLayout.size() == vertexLayoutNames.size();
  for (std::size_t k = 0; layout && k < VertexLayout.size(); ++k) layout = VertexLayout[k] == vertexLayoutNames[k];
  if (!layout) return base::failf("unexpected vertex layout");
  const std::size_t n = Vertices.size();
  // Indices must describe whole triangles, so their count must be a positive multiple of 3.
  if (n < 1 || n > maxVertices || Indices.empty() || Indices.size() % 3 != 0) {
    return base::failf("invalid triangle counts");
  }
  // Regions are optional, but when present they require a matching Colors list. Colors without
  // Regions are never checked.
  if (!Regions.empty() && (Regions.size() != n || Colors.size() != n)) {
    return base::failf("invalid garment/material counts");
  }
  for (std::size_t i = 0; i < Regions.size(); ++i) {
    // -1 keeps the texture colour. 0..8 are the codes Actor turns into alpha 2..10.
    if (Regions[i] < -1 || Regions[i] > 8) return base::failf("invalid garment region at vertex {}", i);
    for (double c : Colors[i]) {
      if (!finite(c) || c < 0 || c > 1) return base::failf("invalid material color at vertex {}", i);
    }
  }
  double minZ = 0, maxZ = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& v = Vertices[i];
    if (!allFinite(v)) return base::failf("vertex {} is not finite", i);
    // A normal whose squared length is under 0.5 is rejected rather than normalised.
    if (v[3] * v[3] + v[4] * v[4] + v[5] * v[5] < 0.5) return base::failf("vertex {} has no usable normal", i);
    // The first vertex seeds minZ and maxZ, so a mesh lying entirely above or below z = 0 is
    // measured correctly.
    if (i == 0 || v[2] < minZ) minZ = v[2];
    if (i == 0 || v[2] > maxZ) maxZ = v[2];
  }
  // A version 1 mesh must span z = 0 to HeightFeet within 0.001. The minimal mesh's z of 0 to 6
  // with HeightFeet 6 passes.
  if (Version == 1 && (std::abs(minZ) > 0.001 || std::abs(maxZ - HeightFeet) > 0.001)) {
    return base::failf("mesh must stand at z=0 and measure six feet including clothing");
  }
  for (std::size_t i = 0; i < Indices.size(); ++i) {
    if (Indices[i] >= n) return base::failf("triangle index {} is out of bounds", i);
  }
  // A static mesh needs nothing more, but a skeleton or sockets it carries are checked as a
  // skinned mesh's are: the pose sampler reads them by index.
  if (Version == 2 && !Animation) return base::failf("version 2 mesh has no animation");
  if (Animation) {
    if (auto s = Animation->validate(n); !s) return s;
  }
  // Without an animation the bone count is 0, so any socket fails the index check.
  const std::size_t bones = Animation ? Animation->Bones.size() : 0;
  for (const auto& [name, socket] : Sockets) {
    if (name.empty() || socket.Bone < 0 || static_cast<std::uint64_t>(socket.Bone) >= bones ||
        !allFinite(socket.Offset)) {
      return base::failf("invalid socket {}", base::quote(name));
    }
  }
  return {};
}

base::Result<mesh> loadMeshFS(const base::fs::FS& fsys, std::string_view path) {
  // The file is read, parsed and validated, then the texture name is checked. A parse failure is
  // returned as it stands.
  auto text = fsys.ReadFile(path);
  if (!text) return base::fail(text.error());
  auto m = parseMesh(*text);
  if (!m) return m;
  if (auto s = m->validate(); !s) return base::fail(s.error());
  // The texture is a plain file name beside the document: no folder part under either
  // separator, and never "." or "..".
  const std::string& t = m->Texture;
  if (t.empty() || t == "." || t == ".." || t.find('/') != std::string::npos || t.find('\\') != std::string::npos) {
    return base::failf("texture must be a filename beside the mesh");
  }
  return m;
}

}  // namespace character3d
