// Floor reflections: the documents' checks, the blur weights and who is reflected.

#include "game/client/render/reflections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "engine/window_testing.h"
#include "engine/text.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// A document that passes every check: 48 by 80 cells, 8 to a row, 304 of them from cell 0.
reflectionMetadata validDocument() {
  // The body cells are the 48 by 80 crop of a 96 frame. Eight columns of 48 make the atlas 384
  // wide, and 38 rows of 80 make it 3040 high, which is 304 cells. The mask halves every number:
  // 24 by 40 cells in a 192 by 1520 atlas.
  reflectionMetadata m;
  m.Version = 2;
  m.Actor = "ranger";
  m.Body = {96, {24, 8, 72, 88}, 8, {384, 3040}};
  m.Mask = {48, {12, 4, 36, 44}, 8, {192, 1520}};
  m.PixelsPerFoot = 12;
  m.BodyScale = 1;
  m.Anchor = {48, 10};
  // idle fills cells 0..63 (8 directions x 8 frames) and walk fills 64..303 (64 + 8 x 30 = 304),
  // so the atlas is used exactly. The "as made" row expects the document accepted, so the "run"
  // clip's 99 frames and negative first frame raise no error.
  m.Clips = {{"idle", {8, 0}}, {"walk", {30, 64}}, {"run", {99, -5}}};
  return m;
}

// Each row changes one field of the valid document and expects either acceptance or the exact text
// of the first check that fails. Columns of 0 or 65, a crop past its frame or of zero height, and
// an atlas side of 4097 are layout errors. A walk from cell 65 ends at cell 304, one past the
// last. A mask atlas of 1480 holds 37 rows, which is 296 cells. A body width of 383 cannot hold
// the eighth 48-pixel column. A first frame near INT64_MAX must fail as outside the atlas.
TEST(ReflectionDocuments, EachRuleHasItsText) {
  const struct {
    const char* name;
    std::function<void(reflectionMetadata&)> change;
    std::string want;  // empty: accepted
  } rows[] = {
      {"as made", [](reflectionMetadata&) {}, ""},
      {"version 1", [](reflectionMetadata& m) { m.Version = 1; }, "invalid reflection metadata: ranger"},
      {"actor in another case", [](reflectionMetadata& m) { m.Actor = "Ranger"; }, "invalid reflection metadata: ranger"},
      {"frame of 64", [](reflectionMetadata& m) { m.Body.FrameSize = 64; }, "invalid reflection metadata: ranger"},
      {"mask frame of 96", [](reflectionMetadata& m) { m.Mask.FrameSize = 96; }, "invalid reflection metadata: ranger"},
      {"no pixels per foot", [](reflectionMetadata& m) { m.PixelsPerFoot = 0; }, "invalid reflection metadata: ranger"},
      {"body scale NaN", [](reflectionMetadata& m) { m.BodyScale = NAN; }, "invalid reflection metadata: ranger"},
      {"no columns", [](reflectionMetadata& m) { m.Body.Columns = 0; }, "invalid reflection layout: ranger"},
      {"65 columns", [](reflectionMetadata& m) { m.Mask.Columns = 65; }, "invalid reflection layout: ranger"},
      {"crop past the frame", [](reflectionMetadata& m) { m.Body.Crop[2] = 97; }, "invalid reflection layout: ranger"},
      {"empty crop", [](reflectionMetadata& m) { m.Mask.Crop[3] = m.Mask.Crop[1]; }, "invalid reflection layout: ranger"},
      {"mask crop past its frame", [](reflectionMetadata& m) { m.Mask.Crop = {0, 0, 49, 40}; },
       "invalid reflection layout: ranger"},
      {"atlas of 4097", [](reflectionMetadata& m) { m.Body.AtlasSize[1] = 4097; }, "invalid reflection layout: ranger"},
      {"no walk", [](reflectionMetadata& m) { m.Clips.erase("walk"); }, "invalid reflection clip: ranger/walk"},
      {"idle of 7", [](reflectionMetadata& m) { m.Clips["idle"].Frames = 7; }, "invalid reflection clip: ranger/idle"},
      {"negative first frame", [](reflectionMetadata& m) { m.Clips["walk"].FirstFrame = -1; },
       "invalid reflection clip: ranger/walk"},
      {"walk past the body atlas", [](reflectionMetadata& m) { m.Clips["walk"].FirstFrame = 65; },
       "reflection frame outside atlas: ranger"},
      {"mask atlas a row short", [](reflectionMetadata& m) { m.Mask.AtlasSize[1] = 1480; },
       "reflection frame outside atlas: ranger"},
      {"body atlas a column short", [](reflectionMetadata& m) { m.Body.AtlasSize[0] = 383; },
       "reflection frame outside atlas: ranger"},
      {"first frame beyond reason", [](reflectionMetadata& m) { m.Clips["walk"].FirstFrame = INT64_MAX - 10; },
       "reflection frame outside atlas: ranger"},
  };
  for (const auto& r : rows) {
    reflectionMetadata m = validDocument();
    r.change(m);
    // The clip checks run only when the document checks pass, so each row's text comes from the
    // earliest failing rule.
    base::Status s = checkReflectionMetadata(m, "ranger");
    if (s) s = checkReflectionClips(m, "ranger");
    if (r.want.empty()) {
      EXPECT_TRUE(s) << r.name << ": " << s.error().text();
    } else {
      ASSERT_FALSE(s) << r.name;
      EXPECT_EQ(s.error().text(), r.want) << r.name;
    }
  }
}

