// Character shadows' geometry and the floor clip.

#include "game/client/render/ground_shadows.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/window_testing.h"
#include "engine/text.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/scenery.h"
#include "game/client/render/shadow_animation.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// Checks the shadow geometry functions against hand-computed values, then draws on the GPU to
// check that the ground-shadow target clips to an interior's floor and that soft shadows darken
// the terrain where the figures stand and nowhere else. The expected values use g where the code
// uses groundScale, c for shadowCos and sn for shadowSin. The GPU tests install the sample
// release, build a Game with a 1920 by 1080 scene, and read pixels back from unmanaged images;
// each detaches the terrain view before closing.
constexpr double g = 0.7071067811865476, c = 0.3511234415883917, sn = 0.9363291775690445;

TEST(SoftShadows, PosesOutsideTheSetAreNone) {
  shadowAnimation s;
  // idle has 2 frames over 16 views, so every direction 0..7 has a view; hop's 10 views cover its
  // 4 frames only for directions 0 and 1 and half of direction 2.
  s.metadata.Clips["idle"] = {"idle.png", 2, 4, 0, 0};
  s.frames["idle"].resize(16);
  s.metadata.Clips["hop"] = {"hop.png", 4, 4, 0, 0};
  s.frames["hop"].resize(10);  // art that does not match its document
  // Rows cover wrapped directions (-1 giving 15, 9 giving 2), a frame past the clip, a negative
  // frame, a clip missing from the set and a pose past a short list.
  const struct {
    const char* clip;
    int frame, direction;
    std::optional<int> pose;
  } rows[] = {
      {"idle", 0, 0, 0},  {"idle", 1, 3, 7},  {"idle", 1, -1, 15},           {"idle", 0, 9, 2},
      {"idle", 2, 0, {}}, {"idle", -1, 0, {}}, {"run", 0, 0, {}} /* not in the set */,
      {"hop", 1, 2, 9},   {"hop", 2, 2, {}} /* pose 10, past the list */,
  };
  for (const auto& r : rows) {
    EXPECT_EQ(softShadowPose(s, r.clip, r.frame, r.direction), r.pose) << r.clip << " " << r.frame << " " << r.direction;
  }
}

TEST(SoftShadows, ScaleAndPlace) {
  const struct {
    const char* asset;
    double bodyScale;
    std::uint64_t level;
    double k;
  } rows[] = {{"ranger", 0, 4, 32},    {"ranger", 1.25, 1, 40},  {"rabbit", 1, 2, 35.2},
              {"boar", 1, 0, 32},      {"boar", 1, 9, 32 * 1.3}, {"rabbit", 1, 3, 32 * 1.2}};
  // Every row runs at render scale 2: bodyScale 0 counts as 1, only rabbits and boars use the
  // level, so the ranger at level 4 stays 32 and bodyScale 1.25 gives 40.
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(softShadowScale(r.asset, r.bodyScale, r.level, 2), r.k) << r.asset;

  // Bounds of 8 by 8 feet at 10 pixels a foot; the crop is the middle of a 64-pixel frame.
  const screenRect q = softShadowRect({-4, -2, 4, 6}, base::Rectangle{8, 4, 56, 60}, {64, 64}, 10, 100, 50, 2);
  // Left is -4 x 10 + 100 x 2 = 160 and the canvas is 80 wide, so the crop's 8-pixel inset adds
  // 10.
  EXPECT_DOUBLE_EQ(q.x, 160 + 8.0 / 64 * 80);
  EXPECT_DOUBLE_EQ(q.width, 48.0 / 64 * 80);
  // Top is g x (-2 x 10 + 50 x 2) = 80g, and every vertical part is flattened by g.
  EXPECT_DOUBLE_EQ(q.y, g * 80 + 4.0 / 64 * 80 * g);
  EXPECT_DOUBLE_EQ(q.height, 56.0 / 64 * 80 * g);
}

