/*
 * Tests of the 3D character path. The helpers for poses, family names, raster tiers and coat
 * shades run without a GPU. The Mobile3DRendering fixture installs the sample release and builds a
 * fresh renderer for each test, then checks family loading, actor choice, the on-screen cut,
 * surface slots, a composed scene with an arrow in flight, and the portrait's redraw rule. Setting
 * BW_KEEP_SCREENSHOTS to a directory saves the scene and portrait pictures there.
 */
#include "game/client/characters/mobile3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <filesystem>

#include "engine/png.h"
#include "engine/window_testing.h"
#include "game/client/characters/arrows.h"
#include "game/character3d/fixtures_testing.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

using character3d::testing::minimalMesh;

// Saves a picture into $BW_KEEP_SCREENSHOTS when that is set, for looking at.
void keepPicture(const engine::Image& img, const std::string& name) {
  // Nothing is written unless the variable is set; its value is joined as a directory with the
  // picture's name, and a failed save fails the test.
  if (const char* keep = std::getenv("BW_KEEP_SCREENSHOTS")) {
    ASSERT_TRUE(engine::savePng(img, (std::filesystem::path(keep) / name).string()));
  }
}
using character3d::testing::solidPNG;

// An actor of one triangle with clips of the given durations.
std::unique_ptr<character3d::Actor> actorWith(std::vector<std::pair<std::string, double>> clips) {
  character3d::mesh m = minimalMesh();
  // The first clip of the minimal mesh is copied before the list is cleared and serves as the
  // template for every named clip.
  const character3d::animationClip idle = m.Animation->Clips[0];
  m.Animation->Clips.clear();
  for (const auto& [name, seconds] : clips) {
    character3d::animationClip c = idle;
    c.Name = name;
    c.DurationSeconds = seconds;
    // Only walk, run and crouch_walk get a stride of 5 feet; every other clip has none.
    c.StrideFeet = name == "walk" || name == "run" || name == "crouch_walk" ? 5 : 0;
    m.Animation->Clips.push_back(c);
  }
  // The mesh and a 2 by 2 solid texture live in an in-memory filesystem, so the loader reads no
  // files from disk.
  base::fs::MemoryFS fs({{"a/mesh.json", character3d::writeMesh(m)}, {"a/skin.png", solidPNG(2, 2, 200, 180, 160)}});
  character3d::ActorLoader loader(fs);
  auto a = loader.Load("a/mesh.json");
  // A load error fails the test and yields a null actor.
  if (!a) {
    ADD_FAILURE() << a.error().text();
    return nullptr;
  }
  return std::move(*a);
}

// Builds a motion with only the activity and its time set; every other field keeps its default.
characterMotion motion(std::string activity, double t) {
  characterMotion m;
  m.activity = std::move(activity);
  m.activityTime = t;
  return m;
}

