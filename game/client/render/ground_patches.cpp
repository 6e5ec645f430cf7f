/*
 * Loads an area's ground-patch pictures as compact masters, builds a 4-column atlas at a tile size
 * chosen from the render scale, and draws each visible placement as one quad in a single shader
 * draw over the atlas and a control texture. newGroundPatchRenderer fills slots and layers before
 * the loads run. It sizes sources, so the install steps have a place to write, and takes maxSize
 * before the first atlas build. resizeJobs builds a new atlas only when the tile tier changes and
 * every master is present. draw returns without drawing until an atlas exists and tile is
 * non-zero.
 */
#include "game/client/render/ground_patches.h"

#include <algorithm>
#include <cstring>

#include "game/assets/assets.h"
#include "game/client/render/ground_maps.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"
#include "internal/assetutil/resample.h"
#include "internal/base/log.h"

namespace client {

int groundPatchTile(double maxSize, double scale) {
  // The scale is capped at maxTextureScale before being multiplied by the largest placement size;
  // textureRasterTier picks a tier, which is then capped at 512.
  return std::min(textureRasterTier(std::min(scale, maxTextureScale()) * maxSize), maxGroundPatchTile);
}

base::Result<std::shared_ptr<const compacttex::Source>> loadGroundPatch(const base::fs::FS& files,
                                                                         std::string_view path) {
  auto file = assets::OpenArtwork(files, path);
  if (!file) return base::fail(assets::EntryError(path, file.error()));
  // The file is closed before the decode result is checked, so it is closed on both paths; the
  // close result is discarded.
  auto image = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!image) return base::fail(assets::EntryError(path, image.error()));
  return compactSource(std::move(*image));
}

base::Result<std::unique_ptr<groundPatchRenderer>> newGroundPatchRenderer(const world::Map& area, double scale,
                                                                          bool compact, int processors) {
  // An empty pointer with success means the area places no patches; callers must test the pointer
  // as well as the result.
  if (area.GroundPatches.empty()) return std::unique_ptr<groundPatchRenderer>();
  auto r = std::make_unique<groundPatchRenderer>();
  r->compact = compact;
  // Slots in byte order of the picture names (the map's order).
  for (const auto& [name, asset] : area.GroundPatchAssets) {
    // The slot is the asset's position in GroundPatchAssets' iteration, and layers is kept
    // parallel to it by index.
    r->slots[name] = static_cast<int>(r->layers.size());
    r->layers.push_back(asset.Layer());
  }
  r->sources.resize(r->layers.size());
  std::vector<artworkLoad> loads;
  const world::FileSystemPtr& files = area.GroundPatchFiles();
  for (const auto& [name, asset] : area.GroundPatchAssets) {
    const auto slot = static_cast<std::size_t>(r->slots[name]);
    // Each load captures the raw renderer pointer and its slot; the decoded master is stored only
    // by the returned install step, not by the load itself.
    loads.push_back([files, path = asset.Path, slot, patches = r.get()]() -> base::Result<artworkInstall> {
      if (!files) return base::failf("ground patch {}: the area has no file system", path);
      auto picture = loadGroundPatch(*files, path);
      if (!picture) return base::fail(picture.error());
      return artworkInstall([patches, slot, master = std::move(*picture)] { patches->sources[slot] = master; });
    });
  }
  // Any failed load aborts; r is then destroyed and its destructor calls close, releasing what was
  // built.
  if (auto s = parallelArtworkLoads(std::move(loads), processors); !s) return base::fail(s.error());
  // The largest placement decides the tile, so one oversized patch raises the resolution of every
  // cell.
  for (const world::GroundPatch& p : area.GroundPatches) r->maxSize = std::max(r->maxSize, p.Size);

  auto source = assets::AssetFiles().ReadFile(groundPatchShaderFile);
  if (!source) return base::fail(source.error());
  auto shader = newTextureShader(*source);
  if (!shader) return base::fail(shader.error());
  r->shader = std::move(*shader);
  // Only interiors upload neutral control values; draw uses them as the fallback control when none
  // is passed.
  if (area.Interior) {
    auto neutral = uploadColorTexture(neutralControlPixels(), false, true);
    if (!neutral) return base::fail(neutral.error());
    r->neutralControl = std::move(*neutral);
  }
  // The first atlas is built here, at the given scale, before the renderer is returned.
  prepareArtworkParallel(r->resizeJobs(scale), processors);
  return r;
}