TEST(MobileShadows, SilhouetteCornersAndOpacity) {
  scenery sprite;
  sprite.compact = true;
  // Source coordinates come from these logical bounds because the sprite is compact.
  sprite.logicalBounds = {10, 20, 42, 84};
  sprite.aspect = 0.5;
  sprite.anchor = {0.5, 0.8};  // a fifth of the frame lies below the foot point
  std::array<engine::Vertex, 4> v;
  // Frame height 100 on screen, foot point (10, 20), opacity 0.5.
  const silhouetteSpan span = mobileShadowVertices(100, 10, 20, 0.5f, sprite, v);
  const double top = 0.22 * 0.55 * 0.5, bottom = 0.22 * 0.5;
  for (int k = 0; k < 4; ++k) {
    const double u = k & 1, w = (k & 2) ? 1 : 0;
    // This repeats the projection: the top row (w 0) reaches 0.8 x 100 / g x 3 and the bottom row
    // a quarter of that the other way.
    const double H = (0.8 - w) * 100 / g * 3, W = (u - 0.5) * 100 * 0.5;
    EXPECT_NEAR(v[static_cast<std::size_t>(k)].dstX, 10 + c * W - sn * H, 1e-3) << k;
    EXPECT_NEAR(v[static_cast<std::size_t>(k)].dstY, 20 + g * (sn * W + c * H), 1e-3) << k;
    // Corners 0 and 1 form the top row, faded to 0.55 of the bottom row's alpha.
    EXPECT_NEAR(v[static_cast<std::size_t>(k)].a, k < 2 ? top : bottom, 1e-6) << k;
    // The vertex colour is black; only alpha carries the shadow.
    EXPECT_EQ(v[static_cast<std::size_t>(k)].r + v[static_cast<std::size_t>(k)].g + v[static_cast<std::size_t>(k)].b, 0);
    EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(k)].srcX, k & 1 ? 42 : 10);
    EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(k)].srcY, k & 2 ? 84 : 20);
  }
  // The span holds every corner and touches the extreme ones.
  EXPECT_FLOAT_EQ(static_cast<float>(span.minX), std::min({v[0].dstX, v[1].dstX, v[2].dstX, v[3].dstX}));
  EXPECT_FLOAT_EQ(static_cast<float>(span.maxY), std::max({v[0].dstY, v[1].dstY, v[2].dstY, v[3].dstY}));
}

TEST(MobileShadows, WhoCastsOne) {
  for (const char* a : {"wanderer", "vendor-rogue", "vendor-ranger", "vendor-wizard", "rabbit", "boar", "wizard", "rogue"}) {
    EXPECT_TRUE(castsMobileShadow(a)) << a;
  }
  for (const char* a : {"ranger", "tree", "fired-arrow", ""}) EXPECT_FALSE(castsMobileShadow(a)) << a;
}

TEST(GroundShadowClip, RoundsInsideTheFloor) {
  // 203 is ceil((256 - 100.3) x 1.3) and 1908 is floor((1568 - 100.3) x 1.3); the y values are
  // multiplied by groundScale before rounding.
  EXPECT_EQ(groundShadowClip({256, 192, 1568, 1143}, {100.3, 50.2}, 1.3), (engine::Rect{203, 131, 1908, 1004}));
  // Inverted bounds round the same way, then the corners are put in order.
  EXPECT_EQ(groundShadowClip({1568, 1143, 256, 192}, {100.3, 50.2}, 1.3), (engine::Rect{202, 130, 1909, 1005}));
  // A camera far out of range converts safely.
  EXPECT_EQ(groundShadowClip({0, 0, 10, 10}, {NAN, 0}, 1).x0, 0);
}

using GroundShadowTarget = engine::testing::GpuTest;

