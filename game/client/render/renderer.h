#pragma once
// terrainRenderer: the world renderer of one area, owner of every texture, shader, sprite
// master and shadow it draws with.
//
// Exactly one renderer exists per loaded area. Its artwork comes in two halves: CPU masters
// (terrain layers, sprite pictures), always compact and shared by pointer with the workers
// that raster them, and GPU textures made from the masters at the size the render scale
// calls for, replaced by resize jobs whenever the scale or the compact setting changes
// (artwork_jobs.h). Everything here runs on the game-loop thread; workers see only the
// masters and values that jobs capture.
//
// Lifecycle: `newTerrainWithShared` builds a renderer for an area from a bare record or from
// one carrying the artwork that outlives an area (character animations, shaders, garment
// palettes); a failure at any step releases everything, the artwork handed in included.
// The world frame (world_frame.cpp) draws with it once per displayed frame. `close` releases
// every GPU object and master, in a fixed order, once; the destructor calls it.
//
// Files: renderer_build.cpp (construction, the control texture and minimap uploads, the
// sprite loads), renderer.cpp (teardown, the resize job list), terrain_sources.cpp (terrain
// masters and layer textures), scenery.cpp (sprites and the scenery atlas),
// scenery_bounds.cpp (draw bounds for culling), compact_draw.cpp (drawing sprites, compact
// or not), ground_maps.cpp (control texture, minimap, tints, contact shadow pixels),
// static_shadows.cpp and plant_shadows.cpp (scenery shadows), tree_breeze.cpp (swaying
// trees), ground_patches.cpp (decals), draw_items.cpp and world_frame.cpp (the frame).

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/client/characters/animation.h"
#include "game/client/characters/clothing.h"
#include "game/client/characters/portraits.h"
#include "game/client/core/position.h"
#include "game/client/render/artwork_jobs.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/ground_patches.h"
#include "game/client/render/reflections.h"
#include "game/client/render/scenery.h"
#include "game/client/render/static_shadows.h"
#include "game/client/render/tree_breeze.h"
#include "game/world/geometry.h"
#include "internal/base/error.h"
#include "internal/compacttex/compacttex.h"

namespace world {
class Map;
struct SpriteAsset;
}  // namespace world

namespace client {

// A repeating terrain layer: its name and the world distance over which its texture repeats.
struct terrainLayer {
  const char* name;
  double repeatWorld;
};

// The three terrain layers, indexed 0, 1, 2 everywhere (masters, textures, flags, uniforms).
inline constexpr std::array<terrainLayer, 3> terrainLayers = {{{"grass", 256}, {"dirt", 512}, {"stone", 256}}};

// The shader sources compiled by the construction, in the asset files.
inline constexpr std::string_view terrainShaderFile = "terrain.glsl";
inline constexpr std::string_view levelUpShaderFile = "levelup.glsl";
inline constexpr std::string_view fishShaderFile = "ambient_fish.glsl";
inline constexpr std::string_view shadowShaderFile = "shadow.glsl";

class terrainRenderer {
 public:
  terrainRenderer() = default;
  terrainRenderer(const terrainRenderer&) = delete;
  terrainRenderer& operator=(const terrainRenderer&) = delete;
  ~terrainRenderer() { close(); }

  // Fields marked "shared" outlive the area: they move on to the next area's renderer.

  // ---- modes ---------------------------------------------------------------------------
  bool compactTextures = false;          // textures hold the compact encoding; shared
  engine::Shader compactShader;          // draws one region of a compact texture; shared
  std::array<bool, 3> terrainCompact{};  // whether each terrain layer's texture is compact
  bool deferArtworkResize = false;       // while set, drawing never resizes rasters itself
  // Low memory: the CPU masters were dropped and not yet read back, and the render scale
  // at that trim. Both shared.
  bool sourcesReleased = false;
  double sourceScale = 0;

  // ---- terrain -------------------------------------------------------------------------
  // 0 grass, 1 dirt, 2 stone layer textures; 3 the control texture (outdoor areas).
  std::array<engine::Image, 4> textures;
  // CPU masters of the three layers; empty when not loaded or released.
  std::array<std::shared_ptr<const compacttex::Source>, 3> terrainSources;
  engine::Shader shader;           // the terrain shader; shared
  engine::Shader plainTerrainShader;  // the terrain shader for layers that are all plain; shared
  engine::Image minimap;           // 256 by 192 picture of the whole area
  engine::Image* view = nullptr;   // the frame's target while the world pass runs