// The top-level frame_size, crop, columns and atlas_size fill Body, and mask_layout fills Mask. An
// unknown key ("unused") is ignored, while a version written as a string fails to decode.
TEST(ReflectionDocuments, ParsesTheDocument) {
  auto m = parseReflectionMetadata(R"({"version":2,"actor":"wizard","frame_size":96,"crop":[1,2,90,95],"columns":8,
    "atlas_size":[712,3420],"mask_layout":{"frame_size":48,"crop":[0,1,45,47],"columns":8,"atlas_size":[360,1729]},
    "pixels_per_foot":12.5,"body_scale":1.1,"anchor":[48,9.5],"clips":{"idle":{"frames":8,"first_frame":0},
    "walk":{"frames":30,"first_frame":64}},"unused":true})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->Body.Crop, (std::array<std::int64_t, 4>{1, 2, 90, 95}));
  EXPECT_EQ(m->Mask.AtlasSize, (std::array<std::int64_t, 2>{360, 1729}));
  EXPECT_EQ(m->Clips.at("walk").FirstFrame, 64);
  EXPECT_DOUBLE_EQ(m->Anchor[1], 9.5);
  EXPECT_FALSE(parseReflectionMetadata(R"({"version":"2"})"));
}

// The kernel has seven symmetric taps: the centre weight plus each of the three side weights used
// twice. It must stay normalised and falling for very narrow sigmas, and even at 1e6, where the
// taps come out nearly equal.
TEST(ReflectionBlur, WeightsSumToOneAndFall) {
  for (double sigma : {0.3, 0.8, 1.0, 1.7, 4.0, 1e6}) {
    const std::array<float, 4> w = reflectionBlurWeights(sigma);
    EXPECT_NEAR(w[0] + 2 * (w[1] + w[2] + w[3]), 1.0, 1e-6) << sigma;
    EXPECT_GE(w[0], w[1]) << sigma;
    EXPECT_GE(w[1], w[2]) << sigma;
    EXPECT_GE(w[2], w[3]) << sigma;
  }
  // sigma 1: exp(0), exp(-1/2), exp(-2), exp(-9/2) over their seven-tap total.
  const double total = 1 + 2 * (std::exp(-0.5) + std::exp(-2.0) + std::exp(-4.5));
  // At sigma 1 the total is 1 + 2 x (0.6065 + 0.1353 + 0.0111) = 2.5060, so tap 1 is about 0.2420.
  // In the next check, 2.4128 is the 4k scene scale, which gives sigma = 2 / 3.217, about 0.622.
  EXPECT_NEAR(reflectionBlurWeights(1)[1], std::exp(-0.5) / total, 1e-7);
  // 12 pixels a foot at body scale 1: sigma = 2 / (16 / 12 x 2.4128...).
  EXPECT_NEAR(reflectionBlurSigma(validDocument()), 2 / (16.0 / 12 * 2.4128491224382533), 1e-12);
}

