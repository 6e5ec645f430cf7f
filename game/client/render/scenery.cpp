// Sprites: loading masters, rastering them for the scale, and the scenery atlas.

#include "game/client/render/scenery.h"

#include <algorithm>
#include <cstdint>

#include "game/assets/assets.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"
#include "internal/sceneryatlas/sceneryatlas.h"
#include "internal/base/log.h"

namespace client {

base::Rectangle spriteBounds(const scenery& s) {
  if (s.compact) return s.logicalBounds;
  if (s.image == nullptr) return {};
  const engine::Rect b = s.image->bounds();
  return {b.x0, b.y0, b.x1, b.y1};
}

engine::DrawImageOptions spriteOptions(const scenery& sprite, double left, double top, double width, double height) {
  const base::Rectangle b = spriteBounds(sprite);
  engine::DrawImageOptions o;
  if (b.dx() > 0 && b.dy() > 0) o.geo.scale(width / b.dx(), height / b.dy());
  o.geo.translate(left, top);
  o.filter = engine::Filter::Linear;
  return o;
}

namespace {

// Opens and decodes a picture of a file system; the file is closed on every way out, and
// a failure names the picture.
base::Result<std::unique_ptr<base::Image>> readPicture(const base::fs::FS& files, std::string_view path) {
  auto file = assets::OpenArtwork(files, path);
  if (!file) return base::fail(assets::EntryError(path, file.error()));
  auto image = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!image) return base::fail(assets::EntryError(path, image.error()));
  return image;
}

// The aspect and anchor of a catalogue entry, on a record without a texture.
scenery sceneryOf(const artwork::SpriteMetadata& meta) {
  scenery s;
  s.aspect = meta.Aspect();
  s.anchor = {meta.Anchor[0], meta.Anchor[1]};
  return s;
}

// The atlas picture as premultiplied RGBA of the same bounds. A compact atlas is decoded one
// region at a time, each taking its colour only from its own blocks as the compact sprite
// shader does, so that no region's edge picks up its neighbour's colour; what lies outside
// every region is never drawn and stays transparent.
base::RGBA premultipliedAtlas(const base::Image& image, const sceneryatlas::Layout& layout) {
  const auto* compact = dynamic_cast<const compacttex::Source*>(&image);
  if (compact == nullptr) return base::PremultipliedCopy(image);
  const base::Rectangle b = image.Bounds();
  base::NRGBA straight(b);
  for (const auto& [name, r] : layout.Regions) {
    const base::Rectangle region = base::Rectangle{static_cast<int>(r[0]), static_cast<int>(r[1]),
                                                   static_cast<int>(r[2]), static_cast<int>(r[3])}
                                       .add(b.min());
    compact->CopyNRGBAWithin(straight, region, region.min(), region);
  }
  return base::PremultipliedCopy(straight);
}

// An uploaded texture, or an empty image and a log line when the GPU refused it.
engine::Image uploadOrLog(const base::RGBA& pixels, bool compact, bool standalone, std::string_view what) {
  auto image = uploadColorTexture(pixels, compact, standalone);
  if (image) return std::move(*image);
  base::logf("artwork: upload {}: {}", what, image.error().text());
  return engine::Image();
}

}  // namespace

base::Result<loadedSprite> loadSprite(double height, const world::SpriteAsset& asset) {
  auto image = readPicture(*asset.Files, asset.Path);
  if (!image) return base::fail(image.error());
  const base::Rectangle b = (*image)->Bounds();
  if (b.dx() != asset.Metadata.Size[0] || b.dy() != asset.Metadata.Size[1]) {
    return base::fail(assets::EntryError(asset.Path, base::errorf("{} dimensions do not match sprites.json", asset.Path)));
  }
  loadedSprite out;
  out.raster = {compactSource(std::move(*image)), height};
  out.sprite = sceneryOf(asset.Metadata);
  return out;
}