TEST(Mobile3DPose, Table) {
  const auto person = actorWith({{"idle", 2}, {"walk", 1}, {"run", 0.8}, {"death", 2}, {"thrust", 0.5},
                                 {"crouch_idle", 1}, {"crouch_walk", 1}, {"rod_walk", 1}, {"rod_idle", 3},
                                 {"bow_draw", 1}, {"bow_shoot", 0.625}});
  // Has none of the crouch, rod or bow clips, so the fallback rows use it.
  const auto plain = actorWith({{"idle", 2}, {"walk", 1}, {"run", 0.8}});
  characterMotion walking;
  walking.moving = true;
  walking.movePhase = 0.3;
  characterMotion crouchWalk = walking;
  crouchWalk.crouching = true;
  characterMotion running = walking;
  running.running = true;
  characterMotion crouchStill;
  crouchStill.crouching = true;
  crouchStill.idleSeconds = 0.25;
  characterMotion idle;
  idle.idleSeconds = 5;
  // Partial draws of 0.5 s expect bow_draw with a phase that falls from 0.4 at time 0 to 0.2 at
  // 0.3125 s and to 0 at 0.7 s. A 1.25 s draw instead shoots: 0.3125 s into the 0.625 s bow_shoot
  // clip is phase 0.5.
  characterMotion partial = motion("bow_shoot", 0);
  partial.bowDrawSeconds = 0.5;
  characterMotion partialLater = partial;
  partialLater.activityTime = 0.3125;
  characterMotion partialDone = partial;
  partialDone.activityTime = 0.7;
  characterMotion full = motion("bow_shoot", 0.3125);
  full.bowDrawSeconds = 1.25;
  struct row {
    const char* name;
    const character3d::Actor* actor;
    characterMotion m;
    std::string held;
    std::string clip;
    double phase;
  };
  // Worked phases. Idle 5 s over the 2 s clip gives 0.5. Death 5 s past its 2 s clip holds at 1.
  // Crouch idle 0.25 s over the 1 s clip gives 0.25, or 0.125 over the 2 s idle when that clip is
  // missing. Walking rows take movePhase, not clip time. Only the fishing rod switches to rod_
  // clips, and only where one exists (no rod_run, so run).
  const row rows[] = {
      {"death holds its last pose", person.get(), motion("death", 5), "", "death", 1},
      {"idle loops", person.get(), idle, "", "idle", 0.5},
      {"unknown activity falls back to idle", person.get(), [] { auto m = motion("juggle", 1); m.idleSeconds = 1; return m; }(), "", "idle", 0.5},
      {"negative time is 0", person.get(), motion("thrust", -3), "", "thrust", 0},
      {"NaN time is 0", person.get(), motion("thrust", std::nan("")), "", "thrust", 0},
      {"walk keeps the gait phase", person.get(), walking, "", "walk", 0.3},
      {"run", person.get(), running, "", "run", 0.3},
      {"crouch walk", person.get(), crouchWalk, "", "crouch_walk", 0.3},
      {"crouch walk without the clip walks", plain.get(), crouchWalk, "", "walk", 0.3},
      {"crouch idle", person.get(), crouchStill, "", "crouch_idle", 0.25},
      {"crouch idle without the clip", plain.get(), crouchStill, "", "idle", 0.125},
      {"rod variant of walk", person.get(), walking, "fishing-rod", "rod_walk", 0.3},
      {"rod variant of idle keeps the idle phase", person.get(), idle, "fishing-rod", "rod_idle", 0.5},
      {"rod without the variant", person.get(), running, "fishing-rod", "run", 0.3},
      {"no rod variant for another held item", person.get(), walking, "woodland-spear", "walk", 0.3},
      {"partial draw released at 0", person.get(), partial, "", "bow_draw", 0.4},
      {"partial draw at 0.3125 s", person.get(), partialLater, "", "bow_draw", 0.2},
      {"partial draw recovered", person.get(), partialDone, "", "bow_draw", 0},
      {"full draw shoots", person.get(), full, "", "bow_shoot", 0.5},
  };
  // Phases are compared to within 1e-12, so every expected value must come out exactly as traced.
  for (const row& r : rows) {
    const auto [clip, phase] = mobile3DHeldPose(r.m, *r.actor, r.held);
    EXPECT_EQ(clip, r.clip) << r.name;
    EXPECT_NEAR(phase, r.phase, 1e-12) << r.name;
  }
}

TEST(Mobile3D, FamilyNamesAndSupport) {
  // Vendor prefixes and "wanderer" map onto families, matching is case-sensitive ("Ranger" has
  // none), and non-characters give "".
  const std::pair<const char*, const char*> names[] = {
      {"vendor-rogue", "rogue"}, {"vendor-ranger", "ranger"}, {"vendor-wizard", "wizard"}, {"wanderer", "ranger"},
      {"ranger", "ranger"},      {"wizard", "wizard"},        {"rogue", "rogue"},          {"rabbit", "rabbit"},
      {"boar", "boar"},          {"fired-arrow", ""},         {"Ranger", ""},              {"", ""},
  };
  for (const auto& [asset, family] : names) EXPECT_EQ(mobile3DFamilyName(asset), family) << asset;
  EXPECT_TRUE(mobile3DSupported("rogue", "fishing-rod"));
  EXPECT_TRUE(mobile3DSupported("boar", ""));
  // An arrow as the held item is not drawn in 3D, and a tree has no family at all.
  EXPECT_FALSE(mobile3DSupported("rogue", "arrow"));
  EXPECT_FALSE(mobile3DSupported("tree", ""));
}