  // ---- scenery -------------------------------------------------------------------------
  std::map<std::string, scenery> sprites;             // every sprite name, "-picked" forms included
  std::map<std::string, spriteRaster> spriteSources;  // masters of the loaded sprites
  // The textures `sprites` point at: each rastered sprite's, and each atlas region's view of
  // a plain atlas (a compact atlas region points at the atlas itself).
  std::map<std::string, engine::Image> spriteTextures;
  engine::Image sceneryAtlas;                         // an interior's scenery atlas
  std::vector<engine::ColorScale> sceneryTints;       // per area object
  std::vector<world::Rect> sceneryBounds;             // world draw bounds per area object
  std::vector<int> visibleIDs;                        // scratch: the frame's visible objects
  std::vector<drawEntity> drawItems;                  // scratch: the frame's items, kept between frames
  std::vector<int> groundIDs;                         // scratch: the frame's flat "ground" objects
  engine::DrawTrianglesShaderOptions terrainDraw;     // scratch: the terrain quad's images and uniforms
  std::unique_ptr<groundPatchRenderer> groundPatches;  // none when the area places none

  // ---- shadows, effects and their shaders ------------------------------------------------
  engine::Image shadow;                                          // the contact-shadow ellipse
  std::map<std::string, staticShadow> staticShadows;             // ground shadow per sprite asset
  std::map<std::string, plantShadowRaster> plantShadowSources;   // masters of small-plant shadows
  std::map<std::string, treeBreeze> treeBreezes;                 // sway meshes of tree sprites
  // The textures `staticShadows` point at: authored masks by path (shared by every sprite
  // that names the file), generated shadows by sprite name. Each is released once.
  std::map<std::string, engine::Image> authoredShadowTextures;
  std::map<std::string, engine::Image> generatedShadowTextures;
  // How far, in world units along x and y, any static shadow reaches from its object.
  position shadowPadding;
  engine::Shader levelUpShader;  // the level-up glow; shared
  engine::Shader forageShader;   // ripe and picked crossfade of forage plants; shared
  engine::Shader shadowShader;   // packed soft-shadow poses; shared
  engine::Shader fishShader;     // ambient fish; shared
  std::unique_ptr<floorReflections> reflections;  // an interior's floor reflections, when it asks for them
  // Scratch of the character shadows, fish and glows: each draw's images and uniforms, and
  // the view of an interior's floor that ground passes draw into (remade when the view or
  // the floor's place on it changes).
  engine::DrawRectShaderOptions shadowDraw, fishDraw;
  engine::DrawTrianglesShaderOptions levelUpDraw;
  std::vector<engine::Vertex> silhouetteVertices;
  engine::Image groundClip;
  std::uint64_t groundClipParent = 0;
  engine::Rect groundClipRect;

  // ---- character artwork ---------------------------------------------------------------
  clothingDrawer garments;            // the garment drawer (its gamma image)
  clothingPalettes clothing;          // clothing shader, preview palette, cached palettes; shared
  bool staticPlayers = false;         // unarmed living players are the painted "wanderer"
  std::unique_ptr<characterAnimation> animation;        // the ranger; shared
  std::unique_ptr<characterAnimation> spearAnimation;   // the ranger with a spear; shared
  std::unique_ptr<characterAnimation> rabbitAnimation;  // shared
  std::unique_ptr<characterAnimation> boarAnimation;    // shared
  characterPortraits portraits;  // class portraits, made on first use; shared
  variantAnimations variants;    // the extra animation sets and their loader; shared

  // ---- terrain sources and rasters (terrain_sources.cpp) --------------------------------
  // Loads the three layer masters in parallel, each reduced once to the largest side any
  // scale asks for and held compact. Returns the first error.
  base::Status loadTerrainSources(const world::Map& area, int processors = usableProcessors());
  // The jobs of the layers whose texture differs from the side the scale calls for or from
  // the compact setting.
  std::vector<artworkJob> terrainResizeJobs(double scale);
  void resizeTerrain(double scale) { runArtworkJobs(terrainResizeJobs(scale)); }

