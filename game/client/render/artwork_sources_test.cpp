// Low-memory mode on the sample woodlands: masters dropped once artwork work is idle,
// read back before a resize, dropped again afterwards; a reload stopped by an area change
// installs nothing; a reload that fails ends the game; nothing on the GPU outlives the game.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/window_testing.h"
#include "engine/text.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "game/client/render/shadow_animation.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using LowMemory = engine::testing::GpuTest;

// How many masters the renderer holds and how many are released, over every owner that
// trimming empties.
struct masters {
  int present = 0, released = 0;
};
masters countMasters(const terrainRenderer& r) {
  masters m;
  auto count = [&m](bool present) { ++(present ? m.present : m.released); };
  for (const auto& [name, s] : r.spriteSources) count(s.master != nullptr);
  for (const auto& t : r.terrainSources) count(t != nullptr);
  for (const auto& [name, p] : r.plantShadowSources) count(p.master != nullptr);
  if (r.groundPatches) count(!r.groundPatches->sources.empty());
  for (const characterAnimation* a : r.sourceAnimations()) {
    for (const auto& [clip, sheet] : a->shadow->sources) count(sheet != nullptr);
  }
  return m;
}

// A game in the preview of the sample woodlands with its world renderer, low memory on or off.
struct lowMemoryGame {
  explicit lowMemoryGame(bool lowMemory)
      : g(Options{.preferencesPath = (tmp.dir / "preferences.json").string(), .Preview = true}) {
    releasetool::installSample();
    EXPECT_TRUE(vorn::Init());
    g.area = std::make_shared<world::Map>(world::LoadArea("lantern-woodlands").value());
    g.mobile3D = std::make_unique<mobile3DRenderer>();
    g.preferences.LowMemory = lowMemory;
    auto built = newTerrainWithShared(*g.area, true, nullptr, g.renderScale());
    if (!built) throw std::runtime_error(built.error().text());
    g.terrain = std::move(*built);
    g.enterPreview();
    // A small screen: the frames here are about artwork upkeep, not pictures.
    screen = engine::Image::create(320, 200).value();
    // The character variants the view asks for (the player's fall, the wizard vendor) are
    // loaded first: trimming waits for them, and the masters counted include theirs.
    g.preferences.LowMemory = false;
    frame();
    EXPECT_TRUE(framesUntil([this] { return !g.terrain->variants.busy(); }));
    g.preferences.LowMemory = lowMemory;
  }
  ~lowMemoryGame() {
    g.Close();
    screen.dispose();
    engine::clearGlyphCache();
  }
  void frame() { g.Draw(screen); }
  // Frames until the condition holds (about 30 seconds at most), a frame every 40 ms: the
  // work they wait for runs in the background, and a frame costs it processor time.
  bool framesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 750 && !done(); ++i) {
      frame();
      std::this_thread::sleep_for(40ms);
    }
    return done();
  }

  testsupport::scratch tmp{"low-memory"};
  Game g;
  engine::Image screen;
};

TEST_F(LowMemory, OffNothingIsEverTrimmed) {
  lowMemoryGame t(false);
  t.frame();
  t.frame();
  const masters m = countMasters(*t.g.terrain);
  EXPECT_GT(m.present, 20);
  EXPECT_EQ(m.released, 0);
  EXPECT_FALSE(t.g.terrain->sourcesReleased);
  EXPECT_TRUE(t.g.restoreArtworkSources());
  EXPECT_FALSE(t.g.artworkSourceReload);
}

// Trim, restore for a resize, re-trim once the resize is done.
TEST_F(LowMemory, TrimRestoreResizeAndTrimAgain) {
  lowMemoryGame t(true);
  Game& g = t.g;
  terrainRenderer& r = *g.terrain;
  const masters before = countMasters(r);
  ASSERT_EQ(before.released, 0);
  t.frame();
  EXPECT_EQ(countMasters(r).present, 0);
  EXPECT_EQ(countMasters(r).released, before.present);
  EXPECT_TRUE(r.sourcesReleased);
  EXPECT_EQ(r.sourceScale, g.renderScale());
  // The textures stay and the names too.
  EXPECT_TRUE(r.textures[0]);
  EXPECT_TRUE(r.spriteTextures.contains("tree-pine") && r.spriteTextures["tree-pine"]);
  EXPECT_TRUE(r.groundPatches->atlas);
  EXPECT_FALSE(r.rabbitAnimation->shadow->sources.empty());

  // A larger window: the resize waits for the masters, read back in the background.
  const double small = g.renderScale();
  g.Layout(1600, 1000);
  g.artworkResize.artworkResizeAfter = artworkClock::now();
  t.frame();
  EXPECT_TRUE(g.artworkSourceReload) << "the reload runs";
  EXPECT_FALSE(g.artworkResize.artworkResizeBatch) << "no batch before the masters are back";
  EXPECT_TRUE(r.sourcesReleased);
  bool sawMasters = false;
  ASSERT_TRUE(t.framesUntil([&] {
    if (!r.sourcesReleased) sawMasters = true;
    return !g.artworkResize.busy();
  }));
  EXPECT_TRUE(sawMasters) << "the batch ran on the masters read back";
  EXPECT_FALSE(g.artworkSourceReload);
  EXPECT_FALSE(g.renderErr);
  // Rebuilt for the larger scale, then dropped again by the idle frame that ended it.
  EXPECT_GT(g.renderScale(), small);
  EXPECT_EQ(r.textures[0].width(), terrainRasterSize(terrainLayers[0].repeatWorld, g.renderScale()));
  EXPECT_TRUE(r.sourcesReleased);
  EXPECT_EQ(r.sourceScale, g.renderScale());
  EXPECT_EQ(countMasters(r).present, 0);

  // Switching low memory off brings them back for good.
  g.setLowMemory(false);
  ASSERT_TRUE(t.framesUntil([&] { return !g.artworkResize.busy() && !r.sourcesReleased; }));
  t.frame();
  EXPECT_EQ(countMasters(r).released, 0);
  EXPECT_EQ(countMasters(r).present, before.present);
}