std::vector<artworkJob> groundPatchRenderer::resizeJobs(double scale) {
  std::vector<artworkJob> jobs;
  // With any master missing, for example after trimming, no job is made and the current atlas
  // stays as it is.
  if (sources.empty() || std::any_of(sources.begin(), sources.end(), [](const auto& s) { return !s; })) return jobs;
  const int next = groundPatchTile(maxSize, scale);
  if (next == tile) return jobs;
  jobs.push_back(artworkJob{
      [masters = sources, next, packed = compact] {
        const int n = static_cast<int>(masters.size());
        // Four columns and ceil(n / 4) rows; for example, six pictures at tile 256 give a 1024 by
        // 512 raster.
        base::RGBA raster(base::Rectangle{0, 0, 4 * next, next * ((n + 3) / 4)});
        for (int k = 0; k < n; ++k) {
          const compacttex::Source& m = *masters[static_cast<std::size_t>(k)];
          // Each master is resampled to a square next × next cell whatever its own aspect.
          auto cell = assetutil::Resample(m, m.Bounds(), base::Point{next, next});
          if (!cell) continue;  // a cell that cannot be made stays transparent
          // Slot k sits at column k % 4, row k / 4, the same cell draw computes from the slot.
          const int ox = (k % 4) * next, oy = (k / 4) * next;
          for (int y = 0; y < next; ++y) {
            std::memcpy(&raster.Pix[raster.PixOffset(ox, oy + y)], &cell->Pix[cell->PixOffset(0, y)],
                        static_cast<std::size_t>(next) * 4);
          }
        }
        return prepareColorTexture(std::move(raster), packed);
      },
      [this, next](base::RGBA pixels) {
        // The old atlas is released before the upload. tile is set to next even when the upload
        // fails, so no retry happens until the tier changes, and draw skips while the atlas is
        // empty.
        atlas.dispose();
        auto image = uploadColorTexture(pixels, compact, true);
        if (image) {
          atlas = std::move(*image);
        } else {
          base::logf("artwork: upload ground patches: {}", image.error().text());
        }
        tile = next;
      }});
  return jobs;
}

void groundPatchRenderer::draw(engine::Image& target, const engine::Image* control, const world::Map& area,
                               double cameraX, double cameraY, double scale) {
  if (!atlas || tile == 0) return;
  const double s = scale;
  const engine::Rect view = target.bounds();
  const double w = view.x1 - view.x0, h = view.y1 - view.y0;
  ids_.clear();
  // The visible world height is divided by groundScale as well as the scale, because ground rows
  // are drawn foreshortened by groundScale.
  area.AppendGroundPatches(ids_, world::Rect{cameraX, cameraY, cameraX + w / s, cameraY + h / (groundScale * s)});
  vertices_.clear();
  indices_.clear();
  const auto t = static_cast<float>(tile);
  for (int id : ids_) {
    const world::GroundPatch& p = area.GroundPatches[static_cast<std::size_t>(id)];
    auto slot = slots.find(p.Asset);
    if (slot == slots.end()) continue;
    const int n = slot->second;
    const auto ox = static_cast<float>((n % 4) * tile), oy = static_cast<float>((n / 4) * tile);
    // Each quad is centred on the placement, p.Size units on each side, with its height
    // foreshortened by groundScale.
    const double x0 = (p.X - p.Size / 2 - cameraX) * s, y0 = (p.Y - p.Size / 2 - cameraY) * s * groundScale;
    const double x1 = x0 + p.Size * s, y1 = y0 + p.Size * s * groundScale;
    // Indices are 16-bit offsets counted from this quad's first vertex.
    const auto base = static_cast<std::uint16_t>(vertices_.size());
    const auto layer = static_cast<float>(layers[static_cast<std::size_t>(n)]);
    const auto opacity = static_cast<float>(p.Opacity);
    for (int k = 0; k < 4; ++k) {
      engine::Vertex v;
      // Bit 0 of k selects the right edge and bit 1 the bottom, so vertices 0 through 3 are
      // top-left, top-right, bottom-left and bottom-right, and the triangles are 0-1-2 and 1-3-2.
      v.dstX = static_cast<float>(k & 1 ? x1 : x0) + static_cast<float>(view.x0);
      v.dstY = static_cast<float>(k & 2 ? y1 : y0) + static_cast<float>(view.y0);
      v.srcX = ox + (k & 1 ? t : 0);
      v.srcY = oy + (k & 2 ? t : 0);
      v.r = v.g = v.b = 1;
      v.a = opacity;
      // Passes the material layer and the cell origin to the shader, along with the texel
      // position.
      v.custom0 = layer, v.custom1 = ox, v.custom2 = oy, v.custom3 = 0;
      vertices_.push_back(v);
    }
    for (int i : {0, 1, 2, 1, 3, 2}) indices_.push_back(static_cast<std::uint16_t>(base + i));
  }
  if (indices_.empty()) return;
  engine::DrawTrianglesShaderOptions& options = options_;
  options.uniforms.clear();
  options.images[0] = &atlas;
  // A null or empty control texture falls back to neutralControl.
  options.images[1] = control != nullptr && *control ? control : &neutralControl;
  options.uniforms.set("Compact", compactFlag(compact));
  options.uniforms.set("Camera", {static_cast<float>(cameraX), static_cast<float>(cameraY)});
  options.uniforms.set("WorldSize", {static_cast<float>(area.Width), static_cast<float>(area.Height)});
  options.uniforms.set("ViewScale", static_cast<float>(s));
  // A fixed literal of 1/√2 is sent, not the groundScale value used for geometry above.
  options.uniforms.set("GroundScale", 0.70710677f);
  options.uniforms.set("TileSize", t);
  target.drawTrianglesShader(vertices_, indices_, shader, options);
}

void groundPatchRenderer::close() {
  // After close, sources is empty, so resizeJobs yields no job and draw skips because the atlas
  // has been released.
  atlas.dispose();
  shader.dispose();
  neutralControl.dispose();
  sources.clear();
}

}  // namespace client