std::vector<artworkJob> terrainRenderer::spriteResizeJobs(double scale) {
  // The plant-shadow jobs come first and the character animations' jobs last.
  std::vector<artworkJob> jobs = plantShadowResizeJobs(scale);
  const double f = std::min(scale, maxTextureScale());
  const bool compact = compactTextures;
  // The sprites' jobs with their cost (the master's pixels read, the raster's written):
  // listed largest first, so that the longest never starts last while the other workers
  // sit idle.
  std::vector<std::pair<std::int64_t, artworkJob>> sized;
  for (const auto& [name, source] : spriteSources) {
    if (!source.master) continue;
    auto it = sprites.find(name);
    if (it == sprites.end()) continue;
    const scenery& sprite = it->second;
    const base::Rectangle whole = source.master->Bounds();
    const auto [w, h] = spriteRasterSize(whole.dx(), whole.dy(), sprite.aspect * source.height * f, source.height * f);
    const base::Rectangle current = spriteBounds(sprite);
    if (sprite.image && current.dx() == w && current.dy() == h && sprite.compact == compact) continue;
    const std::int64_t cost = std::int64_t{whole.dx()} * whole.dy() + std::int64_t{w} * h;
    sized.emplace_back(cost, artworkJob{
        [master = source.master, whole, w, h, compact] {
          return prepareColorRaster(*master, whole, base::Point{w, h}, compact);
        },
        [this, name, w, h, compact](base::RGBA pixels) {
          auto it = sprites.find(name);
          if (it == sprites.end()) return;
          scenery& s = it->second;
          engine::Image& texture = spriteTextures[name];
          texture.dispose();
          texture = uploadOrLog(pixels, compact, false, name);
          s.image = texture ? &texture : nullptr;
          s.compact = compact;
          s.logicalBounds = base::Rectangle{0, 0, w, h};
        }});
  }
  std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [cost, job] : sized) jobs.push_back(std::move(job));
  // The animations at their drawn sizes: people (the loaded variants too) at the scale, the
  // boar and the rabbit drawn larger.
  std::vector<std::pair<characterAnimation*, double>> animations = {{animation.get(), f}, {spearAnimation.get(), f}};
  for (const auto& [name, set] : variants.variants) animations.emplace_back(set.get(), f);
  animations.insert(animations.end(), {{boarAnimation.get(), 1.3 * f}, {rabbitAnimation.get(), 1.2 * f}});
  for (const auto& [a, at] : animations) {
    if (!a) continue;
    std::vector<artworkJob> more = a->resizeJobs(compact, at);
    jobs.insert(jobs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return jobs;
}

base::Status terrainRenderer::loadSceneryAtlas(const world::Map& area) {
  if (!area.SpriteAtlas) return base::ok();
  const sceneryatlas::Layout& layout = *area.SpriteAtlas;
  // The atlas lies with the area's sprite pictures.
  world::FileSystemPtr files = area.SpriteAssets.empty() ? area.TerrainAsset(0).first : area.SpriteAssets.begin()->second.Files;
  if (!files) return base::failf("scenery atlas: the area has no file system");
  auto image = readPicture(*files, layout.Path);
  if (!image) return base::fail(image.error());
  const base::Rectangle b = (*image)->Bounds();
  if (b.dx() != layout.Size[0] || b.dy() != layout.Size[1]) {
    return base::fail(assets::EntryError(layout.Path, base::Error("scenery atlas dimensions changed")));
  }
  // The area loader checked every region against the atlas; one that does not lie inside
  // this picture is refused rather than narrowed.
  for (const auto& [name, r] : layout.Regions) {
    if (!(0 <= r[0] && r[0] < r[2] && r[2] <= b.dx() && 0 <= r[1] && r[1] < r[3] && r[3] <= b.dy())) {
      return base::failf("invalid scenery atlas region: {}", name);
    }
  }
  base::Result<engine::Image> atlas = compactTextures
                                          ? uploadColorTexture(compactSource(std::move(*image))->Pixels, true, true)
                                          : uploadColorTexture(premultipliedAtlas(**image, layout), false, true);
  if (!atlas) return base::fail(atlas.error());
  sceneryAtlas.dispose();
  sceneryAtlas = std::move(*atlas);
  for (const auto& [name, r] : layout.Regions) {
    const base::Rectangle region{static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                                 static_cast<int>(r[3])};
    auto asset = area.SpriteAssets.find(name);
    scenery s = asset != area.SpriteAssets.end() ? sceneryOf(asset->second.Metadata) : scenery{};
    engine::Image& texture = spriteTextures[name];
    texture.dispose();
    if (compactTextures) {
      s.image = &sceneryAtlas;  // the whole storage; the region is logical
      s.compact = true;
      s.logicalBounds = region;
    } else {
      texture = sceneryAtlas.subImage(engine::Rect{region.x0, region.y0, region.x1, region.y1});
      s.image = &texture;
    }
    sprites[name] = s;
  }
  return base::ok();
}

}  // namespace client
