// Loading actors: documents, textures, the material cache, bounds and sockets.

#include "game/character3d/actor.h"

#include <algorithm>
#include <cmath>

#include "internal/artwork/artwork.h"
#include "internal/base/distance.h"
#include "internal/base/text.h"

namespace character3d {

// ---- the actor -----------------------------------------------------------------------------

Actor::Actor(character3d::mesh document, std::shared_ptr<actorMaterial> mat)
    : mesh(std::move(document)), pose(mesh), texture(mat->texture), material(std::move(mat)) {
  // The parts of each vertex record that never change: the texel it samples and its colour,
  // whose alpha tells the colour pass where the colour comes from (1 the texture, 2 to 9 a
  // garment palette entry, 10 the vertex's own linear colour).
  const base::Rectangle tb = texture->Bounds();
  // Texel coordinates are u and v scaled by the texture size in pixels, so v = 1 lands on the
  // bottom edge. With an 8×4 texture, u = 0.5 gives srcX 4 and v = 1 gives srcY 4.
  const double tw = tb.dx(), th = tb.dy();
  for (std::size_t i = 0; i < mesh.Vertices.size(); ++i) {
    engine::Vertex& v = pose.vertices[i];
    // Columns 6 and 7 are u and v, because mesh::validate accepts only the layout x, y, z, nx, ny,
    // nz, u, v.
    v.srcX = static_cast<float>(mesh.Vertices[i][6] * tw);
    v.srcY = static_cast<float>(mesh.Vertices[i][7] * th);
    v.r = v.g = v.b = v.a = 1;
    // An empty Regions list keeps alpha 1 on every vertex. When regions are present,
    // mesh::validate has made Regions and Colors one entry per vertex and each region lie in
    // -1..8. A region r ≥ 0 maps to alpha r + 2, so 3 gives 5 and 8 gives 10.
    if (!mesh.Regions.empty() && mesh.Regions[i] >= 0) {
      v.a = static_cast<float>(mesh.Regions[i] + 2);
      if (mesh.Regions[i] == 8) {
        v.r = static_cast<float>(mesh.Colors[i][0]);
        v.g = static_cast<float>(mesh.Colors[i][1]);
        v.b = static_cast<float>(mesh.Colors[i][2]);
      }
    }
  }

  // Every pose at every facing fits the fixed box turned about the vertical, whose corners
  // lie within radius R of the feet.
  const auto& [lo, hi] = mesh.Animation->Bounds;
  const double c = cameraPitch, u = unitsPerFoot;
  // R combines the largest |x| with the largest |y| of the fixed box, which is the box's farthest
  // corner from the vertical axis. Turning the box by any facing keeps every point within R
  // horizontally. For x in [-1, 1] and y in [-2, 1], R = hypot(1, 2) = √5.
  const double R = base::hypot(std::max(std::abs(lo[0]), std::abs(hi[0])), std::max(std::abs(lo[1]), std::abs(hi[1])));
  // On screen, y is a horizontal offset of up to ±R minus the height, both scaled by c. The top
  // edge therefore pairs the farthest offset with the highest z, and the bottom edge pairs the
  // nearest offset with the lowest z.
  Bounds = world::Rect{-u * R, u * (-c * R - c * hi[2]), u * R, u * (c * R - c * lo[2])};
  // Depth runs from u·c·(lo z − R) to u·c·(hi z + R), so the range is u·c·(hi z − lo z + 2R). For
  // z in [0, 6] that range is u·c·(6 + 2√5).
  minDepth = u * (c * lo[2] - c * R);
  depthRange = u * c * (hi[2] - lo[2]) + u * c * 2 * R;
  // The sampler's view gets the same interval that was just derived for the actor.
  pose.view.minDepth = minDepth;
  pose.view.depthRange = depthRange;
}

namespace {

// Returns the first clip with this name, or null. mesh::validate rejects duplicate names, so the
// first match is the only one.
const animationClip* findClip(const mesh& m, std::string_view name) {
  for (const animationClip& c : m.Animation->Clips) {
    if (c.Name == name) return &c;
  }
  return nullptr;
}

}  // namespace

double Actor::ClipDuration(std::string_view name) const {
  const animationClip* c = findClip(mesh, name);
  return c ? c->DurationSeconds : 0;
}

double Actor::ClipStride(std::string_view name) const {
  const animationClip* c = findClip(mesh, name);
  return c ? c->StrideFeet : 0;
}

// With no vertices the default Rect comes back. Otherwise the first vertex seeds all four edges,
// so the result is never widened toward the origin. Coordinates are whatever the last pose wrote
// into dstX/dstY.
world::Rect Actor::PoseBounds() const {
  world::Rect r;
  bool first = true;
  for (const engine::Vertex& v : pose.vertices) {
    if (first) {
      r = world::Rect{v.dstX, v.dstY, v.dstX, v.dstY};
      first = false;
      continue;
    }
    r.MinX = std::min<double>(r.MinX, v.dstX);
    r.MinY = std::min<double>(r.MinY, v.dstY);
    r.MaxX = std::max<double>(r.MaxX, v.dstX);
    r.MaxY = std::max<double>(r.MaxY, v.dstY);
  }
  return r;
}

base::Result<std::array<double, 3>> Actor::Socket(std::string_view name, std::string_view clip, double phase,
                                                  int facing) {
  // The socket is looked up before the clip is selected, so a missing socket leaves the sampler's
  // current clip unchanged. A bad clip name, however, fails after the lookup has succeeded.
  const auto it = mesh.Sockets.find(std::string(name));
  if (it == mesh.Sockets.end()) return base::failf("missing socket {}", base::quote(name));
  if (auto s = pose.selectClip(clip); !s) return base::fail(s.error());
  const boneSocket& socket = it->second;
  // mesh::validate has already checked that the socket's bone index is below the bone count, so
  // the cast and the lookup stay in range.
  const affine M = clipMatrix(*pose.clip(), static_cast<std::size_t>(socket.Bone), phase);
  const vec3& o = socket.Offset;
  // M is applied as a 3×4 row-major affine: each row dots the offset and adds its translation in
  // M[3], M[7] or M[11].
  const double x = M[0] * o[0] + M[1] * o[1] + M[2] * o[2] + M[3];
  const double y = M[4] * o[0] + M[5] * o[1] + M[6] * o[2] + M[7];
  const double z = M[8] * o[0] + M[9] * o[1] + M[10] * o[2] + M[11];
  const facingTurn t(facing);
  // The point is rotated about the vertical by the facing's cosine and sine, then scaled from feet
  // to world units. z is left unrotated.
  return std::array<double, 3>{unitsPerFoot * (x * t.cs - y * t.sn), unitsPerFoot * (x * t.sn + y * t.cs),
                               unitsPerFoot * z};
}

// ---- loading -------------------------------------------------------------------------------

std::string meshTexturePath(std::string_view meshPath, std::string_view texture) {
  // Everything up to and including the last '/' is kept. "characters/ranger/mesh.json" with
  // "skin.png" gives "characters/ranger/skin.png"; a path with no slash gives the texture name
  // alone.
  const std::size_t slash = meshPath.rfind('/');
  if (slash == std::string_view::npos) return std::string(texture);
  return std::string(meshPath.substr(0, slash + 1)) + std::string(texture);
}

base::Result<std::shared_ptr<const base::Image>> loadTextureFS(const base::fs::FS& fsys, std::string_view path) {
  {
    auto file = fsys.Open(path);
    if (!file) return base::fail(file.error());
    auto config = artwork::DecodeConfig(**file);
    (void)(*file)->Close();
    if (!config) return base::fail(config.error());
    if (config->width < 1 || config->height < 1 || config->width > maxTextureSide ||
        config->height > maxTextureSide) {
      return base::failf("base texture exceeds the 2048 pixel limit");
    }
  }
  auto file = fsys.Open(path);
  if (!file) return base::fail(file.error());
  auto img = artwork::DecodeImage(**file);
  (void)(*file)->Close();
  if (!img) return base::fail(img.error());
  return std::shared_ptr<const base::Image>(std::move(*img));
}

base::Result<std::unique_ptr<Actor>> ActorLoader::Load(std::string_view path) {
  auto doc = loadMeshFS(*fsys_, path);
  if (!doc) return base::fail(doc.error());
  // mesh::validate accepts a version 1 mesh with no animation, so this is where static meshes are
  // turned away.
  if (!doc->Animation) return base::failf("world actor requires a skeletal mesh");

  actorMaterialKey key{meshTexturePath(path, doc->Texture), doc->Cutout};
  // operator[] inserts an empty slot for a new key. A std::map reference stays valid while the
  // slot is filled below.
  std::shared_ptr<actorMaterial>& slot = materials_[key];
  if (!slot) {
    auto texture = loadTextureFS(*fsys_, key.path);
    if (!texture) {
      // The placeholder is erased on a texture error, so a failed read leaves the cache size and
      // later retries as they were.
      materials_.erase(key);
      return base::fail(texture.error());
    }
    slot = std::make_shared<actorMaterial>();
    slot->texture = std::move(*texture);
    slot->cutout = key.cutout;
  }

  // The actor holds another reference to the cached material. If selecting "idle" then fails, the
  // material stays in the cache.
  auto actor = std::make_unique<Actor>(std::move(*doc), slot);
  if (auto s = actor->pose.selectClip("idle"); !s) return base::fail(s.error());
  return actor;
}

}  // namespace character3d