// An area change while the masters are being read back: the reload is stopped and its
// result never installed; the new renderer loads its own masters, and the animations it
// takes over keep theirs released.
TEST_F(LowMemory, AnAreaChangeMidRestoreInstallsNothingStale) {
  lowMemoryGame t(true);
  Game& g = t.g;
  t.frame();
  ASSERT_TRUE(g.terrain->sourcesReleased);
  EXPECT_FALSE(g.restoreArtworkSources());
  ASSERT_TRUE(g.artworkSourceReload);
  characterAnimation* const rabbit = g.terrain->rabbitAnimation.get();

  const world::Portal trail = *std::ranges::find(g.area->Portals, "meadow-trail", &world::Portal::ID);
  ASSERT_TRUE(g.usePortal(trail));
  t.frame();  // the notice
  engine::InputSource src;
  ASSERT_TRUE(g.Update(src.tick()));
  ASSERT_EQ(g.area->ID, "hollow-meadow");
  EXPECT_FALSE(g.artworkSourceReload) << "stopped";
  terrainRenderer& r = *g.terrain;
  EXPECT_EQ(r.rabbitAnimation.get(), rabbit);
  EXPECT_TRUE(std::ranges::all_of(rabbit->shadow->sources, [](const auto& e) { return e.second == nullptr; }))
      << "the old reload's sheets were not installed";
  EXPECT_TRUE(r.sourcesReleased);
  EXPECT_TRUE(r.terrainSources[0]) << "the meadow's own masters";
  EXPECT_TRUE(r.spriteSources.at("tree").master);
  EXPECT_FALSE(g.artworkResize.busy()) << "same scale, low memory on: nothing to resize";

  // Frames go on: the meadow's masters are dropped too, and nothing late arrives.
  for (int i = 0; i < 5; ++i) {
    t.frame();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(countMasters(r).present, 0);
  EXPECT_FALSE(g.renderErr);
}

// Off after a trim, an area change asks for the masters back.
TEST_F(LowMemory, AnAreaEnteredWithReleasedMastersAndLowMemoryOffRestoresThem) {
  lowMemoryGame t(true);
  Game& g = t.g;
  t.frame();
  ASSERT_TRUE(g.terrain->sourcesReleased);
  g.preferences.LowMemory = false;
  ASSERT_TRUE(g.usePortal(*std::ranges::find(g.area->Portals, "meadow-trail", &world::Portal::ID)));
  t.frame();
  engine::InputSource src;
  ASSERT_TRUE(g.Update(src.tick()));
  EXPECT_TRUE(g.artworkResize.artworkResizePending);
  ASSERT_TRUE(t.framesUntil([&] { return !g.artworkResize.busy(); }));
  EXPECT_FALSE(g.terrain->sourcesReleased);
  EXPECT_EQ(countMasters(*g.terrain).released, 0);
}

// A sprite whose picture went missing between trim and reload ends the game at the next
// update with the open error; the textures stay meanwhile.
TEST_F(LowMemory, AReloadThatFailsEndsTheGame) {
  lowMemoryGame t(true);
  Game& g = t.g;
  t.frame();
  g.area->SpriteAssets.at("rock").Path = "assets/sprites/gone.png";
  g.artworkResize.requestRestore();
  ASSERT_TRUE(t.framesUntil([&] { return g.renderErr.has_value(); }));
  EXPECT_NE(g.renderErr->text().find("gone.png"), std::string::npos) << g.renderErr->text();
  EXPECT_TRUE(g.terrain->sourcesReleased);
  EXPECT_TRUE(g.terrain->textures[0]);
  engine::InputSource src;
  auto s = g.Update(src.tick());
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("gone.png"), std::string::npos);
}

}  // namespace
}  // namespace client