TEST(Mobile3D, RasterTiersAndCoatShades) {
  // Bounds as wide as the target at scale 1: the longer side lands on the tier.
  const struct {
    double target;
    double pixels;
  } tiers[] = {{0.5, 1}, {3, 3}, {5, 6}, {7, 8}, {13, 16}, {40, 48}};
  for (const auto& t : tiers) {
    // The bounds are target by target/2 at scale 1, so the longer side is the target. Its pixel
    // count rounds up to a tier: 5 becomes 6, 13 becomes 16, 40 becomes 48, and 0.5 becomes 1.
    EXPECT_DOUBLE_EQ(mobile3DRasterScale({0, 0, t.target, t.target / 2}, 1) * t.target, t.pixels) << t.target;
  }
  // The longer side counts; only the first factor; the scene scale is capped at 3840 x 2160's.
  const world::Rect wide{-50, -10, 50, 10};
  // The wide bounds are 100 by 20: 100 units land on 128 pixels, and with factor 1.3 the 130 units
  // land on 192.
  EXPECT_DOUBLE_EQ(mobile3DRasterScale(wide, 1), 128.0 / 100);
  EXPECT_DOUBLE_EQ(mobile3DRasterScale(wide, 1, 1.3), 192.0 / 100);
  // A scene scale of 9 is above the cap, so it gives the same raster as the cap value itself.
  EXPECT_DOUBLE_EQ(mobile3DRasterScale(wide, 9), mobile3DRasterScale(wide, 2.4128491224382533));

  EXPECT_FLOAT_EQ(boarCoatShade(0), 0.88f);
  std::map<float, int> shades;
  // Over ids 1 to 500 every one of the five shades must appear more than 50 times; the float map
  // iterates in ascending order, matching want.
  for (std::uint64_t id = 1; id <= 500; ++id) ++shades[boarCoatShade(id)];
  ASSERT_EQ(shades.size(), 5u);
  const float want[] = {0.88f, 0.91f, 0.94f, 0.97f, 1.0f};
  int k = 0;
  for (const auto& [shade, count] : shades) {
    EXPECT_FLOAT_EQ(shade, want[k++]);
    EXPECT_GT(count, 50);
  }
}

// ---- with the sample release's families -----------------------------------------------------

class Mobile3DRendering : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Without a GPU the test is skipped and the renderer stays null.
    if (IsSkipped()) return;
    // The sample release's asset files must be in place before newMobile3DRenderer loads the five
    // families.
    releasetool::installSample();
    auto r = newMobile3DRenderer();
    ASSERT_TRUE(r.has_value()) << r.error().text();
    renderer = std::move(*r);
  }
  void TearDown() override {
    // The renderer is released first, so its destructor's close runs before the GPU harness tears
    // down.
    renderer.reset();
    GpuTest::TearDown();
  }

  // A scene of 1280 by 800 at scale 1 around (0, 0), everyone idle.
  static mobile3DScene scene3D(characterMotion m = {}) {
    mobile3DScene s;
    s.scale = 1;
    s.width = 1280;
    s.height = 800;
    // Every item gets a copy of the same motion. The rod callback stays unset, and the surface
    // test shows a rod holder then gets no sprite.
    s.motion = [m](const mobile3DItem&) { return m; };
    s.colors = [](const appearance::State&, const items::Outfit&) {
      return *parseClothingColors(defaultClothingColors);
    };
    return s;
  }
  std::unique_ptr<mobile3DRenderer> renderer;
};