// The vendor figures reflect by their class whatever the model (vendor-ranger with model 2 stays
// ranger). "wanderer", "rogue" and "wizard" go by model, so "rogue" with 2 shows rogue and
// "wizard" with 7 falls back to ranger. The asset "ranger" and the animals get no reflection.
TEST(ReflectionPass, WhoIsReflectedAsWhom) {
  const struct {
    const char* asset;
    int model;
    std::string_view actor;
  } rows[] = {{"vendor-rogue", 0, "rogue"}, {"vendor-ranger", 2, "ranger"}, {"vendor-wizard", 0, "wizard"},
              {"wanderer", 0, "ranger"},    {"wanderer", 1, "wizard"},      {"rogue", 2, "rogue"},
              {"wizard", 7, "ranger"},      {"rabbit", 0, ""},              {"ranger", 0, ""},
              {"boar", 1, ""}};
  for (const auto& r : rows) EXPECT_EQ(reflectionActorFor(r.asset, r.model), r.actor) << r.asset << r.model;
}

// ---- on the GPU -----------------------------------------------------------------------------

using FloorReflections = engine::testing::GpuTest;

int luma(const std::vector<std::uint8_t>& pix, int width, double x, double y) {
  // Pixels are row-major RGBA, 4 bytes each. Fractional coordinates truncate to the pixel that
  // contains them.
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  // Integer weights in thousandths give the 299/587/114 luma, which stays within 0..255.
  return (299 * pix[i] + 587 * pix[i + 1] + 114 * pix[i + 2]) / 1000;
}