// Both areas go through the same steps, branching on whether the loaded area is an interior.
TEST_F(GroundShadowTarget, AnInteriorClipsToItsFloorAndOutdoorsTakesTheView) {
  releasetool::installSample();
  for (const char* id : {"cottage", "lantern-woodlands"}) {
    Game g(Options{});
    g.area = std::make_shared<world::Map>(world::LoadArea(id).value());
    g.sceneWidth = 1920, g.sceneHeight = 1080;
    g.terrain = std::make_unique<terrainRenderer>();
    g.camera = {100, 50};
    auto screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
    g.terrain->view = &screen;
    engine::Image& target = g.groundShadowView();
    // A second call with the same camera and view must return the same cached sub-image.
    EXPECT_EQ(&g.groundShadowView(), &target) << id << ": one view while nothing moves";
    // Filling the target opaque black shows in the screen's pixels exactly which region it covers.
    target.fill({0, 0, 0, 255});
    const std::vector<std::uint8_t> pix = screen.readPixels().value();
    auto alpha = [&](int x, int y) { return pix[(static_cast<std::size_t>(y) * 1920 + static_cast<std::size_t>(x)) * 4 + 3]; };
    if (g.area->Interior) {
      const engine::Rect floor = groundShadowClip(*g.area->FloorBounds, g.camera, g.renderScale());
      // The sub-image keeps the parent's coordinates, so its bounds equal the floor clip cut to
      // the screen.
      EXPECT_EQ(target.bounds(), floor.intersect({0, 0, 1920, 1080})) << "drawn in the view's own coordinates";
      EXPECT_EQ(alpha(floor.x0, floor.y0), 255);
      // Pixels one step left of or above the floor's corner keep alpha 0.
      EXPECT_EQ(alpha(floor.x0 - 1, floor.y0), 0) << "no shadow on the walls";
      EXPECT_EQ(alpha(floor.x0, floor.y0 - 1), 0);
      // The camera moves: the floor's view follows.
      g.camera = {300, 200};
      // Moving the camera changes the clip, so the cached sub-image must be remade with the new
      // bounds.
      EXPECT_EQ(g.groundShadowView().bounds(),
                groundShadowClip(*g.area->FloorBounds, g.camera, g.renderScale()).intersect({0, 0, 1920, 1080}));
    } else {
      EXPECT_EQ(&target, &screen) << "outdoors the whole view";
      EXPECT_EQ(alpha(0, 0), 255);
    }
    // The terrain's view points at the local screen image, so it is cleared before the terrain
    // closes.
    g.terrain->view = nullptr;
    g.terrain->close();
  }
}

// ---- on the GPU -----------------------------------------------------------------------------

using CharacterShadows = engine::testing::GpuTest;