TEST_F(Mobile3DRendering, FamiliesActorsAndBounds) {
  ASSERT_EQ(renderer->families.size(), 5u);
  for (std::string_view name : {"ranger", "wizard", "rogue"}) {
    // Ranger, wizard and rogue each have three actors, while the boar has one.
    const mobile3DFamily& f = renderer->families.find(name)->second;
    EXPECT_EQ(f.actors.size(), 3u) << name;
    const world::Rect b = f.bounds;
    EXPECT_TRUE(b.MinX <= 0 && b.MinY <= 0 && b.MaxX >= 0 && b.MaxY >= 0) << "the origin is inside";
    // The rod bounds are the family bounds grown on every side by 105.6, the rodReach constant.
    EXPECT_EQ(f.rodBounds, b.Expanded(105.6));
    // Only the left and bottom edges of each actor are checked against the family bounds.
    for (const auto& [key, a] : f.actors) {
      EXPECT_LE(b.MinX, a->Bounds.MinX);
      EXPECT_GE(b.MaxY, a->Bounds.MaxY);
    }
  }
  EXPECT_EQ(renderer->families.find("boar")->second.actors.size(), 1u);

  // The actor rule: the held weapon's mesh, the unarmed one when fallen, and wildlife
  // reported with a weapon (a peer's doing) is drawn unarmed instead of with no actor.
  mobile3DFamily& ranger = renderer->families.find("ranger")->second;
  EXPECT_EQ(renderer->actor("wanderer", "woodland-bow", {}).second, ranger.find("woodland-bow"));
  EXPECT_EQ(renderer->actor("vendor-ranger", "woodland-spear", {}).second, ranger.find("woodland-spear"));
  // The rod has no actor of its own, so the ranger holding it uses the unarmed actor; a fallen bow
  // holder does too.
  EXPECT_EQ(renderer->actor("ranger", "fishing-rod", {}).second, ranger.find(""));
  EXPECT_EQ(renderer->actor("ranger", "woodland-bow", motion("death", 1)).second, ranger.find(""));
  // A boar reported with a bow still gets its unarmed actor, never a null one.
  const auto [boarFamily, boar] = renderer->actor("boar", "woodland-bow", {});
  ASSERT_NE(boar, nullptr);
  EXPECT_EQ(boar, boarFamily->find(""));
  EXPECT_EQ(renderer->actor("tree", "", {}).second, nullptr);
}

TEST_F(Mobile3DRendering, OnScreenTestIsStrict) {
  mobile3DScene s = scene3D();
  const world::Rect b = renderer->families.find("rabbit")->second.bounds;
  // A level-5 rabbit is drawn 1.2 times as large (the level is clamped to 3).
  mobile3DItem rabbit{.asset = "rabbit", .level = 5, .id = 9};
  // Matches the raster factor passed at the raster-scale check below.
  const double D = 1.2;
  struct row {
    const char* name;
    double x, y;
    bool drawn;
  };
  // The cut is exact. A sprite edge lying on a border is still drawn, and 0.01 further out it is
  // not. The x rows place the scaled bounds' edge with the camera at the origin and scale 1.
  const row rows[] = {
      {"right edge on the left border", -b.MaxX * D, 100, true},
      {"just past the left border", -b.MaxX * D - 0.01, 100, false},
      {"left edge on the right border", 1280 - b.MinX * D, 100, true},
      {"just past the right border", 1280 - b.MinX * D + 0.01, 100, false},
      {"bottom edge on the top border", 300, -b.MaxY * D / 0.7071067811865476, true},
      {"just past the top", 300, (-b.MaxY * D - 0.01) / 0.7071067811865476, false},
  };
  for (const row& r : rows) {
    rabbit.x = r.x;
    rabbit.y = r.y;
    auto got = renderer->sprite(s, rabbit);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(got->has_value(), r.drawn) << r.name;
    if (got->has_value()) {
      const mobile3DDrawn& d = **got;
      // Height converts image pixels back to world units through the raster, then applies the
      // display scale D.
      const double raster = mobile3DRasterScale(b, 1, 1.2);
      EXPECT_NEAR(d.height, d.sprite.image->height() / raster * D, 1e-9) << r.name;
      // The anchor is the fraction of the image width where the entity's own x lies, measured from
      // the bounds' left edge.
      EXPECT_NEAR(d.sprite.anchor.X, -b.MinX * raster / d.sprite.image->width(), 1e-12);
      // The latest render becomes the active image, which is what lets draw take the anti-aliasing
      // pass for this sprite.
      EXPECT_EQ(renderer->activeImage, d.sprite.image);
    }
  }
}