// Draws the sample install's cottage empty and then with a wanderer standing north of the rug, and
// compares pixels to find where the reflection shows and where the matte region suppresses it.
TEST_F(FloorReflections, CottageFloorShowsAPersonCutByTheRug) {
  testsupport::scratch tmp("reflections");
  releasetool::installSample();
  Game g(Options{});
  g.area = std::make_shared<world::Map>(world::LoadArea("cottage").value());
  g.sceneWidth = 1920, g.sceneHeight = 1080;
  // The renderer is built with animated players and no shared artwork. The cottage asks for
  // reflections, so all three actors must have loaded.
  g.terrain = newTerrainWithShared(*g.area, true, nullptr, g.renderScale()).value();
  ASSERT_TRUE(g.terrain->reflections);
  EXPECT_EQ(g.terrain->reflections->actors.size(), 3u);
  g.mobile3D = newMobile3DRenderer().value();
  g.camera = cameraFor(*g.area, {1000, 500}, g.sceneWidth, g.sceneHeight, g.renderScale());
  const double s = g.renderScale();

  // The empty room, then the same with a traveller standing just north of the rug, whose
  // top edge (the matte region's) is at y 480.
  auto empty = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  // The empty room is the baseline that every later pixel comparison is made against.
  g.drawWorld(empty);
  const std::vector<std::uint8_t> before = empty.readPixels().value();
  // The rug lies over the matte region: its red field inside, the boards beside it.
  auto colourAt = [&](const std::vector<std::uint8_t>& pix, double x, double y) {
    // A floor point is projected at height 0, the same way the reflection sits on the ground.
    const position at = project(x, y, 0, g.camera, s);
    const auto i = (static_cast<std::size_t>(at.Y) * 1920 + static_cast<std::size_t>(at.X)) * 4;
    return std::array<int, 3>{pix[i], pix[i + 1], pix[i + 2]};
  };
  for (const auto& [x, y] : {std::pair{1010.0, 620.0}, {815.0, 620.0}, {912.0, 530.0}}) {
    const auto [r, gr, b] = colourAt(before, x, y);
    // The rug's red field: red leads green by more than 70, and green and blue both stay under 80.
    EXPECT_TRUE(r - gr > 70 && gr < 80 && b < 80) << "rug field at " << x << "," << y << ": " << r << " " << gr << " " << b;
  }
  for (const auto& [x, y] : {std::pair{1160.0, 620.0}, {912.0, 800.0}, {660.0, 620.0}}) {
    const auto [r, gr, b] = colourAt(before, x, y);
    // The boards are warm wood: red above green above blue, red less than 60 over green, and green
    // above 60.
    EXPECT_TRUE(r > gr && gr > b && r - gr < 60 && gr > 60) << "boards at " << x << "," << y << ": " << r << " " << gr << " " << b;
  }
  protocol::Entity e;
  // The wanderer stands 60 units north of the rug's top edge at y 480, close enough for its
  // mirrored image to reach onto the rug.
  e.ID = 1, e.Asset = "wanderer", e.X = 1080, e.Y = 420, e.Level = 1, e.Generation = 1;
  e.Outfit[1] = "3070c0";  // a blue shirt
  g.online.entities = {e};
  // The displayed position, not the online one, decides where the figure and its reflection are
  // drawn.
  g.shown.positions[1] = {e.X, e.Y};
  auto screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g.drawWorld(screen);
  ASSERT_FALSE(g.renderErr) << g.renderErr->text();
  testsupport::saveShot(screen, tmp.dir, "cottage-reflection.png");
  {
    const position at = project(1080, 460, 0, g.camera, s);
    auto close = engine::Image::create(480, 360, engine::ImageKind::Unmanaged).value();
    engine::DrawImageOptions o;
    // The translation moves the projected point at (1080, 460) to the centre (240, 180) of the 480
    // by 360 close-up. The shot is saved for inspection and is not asserted on.
    o.geo.translate(240 - at.X, 180 - at.Y);
    close.drawImage(screen, o);
    testsupport::saveShot(close, tmp.dir, "cottage-reflection-close.png");
  }
  const std::vector<std::uint8_t> after = screen.readPixels().value();

  // Between the feet and the rug the boards mirror the figure; over the rug nothing shows,
  // though the reflection would reach well onto it.
  int mirrored = 0, onRug = 0;
  // Twelve rows (y 430..474) of five columns give 60 board samples between the feet and the rug. A
  // luma change above 6 counts as mirrored, and more than 20 must change.
  for (double y = 430; y < 478; y += 4) {
    for (double x = 1072; x <= 1088; x += 4) {
      const position at = project(x, y, 0, g.camera, s);
      mirrored += std::abs(luma(after, 1920, at.X, at.Y) - luma(before, 1920, at.X, at.Y)) > 6;
    }
  }
  // Nine rows on the rug (y 484..516) give 45 samples. Here any luma change at all counts, and
  // none may occur.
  for (double y = 484; y < 520; y += 4) {
    for (double x = 1072; x <= 1088; x += 4) {
      const position at = project(x, y, 0, g.camera, s);
      onRug += luma(after, 1920, at.X, at.Y) != luma(before, 1920, at.X, at.Y);
    }
  }
  EXPECT_GT(mirrored, 20);
  EXPECT_EQ(onRug, 0);

  // Who shows nothing on the floor.
  characterMotion running;
  running.moving = running.running = true;
  // Each case alters one thing about a lone standing wanderer. Only the unaltered one may leave
  // pixels on the floor canvas.
  const struct {
    const char* name;
    std::function<void(drawEntity&)> make;
    std::optional<characterMotion> motion;
  } nothing[] = {
      {"standing (drawn)", [](drawEntity&) {}, {}},
      {"defeated", [](drawEntity& d) { d.health = {0, 100}; }, {}},
      {"a body", [](drawEntity& d) { d.corpse = true; }, {}},
      {"a rabbit", [](drawEntity& d) { d.asset = "rabbit"; }, {}},
      {"running: no reflection of that clip", [](drawEntity&) {}, running},
      {"off screen", [](drawEntity& d) { d.x = -5000; }, {}},
  };
  for (const auto& c : nothing) {
    drawEntity d;
    d.id = 1, d.asset = "wanderer", d.x = 1080, d.y = 420, d.size = 96;
    c.make(d);
    // A stored motion makes the figure run. Erasing it leaves the figure standing, so no case sees
    // the previous case's motion.
    if (c.motion) {
      g.shown.motions[1] = *c.motion;
    } else {
      g.shown.motions.erase(1);
    }
    auto canvas = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
    // drawFloorReflections draws into the renderer's view. The pointer is cleared afterwards so
    // the renderer never keeps the address of this local canvas.
    g.terrain->view = &canvas;
    const std::vector<drawEntity> items{d};
    g.drawFloorReflections(items);
    g.terrain->view = nullptr;
    const std::vector<std::uint8_t> pix = canvas.readPixels().value();
    // The canvas counts as blank when every byte is still zero after the reflection pass.
    const bool blank = std::all_of(pix.begin(), pix.end(), [](std::uint8_t b) { return b == 0; });
    EXPECT_EQ(blank, c.name != std::string("standing (drawn)")) << c.name;
  }
  // Closing the game releases the renderer's textures and shaders while the GPU test fixture is
  // still alive.
  g.Close();
  engine::clearGlyphCache();  // name plates drawn with the toolkit's font, when another test loaded it
}

}  // namespace
}  // namespace client
