#pragma once
// Loaded characters: the loader with its shared materials and the skinned `Actor` it makes.
//
// An `ActorLoader` reads mesh documents through a file system and keeps one material per
// (texture path, cutout flag), so that documents naming the same texture share one decoded
// image, one set of mipmaps and one GPU upload. An `Actor` is one validated document with
// its pose sampler, its fixed screen bounds and depth range, and its material. It is
// immutable after loading except its sampler, which every draw overwrites.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "game/character3d/mesh.h"
#include "game/character3d/mipmap.h"
#include "game/character3d/pose.h"
#include "game/world/geometry.h"
#include "internal/base/error.h"
#include "internal/base/fs.h"

namespace character3d {

// The largest texture side; at most eleven mip levels follow from it.
inline constexpr int maxTextureSide = 2048;

// A loaded skinned character.
class Actor {
 public:
  // Use ActorLoader::Load.
  Actor(character3d::mesh document, std::shared_ptr<actorMaterial> material);
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;

  // The duration (or stride, in feet) of the first clip of that name; 0 when there is none.
  double ClipDuration(std::string_view name) const;
  double ClipStride(std::string_view name) const;
  // The pixel bounds (surface pixels) of the vertex records as the last pose left them.
  world::Rect PoseBounds() const;
  // The position of a named socket relative to the feet, in world units (x east, y south,
  // z up), for a clip at a phase and a facing: "missing socket %q" or the clip selection's
  // error. Selects the clip on the sampler.
  base::Result<std::array<double, 3>> Socket(std::string_view socket, std::string_view clip, double phase,
                                             int facing);
  // Builds the material's mipmaps now rather than at the first surface.
  void PrepareMaterial() { material->prepare(); }

  const character3d::mesh mesh;  // the validated document
  animator pose;                 // its pose sampler
  world::Rect Bounds;            // world units around the feet, y foreshortened: every pose fits
  std::shared_ptr<const base::Image> texture;
  std::shared_ptr<actorMaterial> material;
  double minDepth = 0;    // world-unit depth interval covering every pose
  double depthRange = 0;
};

// The cache key of a material: the texture's full path and the cutout flag.
struct actorMaterialKey {
  std::string path;
  bool cutout = false;
  friend auto operator<=>(const actorMaterialKey&, const actorMaterialKey&) = default;
};

// Reads mesh documents and their textures through one file system.
class ActorLoader {
 public:
  explicit ActorLoader(const base::fs::FS& fsys) : fsys_(&fsys) {}

  // Reads, checks and assembles the document at a path: its texture is read once per
  // (path, cutout) and shared; the clip "idle" is selected.
  base::Result<std::unique_ptr<Actor>> Load(std::string_view path);

  // The number of materials made so far.
  std::size_t materialCount() const { return materials_.size(); }

 private:
  const base::fs::FS* fsys_;
  std::map<actorMaterialKey, std::shared_ptr<actorMaterial>> materials_;
};

// A loader over a file system with an empty material cache.
inline ActorLoader NewActorLoader(const base::fs::FS& fsys) { return ActorLoader(fsys); }

// The texture beside a mesh document: the document's folder joined with the name.
std::string meshTexturePath(std::string_view meshPath, std::string_view texture);

// Reads a texture: the header first ("base texture exceeds the 2048 pixel limit" beyond
// 2048 pixels a side or below 1), then the whole picture.
base::Result<std::shared_ptr<const base::Image>> loadTextureFS(const base::fs::FS& fsys, std::string_view path);

}  // namespace character3d