TEST_F(Mobile3DRendering, SurfacesBySlotAndFallenBowHolder) {
  mobile3DScene s = scene3D();
  mobile3DFamily& rogue = renderer->families.find("rogue")->second;
  mobile3DItem item{.asset = "rogue", .weapon = "woodland-bow", .id = 4, .x = 400, .y = 400};
  auto bow = renderer->sprite(s, item);
  ASSERT_TRUE(bow.has_value() && bow->has_value()) << (bow ? "" : bow.error().text());
  // A standing bow holder renders into bowSurface, and its string at rest is two lines.
  EXPECT_TRUE(rogue.bowSurface);
  EXPECT_EQ(rogue.bow.geometry.Lines.size(), 2u) << "the string at rest";

  // Fallen with a bow: the unarmed mesh on the base surface, no string.
  rogue.bow.reset();
  auto fallen = renderer->sprite(scene3D(motion("death", 3)), item);
  ASSERT_TRUE(fallen.has_value() && fallen->has_value());
  EXPECT_TRUE(rogue.surface);
  EXPECT_TRUE(rogue.bow.geometry.Lines.empty());
  EXPECT_GT((*fallen)->sprite.labelAnchor.Y, 0) << "the name plate over the fallen body";
  // The base surface made after the bow surface shares its raster, so the widths agree.
  EXPECT_EQ(rogue.surface.Size().width, rogue.bowSurface.Size().width) << "siblings of one raster";

  // The rod: a surface of its own over the rod bounds, and no sprite without rod points.
  item.weapon = "fishing-rod";
  // With no rod callback there are no rod points, so no sprite is made, and no error either.
  auto none = renderer->sprite(s, item);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  s.rod = [](const mobile3DItem& it) -> base::Result<std::optional<std::array<rodPoint, rodPointCount>>> {
    std::array<rodPoint, rodPointCount> p;
    // Thirteen points step 8 units east from the holder, their heights rising by 2 from 60.
    for (std::size_t i = 0; i < rodPointCount; ++i) p[i] = {it.x + 8.0 * i, it.y, 60 + 2.0 * i};
    return p;
  };
  auto rod = renderer->sprite(s, item);
  ASSERT_TRUE(rod.has_value() && rod->has_value());
  // The rod render uses a surface over the grown rod bounds, and the rod mesh ends with 140
  // vertices.
  EXPECT_EQ(rogue.rodSurface.Bounds(), rogue.rodBounds);
  EXPECT_EQ(rogue.rod.geometry.Vertices.size(), 140u);
}

}  // namespace
}  // namespace client

