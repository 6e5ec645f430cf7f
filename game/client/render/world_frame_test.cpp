// The world renderer built for the sample areas and the frames it draws, on the GPU.

#include <gtest/gtest.h>

#include <functional>

#include "engine/text.h"
#include "engine/window_testing.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/ground_maps.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

using WorldRenderer = engine::testing::GpuTest;
using WorldFrame = engine::testing::GpuTest;

world::Map sampleArea(std::string_view id) {
  releasetool::installSample();
  auto area = world::LoadArea(id);
  if (!area) throw std::runtime_error(area.error().text());
  return std::move(*area);
}

// A renderer handed over with shared artwork: the compact and clothing shaders compiled.
std::unique_ptr<terrainRenderer> withSharedArtwork() {
  auto r = std::make_unique<terrainRenderer>();
  r->compactShader = newCompactSpriteShader().value();
  auto palette = parseClothingColors(defaultClothingColors).value();
  EXPECT_TRUE(setClothingColors(r->clothing, palette));
  return r;
}

TEST_F(WorldRenderer, OutdoorAndInteriorAreasBuildAndCloseToNothing) {
  {
    const world::Map woods = sampleArea("lantern-woodlands");
    auto built = newTerrainWithShared(woods, false, nullptr, 1.2);
    ASSERT_TRUE(built) << built.error().text();
    terrainRenderer& r = **built;
    EXPECT_EQ(r.textures[3].width(), controlWidth);
    EXPECT_EQ(r.textures[3].height(), controlHeight);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.textures[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(r.minimap.width(), minimapWidth);
    EXPECT_TRUE(r.shader);
    EXPECT_TRUE(r.plainTerrainShader);
    EXPECT_TRUE(r.compactShader);
    EXPECT_TRUE(r.clothing.shader);
    EXPECT_TRUE(r.animation) << "the woodlands have vendors and a resident";
    EXPECT_TRUE(r.rabbitAnimation);
    EXPECT_TRUE(r.boarAnimation);
    EXPECT_TRUE(r.staticPlayers);
    ASSERT_TRUE(r.groundPatches);
    EXPECT_TRUE(r.groundPatches->atlas);
    EXPECT_FALSE(r.groundPatches->neutralControl);
    EXPECT_EQ(r.sceneryTints.size(), woods.Objects.size());
    EXPECT_EQ(r.sceneryBounds.size(), woods.Objects.size());
    EXPECT_TRUE(r.sprites.contains("wanderer"));
    EXPECT_TRUE(r.sprites.contains("berry-blueberry-picked"));
    // Two trees naming one mask share its texture; the pine's shadow is generated.
    ASSERT_TRUE(r.staticShadows.contains("tree") && r.staticShadows.contains("tree-oak-2"));
    EXPECT_NE(r.staticShadows["tree"].image, nullptr);
    EXPECT_EQ(r.staticShadows["tree"].image, r.staticShadows["tree-oak-2"].image);
    EXPECT_EQ(r.authoredShadowTextures.size(), 1u);
    EXPECT_TRUE(r.generatedShadowTextures.contains("tree-pine"));
    EXPECT_TRUE(r.treeBreezes.contains("tree") && r.treeBreezes.contains("tree-pine"));
    // Small plants keep a master and got their first texture from the resize jobs.
    ASSERT_TRUE(r.plantShadowSources.contains("fern"));
    EXPECT_NE(r.staticShadows["fern"].image, nullptr);
    // The authored tree shadow reaches 6 feet of a 537-unit tree, plus the sway margin.
    EXPECT_GT(r.shadowPadding.X, 96.0 / 0.7071067811865476);
    EXPECT_GT(r.shadowPadding.Y, 0);
    EXPECT_TRUE(r.fishShader && r.levelUpShader && r.shadowShader);
    EXPECT_FALSE(r.reflections) << "no reflective floor, no reflection files read";
    EXPECT_GT(engine::liveGpuObjects(), 0);
    r.close();
    EXPECT_EQ(engine::liveGpuObjects(), 0);
    r.close();  // again: nothing left to release, nothing breaks
  }
  {
    const world::Map cottage = sampleArea("cottage");
    auto built = newTerrainWithShared(cottage, false, nullptr, 1.2);
    ASSERT_TRUE(built) << built.error().text();
    terrainRenderer& r = **built;
    EXPECT_FALSE(r.textures[3]) << "an interior has no control texture";
    EXPECT_FALSE(r.shader || r.plainTerrainShader) << "nor a terrain shader";
    EXPECT_FALSE(r.animation) << "no vendors, no residents, painted players";
    ASSERT_TRUE(r.groundPatches);
    EXPECT_TRUE(r.groundPatches->neutralControl);
    EXPECT_TRUE(r.sceneryAtlas);
    EXPECT_TRUE(r.sprites.contains("floor"));
    ASSERT_TRUE(r.reflections) << "a reflective floor";
    EXPECT_EQ(r.reflections->matteCount, 1);
    EXPECT_FALSE(r.fishShader) << "no fish indoors";
    auto mini = r.minimap.readPixels();
    ASSERT_TRUE(mini);
    EXPECT_EQ((std::array<int, 4>{(*mini)[0], (*mini)[1], (*mini)[2], (*mini)[3]}),
              (std::array<int, 4>{125, 111, 88, 255}));
    built->reset();
    EXPECT_EQ(engine::liveGpuObjects(), 0);
  }
}

TEST_F(WorldRenderer, AFailedStepReleasesEverythingSharedArtworkIncluded) {
  struct Case {
    const char* name;
    std::function<void(world::Map&)> breakIt;
    std::string error;  // a part of the error's text
    const char* area = "lantern-woodlands";
  } cases[] = {
      {"terrain picture", [](world::Map& m) { m.Terrain.Grass = "assets/none.png"; }, "none.png"},
      {"sprite missing", [](world::Map& m) { m.Objects.back().Asset = "lantern"; },
       "lantern missing from sprites.json"},
      {"shadow mask", [](world::Map& m) { m.ShadowMasks["tree"].Path = "assets/shadows/none.png"; }, "none.png"},
      {"ground patch", [](world::Map& m) { m.GroundPatchAssets["moss"].Path = "assets/patches/none.png"; },
       "none.png"},
      {"scenery atlas of the interior", [](world::Map& m) { m.SpriteAtlas->Size[0] += 2; },
       "scenery atlas dimensions changed", "cottage"},
  };
  for (const Case& c : cases) {
    world::Map area = sampleArea(c.area);
    ASSERT_TRUE(std::string_view(c.area) != "cottage" || area.SpriteAtlas) << c.name;
    c.breakIt(area);
    auto shared = withSharedArtwork();
    EXPECT_GT(engine::liveGpuObjects(), 0);
    auto built = newTerrainWithShared(area, true, std::move(shared), 1.0);
    ASSERT_FALSE(built) << c.name;
    EXPECT_NE(built.error().text().find(c.error), std::string::npos) << c.name << ": " << built.error().text();
    EXPECT_EQ(engine::liveGpuObjects(), 0) << c.name;
  }
}

// ---- frames ----------------------------------------------------------------------------------

struct rgba {
  int r, g, b, a;
  double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

struct picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pix;
  rgba at(double x, double y) const {
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
  }
};

picture readBack(const engine::Image& img) {
  picture p{img.width(), img.height(), img.readPixels().value()};
  return p;
}

// A game object showing an area at 1920 by 1080, centred on a focus.
std::unique_ptr<Game> gameShowing(std::string_view id, position focus) {
  auto g = std::make_unique<Game>(Options{});
  g->area = std::make_shared<world::Map>(sampleArea(id));
  g->sceneWidth = 1920, g->sceneHeight = 1080;
  auto built = newTerrainWithShared(*g->area, false, nullptr, g->renderScale());
  if (!built) throw std::runtime_error(built.error().text());
  g->terrain = std::move(*built);
  g->camera = cameraFor(*g->area, focus, g->sceneWidth, g->sceneHeight, g->renderScale());
  g->tick = 90;
  return g;
}

// Where a world point on the ground lands on the screen.
std::pair<double, double> screenOf(const Game& g, double x, double y) {
  const position p = project(x, y, 0, g.camera, g.renderScale());
  return {p.X, p.Y};
}

// The frame as a PNG in the test's scratch folder (kept with BW_KEEP_SCREENSHOTS).
void writeScreenshot(const engine::Image& img, const std::string& name) {
  static const testsupport::scratch folder("world-frame");
  testsupport::saveShot(img, folder.dir, name);
}

TEST_F(WorldFrame, SampleWoodlandsTerrainPondPatchesSceneryAndShadows) {
  auto g = gameShowing("lantern-woodlands", {2300, 1800});
  const world::Map& area = *g->area;
  auto screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g->drawWorld(screen);
  writeScreenshot(screen, "world-woodlands.png");
  const picture frame = readBack(screen);
  EXPECT_EQ(g->terrain->view, nullptr) << "the view is set only while the frame runs";
  EXPECT_TRUE(g->terrain->drawItems.empty()) << "emptied at the end of every frame";
  EXPECT_GT(g->terrain->drawItems.capacity(), 0u) << "its storage kept";

  // Tree shadows are drawn only over the cells of their pictures that hold alpha; drawn
  // over every cell, the frame is the same to the byte.
  bool culled = false;
  for (auto& [name, breeze] : g->terrain->treeBreezes) {
    culled = culled || (breeze.shadowIndices && breeze.shadowIndices->size() < treeBreezeIndices().size());
    breeze.shadowIndices.reset();
  }
  EXPECT_TRUE(culled) << "the woodlands' long tree shadows leave cells out";
  g->drawWorld(screen);
  EXPECT_TRUE(readBack(screen).pix == frame.pix) << "a left-out cell drew something";

  // The terrain alone, for comparison. Its layers are plain, so it is drawn by the terrain
  // shader built without the compact decoding (drawn here with the full one set aside),
  // which draws exactly what the full shader draws.
  auto bare = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  terrainRenderer& r = *g->terrain;
  ASSERT_TRUE(r.shader && r.plainTerrainShader);
  auto drawnWithout = [&](engine::Shader& setAside) {
    engine::Shader kept = std::move(setAside);
    bare.clear();
    g->drawTerrain(bare);
    setAside = std::move(kept);
    return readBack(bare);
  };
  const picture terrain = drawnWithout(r.shader), fullShader = drawnWithout(r.plainTerrainShader);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < terrain.pix.size(); ++i) differ += fullShader.pix[i] != terrain.pix[i] ? 1 : 0;
  EXPECT_EQ(differ, 0u);

  // The pond's middle: deep water, dark blue-green; its shore shallower and lighter.
  const auto [px, py] = screenOf(*g, 2900, 1700);
  const rgba deep = frame.at(px, py);
  EXPECT_EQ(deep.a, 255);
  EXPECT_LT(deep.r, 60);
  EXPECT_GT(deep.g, deep.r);
  EXPECT_GT(deep.b, deep.r);
  // Open grass (clear of trees, patches and paths): green.
  const auto [gx, gy] = screenOf(*g, 2560, 1260);
  const rgba grass = frame.at(gx, gy);
  EXPECT_GT(grass.g, grass.r);
  EXPECT_GT(grass.g, grass.b);
  // The path to the pond: dirt, warmer than grass.
  const auto [dx, dy] = screenOf(*g, 2290, 1829);
  const rgba dirt = terrain.at(dx, dy);
  EXPECT_GT(dirt.r, dirt.b + 20);
  EXPECT_GT(dirt.r - dirt.g, grass.r - grass.g);

  // A moss patch changes the grass it lies on; a worn-earth patch the path.
  const world::GroundPatch* moss = nullptr;
  for (const world::GroundPatch& p : area.GroundPatches) {
    const auto [sx, sy] = screenOf(*g, p.X, p.Y);
    if (p.Asset == "moss" && sx > 0 && sx < 1920 && sy > 0 && sy < 1080) moss = &p;
  }
  ASSERT_NE(moss, nullptr);
  const auto [mx, my] = screenOf(*g, moss->X, moss->Y);
  const rgba withMoss = frame.at(mx, my), withoutMoss = terrain.at(mx, my);
  EXPECT_GT(std::abs(withMoss.g - withoutMoss.g) + std::abs(withMoss.r - withoutMoss.r), 6);

  // The tree nearest the view's middle: its crown drawn, its authored shadow darkening the
  // ground just south-east of its foot.
  const world::Object* tree = nullptr;
  for (const world::Object& o : area.Objects) {
    const auto [sx, sy] = screenOf(*g, o.X, o.Y);
    if (o.Asset == "tree" && sx > 300 && sx < 1600 && sy > 500 && sy < 1000) tree = &o;
  }
  ASSERT_NE(tree, nullptr);
  const auto [tx, ty] = screenOf(*g, tree->X + 50, tree->Y + 12);
  EXPECT_LT(frame.at(tx, ty).luma(), 0.85 * terrain.at(tx, ty).luma()) << "shadow at " << tx << "," << ty;
  const auto [cx, cy] = screenOf(*g, tree->X, tree->Y - 0.6 * tree->Size);  // in the crown
  const rgba crown = frame.at(cx, cy);
  EXPECT_GT(crown.g, crown.r);
  EXPECT_NE(crown.luma(), terrain.at(cx, cy).luma());

  // Debug layer 1: the dirt mask as grey, and nothing drawn over it.
  g->debugLayer = 1;
  g->drawWorld(screen);
  writeScreenshot(screen, "world-woodlands-dirt-mask.png");
  const picture mask = readBack(screen);
  const rgba onPath = mask.at(dx, dy), onGrass = mask.at(gx, gy), atTree = mask.at(cx, cy);
  EXPECT_EQ(onPath.r, onPath.g);
  EXPECT_EQ(onPath.g, onPath.b);
  EXPECT_NEAR(onPath.r, 255 * area.Mask(area.Dirt, 2290, 1829), 2);
  EXPECT_GT(onPath.r, 200);
  EXPECT_EQ(onGrass.r, 0);
  EXPECT_EQ(atTree.r, atTree.b) << "no sprite over a debug view";
  EXPECT_EQ(onGrass.a, 255);
  screen.dispose();
  bare.dispose();
  g.reset();
  engine::clearGlyphCache();  // the nameplates' glyphs
}