  // ---- sprites and the scenery atlas (scenery.cpp) -------------------------------------
  // The jobs of the textures whose size differs from what the scale calls for: small-plant
  // shadows, then sprites.
  std::vector<artworkJob> spriteResizeJobs(double scale);
  void resizeSprites(double scale) { runArtworkJobs(spriteResizeJobs(scale)); }
  // Loads the area's scenery atlas (when it has one) and makes a sprite of every region.
  base::Status loadSceneryAtlas(const world::Map& area);

  // ---- draw bounds (scenery_bounds.cpp) ------------------------------------------------
  // Every object's draw bounds in world units, in definition order.
  void prepareSceneryBounds(const world::Map& area);
  // What a sprite of the name drawn at the size covers, relative to the object's position:
  // the card, its generated or authored shadow, the sway of a tree.
  world::Rect staticDrawBounds(const std::string& name, double size) const;

  // ---- small-plant shadows (plant_shadows.cpp) ------------------------------------------
  // The jobs of the plants whose shadow texture differs from the scale's size.
  std::vector<artworkJob> plantShadowResizeJobs(double scale);

  // ---- drawing (compact_draw.cpp) ------------------------------------------------------
  // Draws triangles textured from a compact sprite through the compact sprite program.
  void drawCompactTriangles(engine::Image& target, std::span<const engine::Vertex> vertices,
                            std::span<const std::uint16_t> indices, const scenery& sprite);
  // Draws a sprite with ordinary image options whichever way it is stored; on the compact
  // path only the transform and the colour scale count.
  void drawSprite(engine::Image& target, const engine::DrawImageOptions& options, const scenery& sprite);

  // ---- upkeep (renderer.cpp) -----------------------------------------------------------
  // Every texture that differs from what the scale calls for, in rebuild order: terrain
  // layers, sprites (plant shadows, sprites, character animations), ground patches.
  std::vector<artworkJob> artworkResizeJobs(double scale);
  // Releases every GPU object and drops every master. Safe on a partly built renderer and
  // when called again.
  void close();

  // ---- low memory and the hand-over (artwork_sources.cpp) --------------------------------
  // The distinct character animations held, in order: the player's, the spear's, the
  // rabbit's, the boar's, then the loaded variants by name.
  std::vector<characterAnimation*> sourceAnimations() const;
  // Drops every CPU master (sprites, terrain layers, small-plant shadows, ground-patch
  // pictures, the animations' shadow sheets); textures and names stay.
  void releaseSources();
  // A bare renderer holding what outlives the area: the trim state and the compact setting
  // (copied), the shaders, the character animations and the garment palettes (moved out of
  // this one, so that closing it leaves them alone).
  std::unique_ptr<terrainRenderer> takeSharedArtwork();

  // ---- construction (renderer_build.cpp) -----------------------------------------------
  // The sprite load of one name: its master and shadow made on a worker, installed here.
  artworkLoad spriteLoad(const world::Map& area, const std::string& name, const world::SpriteAsset& asset,
                         double size);

 private:
  std::vector<engine::Vertex> compactVertices_;  // scratch of drawCompactTriangles
};

// Builds the renderer of an area at a render scale from a bare record or one carrying
// shared artwork (see the header comment). With animatedPlayers false, unarmed living
// players are drawn as the painted "wanderer". On an error the renderer handed in has been
// closed, shared artwork included.
base::Result<std::unique_ptr<terrainRenderer>> newTerrainWithShared(const world::Map& area, bool animatedPlayers,
                                                                    std::unique_ptr<terrainRenderer> renderer,
                                                                    double scale,
                                                                    int processors = usableProcessors());
// The area's sprite assets and the shared "wanderer" of the release's sprite catalogue.
base::Result<std::map<std::string, world::SpriteAsset>> areaSpriteAssets(const world::Map& area);

// The smallest bounds that hold both.
world::Rect unionDrawBounds(const world::Rect& a, const world::Rect& b);
// Whether object bounds and a view rectangle overlap, edges included.
bool drawBoundsIntersect(const world::Rect& object, const world::Rect& view);

// The four vertices of a sprite drawn with a transform and a colour scale: corners in the
// order top-left, top-right, bottom-left, bottom-right; destinations the transform of the
// corner relative to the bounds' minimum; sources the corner itself (logical pixels).
std::array<engine::Vertex, 4> spriteVertices(const engine::Affine& geo, const engine::ColorScale& color,
                                             const scenery& sprite);

}  // namespace client