struct rgba {
  int r, g, b, a;
  // Integer luma from weights of 299, 587 and 114 per thousand, used to compare darkness.
  int luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

// Fractional coordinates truncate to the pixel containing them, read as four bytes per pixel in
// RGBA order.
rgba pixelAt(const std::vector<std::uint8_t>& pix, int width, double x, double y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
}

// Builds a minimal server entity at a world point with an asset and level, at generation 1.
protocol::Entity entity(std::uint64_t id, const char* asset, double x, double y, std::uint64_t level) {
  protocol::Entity e;
  e.ID = id;
  e.Asset = asset;
  e.X = x;
  e.Y = y;
  e.Level = level;
  e.Generation = 1;
  return e;
}

// Draws a whole frame with a wanderer, a rabbit and a boar, saves shots for inspection, then draws
// the soft shadows alone over bare terrain and compares pixels with and without them.
TEST_F(CharacterShadows, PlayerRabbitAndBoarCastTheirSoftShadows) {
  testsupport::scratch tmp("soft-shadows");
  releasetool::installSample();
  Game g(Options{});
  g.area = std::make_shared<world::Map>(world::LoadArea("lantern-woodlands").value());
  g.sceneWidth = 1920, g.sceneHeight = 1080;
  g.terrain = newTerrainWithShared(*g.area, true, nullptr, g.renderScale()).value();
  g.mobile3D = newMobile3DRenderer().value();
  g.camera = cameraFor(*g.area, {2560, 1300}, g.sceneWidth, g.sceneHeight, g.renderScale());
  g.tick = 120;
  const double s = g.renderScale();
  g.online.entities = {entity(1, "wanderer", 2560, 1260, 2), entity(2, "rabbit", 2595, 1275, 1),
                       entity(3, "boar", 2560, 1345, 2)};
  // Positions are set before and after updating the displayed entities so the shown positions
  // match the entities exactly.
  for (const protocol::Entity& e : g.online.entities) g.shown.positions[e.ID] = {e.X, e.Y};
  g.updateDisplayedEntities(1.0 / 60);
  for (const protocol::Entity& e : g.online.entities) g.shown.positions[e.ID] = {e.X, e.Y};

  // The whole frame, for looking at.
  auto screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g.drawWorld(screen);
  ASSERT_FALSE(g.renderErr) << g.renderErr->text();
  testsupport::saveShot(screen, tmp.dir, "soft-shadows.png");
  {
    // The three figures close up.
    const position at = project(2560, 1260, 0, g.camera, s);
    auto close = engine::Image::create(480, 270, engine::ImageKind::Unmanaged).value();
    engine::DrawImageOptions o;
    // The translation puts the player's projected feet at (240, 200) in the close-up.
    o.geo.translate(240 - at.X, 200 - at.Y);
    close.drawImage(screen, o);
    testsupport::saveShot(close, tmp.dir, "soft-shadows-close.png");
  }

  // The shadows alone over the terrain, against the terrain without them.
  auto bare = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g.drawTerrain(bare);
  const std::vector<std::uint8_t> ground = bare.readPixels().value();
  std::vector<drawEntity> items;
  for (const protocol::Entity& e : g.online.entities) {
    drawEntity d;
    // Items are built by hand at size 96, so the soft shadows are drawn without the entity pass.
    d.id = e.ID, d.asset = e.Asset, d.x = e.X, d.y = e.Y, d.level = e.Level, d.size = 96;
    items.push_back(d);
  }
  // drawSoftMobileShadow draws into the terrain's view, so the bare image is made the view while
  // it runs.
  g.terrain->view = &bare;
  for (const drawEntity& d : items) EXPECT_TRUE(g.drawSoftMobileShadow(1, d)) << d.asset << ": a soft shadow set";
  g.terrain->view = nullptr;
  {
    const position at = project(2560, 1260, 0, g.camera, s);
    auto close = engine::Image::create(320, 180, engine::ImageKind::Unmanaged).value();
    engine::DrawImageOptions o;
    o.geo.translate(160 - at.X, 90 - at.Y);
    close.drawImage(bare, o);
    testsupport::saveShot(close, tmp.dir, "soft-shadows-alone.png");
  }
  const std::vector<std::uint8_t> shaded = bare.readPixels().value();

  // Where each shadow lies: at the feet and, the sun standing in the south-east, a little
  // to the north-west of them; the farther reach for the taller figures.
  const struct {
    const char* who;
    double x, y;  // world point on the ground
    int darker;   // at least this much darker than the bare ground
  } spots[] = {{"player at the feet", 2560, 1260, 25},   {"player's head", 2544, 1251, 20},
               {"rabbit", 2595, 1275, 20},              {"boar", 2560, 1345, 25},
               {"boar's back", 2554, 1341, 20}};
  // Each spot must be darker than bare ground by its margin: the feet and, to the north-west,
  // where the shadow reaches.
  for (const auto& spot : spots) {
    const position at = project(spot.x, spot.y, 0, g.camera, s);
    const rgba before = pixelAt(ground, 1920, at.X, at.Y), after = pixelAt(shaded, 1920, at.X, at.Y);
    EXPECT_LT(after.luma(), before.luma() - spot.darker) << spot.who;
  }
  // In the whole frame the entity pass lays the player's shadow beside the figure.
  {
    const std::vector<std::uint8_t> whole = screen.readPixels().value();
    const position at = project(2542, 1250, 0, g.camera, s);
    // In the full frame the point just north-west of the player must be darker by more than 15.
    EXPECT_LT(pixelAt(whole, 1920, at.X, at.Y).luma(), pixelAt(ground, 1920, at.X, at.Y).luma() - 15);
  }
  // Away from every figure the ground is as it was.
  for (const auto& [x, y] : {std::pair{2560.0, 1180.0}, {2800.0, 1300.0}, {2400.0, 1420.0}}) {
    // Points away from every figure must keep exactly the bare ground's luma.
    const position at = project(x, y, 0, g.camera, s);
    EXPECT_EQ(pixelAt(shaded, 1920, at.X, at.Y).luma(), pixelAt(ground, 1920, at.X, at.Y).luma()) << x << "," << y;
  }

  // Art that lacks the clip the body shows casts nothing instead of reading outside its set.
  g.terrain->rabbitAnimation->shadow->frames.erase("idle");
  auto again = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  g.drawTerrain(again);
  g.terrain->view = &again;
  EXPECT_TRUE(g.drawSoftMobileShadow(1, items[1]));
  g.terrain->view = nullptr;
  const position rabbit = project(2595, 1275, 0, g.camera, s);
  EXPECT_EQ(pixelAt(again.readPixels().value(), 1920, rabbit.X, rabbit.Y).luma(),
            pixelAt(ground, 1920, rabbit.X, rabbit.Y).luma());
  g.Close();
  engine::clearGlyphCache();  // name plates drawn with the toolkit's font, when another test loaded it
}

}  // namespace
}  // namespace client
