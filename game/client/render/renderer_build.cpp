// Building a world renderer for an area, step by step; the first failing step releases
// everything (the renderer's destructor closes it) and returns its error unchanged.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "game/assets/assets.h"
#include "game/client/render/ground_maps.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "game/client/screens/vendor.h"
#include "game/world/map.h"
#include "internal/base/log.h"

namespace client {
namespace {

// A premultiplied raster as an ordinary texture of the engine's shared atlas.
base::Result<engine::Image> uploadPlain(const base::RGBA& pixels) { return uploadColorTexture(pixels, false, false); }

// Reads a shader source of the asset files and compiles it, joined to the libraries it calls.
// `prefix` goes in front of the file's own lines, whose numbers stay as they are.
base::Result<engine::Shader> compileShaderFile(std::string_view file, std::string_view prefix = {}) {
  auto source = assets::AssetFiles().ReadFile(file);
  if (!source) return base::fail(source.error());
  if (prefix.empty()) return newTextureShader(*source);
  return newTextureShader(std::string(prefix) + "#line 1\n" + *source);
}

// What a sprite load's worker makes: the sprite, its master and its shadow (if any).
struct preparedSprite {
  loadedSprite sprite;
  std::optional<shadowRaster> shadow;
  std::string maskPath;  // set for an authored shadow
};

}  // namespace

base::Result<std::map<std::string, world::SpriteAsset>> areaSpriteAssets(const world::Map& area) {
  std::map<std::string, world::SpriteAsset> out = area.SpriteAssets;
  auto catalog = assets::LoadSpriteCatalog();
  if (!catalog) return base::fail(catalog.error());
  auto wanderer = catalog->Sprites.find("wanderer");
  if (wanderer == catalog->Sprites.end()) return base::failf("shared wanderer sprite metadata missing");
  // The process-wide asset files live for the whole run.
  world::FileSystemPtr files(std::shared_ptr<void>(), &assets::AssetFiles());
  out["wanderer"] = world::SpriteAsset{std::move(files), "wanderer.png", wanderer->second};
  return out;
}

artworkLoad terrainRenderer::spriteLoad(const world::Map& area, const std::string& name,
                                        const world::SpriteAsset& asset, double size) {
  std::optional<world::ShadowMask> mask;
  if (auto it = area.ShadowMasks.find(name); it != area.ShadowMasks.end()) mask = it->second;
  return [this, name, asset, size, mask]() -> base::Result<artworkInstall> {
    // Prepare, on a worker: the master, then the shadow.
    auto loaded = loadSprite(groundScale * size, asset);
    if (!loaded) return base::fail(loaded.error());
    auto prepared = std::make_shared<preparedSprite>();
    prepared->sprite = std::move(*loaded);
    if (mask) {
      if (!asset.Files) return base::failf("{}: the sprite has no file system", mask->Path);
      const std::array<double, 4> feet = {mask->BoundsFeet[0], mask->BoundsFeet[1], mask->BoundsFeet[2],
                                          mask->BoundsFeet[3]};
      auto authored = loadAuthoredShadow(*asset.Files, size, mask->Path, feet);
      if (!authored) return base::fail(authored.error());
      prepared->shadow = std::move(*authored);
      prepared->maskPath = mask->Path;
    } else if (hasStaticShadow(name)) {
      prepared->shadow = makeStaticShadow(*prepared->sprite.raster.master, prepared->sprite.sprite);
    }
    // Install, on the game loop.
    return artworkInstall([this, name, size, prepared] {
      sprites[name] = prepared->sprite.sprite;
      spriteSources[name] = prepared->sprite.raster;
      if (!prepared->shadow) return;
      const world::Rect bounds = prepared->shadow->bounds;
      staticShadow entry{nullptr, bounds};
      if (prepared->maskPath.empty() && isSmallPlantShadow(name)) {
        // Rastered per scale by the plant-shadow resize jobs.
        plantShadowSources[name] = {std::make_shared<const base::Gray>(std::move(prepared->shadow->alpha)), size};
      } else {
        auto& owners = prepared->maskPath.empty() ? generatedShadowTextures : authoredShadowTextures;
        const std::string& key = prepared->maskPath.empty() ? name : prepared->maskPath;
        engine::Image& texture = owners[key];
        if (!texture) {
          auto image = uploadPlain(shadowPixels(prepared->shadow->alpha));
          if (image) {
            texture = std::move(*image);
          } else {
            base::logf("artwork: upload shadow {}: {}", key, image.error().text());
          }
        }
        entry.image = texture ? &texture : nullptr;
      }
      staticShadows[name] = entry;
      double margin = 0;
      if (isBreezeTree(name)) {
        treeBreeze& breeze = treeBreezes[name] = newTreeBreeze(bounds, prepared->sprite.sprite);
        breeze.shadowIndices = occupiedBreezeIndices(prepared->shadow->alpha);
        margin = treeSwayMargin;
      }
      const double reachX = std::max(std::fabs(bounds.MinX), std::fabs(bounds.MaxX)) + margin;
      const double reachY = std::max(std::fabs(bounds.MinY), std::fabs(bounds.MaxY)) + margin;
      shadowPadding.X = std::max(shadowPadding.X, reachX * size / groundScale);
      shadowPadding.Y = std::max(shadowPadding.Y, reachY * size / groundScale);
    });
  };
}

base::Result<std::unique_ptr<terrainRenderer>> newTerrainWithShared(const world::Map& area, bool animatedPlayers,
                                                                    std::unique_ptr<terrainRenderer> renderer,
                                                                    double scale, int processors) {
  // Any return below before the last one destroys `r`, which closes it.
  std::unique_ptr<terrainRenderer> r = renderer ? std::move(renderer) : std::make_unique<terrainRenderer>();

  // 1. Empty maps, the contact shadow, the painted players.
  r->sprites.clear();
  r->spriteSources.clear();
  r->staticShadows.clear();
  r->plantShadowSources.clear();
  r->treeBreezes.clear();
  auto contact = uploadPlain(contactShadowPixels());
  if (!contact) return base::fail(contact.error());
  r->shadow = std::move(*contact);
  r->staticPlayers = !animatedPlayers;

  // 2. One tint per object.
  r->sceneryTints.clear();
  r->sceneryTints.reserve(area.Objects.size());
  for (const world::Object& o : area.Objects) r->sceneryTints.push_back(sceneryTint(area, o));

  // 3 to 5. The character animations the area needs, unless handed over.
  if (!r->animation && (animatedPlayers || !area.Vendors.empty() || !area.Residents.empty())) {
    auto a = prepareAnimation("ranger", rangerClips);
    if (!a) return base::fail(a.error());
    r->animation = std::move(*a);
  }
  if (!r->rabbitAnimation && !area.Wildlife.empty()) {
    auto a = prepareAnimation("rabbit", rabbitClips);
    if (!a) return base::fail(a.error());
    r->rabbitAnimation = std::move(*a);
  }
  for (const world::WildlifeSpawn& spawn : area.Wildlife) {
    if (spawn.Asset != "boar" || r->boarAnimation) continue;
    auto a = prepareAnimation("boar", boarClips);
    if (!a) return base::fail(a.error());
    r->boarAnimation = std::move(*a);
    break;
  }
  // The sets of the wizard and rogue keepers and residents, which stand in the area from
  // the start: the first frame shows them (their shadows too) as every later one does,
  // instead of waiting for the background loading of sets that the world asks for.
  std::set<std::string, std::less<>> keepers;
  for (const world::Object& v : area.Vendors) keepers.emplace(vendorActor(v.Asset));
  for (const world::Resident& p : area.Residents) keepers.emplace(residentClass(p.Appearance.Model));
  for (const std::string& name : keepers) {
    if ((name != "wizard" && name != "rogue") || r->variants.find(name) != nullptr) continue;
    auto a = prepareAnimation(name, variantClips(name));
    if (!a) return base::fail(a.error());
    r->variants.variants[name] = std::move(*a);
  }

  // 6. Terrain masters.
  if (!area.Interior) {
    if (auto s = r->loadTerrainSources(area, processors); !s) return base::fail(s.error());
  }

  // 7. Each sprite's largest size.
  std::map<std::string, double> sizes{{"wanderer", 96}};
  for (const world::Object& o : area.Objects) {
    double& entry = sizes[o.Asset];
    entry = std::max(entry, o.Size);
    if (!o.ForageID.empty()) {
      double& picked = sizes[o.Asset + "-picked"];
      picked = std::max(picked, o.Size);
    }
  }

  // 8, 9. Sprite assets and the scenery atlas.
  auto assets = areaSpriteAssets(area);
  if (!assets) return base::fail(assets.error());
  if (auto s = r->loadSceneryAtlas(area); !s) return base::fail(s.error());

  // 10. Sprite loads on workers.
  std::vector<artworkLoad> loads;
  for (const auto& [name, size] : sizes) {
    if (r->sprites.contains(name)) continue;
    auto asset = assets->find(name);
    if (asset == assets->end()) return base::failf("{} missing from sprites.json", name);
    loads.push_back(r->spriteLoad(area, name, asset->second, size));
  }
  if (auto s = parallelArtworkLoads(std::move(loads), processors); !s) return base::fail(s.error());

  // 11. Floor reflections, when the area asks for them.
  if (area.FloorReflections) {
    auto reflections = newFloorReflections(area);
    if (!reflections) return base::fail(reflections.error());
    r->reflections = std::move(*reflections);
  }

  // 12, 13. Draw bounds; the first textures of sprites and terrain.
  r->prepareSceneryBounds(area);
  std::vector<artworkJob> jobs = r->spriteResizeJobs(scale);
  std::vector<artworkJob> terrain = r->terrainResizeJobs(scale);
  jobs.insert(jobs.end(), std::make_move_iterator(terrain.begin()), std::make_move_iterator(terrain.end()));
  prepareArtworkParallel(std::move(jobs), processors);

  // 14. The control texture.
  if (!area.Interior) {
    auto control = uploadPlain(controlTexturePixels(area));
    if (!control) return base::fail(control.error());
    r->textures[3] = std::move(*control);
  }

  // 15. Ground patches.
  auto patches = newGroundPatchRenderer(area, scale, r->compactTextures, processors);
  if (!patches) return base::fail(patches.error());
  r->groundPatches = std::move(*patches);

  // 16. Shaders, each unless handed over.
  const struct {
    engine::Shader* field;
    std::string_view file;
    bool wanted;
    std::string_view prefix = {};
  } shaders[] = {{&r->shader, terrainShaderFile, !area.Interior},
                 {&r->plainTerrainShader, terrainShaderFile, !area.Interior, "#define TERRAIN_PLAIN_LAYERS\n"},
                 {&r->levelUpShader, levelUpShaderFile, true},
                 {&r->fishShader, fishShaderFile, !area.AmbientFish.empty()},
                 {&r->forageShader, forageShaderFile, true},
                 {&r->shadowShader, shadowShaderFile, true}};
  for (const auto& s : shaders) {
    if (*s.field || !s.wanted) continue;
    auto compiled = compileShaderFile(s.file, s.prefix);
    if (!compiled) return base::fail(compiled.error());
    *s.field = std::move(*compiled);
  }
  if (!r->compactShader) {
    auto compact = newCompactSpriteShader();
    if (!compact) return base::fail(compact.error());
    r->compactShader = std::move(*compact);
  }

  // 17. The default garment palette.
  if (!r->clothing.hasColors) {
    auto palette = parseClothingColors(defaultClothingColors);
    if (!palette) return base::fail(palette.error());
    if (auto s = setClothingColors(r->clothing, *palette); !s) return base::fail(s.error());
  }

  // 18. The minimap.
  auto minimap = uploadPlain(minimapPixels(area));
  if (!minimap) return base::fail(minimap.error());
  r->minimap = std::move(*minimap);
  return r;
}

}  // namespace client