namespace client {
namespace {

// The five families and an arrow in flight drawn into a scene as the world pass draws them:
// each sprite rendered into its family's surface, then drawn at its display height with the
// anchor on the entity's screen point (through the anti-aliasing pass).
TEST_F(Mobile3DRendering, FamiliesAndAnArrowInAScene) {
  auto target = engine::Image::create(640, 360);
  ASSERT_TRUE(target.has_value());
  engine::Image& scene = *target;
  scene.fill({62, 88, 52, 255});
  mobile3DScene s = scene3D();
  s.width = 640;
  s.height = 360;
  // At scale 2 the world x of each figure doubles on screen.
  s.scale = 2;
  characterMotion drawing = motion("bow_draw", 0.9);
  struct figure {
    mobile3DItem item;
    characterMotion m;
  };
  const figure figures[] = {
      {{.asset = "wanderer", .weapon = "woodland-bow", .id = 1, .x = 50, .y = 120}, drawing},
      {{.asset = "wizard", .weapon = "woodland-spear", .id = 2, .x = 110, .y = 120}, {}},
      {{.asset = "rogue", .id = 3, .x = 170, .y = 120}, {}},
      {{.asset = "rabbit", .level = 2, .id = 4, .x = 220, .y = 135}, {}},
      {{.asset = "boar", .level = 3, .id = 5, .x = 275, .y = 130}, {}},
  };
  for (const figure& f : figures) {
    s.motion = [m = f.m](const mobile3DItem&) { return m; };
    // Each sprite is drawn right after its render. draw only takes the pass for the latest
    // rendered image, and the next render of a family reuses its surface.
    auto got = renderer->sprite(s, f.item);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    ASSERT_TRUE(got->has_value()) << f.item.asset;
    const mobile3DDrawn& d = **got;
    // The sprite's width follows from its aspect at the returned display height.
    const double h = d.height, w = d.sprite.aspect * h;
    engine::DrawImageOptions o;
    o.filter = engine::Filter::Linear;
    o.geo.scale(w / d.sprite.image->width(), h / d.sprite.image->height());
    // After scaling the image to w by h, the anchor is moved onto the entity's screen point, with
    // world y foreshortened by the camera pitch.
    o.geo.translate(f.item.x * s.scale - d.sprite.anchor.X * w,
                    f.item.y * s.scale * character3d::cameraPitch - d.sprite.anchor.Y * h);
    // The boar's coat is darkened by the colour scale of its own id, 5.
    if (f.item.asset == "boar") o.colorScale = {boarCoatShade(5), boarCoatShade(5), boarCoatShade(5), 1};
    EXPECT_TRUE(renderer->draw(scene, o, true, d.sprite)) << "the latest render takes the pass";
  }
  // An arrow half-way along a shot to the east.
  arrowFlight flight{.owner = 1, .start = {60, 120, 40}, .launch = {1, 0, 0}, .end = {300, 120, 1.28}};
  flight.duration = arrowFlightDuration(flight.start, flight.end);
  flight.age = flight.duration / 2;
  ASSERT_TRUE(drawArrow(*renderer, flight, {.scale = 2, .width = 640, .height = 360}, scene, true));
  keepPicture(scene, "mobile3d-families.png");

  using engine::testing::pixelAt;
  const engine::Color grass{62, 88, 52, 255};
  // Each figure covers the point above its feet and leaves the grass between them.
  const std::pair<int, int> bodies[] = {{100, 100}, {220, 100}, {340, 100}, {440, 182}, {550, 150}};
  for (const auto& [x, y] : bodies) EXPECT_NE(pixelAt(scene, x, y), grass) << x << "," << y;
  EXPECT_EQ(pixelAt(scene, 160, 60), grass);
  EXPECT_EQ(pixelAt(scene, 620, 340), grass);
  // The arrow: its shaft crosses the middle of the flight, high above the ground.
  const auto [tip, dir] = flight.pose();
  // The probe sits 20 pixels west of the tip, back along the eastward shaft; height lifts it up
  // the screen.
  const int ax = static_cast<int>(tip.x * 2 - 20), ay = static_cast<int>((tip.y - tip.z) * 2 * character3d::cameraPitch);
  bool arrow = false;
  // Seven rows around the probe are scanned, so a thin shaft slightly off the computed row still
  // counts.
  for (int dy = -3; dy <= 3; ++dy) arrow = arrow || pixelAt(scene, ax, ay + dy) != grass;
  EXPECT_TRUE(arrow) << "arrow near " << ax << "," << ay;
}

}  // namespace
}  // namespace client

namespace client {
namespace {

TEST_F(Mobile3DRendering, EquipmentPortraitRedrawsOnlyOnAChange) {
  auto target = engine::Image::create(equipmentPortraitWidth, equipmentPortraitHeight);
  ASSERT_TRUE(target.has_value());
  equipmentPortraitState state;
  // Model 2 draws the portrait with the rogue family, as the next check confirms.
  const appearance::State look{.Model = 2};
  const clothingPalette colors = *parseClothingColors(defaultClothingColors);
  auto draw = [&](std::string_view held) {
    // Anti-aliasing is off and the rod callback is empty; nothing held here is a rod.
    auto r = renderer->drawEquipmentPortrait3D(state, *target, look, {}, held, false, colors, {});
    EXPECT_TRUE(r.has_value()) << r.error().text();
    return r.value_or(false);
  };
  EXPECT_TRUE(draw(""));
  EXPECT_EQ(renderer->portraitFamily, "rogue");
  // An identical look, held item and facing leave the image untouched and return false.
  EXPECT_FALSE(draw("")) << "nothing changed";
  state.portraitDirection = 1;
  EXPECT_TRUE(draw("")) << "turned one step";
  EXPECT_TRUE(draw("woodland-bow")) << "another held item";
  keepPicture(*target, "equipment-portrait.png");
  using engine::testing::pixelAt;
  // The corner keeps the portrait background, and the middle column near the bottom is covered by
  // the figure.
  EXPECT_EQ(pixelAt(*target, 2, 2), (engine::Color{29, 34, 32, 255}));
  EXPECT_NE(pixelAt(*target, 96, 150), (engine::Color{29, 34, 32, 255})) << "the figure above its anchor";
}

}  // namespace
}  // namespace client
