// Low-memory mode and the hand-over of artwork between areas.
//
// With the preference `LowMemory` the world renderer keeps only its GPU textures: once no
// artwork work is under way, every frame drops the CPU masters (`trimArtworkSources`).
// A resize needs them back, so before its batch starts `restoreArtworkSources` reads them
// again from the release on one background task, which hands its single result (the
// installs, in load order, or the first error) through an unbuffered queue; the installs
// run on the game loop. The world goes on being drawn from the textures meanwhile.
//
// Every load reads only what was captured when the list was made (asset records, heights,
// paths, the area's file system) and writes only fresh objects; renderer state changes in
// the installs alone. A reload stopped by an area change or by closing is cancelled and
// joined, and its result is never installed.
//
// `takeSharedArtwork` moves what outlives an area (shaders, character animations, garment
// palettes) to a bare renderer that the next area's renderer is built on.

#include <algorithm>

#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "game/client/render/shadow_animation.h"
#include "game/client/render/static_shadows.h"
#include "game/world/map.h"

namespace client {

// ---- the renderer's side -------------------------------------------------------------------

std::vector<characterAnimation*> terrainRenderer::sourceAnimations() const {
  std::vector<characterAnimation*> out;
  for (const auto* a : {&animation, &spearAnimation, &rabbitAnimation, &boarAnimation}) {
    characterAnimation* p = a->get();
    if (p != nullptr && std::ranges::find(out, p) == out.end()) out.push_back(p);
  }
  for (const auto& [name, set] : variants.variants) {
    if (set && std::ranges::find(out, set.get()) == out.end()) out.push_back(set.get());
  }
  return out;
}

void terrainRenderer::releaseSources() {
  for (auto& [name, source] : spriteSources) source.master.reset();
  for (auto& master : terrainSources) master.reset();
  for (auto& [name, plant] : plantShadowSources) plant.master.reset();
  if (groundPatches) groundPatches->sources.clear();
  for (characterAnimation* a : sourceAnimations()) {
    if (!a->shadow) continue;
    for (auto& [clip, sheet] : a->shadow->sources) sheet.reset();
  }
}

std::unique_ptr<terrainRenderer> terrainRenderer::takeSharedArtwork() {
  auto next = std::make_unique<terrainRenderer>();
  next->sourcesReleased = sourcesReleased;
  next->sourceScale = sourceScale;
  next->compactTextures = compactTextures;
  next->compactShader = std::move(compactShader);
  next->shader = std::move(shader);
  next->plainTerrainShader = std::move(plainTerrainShader);
  next->levelUpShader = std::move(levelUpShader);
  next->forageShader = std::move(forageShader);
  next->shadowShader = std::move(shadowShader);
  next->fishShader = std::move(fishShader);
  next->clothing = std::move(clothing);
  clothing = {};
  next->animation = std::move(animation);
  next->spearAnimation = std::move(spearAnimation);
  next->rabbitAnimation = std::move(rabbitAnimation);
  next->boarAnimation = std::move(boarAnimation);
  next->portraits = std::move(portraits);
  portraits = {};
  next->variants = std::move(variants);
  variants = {};
  return next;
}

// ---- the game's side -----------------------------------------------------------------------

void Game::trimArtworkSources() {
  if (!preferences.LowMemory || !terrain) return;
  if (artworkResize.artworkResizePending || artworkResize.artworkResizeBatch || artworkSourceReload) return;
  if (terrain->variants.busy()) return;  // a variant being loaded or built reads its masters
  terrain->releaseSources();
  terrain->sourcesReleased = true;
  terrain->sourceScale = renderScale();
}

void Game::stopArtworkSourceReload() {
  if (!artworkSourceReload) return;
  artworkSourceReload->cancel.request_stop();
  artworkSourceReload.reset();  // joins the task, which ends at its next check
}

bool Game::restoreArtworkSources() {
  if (!terrain || !terrain->sourcesReleased) return true;
  if (!artworkSourceReload) {
    auto loads = artworkSourceLoads();
    if (!loads) {
      renderErr = loads.error();
      return false;
    }
    auto reload = std::make_unique<artworkSourceTask>();
    reload->results = std::make_shared<base::Handoff<artworkSourceResult>>();
    reload->task = std::jthread([results = reload->results, loads = std::move(*loads)](std::stop_token stop) {
      artworkSourceResult result;
      for (const artworkLoad& load : loads) {
        if (stop.stop_requested()) return;
        auto install = load();
        if (!install) {
          result = {{}, install.error()};
          break;
        }
        result.install.push_back(std::move(*install));
      }
      (void)results->give(std::move(result), stop);
    });
    reload->cancel = reload->task.get_stop_source();
    artworkSourceReload = std::move(reload);
  }
  auto result = artworkSourceReload->results->tryTake();
  if (!result) return false;
  stopArtworkSourceReload();
  if (result->err) {
    renderErr = std::move(*result->err);
    return false;
  }
  for (const artworkInstall& install : result->install) {
    if (install) install();
  }
  terrain->sourcesReleased = false;
  return true;
}

base::Result<std::vector<artworkLoad>> Game::artworkSourceLoads() {
  std::vector<artworkLoad> loads;
  if (!terrain || !area) return loads;
  terrainRenderer& r = *terrain;
  const std::shared_ptr<const world::Map> map = area;

  // 1. Animations with a released shadow sheet, read afresh for the clips they show.
  for (characterAnimation* a : r.sourceAnimations()) {
    if (!a->shadow) continue;
    const auto& sheets = a->shadow->sources;
    if (std::ranges::none_of(sheets, [](const auto& entry) { return !entry.second; })) continue;
    std::vector<std::string> clips;
    for (const auto& [clip, sheet] : sheets) {
      if (a->metadata.Clips.contains(clip)) clips.push_back(clip);
    }
    loads.push_back([a, asset = a->asset, clips]() -> base::Result<artworkInstall> {
      const std::vector<std::string_view> names(clips.begin(), clips.end());
      auto fresh = prepareAnimation(asset, names);
      if (!fresh) return base::fail(fresh.error());
      std::shared_ptr<characterAnimation> copy = std::move(*fresh);
      return artworkInstall([a, copy] {
        if (a->shadow && copy->shadow) a->shadow->sources = copy->shadow->sources;
      });
    });
  }

  // 2. The terrain's three layers, through a scratch renderer.
  if (!map->Interior && !r.terrainSources[0]) {
    loads.push_back([&r, map]() -> base::Result<artworkInstall> {
      terrainRenderer scratch;
      if (auto s = scratch.loadTerrainSources(*map); !s) return base::fail(s.error());
      return artworkInstall([&r, masters = scratch.terrainSources] { r.terrainSources = masters; });
    });
  }

  // 3-4. Sprites whose master was released, with the small-plant shadows made from them.
  auto assets = areaSpriteAssets(*map);
  if (!assets) return base::fail(assets.error());
  for (const auto& [name, source] : r.spriteSources) {
    if (source.master) continue;
    auto asset = assets->find(name);
    if (asset == assets->end()) return base::failf("{} missing from sprites.json", name);
    const bool plant = r.plantShadowSources.contains(name);
    loads.push_back([&r, name, height = source.height, asset = asset->second, plant]() -> base::Result<artworkInstall> {
      auto loaded = loadSprite(height, asset);
      if (!loaded) return base::fail(loaded.error());
      std::shared_ptr<const base::Gray> shadow;
      if (plant) shadow = std::make_shared<const base::Gray>(makeStaticShadow(*loaded->raster.master, loaded->sprite).alpha);
      return artworkInstall([&r, name, master = loaded->raster.master, shadow] {
        r.spriteSources[name].master = master;
        if (shadow) r.plantShadowSources[name].master = shadow;
      });
    });
  }

  // 5. The ground-patch pictures, each into its slot.
  if (r.groundPatches && r.groundPatches->sources.empty()) {
    std::vector<std::pair<int, std::string>> paths;
    for (const auto& [name, slot] : r.groundPatches->slots) {
      auto it = map->GroundPatchAssets.find(name);
      paths.emplace_back(slot, it == map->GroundPatchAssets.end() ? std::string() : it->second.Path);
    }
    loads.push_back([&r, files = map->GroundPatchFiles(), paths,
                     count = r.groundPatches->slots.size()]() -> base::Result<artworkInstall> {
      if (!files) return base::failf("ground patches: the area has no file system");
      std::vector<std::shared_ptr<const compacttex::Source>> pictures(count);
      for (const auto& [slot, path] : paths) {
        auto picture = loadGroundPatch(*files, path);
        if (!picture) return base::fail(picture.error());
        if (slot >= 0 && static_cast<std::size_t>(slot) < count) pictures[static_cast<std::size_t>(slot)] = *picture;
      }
      return artworkInstall([&r, pictures] {
        if (r.groundPatches) r.groundPatches->sources = pictures;
      });
    });
  }
  return loads;
}

}  // namespace client
