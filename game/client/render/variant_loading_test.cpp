// The variant loader driven by the frame on the sample woodlands: a set the world asks for
// during a frame is loaded and built by later frames while the screenshot waits; a set built
// for a scale that changed meanwhile makes a full resize due; a failed load ends the game;
// the sets move on to the next area's renderer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/window_testing.h"
#include "engine/text.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/renderer.h"
#include "game/client/render/shadow_animation.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using VariantLoading = engine::testing::GpuTest;

// A screenshot run of the preview of the sample woodlands, past its tick, with its world
// renderer.
struct previewGame {
  previewGame()
      : g(Options{.preferencesPath = (tmp.dir / "preferences.json").string(),
                  .Screenshot = (tmp.dir / "shot.png").string(),
                  .Preview = true}) {
    releasetool::installSample();
    EXPECT_TRUE(vorn::Init());
    g.area = std::make_shared<world::Map>(world::LoadArea("lantern-woodlands").value());
    g.mobile3D = std::make_unique<mobile3DRenderer>();
    auto built = newTerrainWithShared(*g.area, true, nullptr, g.renderScale());
    if (!built) throw std::runtime_error(built.error().text());
    g.terrain = std::move(*built);
    g.enterPreview();
    g.tick = 6;
    // A small screen: these frames are about the loader, not the picture.
    screen = engine::Image::create(320, 200).value();
  }
  ~previewGame() {
    g.Close();
    screen.dispose();
    engine::clearGlyphCache();
  }
  // Frames until the condition holds after one (about 30 seconds at most); `each` runs
  // after every frame.
  bool framesUntil(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    for (int i = 0; i < 3000; ++i) {
      g.Draw(screen);
      if (each) each();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  testsupport::scratch tmp{"variant-loading"};
  Game g;
  engine::Image screen;
};

// A resident wizard vendor, which the entity pass shows with the wizard's set.
drawEntity wizardVendor() {
  drawEntity e;
  e.id = 40;
  e.asset = "vendor-wizard";
  e.size = 96;
  e.x = 2500, e.y = 1400;
  return e;
}

TEST_F(VariantLoading, ARequestIsServedByLaterFramesWhileTheScreenshotWaits) {
  previewGame t;
  Game& g = t.g;
  variantAnimations& v = g.terrain->variants;
  // The area's keepers come with their sets; a set that is missing all the same (released,
  // or of a keeper who was not there) is asked for by the entity pass during a frame.
  if (auto kept = v.variants.find("wizard"); kept != v.variants.end()) {
    kept->second->close();
    v.variants.erase(kept);
  }
  const drawEntity vendor = wizardVendor();
  EXPECT_EQ(g.animationFor(vendor), nullptr);
  EXPECT_TRUE(v.variantRequests.contains("wizard"));

  int busyFrames = 0;
  ASSERT_TRUE(t.framesUntil([&] { return g.screenshotDone; },
                            [&] {
                              if (!v.busy()) return;
                              ++busyFrames;
                              EXPECT_FALSE(g.screenshotDone) << "written while a variant loads";
                            }));
  // Loading and building each take frames: the request and the own wanderer's fall set.
  EXPECT_GE(busyFrames, 4);
  EXPECT_FALSE(g.renderErr) << g.renderErr->text();
  EXPECT_TRUE(std::filesystem::exists(t.tmp.dir / "shot.png"));
  characterAnimation* wizard = v.find("wizard");
  ASSERT_NE(wizard, nullptr);
  EXPECT_NE(v.find("ranger-fall"), nullptr) << "the preview's own figure asks for its fall";
  EXPECT_TRUE(v.variantRequests.empty());
  EXPECT_EQ(g.animationFor(vendor), wizard);
  EXPECT_FALSE(g.artworkResize.busy()) << "built at the current scale: no resize";
  // Its shadow poses were rastered.
  ASSERT_TRUE(wizard->shadow);
  EXPECT_FALSE(wizard->shadow->sources.empty());

  // The sets and the portraits move on to the next area's renderer.
  std::unique_ptr<terrainRenderer> next = g.terrain->takeSharedArtwork();
  EXPECT_EQ(next->variants.find("wizard"), wizard);
  EXPECT_EQ(g.terrain->variants.find("wizard"), nullptr);
  EXPECT_TRUE(g.terrain->variants.variants.empty());
  next->close();
}

TEST_F(VariantLoading, ASetBuiltForAnOlderScaleMakesAResizeDueNow) {
  previewGame t;
  Game& g = t.g;
  variantAnimations& v = g.terrain->variants;
  ASSERT_TRUE(t.framesUntil([&] { return v.variantPending != nullptr; }));
  ASSERT_FALSE(g.artworkResize.busy());
  // The scene grows while the set's rasters are being built for the old scale.
  g.sceneWidth = 1600;
  g.sceneHeight = 1000;
  const auto before = artworkClock::now();
  ASSERT_TRUE(t.framesUntil([&] { return !v.variantPending; }));
  EXPECT_TRUE(g.artworkResize.busy());
  EXPECT_TRUE(g.artworkResize.artworkResizeBatch || g.artworkResize.artworkResizeAfter <= artworkClock::now());
  EXPECT_GE(g.artworkResize.artworkResizeAfter, before);
  EXPECT_FALSE(g.screenshotDone);
}

TEST_F(VariantLoading, AFailedLoadEndsTheGameWithItsError) {
  previewGame t;
  Game& g = t.g;
  g.terrain->variants.variantRequests.insert("nobody");
  ASSERT_TRUE(t.framesUntil([&] { return g.renderErr.has_value(); }));
  EXPECT_FALSE(g.screenshotDone);
  engine::InputSource src;
  auto ended = g.Update(src.tick());
  ASSERT_FALSE(ended);
  EXPECT_NE(ended.error().text().find("nobody"), std::string::npos) << ended.error().text();
}

}  // namespace
}  // namespace client
