// Area loading: from an area folder to a complete `Map`.
//
// Order of work: the definition is read and validated, scenery variants are chosen, the
// masks and variation images are decoded in full, every other picture has only its header
// checked (the renderer loads those itself), the lookup structures are built, and finally
// the spawn, the wildlife homes and the ambient fish are checked against the loaded ground.

#include <cmath>
#include <cstring>

#include "game/areas/areas.h"
#include "game/world/internal.h"
#include "game/world/map.h"
#include "internal/artwork/artwork.h"

namespace world {

namespace {

using base::Error;
using base::fail;
using base::failf;
using base::Result;

constexpr int kMaskSide = 1024;
constexpr int kVariationWidth = 512, kVariationHeight = 384;
// Pictures with either side outside 1..8192 are rejected, from the header and again after
// decoding.
constexpr int kMaxImageSide = 8192;

Error wrapPath(std::string_view path, const Error& e) { return Error::wrap(path, e); }

bool withinLimits(const base::fs::ImageConfig& c) {
  return c.width >= 1 && c.width <= kMaxImageSide && c.height >= 1 && c.height <= kMaxImageSide;
}

// A picture's header through the artwork naming rules: colour model and size.
Result<base::fs::ImageConfig> pngConfig(const base::fs::FS& fsys, std::string_view path) {
  // Only the header is decoded; the file is closed before either result is looked at, and a close
  // failure is ignored.
  auto file = artwork::OpenArtwork(fsys, path);
  if (!file) return fail(wrapPath(path, file.error()));
  auto config = artwork::DecodeConfig(**file);
  (void)(*file)->Close();
  if (!config) return fail(wrapPath(path, config.error()));
  if (!withinLimits(*config)) return failf("{}: PNG exceeds runtime image limits", path);
  return *config;
}

// One open file over bytes already read, so that a picture's header and its pixels are
// taken from the same bytes.
class bytesFile : public base::fs::File {
 public:
  // bytes_ is a reference, so the string must outlive this reader; readPNG keeps both readers
  // inside the scope of the bytes they read.
  bytesFile(const std::string& bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
  base::Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    const std::size_t n = std::min(buf.size(), bytes_.size() - pos_);
    if (n > 0) std::memcpy(buf.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  base::Result<base::fs::FileInfo> Stat() const override {
    return base::fs::FileInfo{name_, static_cast<std::int64_t>(bytes_.size()), 0444, false};
  }
  base::Status Close() override { return {}; }

 private:
  const std::string& bytes_;
  std::string name_;
  std::size_t pos_ = 0;
};

// A picture decoded in full. The header is checked against the runtime limits and the
// pixels decoded from one and the same open file, so the picture checked is the picture
// decoded.
Result<std::unique_ptr<base::Image>> readPNG(const base::fs::FS& fsys, std::string_view path) {
  auto file = fsys.Open(path);
  if (!file) return fail(wrapPath(path, file.error()));
  Result<std::unique_ptr<base::Image>> image = fail(Error("no image"));
  // A file system serving decoded pictures hands out ImageFile, whose header and pixels come from
  // this one open file without reading bytes.
  if (auto* packed = dynamic_cast<base::fs::ImageFile*>(file->get())) {
    auto config = packed->Config();
    if (!config) {
      (void)(*file)->Close();
      return fail(wrapPath(path, config.error()));
    }
    if (!withinLimits(*config)) {
      (void)(*file)->Close();
      return failf("{}: PNG exceeds runtime image limits", path);
    }
    image = packed->Image();
  } else {
    // Otherwise the file is read once, and header and pixels are decoded from two readers over
    // these bytes, so a file changed after this open cannot pass the header check as one picture
    // and decode as another.
    auto bytes = base::fs::ReadAll(**file);
    if (!bytes) {
      (void)(*file)->Close();
      return fail(wrapPath(path, bytes.error()));
    }
    bytesFile head(*bytes, std::string(path));
    auto config = artwork::DecodeConfig(head);
    if (!config) {
      (void)(*file)->Close();
      return fail(wrapPath(path, config.error()));
    }
    if (!withinLimits(*config)) {
      (void)(*file)->Close();
      return failf("{}: PNG exceeds runtime image limits", path);
    }
    // A new reader starts at offset 0; the header decode advanced the first.
    bytesFile whole(*bytes, std::string(path));
    image = artwork::DecodeImage(whole);
  }
  (void)(*file)->Close();
  if (!image) return fail(wrapPath(path, image.error()));
  // The decoded bounds are checked as well, so the limit holds for the picture returned whichever
  // branch produced it.
  const base::Rectangle b = (*image)->Bounds();
  if (b.dx() < 1 || b.dx() > kMaxImageSide || b.dy() < 1 || b.dy() > kMaxImageSide) {
    return failf("{}: PNG exceeds runtime image limits", path);
  }
  return image;
}

base::Status loadMask(const base::fs::FS& fsys, std::string_view path, base::Gray& out) {
  auto image = readPNG(fsys, path);
  if (!image) return fail(image.error());
  auto* gray = dynamic_cast<base::Gray*>(image->get());
  // Only a Gray image of exactly 0,0 to 1024,1024 passes; a colour or short mask decodes fine and
  // fails here.
  if (gray == nullptr || gray->Bounds() != base::Rectangle{0, 0, kMaskSide, kMaskSide}) {
    return failf("{}: mask must be {}x{} 8-bit grayscale", path, kMaskSide, kMaskSide);
  }
  out = *gray;  // shares the decoded pixels
  return {};
}

base::Status loadVariation(const base::fs::FS& fsys, std::string_view path, base::RGBA& out) {
  auto image = readPNG(fsys, path);
  if (!image) return fail(image.error());
  const base::Image& src = **image;
  if (src.Bounds() != base::Rectangle{0, 0, kVariationWidth, kVariationHeight}) {
    return failf("{}: variation must be {}x{} RGB", path, kVariationWidth, kVariationHeight);
  }
  // Every accepted source is copied into a new RGBA image; out is only assigned on success, so a
  // failure leaves it as it was.
  base::RGBA copy(base::Rectangle{0, 0, kVariationWidth, kVariationHeight});
  // Byte rasters: an opaque pixel's 16-bit colour shifted back by 8 bits is its byte.
  if (const auto* raster = dynamic_cast<const base::Raster*>(&src);
      raster != nullptr && (raster->ColorModel() == base::Model::RGBA || raster->ColorModel() == base::Model::NRGBA) &&
      raster->bytesPerPixel() == 4) {
    // Rows go through PixOffset so the source stride is honoured, and a row is copied only after
    // all its alpha bytes are 255. Opaque RGBA and NRGBA bytes agree, so the straight copy matches
    // the generic path.
    for (int y = 0; y < kVariationHeight; ++y) {
      const std::uint8_t* from = &raster->Pix[raster->PixOffset(0, y)];
      std::uint8_t* to = &copy.Pix[copy.PixOffset(0, y)];
      for (int x = 0; x < kVariationWidth * 4; x += 4) {
        if (from[x + 3] != 255) return failf("{}: variation must be opaque", path);
      }
      std::memcpy(to, from, kVariationWidth * 4);
    }
    out = std::move(copy);
    return {};
  }
  // Grey sources are always opaque: each byte fills red, green and blue with alpha 255, so 40
  // becomes (40, 40, 40, 255).
  if (const auto* g = dynamic_cast<const base::Gray*>(&src); g != nullptr && g->bytesPerPixel() == 1) {
    for (int y = 0; y < kVariationHeight; ++y) {
      const std::uint8_t* from = &g->Pix[g->PixOffset(0, y)];
      std::uint8_t* to = &copy.Pix[copy.PixOffset(0, y)];
      for (int x = 0; x < kVariationWidth; ++x) {
        to[4 * x] = to[4 * x + 1] = to[4 * x + 2] = from[x];
        to[4 * x + 3] = 255;
      }
    }
    out = std::move(copy);
    return {};
  }
  // Any other model goes through At and rgba16, 16 bits a channel; the shift keeps the high byte,
  // so 23130 becomes 90, and alpha must be exactly 65535.
  for (int y = 0; y < kVariationHeight; ++y) {
    for (int x = 0; x < kVariationWidth; ++x) {
      std::uint32_t r = 0, g = 0, b = 0, a = 0;
      src.At(x, y).rgba16(r, g, b, a);
      if (a != 65535) return failf("{}: variation must be opaque", path);
      std::uint8_t* px = &copy.Pix[copy.PixOffset(x, y)];
      px[0] = static_cast<std::uint8_t>(r >> 8);
      px[1] = static_cast<std::uint8_t>(g >> 8);
      px[2] = static_cast<std::uint8_t>(b >> 8);
      px[3] = 255;
    }
  }
  out = std::move(copy);
  return {};
}

}  // namespace

Result<Map> LoadFS(const FileSystemPtr& fsys, std::string_view id) {
  // ReadDefinition yields the validated definition and the file tree that every path below is
  // opened in.
  auto doc = ReadDefinition(fsys, id);
  if (!doc) return fail(doc.error());
  // Started before any picture is read; patches are indexed only after their pictures pass, and
  // objects only after the calibration check.
  Map m = mapBuilder::start(doc->definition, doc->files);
  const base::fs::FS& files = *doc->files;

  // Each mask path is paired with the raster it fills, in the order dirt, stone, water; the first
  // failure ends the load.
  const std::pair<const std::string*, base::Gray*> masks[] = {
      {&m.Masks.Dirt, &m.Dirt}, {&m.Masks.Stone, &m.Stone}, {&m.Masks.Water, &m.Water}};
  for (const auto& [path, target] : masks) {
    if (auto s = loadMask(files, *path, *target); !s) return fail(s.error());
  }
  // Named through the Definition base because m.Variations is the array of decoded images filled
  // below, indexed grass, dirt, stone.
  const TerrainFiles& variationPaths = m.Definition::Variations;
  const std::string* variations[] = {&variationPaths.Grass, &variationPaths.Dirt, &variationPaths.Stone};
  for (std::size_t k = 0; k < 3; ++k) {
    if (auto s = loadVariation(files, *variations[k], m.Variations[k]); !s) return fail(s.error());
  }

  auto catalog = artwork::ReadSpriteCatalog(files, m.SpriteCatalog);
  if (!catalog) return fail(wrapPath(m.SpriteCatalog, catalog.error()));
  if (m.SpriteAtlas) {
    std::map<std::string, std::array<std::int64_t, 2>> sizes;
    for (const auto& [name, path] : m.Sprites) {
      auto it = catalog->Sprites.find(name);
      // Every sprite gets an entry; a name absent from the catalog is given size {0, 0}, and
      // Validate runs before the missing-sprite error below.
      sizes[name] = it != catalog->Sprites.end() ? it->second.Size : std::array<std::int64_t, 2>{0, 0};
    }
    if (auto s = m.SpriteAtlas->Validate(sizes); !s) return fail(s.error());
    auto config = pngConfig(files, m.SpriteAtlas->Path);
    if (!config) return fail(config.error());
    if (config->width != m.SpriteAtlas->Size[0] || config->height != m.SpriteAtlas->Size[1]) {
      return failf("scenery atlas dimensions disagree with area definition");
    }
  }
  // Without an atlas each sprite's own header must match its catalog size exactly, so a pixel
  // taller fails; with one, the sprite pictures are never opened.
  for (const auto& [name, path] : m.Sprites) {
    auto it = catalog->Sprites.find(name);
    if (it == catalog->Sprites.end()) return failf("sprite {} missing from {}", name, m.SpriteCatalog);
    if (!m.SpriteAtlas) {
      auto config = pngConfig(files, path);
      if (!config) return fail(config.error());
      if (config->width != it->second.Size[0] || config->height != it->second.Size[1]) {
        return failf("{}: PNG dimensions disagree with sprite catalog", path);
      }
    }
    m.SpriteAssets[name] = SpriteAsset{doc->files, path, it->second};
  }
  for (const std::string* path : {&m.Terrain.Grass, &m.Terrain.Dirt, &m.Terrain.Stone}) {
    if (auto config = pngConfig(files, *path); !config) return fail(config.error());
  }
  for (const auto& [name, patch] : m.GroundPatchAssets) {
    auto config = pngConfig(files, patch.Path);
    if (!config) return fail(config.error());
    // Square and at most 512 a side: 512 by 512 passes, 256 by 255 and 513 by 513 fail.
    if (config->width != config->height || config->width > 512) {
      return failf("{}: ground patches must be square and at most 512 pixels", patch.Path);
    }
  }
  mapBuilder::indexGroundPatches(m);
  for (const auto& [name, mask] : m.ShadowMasks) {
    auto config = pngConfig(files, mask.Path);
    if (!config) return fail(config.error());
    // Size is checked before model, so a big colour mask reports the size; both messages name the
    // mask, not its path.
    if (config->width > 512 || config->height > 512) return failf("{}: shadow mask exceeds 512-pixel budget", name);
    if (config->model != base::Model::Gray) return failf("{}: shadow mask must be 8-bit grayscale opacity", name);
  }

  for (std::size_t i = 0; i < m.Objects.size(); ++i) {
    const Object& o = m.Objects[i];
    artwork::SpriteMetadata meta;
    // An object whose asset has no sprite keeps default metadata; a vendor then needs
    // PixelsPerFoot above 0, and the negated comparison also rejects NaN.
    if (auto it = m.SpriteAssets.find(o.Asset); it != m.SpriteAssets.end()) meta = it->second.Metadata;
    if (!o.VendorID.empty() && !(meta.PixelsPerFoot > 0)) {
      return failf("vendor {}: artwork requires a measured pixels_per_foot calibration", o.VendorID);
    }
    if (meta.PixelsPerFoot > 0) {
      const double h = static_cast<double>(meta.Crop[3] - meta.Crop[1]);  // a checked crop: y0 < y1
      // Size × 0.7071067811865476 must equal crop height in feet × 16 units per foot, within 1e-6.
      // The stall's 100-pixel crop at 100·16/(0.7071·200) pixels per foot gives 141.42 = 0.7071 ×
      // 200. A NaN difference fails too.
      if (!(std::fabs(0.7071067811865476 * o.Size - (h / meta.PixelsPerFoot) * 16) <= 1e-6)) {
        return failf("object {}: size disagrees with calibrated physical artwork scale", i);
      }
    }
  }
  // Objects are indexed only now because indexing reads the sprite assets stored above.
  mapBuilder::indexObjects(m);

  // Homes are checked against the loaded masks and indexed objects with each mover's own radius,
  // 18 for the player.
  if (!m.WalkableRadius(m.Spawn.X, m.Spawn.Y, PlayerRadius)) return failf("area {}: spawn is blocked", id);
  for (std::size_t i = 0; i < m.Wildlife.size(); ++i) {
    const WildlifeSpawn& w = m.Wildlife[i];
    // Any asset other than "boar" is sized as a rabbit.
    const double r = w.Asset == "boar" ? BoarCollisionRadius(w.Level) : RabbitCollisionRadius(w.Level);
    if (!m.WalkableRadius(w.X, w.Y, r)) return failf("wildlife {}: spawn is blocked", i);
  }
  for (std::size_t i = 0; i < m.AmbientFish.size(); ++i) {
    const world::AmbientFish& f = m.AmbientFish[i];
    // The farthest a fish reaches from its centre: a roam radius of 50 and length 20 give 50 ×
    // 1.12 + 20 = 76.
    const double h = f.RoamRadius * 1.12 + f.Length;
    // Cells are x / Width × 1024, low edge floored, high edge ceiled: in a 4096-wide area X 500
    // with h 76 spans columns 106 to 144. NaN gives no index and fails.
    const auto c0 = floorIndex((f.X - h) / m.Width * 1024), c1 = floorIndex(std::ceil((f.X + h) / m.Width * 1024));
    const auto r0 = floorIndex((f.Y - h) / m.Height * 1024), r1 = floorIndex(std::ceil((f.Y + h) / m.Height * 1024));
    if (!c0 || !c1 || !r0 || !r1 || *c1 - *c0 > 4096 || *r1 - *r0 > 4096) {
      return failf("ambient fish {}: swimming bounds must remain in water", i);
    }
    // The scan pads one cell on every side, and every cell must hold exactly 255: 254 counts as
    // dry.
    for (std::int64_t row = *r0 - 1; row <= *r1 + 1; ++row) {
      for (std::int64_t col = *c0 - 1; col <= *c1 + 1; ++col) {
        // Indices are clamped into -1..kMaskSide before narrowing, so the cast to int cannot
        // overflow.
        const bool inRaster = m.Water.Rect.contains(static_cast<int>(std::clamp<std::int64_t>(col, -1, kMaskSide)),
                                                    static_cast<int>(std::clamp<std::int64_t>(row, -1, kMaskSide)));
        // Cells outside the raster count as 0, so a fish whose padded cells leave the mask fails.
        const int v = inRaster ? m.Water.Pix[m.Water.PixOffset(static_cast<int>(col), static_cast<int>(row))] : 0;
        if (v != 255) return failf("ambient fish {}: swimming bounds must remain in water", i);
      }
    }
  }
  return m;
}

Result<Map> LoadArea(std::string_view id) {
  // The process-wide area files live for the whole run: shared without an owner.
  const FileSystemPtr files(std::shared_ptr<void>(), &areas::AreaFiles());
  return LoadFS(files, id.empty() ? DefaultArea : id);
}

}  // namespace world
