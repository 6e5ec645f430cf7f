// The entity pass drawing the sample woodlands on the GPU: people, a rabbit and the boar with
// their contact shadows and nameplates; a cast rod with its line, float, ripples and prompt;
// the bite's "!", a float off screen and the charge bar; the forage crossfade. Each frame is
// checked at chosen pixels against the terrain drawn alone.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/image.h"
#include "engine/window_testing.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/fishing_rod.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/ui_testing.h"
#include "game/world/geometry.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"
#include "vorn/vorn.h"

namespace client {
namespace {

struct rgba {
  int r = 0, g = 0, b = 0, a = 0;
  double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// A frame read back once, for many pixel checks.
struct frame {
  int width = 0;
  std::vector<std::uint8_t> pix;
  explicit frame(const engine::Image& img) : width(img.width()), pix(img.readPixels().value()) {}
  rgba at(double x, double y) const {
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
  }
};

bool near(const rgba& c, int r, int g, int b, int tolerance) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// Read down a band of columns around x from row `from` to row `to`: the last row of the
// first run of rows that differ from the bare terrain (a label's box), and the first
// differing row after it (the top of what stands under the label). -1 when missing.
struct labelOverHead {
  int boxBottom = -1, headTop = -1;
  labelOverHead(const frame& bare, const frame& shot, double x, double from, double to) {
    auto changed = [&](int y) {
      for (int dx = -12; dx <= 12; ++dx) {
        if (std::abs(shot.at(x + dx, y).luma() - bare.at(x + dx, y).luma()) > 6) return true;
      }
      return false;
    };
    int y = static_cast<int>(from);
    const int end = static_cast<int>(to);
    while (y < end && !changed(y)) ++y;
    while (y < end && changed(y)) boxBottom = y++;
    while (y < end && !changed(y)) ++y;
    if (boxBottom >= 0 && y < end) headTop = y;
  }
  int gap() const { return headTop - boxBottom - 1; }
};

class EntityPassShots : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(vorn::Init());  // the nameplates' font
    releasetool::installSample();
    auto area = world::LoadArea("lantern-woodlands");
    ASSERT_TRUE(area) << area.error().text();
    g = std::make_unique<Game>(Options{});
    g->area = std::make_shared<world::Map>(std::move(*area));
    g->sceneWidth = 1920, g->sceneHeight = 1080;
    auto built = newTerrainWithShared(*g->area, false, nullptr, g->renderScale());
    ASSERT_TRUE(built) << built.error().text();
    g->terrain = std::move(*built);
    auto figures = newMobile3DRenderer();
    ASSERT_TRUE(figures) << figures.error().text();
    g->mobile3D = std::move(*figures);
    g->camera = cameraFor(*g->area, {2700, 1500}, g->sceneWidth, g->sceneHeight, g->renderScale());
    g->tick = 0;
    screen = engine::Image::create(1920, 1080, engine::ImageKind::Unmanaged).value();
  }
  void TearDown() override {
    screen.dispose();
    g.reset();
    testsupport::releaseToolkitImages();
    GpuTest::TearDown();
  }

  // The terrain, then the pass over the items; returns the terrain alone for comparison.
  frame draw(std::vector<drawEntity> items) {
    g->drawTerrain(screen);
    frame bare(screen);
    g->terrain->view = &screen;
    g->drawWorldEntities(items);
    g->terrain->view = nullptr;
    EXPECT_FALSE(g->renderErr.has_value()) << g->renderErr->text();
    return bare;
  }
  std::pair<double, double> screenOf(double x, double y, double z = 0) const {
    const position p = project(x, y, z, g->camera, g->renderScale());
    return {p.X, p.Y};
  }