TEST_F(WorldFrame, InteriorFloorFillAndPatchesOnTheBoards) {
  auto g = gameShowing("cottage", {912, 700});
  const world::Map& area = *g->area;
  auto screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g->drawWorld(screen);
  writeScreenshot(screen, "world-cottage.png");
  const picture frame = readBack(screen);
  // Outside the floor: the interior's fill.
  const auto [ox, oy] = screenOf(*g, 120, 1250);
  const rgba outside = frame.at(ox, oy);
  EXPECT_EQ((std::array<int, 4>{outside.r, outside.g, outside.b, outside.a}), (std::array<int, 4>{17, 22, 22, 255}));
  // The floor: warm planks.
  const auto [fx, fy] = screenOf(*g, 500, 1000);
  const rgba floor = frame.at(fx, fy);
  EXPECT_GT(floor.r, floor.b + 30);
  EXPECT_GT(floor.luma(), 60);
  // The hearth's stone apron, where the boards stop: grey flagstones and their kerb, lit
  // like the boards, never the interior's dark fill showing through.
  for (const auto& [wx, wy] : {std::pair{800.0, 300.0}, {1024.0, 260.0}, {912.0, 380.0}, {770.0, 220.0}}) {
    const auto [sx, sy] = screenOf(*g, wx, wy);
    const rgba stone = frame.at(sx, sy);
    EXPECT_GT(stone.luma(), 60) << wx << "," << wy;
    EXPECT_LT(std::abs(stone.r - stone.b), 30) << wx << "," << wy << ": " << stone.r << "," << stone.g << "," << stone.b;
    EXPECT_EQ(stone.a, 255);
  }
  // Ash on the hearth's apron, where the boards stop: the patch shows over the fill in its
  // own colour. Without control values it would read a variation of 0 and be darkened and
  // tinted; the neutral values leave it as painted.
  const world::GroundPatch& ash = area.GroundPatches.front();
  const auto [ax, ay] = screenOf(*g, ash.X, ash.Y);
  const rgba onAsh = frame.at(ax, ay);
  EXPECT_GT(onAsh.luma(), 50);
  EXPECT_NEAR(onAsh.r, onAsh.g, 12) << "grey ash";
  auto zero = engine::Image::create(controlWidth, controlHeight, engine::ImageKind::Unmanaged).value();
  auto unlit = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  unlit.fill({17, 22, 22, 255});
  g->terrain->groundPatches->draw(unlit, &zero, area, g->camera.X, g->camera.Y, g->renderScale());
  const rgba darkened = readBack(unlit).at(ax, ay);
  EXPECT_GT(onAsh.luma(), darkened.luma() + 8);
  zero.dispose();
  unlit.dispose();
  screen.dispose();
  g.reset();
  engine::clearGlyphCache();
}

}  // namespace
}  // namespace client