  std::unique_ptr<Game> g;
  engine::Image screen;
  testsupport::scratch tmp{"entity-pass"};
};

drawEntity person(std::uint64_t id, std::string weapon, double x, double y, std::string name = "") {
  drawEntity e;
  e.id = id;
  e.asset = "wanderer";
  e.weapon = std::move(weapon);
  e.name = std::move(name);
  e.size = 96;
  e.health = {100, 100};
  e.x = x, e.y = y;
  return e;
}

drawEntity animal(std::uint64_t id, std::string asset, std::uint64_t level, double x, double y) {
  drawEntity e;
  e.id = id;
  e.asset = asset;
  e.level = level;
  e.size = asset == "rabbit" ? 20 * world::RabbitScale(level) : 37.44 * world::BoarScale(level);
  e.x = x, e.y = y;
  return e;
}

TEST_F(EntityPassShots, PeopleRabbitAndBoar) {
  // On the open grass north-west of the pond: the painted player, an armed player in 3D,
  // a rabbit and the boar.
  const drawEntity painted = person(1, "", 2450, 1350, "3 Ash");
  const drawEntity armed = person(2, "woodland-spear", 2550, 1350, "Wren");
  const drawEntity rabbit = animal(3, "rabbit", 2, 2640, 1360);
  const drawEntity boar = animal(5, "boar", 3, 2740, 1370);
  const frame bare = draw({boar, rabbit, armed, painted});
  testsupport::saveShot(screen, tmp.dir, "entity-pass-figures.png");
  const frame shot(screen);
  const double s = g->renderScale();

  // Each figure covers the point a little above its feet.
  const struct {
    const char* name;
    const drawEntity& item;
    double rise;  // world units above the foot point
  } figures[] = {{"painted player", painted, 60}, {"armed player", armed, 60}, {"rabbit", rabbit, 6},
                 {"boar", boar, 12}};
  for (const auto& f : figures) {
    const auto [x, y] = screenOf(f.item.x, f.item.y, f.rise);
    const rgba was = bare.at(x, y), now = shot.at(x, y);
    EXPECT_GT(std::abs(now.luma() - was.luma()) + std::abs(now.r - was.r), 12) << f.name << " at " << x << "," << y;
  }
  // The grass between the people is untouched.
  const auto [gx, gy] = screenOf(2500, 1300);
  EXPECT_TRUE(near(shot.at(gx, gy), bare.at(gx, gy).r, bare.at(gx, gy).g, bare.at(gx, gy).b, 0));

  // The contact shadows darken the ground just in front of the animals' feet, inside their
  // ellipses.
  for (const drawEntity* a : {&rabbit, &boar}) {
    const auto [fx, fy] = screenOf(a->x, a->y);
    const double h = (a == &rabbit ? 12.8 * 1.1 : 19.2 * 1.3) * 0.7071067811865476 * s;
    const rgba was = bare.at(fx, fy + 0.3 * h), now = shot.at(fx, fy + 0.3 * h);
    EXPECT_LT(now.luma(), was.luma() - 3) << a->asset;
  }

  // The nameplate under the painted player: its dark box just below the feet.
  const auto [nx, ny] = screenOf(painted.x, painted.y);
  bool box = false;
  for (int dx = -20; dx <= 20 && !box; dx += 2) box = shot.at(nx + dx, ny + 9).luma() < bare.at(nx + dx, ny + 9).luma() - 8;
  EXPECT_TRUE(box) << "nameplate at " << nx << "," << ny + 9;
}

TEST_F(EntityPassShots, BoarCoatShade) {
  // The same boar drawn under two identities: the shaded one is darker by its shade.
  std::uint64_t dark = 0, light = 1;
  while (boarCoatShade(light) != 1.0f) ++light;
  ASSERT_EQ(boarCoatShade(dark), 0.88f);
  drawEntity boar = animal(dark, "boar", 1, 2600, 1380);
  draw({boar});
  const frame darker(screen);
  boar.id = light;
  draw({boar});
  const frame lighter(screen);
  int checked = 0;
  for (double rise : {8.0, 12.0, 16.0}) {
    const auto [x, y] = screenOf(boar.x, boar.y, rise);
    const rgba a = darker.at(x, y), b = lighter.at(x, y);
    if (b.luma() < 20) continue;
    EXPECT_NEAR(a.luma() / b.luma(), 0.88, 0.03) << rise;
    EXPECT_EQ(a.a, b.a);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(EntityPassShots, CastRodLineFloatRipplesAndPrompt) {
  // The player on the pond's western shore, the float out on the water to the east.
  const double s = g->renderScale();
  drawEntity angler = person(1, "fishing-rod", 2560, 1640, "Wren");
  angler.self = true;
  fishing::View view;
  view.X = 2760, view.Y = 1660;
  view.Seconds = 2;
  view.BiteAt = 9;
  view.Facing = 2;
  angler.fishing = view;
  const frame bare = draw({angler});
  testsupport::saveShot(screen, tmp.dir, "entity-pass-cast.png");
  const frame shot(screen);

  // The float at rest (tick 0: no bob): its cream body (the line ends on its top), its red
  // cap above.
  const auto [fx, fy] = screenOf(view.X, view.Y);
  EXPECT_TRUE(near(shot.at(fx, fy + 1), 241, 215, 162, 12)) << shot.at(fx, fy + 1).r << "," << shot.at(fx, fy + 1).g;
  const rgba cap = shot.at(fx, fy - 2 * s);
  EXPECT_TRUE(near(cap, 179, 65, 43, 20)) << cap.r << "," << cap.g << "," << cap.b;
  // Two ripples: radius 4 s (newest) and 10 s (half grown), pale on the dark water; between
  // them the water is untouched.
  for (double R : {4.0, 10.0}) {
    double gain = 0;
    for (int d = -1; d <= 1; ++d) gain = std::max(gain, shot.at(fx + R * s + d, fy).luma() - bare.at(fx + R * s + d, fy).luma());
    EXPECT_GT(gain, 8) << "ripple of radius " << R;
  }
  EXPECT_NEAR(shot.at(fx + 7 * s, fy).luma(), bare.at(fx + 7 * s, fy).luma(), 1);
  // The line: half-way between the rod's tip and the float it is pale over the water.
  const auto tipAt = [&] {
    const rodGeometryResult rod = g->rodGeometry(angler);
    EXPECT_TRUE(rod.ok);
    const rodPoint& t = rod.points[12];
    return screenOf(t.x, t.y, t.z);
  };
  const auto [tx, ty] = tipAt();
  const double mx = 0.25 * tx + 0.5 * (tx + fx) / 2 + 0.25 * fx;
  const double my = 0.25 * ty + 0.5 * ((ty + fy) / 2 + 9 * s) + 0.25 * fy;
  double lineGain = 0;
  for (int dy = -2; dy <= 2; ++dy) lineGain = std::max(lineGain, shot.at(mx, my + dy).luma() - bare.at(mx, my + dy).luma());
  EXPECT_GT(lineGain, 20) << "line near " << mx << "," << my;
  // The prompt over the player's head: its dark box, a few pixels over the drawn head.
  const auto [px, py] = screenOf(angler.x, angler.y);
  const labelOverHead prompt(bare, shot, px, py - 400, py);
  ASSERT_GE(prompt.headTop, 0);
  EXPECT_LT(shot.at(px, prompt.boxBottom).luma(), bare.at(px, prompt.boxBottom).luma() - 8) << "the box darkens";
  EXPECT_GE(prompt.gap(), 1) << "prompt at " << px << "," << prompt.boxBottom;
  EXPECT_LE(prompt.gap(), 8) << "prompt at " << px << "," << prompt.boxBottom;
}

TEST_F(EntityPassShots, BiteMarkOffScreenFloatAndChargeBar) {
  const double s = g->renderScale();
  drawEntity angler = person(1, "fishing-rod", 2560, 1640);
  angler.self = true;
  fishing::View view;
  view.X = 2760, view.Y = 1660;
  view.Seconds = 9.5;
  view.BiteAt = 9;
  angler.fishing = view;
  frame bare = draw({angler});
  testsupport::saveShot(screen, tmp.dir, "entity-pass-bite.png");
  frame shot(screen);
  // The "!" label's box 22 pixels over the float, which dips while the fish bites.
  const rodPoint tipPoint = g->rodGeometry(angler).points[12];
  const rodPoint dip = fishingFloatPoint(tipPoint, view, g->tick);
  EXPECT_LT(dip.z, 0);
  const auto [fx, fy] = screenOf(dip.x, dip.y, dip.z);
  bool mark = false;
  for (int dx = -6; dx <= 6 && !mark; ++dx) mark = shot.at(fx + dx, fy - 20).luma() < bare.at(fx + dx, fy - 20).luma() - 5;
  EXPECT_TRUE(mark);

  // A float far east, off screen: neither float nor ripples anywhere, but the line still
  // runs to the screen's edge.
  view.Seconds = 2;
  view.X = g->camera.X + (1920 + 200) / s;
  angler.fishing = view;
  bare = draw({angler});
  testsupport::saveShot(screen, tmp.dir, "entity-pass-off-screen.png");
  shot = frame(screen);
  int floatPixels = 0;
  for (int y = 0; y < 1080; y += 1) {
    for (int x = 1800; x < 1920; ++x) floatPixels += near(shot.at(x, y), 241, 215, 162, 6);
  }
  EXPECT_EQ(floatPixels, 0);
  bool edge = false;
  for (int y = 0; y < 1080 && !edge; ++y) edge = shot.at(1918, y).luma() > bare.at(1918, y).luma() + 10;
  EXPECT_TRUE(edge) << "the line reaches the right edge";

  // Charging a cast: the bar replaces the prompt; 0.6 of 1.2 seconds fills half the track.
  angler.fishing.reset();
  g->fishingInput.fishingCharging = true;
  g->fishingInput.fishingCharge = 0.6;
  draw({angler});
  testsupport::saveShot(screen, tmp.dir, "entity-pass-charge.png");
  shot = frame(screen);
  // The bar stands 10 pixels over the drawn head (the top of the figure's body).
  const auto [px, py] = screenOf(angler.x, angler.y);
  const entitySpriteResult figure = g->entitySprite(angler);
  ASSERT_TRUE(figure.poseTop.has_value());
  const double y = py - figure.frame.anchor.Y * figure.height + *figure.poseTop * figure.height - 10 + 3;
  EXPECT_TRUE(near(shot.at(px - 34 + 10, y), 213, 188, 106, 1)) << "fill";
  EXPECT_TRUE(near(shot.at(px - 34 + 30, y), 213, 188, 106, 1)) << "fill";
  EXPECT_TRUE(near(shot.at(px + 10, y), 68, 76, 67, 1)) << "track";
  EXPECT_TRUE(near(shot.at(px + 30, y), 68, 76, 67, 1)) << "track";
}

TEST_F(EntityPassShots, LabelsStandJustOverTheHeadsTheyName) {
  // A resident and the own player holding the rod, on the open grass, each with a label:
  // the resident's name and the prompt to cast. Each label's box ends a few pixels over
  // the drawn head, not over the box that holds every pose and the rod.
  drawEntity resident;
  resident.asset = "vendor-ranger";
  resident.name = "Mara";
  resident.size = 96;
  resident.x = 2450, resident.y = 1350;
  drawEntity angler = person(1, "fishing-rod", 2650, 1350);
  angler.self = true;
  g->fishingInput.fishingAvailable = true;
  const frame bare = draw({resident, angler});
  testsupport::saveShot(screen, tmp.dir, "entity-pass-labels.png");
  const frame shot(screen);
  for (const drawEntity* item : {&resident, &angler}) {
    const auto [x, y] = screenOf(item->x, item->y);
    const labelOverHead l(bare, shot, x, y - 400, y);
    ASSERT_GE(l.headTop, 0) << item->asset;
    EXPECT_GT(y - l.headTop, 70) << item->asset << ": a whole figure stands under the label";
    EXPECT_GE(l.gap(), 1) << item->asset << " at " << x << "," << l.boxBottom;
    EXPECT_LE(l.gap(), 8) << item->asset << " at " << x << "," << l.boxBottom;
  }
}

TEST_F(EntityPassShots, ForageCrossfadeAndItsFallback) {
  // A blueberry bush half-way through its fade shows a picture between its picked and ripe
  // looks; the fern has no picked look, so a fade draws it plainly.
  drawEntity bush;
  bush.asset = "berry-blueberry";
  bush.size = 40;
  bush.x = 2500, bush.y = 1300;
  bush.tint = {1, 1, 1, 1};
  const auto pixelsOf = [&](std::string asset, float fade) {
    drawEntity b = bush;
    b.asset = std::move(asset);
    b.forageFade = fade;
    draw({b});
    return frame(screen);
  };
  const frame ripe = pixelsOf("berry-blueberry", 0);
  const frame half = pixelsOf("berry-blueberry", 0.5f);
  testsupport::saveShot(screen, tmp.dir, "entity-pass-forage.png");
  const frame picked = pixelsOf("berry-blueberry-picked", 0);
  // Where the two looks differ, the half-way picture lies between them.
  const auto [bx, by] = screenOf(bush.x, bush.y, 0);
  const double s = g->renderScale();
  int between = 0, differing = 0;
  for (double dx = -15; dx <= 15; dx += 1) {
    for (double dy = 3; dy <= 25; dy += 1) {
      const double x = bx + dx * s, y = by - dy * s;
      const rgba a = ripe.at(x, y), b = picked.at(x, y), m = half.at(x, y);
      if (std::abs(a.b - b.b) < 30) continue;
      ++differing;
      const int lo = std::min(a.b, b.b), hi = std::max(a.b, b.b);
      between += m.b > lo + 3 && m.b < hi - 3;
    }
  }
  ASSERT_GT(differing, 10) << "berries show in the ripe look only";
  EXPECT_GT(between, differing * 3 / 4);

  // The fallback: the fern faded is the fern.
  const frame fern = pixelsOf("fern", 0);
  const frame fadedFern = pixelsOf("fern", 0.5f);
  int changed = 0;
  for (double dx = -30; dx <= 30; dx += 2) {
    for (double dy = 0; dy <= 40; dy += 2) {
      changed += fern.at(bx + dx * s, by - dy * s).g != fadedFern.at(bx + dx * s, by - dy * s).g;
    }
  }
  EXPECT_EQ(changed, 0);
  EXPECT_NE(fern.at(bx, by - 5 * s).g, ripe.at(bx, by - 5 * s).g) << "the fern is drawn";
}

}  // namespace
}  // namespace client
