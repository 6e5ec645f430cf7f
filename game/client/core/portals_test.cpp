// Portals and area changes on the sample release: the request online, the offline change
// and its refusals, the notice before the load, the checks before anything is torn down,
// the renderer rebuilt on the artwork it hands over, and the preview's areas living on.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/window_testing.h"
#include "engine/text.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/core/records_testing.h"
#include "game/client/render/renderer.h"
#include "game/client/render/shadow_animation.h"
#include "game/client/screens/ui_testing.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"
#include "tools/testserver/server.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using engine::Key;
using engine::testing::pixelAt;
using testsupport::scratch;

std::shared_ptr<world::Map> sampleArea(std::string_view id) {
  releasetool::installSample();
  auto area = world::LoadArea(id);
  if (!area) throw std::runtime_error(area.error().text());
  return std::make_shared<world::Map>(std::move(*area));
}

const world::Portal& portalOf(const world::Map& area, std::string_view id) {
  auto p = std::ranges::find(area.Portals, id, &world::Portal::ID);
  if (p == area.Portals.end()) throw std::runtime_error("no portal " + std::string(id));
  return *p;
}

// A game in the offline preview of a sample area, driven tick by tick; with a renderer when
// asked (GPU tests).
struct previewGame {
  explicit previewGame(std::string_view areaID, bool renderer = false)
      : g(Options{.preferencesPath = (tmp.dir / "preferences.json").string(), .Preview = true}) {
    EXPECT_TRUE(vorn::Init());  // the notice's font
    g.area = sampleArea(areaID);
    g.mobile3D = std::make_unique<mobile3DRenderer>();
    if (renderer) {
      auto built = newTerrainWithShared(*g.area, true, nullptr, g.renderScale());
      if (!built) throw std::runtime_error(built.error().text());
      g.terrain = std::move(*built);
    }
    g.enterPreview();
  }
  ~previewGame() { g.Close(); }
  base::Status tick() { return g.Update(src.tick()); }
  protocol::Entity& own() { return g.online.entities.front(); }
  // Puts the player at a point, as the movement would.
  void placeAt(double x, double y) {
    own().X = x, own().Y = y;
    g.shown.positions[1] = {x, y};
    g.focus = {x, y};
  }

  scratch tmp{"portals"};
  Game g;
  engine::InputSource src;
};

// ---- online ----------------------------------------------------------------------------------

TEST(Portals, OnlineOneRequestUntilTheAreaArrivesThenAreaReady) {
  releasetool::installSample();
  auto server = testserver::Server::Start({.port = 0, .plain = true});
  ASSERT_TRUE(server);
  scratch tmp("portals-online");
  Game g(Options{.preferencesPath = (tmp.dir / "preferences.json").string()});
  g.area = sampleArea("lantern-woodlands");
  g.mobile3D = std::make_unique<mobile3DRenderer>();
  sessionLimits held;
  held.holdTasks = true;
  credentials dev;
  dev.Action = "dev";
  dev.Name = "Tester";
  auto live = connect({}, (*server)->address(), loginArea{"lantern-woodlands", 1}, dev, held);
  ASSERT_TRUE(live) << live.error().text();
  g.connection = std::move(*live);
  g.online.beginSession(g.connection->id);
  g.online.areaEpoch = 3;
  auto sent = [&] {
    std::vector<protocol::Message> out;
    while (auto m = g.connection->out.tryPop()) out.push_back(std::move(*m));
    return out;
  };
  const world::Portal door = portalOf(*g.area, "cottage-door");

  // Down: refused, and nothing else happens.
  g.online.health.Maximum = 100;
  g.online.health.Current = 0;
  EXPECT_FALSE(g.usePortal(door));
  EXPECT_TRUE(sent().empty());
  g.online.health.Current = 100;
  // No predicted position yet: no portal is near.
  EXPECT_FALSE(g.useNearbyPortal());

  // Pressed twice before the server answers: one request.
  EXPECT_TRUE(g.usePortal(door));
  EXPECT_TRUE(g.usePortal(door));
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Type, "portal");
  EXPECT_EQ(requests[0].PortalID, "cottage-door");
  EXPECT_EQ(requests[0].World, "lantern-woodlands");
  EXPECT_EQ(requests[0].AreaEpoch, 3u);
  EXPECT_TRUE(g.requests.portalPending);

  // The server's area change, loaded once its notice was drawn.
  protocol::Message change;
  change.Type = "area";
  change.World = "cottage";
  change.AssetVersion = 1;
  change.AreaEpoch = 4;
  protocol::Entity self;
  self.ID = g.connection->id;
  self.X = door.Arrival.X, self.Y = door.Arrival.Y;
  change.Entities = {self};
  ASSERT_TRUE(g.handleMessage(change));
  EXPECT_TRUE(g.usePortal(door)) << "pending: handled, nothing sent";
  EXPECT_TRUE(sent().empty());
  ASSERT_TRUE(g.loadPendingArea());
  EXPECT_EQ(g.area->ID, "lantern-woodlands") << "not before the notice";
  g.areaChange.areaNoticeDrawn = true;
  ASSERT_TRUE(g.loadPendingArea());
  EXPECT_EQ(g.area->ID, "cottage");
  EXPECT_FALSE(g.areaChange.pendingArea);
  EXPECT_FALSE(g.requests.portalPending);
  EXPECT_EQ(g.online.areaEpoch, 4u);
  EXPECT_EQ(g.focus, (position{door.Arrival.X, door.Arrival.Y}));
  auto ready = sent();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].Type, "area_ready");
  EXPECT_EQ(ready[0].World, "cottage");
  EXPECT_EQ(ready[0].AreaEpoch, 4u);
  EXPECT_EQ(g.lines.back(), "Entered Woodcutter's Cottage.");
  g.Close();
}

// ---- offline ---------------------------------------------------------------------------------

TEST(Portals, OfflineRefusalsLeaveTheAreaAsItWas) {
  previewGame p("lantern-woodlands");
  Game& g = p.g;
  const world::Portal door = portalOf(*g.area, "cottage-door");
  struct Case {
    const char* name;
    std::function<void(world::Portal&)> change;
    std::string text;
  } cases[] = {
      {"arrival in the pond", [](world::Portal& q) { q.Area = "lantern-woodlands", q.Arrival = {2900, 1700}; },
       "Entrance is blocked"},
      {"arrival outside the area", [](world::Portal& q) { q.Arrival = {-40, 500}; }, "Entrance is blocked"},
      {"arrival in a wall's footprint", [](world::Portal& q) { q.Area = "lantern-woodlands", q.Arrival = {900, 860}; },
       "Entrance is blocked"},
      {"no such area", [](world::Portal& q) { q.Area = "no-such-area"; }, "no-such-area"},
  };
  for (const Case& c : cases) {
    world::Portal q = door;
    c.change(q);
    const protocol::Entity before = p.own();
    EXPECT_TRUE(g.usePortal(q)) << c.name;
    EXPECT_FALSE(g.areaChange.pendingArea) << c.name;
    ASSERT_TRUE(g.ui.errorWindow) << c.name;
    EXPECT_EQ(testsupport::dialogTitle(g), "Unable to enter") << c.name;
    const std::string text = testsupport::dialogText(g);
    EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(g.area->ID, "lantern-woodlands");
    EXPECT_EQ(p.own().X, before.X);
    g.dismissErrorDialog();
  }
  // Down: nothing, not even a dialog.
  g.online.health.Current = 0;
  EXPECT_FALSE(g.usePortal(door));
  EXPECT_FALSE(g.ui.errorWindow);
  EXPECT_FALSE(g.areaChange.pendingArea);
}

TEST(Portals, OfflineChangeCarriesThePlayerAndDisarmsIndoors) {
  previewGame p("lantern-woodlands");
  Game& g = p.g;
  ASSERT_EQ(g.inventory.Weapon(), "woodland-spear");
  p.own().Generation = 2;
  p.own().Activity = "thrust";
  p.own().AnimationTime = 0.3;
  p.own().Automatic = true;
  const world::Portal door = portalOf(*g.area, "cottage-door");
  ASSERT_TRUE(g.usePortal(door));
  ASSERT_TRUE(g.areaChange.pendingArea);
  const protocol::Message& change = *g.areaChange.pendingArea;
  EXPECT_EQ(change.Type, "area");
  EXPECT_EQ(change.World, "cottage");
  EXPECT_EQ(change.AssetVersion, 1);
  EXPECT_EQ(change.AreaEpoch, 1u);
  ASSERT_EQ(change.Entities.size(), 1u);
  const protocol::Entity& e = change.Entities[0];
  EXPECT_EQ(e.ID, 1u);
  EXPECT_EQ((std::pair{e.X, e.Y}), (std::pair{door.Arrival.X, door.Arrival.Y}));
  EXPECT_EQ(e.Generation, 3u);
  EXPECT_EQ(e.Activity, "");
  EXPECT_EQ(e.AnimationTime, 0);
  EXPECT_FALSE(e.Automatic);
  EXPECT_EQ(e.Weapon, "") << "the cottage disarms";
  EXPECT_EQ(change.BodyMap.size(), remains::BodyMapSize);
  EXPECT_FALSE(g.areaChange.areaNoticeDrawn);
  // While it is pending a second use does nothing.
  const protocol::Message first = *g.areaChange.pendingArea;
  EXPECT_TRUE(g.usePortal(portalOf(*g.area, "meadow-trail")));
  EXPECT_EQ(g.areaChange.pendingArea->World, first.World);

  // Outdoors the spear is kept.
  g.areaChange.pendingArea.reset();
  ASSERT_TRUE(g.usePortal(portalOf(*g.area, "meadow-trail")));
  EXPECT_EQ(g.areaChange.pendingArea->Entities[0].Weapon, "woodland-spear");
}

TEST(Portals, AnAreaChangeEndsEveryRecordOfTheOldArea) {
  previewGame p("lantern-woodlands");
  Game& g = p.g;
  ASSERT_TRUE(g.usePortal(portalOf(*g.area, "cottage-door")));
  const protocol::Message change = *g.areaChange.pendingArea;
  testsupport::dirtyFishingInput(g);
  testsupport::dirtyTrade(g);
  testsupport::dirtyRecovery(g);
  testsupport::dirtyShown(g);
  testsupport::dirtyRequests(g);
  g.areaChange.areaNoticeDrawn = true;
  ASSERT_TRUE(g.loadPendingArea());
  ASSERT_EQ(g.area->ID, "cottage");
  EXPECT_EQ(g.fishingInput, fishingInputState{});
  EXPECT_EQ(g.trade, vendorTrade{});
  EXPECT_EQ(g.recovery, bodyRecovery{});
  EXPECT_EQ(g.requests, areaRequests{});
  EXPECT_TRUE(testsupport::areaChangeFresh(g));
  // Only the arrival is shown, where the change put it.
  shownEntities arrived;
  arrived.positions[change.Entities[0].ID] = {change.Entities[0].X, change.Entities[0].Y};
  EXPECT_EQ(g.shown, arrived);
}

TEST(Portals, AChangeTheReleaseCannotSatisfyIsFoundBeforeAnythingIsTornDown) {
  previewGame p("lantern-woodlands");
  Game& g = p.g;
  const world::Portal trail = portalOf(*g.area, "meadow-trail");
  ASSERT_TRUE(g.usePortal(trail));
  const protocol::Message good = *g.areaChange.pendingArea;
  const std::shared_ptr<world::Map> before = g.area;
  struct Case {
    const char* name;
    std::function<void(protocol::Message&)> change;
    std::string error;
  } cases[] = {
      {"two entities", [](protocol::Message& m) { m.Entities.push_back(m.Entities[0]); }, "invalid area transition"},
      {"no entity", [](protocol::Message& m) { m.Entities.clear(); }, "invalid area transition"},
      {"another asset version", [](protocol::Message& m) { m.AssetVersion = 2; }, "invalid area transition"},
  };
  for (const Case& c : cases) {
    protocol::Message m = good;
    c.change(m);
    g.areaChange.pendingArea = m;
    g.areaChange.areaNoticeDrawn = true;
    auto s = g.loadPendingArea();
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), c.error) << c.name;
    EXPECT_EQ(g.area, before) << c.name;
    EXPECT_EQ(g.online.entities.size(), 1u);
    EXPECT_TRUE(g.previewAreas.empty()) << c.name << ": nothing stored either";
  }
  // A change naming no area loads the default one: here the woodlands the preview keeps.
  protocol::Message m = good;
  m.World.clear();
  g.areaChange.pendingArea = m;
  g.areaChange.areaNoticeDrawn = true;
  ASSERT_TRUE(g.loadPendingArea());
  EXPECT_EQ(g.area, before);
  EXPECT_EQ(g.lines.back(), "Entered Lantern Woodlands.");
}

// ---- with the world renderer ----------------------------------------------------------------

using PortalsOnScreen = engine::testing::GpuTest;

// The preview walks east into the trail, shows the notice for one frame, arrives in the
// meadow on a renderer built on the artwork the woodlands' renderer handed over, and walks
// back into woodlands that went on living meanwhile.
TEST_F(PortalsOnScreen, PreviewWalksThroughTheTrailAndBack) {
  auto p = std::make_unique<previewGame>("lantern-woodlands", true);
  Game& g = p->g;
  auto screen = engine::Image::create(1280, 800).value();
  const world::Portal trail = portalOf(*g.area, "meadow-trail");

  // Life in the woodlands before leaving: a picked plant, a rabbit taken.
  world::Object& bush = g.area->ForagePlant(0);
  p->placeAt(bush.X, bush.Y + 30);
  ASSERT_TRUE(g.garden->Harvest(bush.ForageID, bush.X, bush.Y + 30, &g.inventory));
  ASSERT_GT(bush.ForageRemaining, 0);
  const world::Rect everywhere{0, 0, g.area->Width, g.area->Height};
  const auto rabbits = g.wildlife->Nearby(everywhere);
  ASSERT_FALSE(rabbits.empty());
  ASSERT_TRUE(g.wildlife->Remove(rabbits.front().ID));
  const std::size_t animals = g.wildlife->Nearby(everywhere).size();
  const std::shared_ptr<world::Map> woods = g.area;
  characterAnimation* const ranger = g.terrain->animation.get();
  characterAnimation* const rabbit = g.terrain->rabbitAnimation.get();

  // East along the trail until the doorway takes the player.
  p->placeAt(trail.X - 150, trail.Y);
  p->src.keyDown(Key::D);
  for (int i = 0; i < 120 && !g.areaChange.pendingArea; ++i) ASSERT_TRUE(p->tick());
  p->src.keyUp(Key::D);
  ASSERT_TRUE(g.areaChange.pendingArea) << "at " << p->own().X;
  EXPECT_EQ(g.areaChange.pendingArea->World, "hollow-meadow");
  // A tick before the notice was drawn loads nothing.
  ASSERT_TRUE(p->tick());
  EXPECT_EQ(g.area, woods);
  // The notice: the background colour, with the text in the middle.
  g.Draw(screen);
  EXPECT_TRUE(g.areaChange.areaNoticeDrawn);
  testsupport::saveShot(screen, p->tmp.dir, "area-notice.png");
  EXPECT_EQ(pixelAt(screen, 5, 5), (engine::Color{17, 22, 22, 255}));
  int lit = 0;
  for (int x = 540; x < 740; x += 2) lit += pixelAt(screen, x, 400).r > 120 ? 1 : 0;
  EXPECT_GT(lit, 5) << "the notice's text";
  ASSERT_TRUE(p->tick());
  ASSERT_EQ(g.area->ID, "hollow-meadow");
  EXPECT_FALSE(g.areaChange.pendingArea);
  EXPECT_EQ(g.lines.back(), "Entered Hollow Meadow.");
  const world::Portal back = portalOf(*g.area, "woodland-trail");
  EXPECT_EQ((std::pair{p->own().X, p->own().Y}), (std::pair{trail.Arrival.X, trail.Arrival.Y}));
  EXPECT_EQ(g.online.areaEpoch, 1u);
  // The shared artwork moved over; the area's own was made afresh.
  EXPECT_EQ(g.terrain->animation.get(), ranger);
  EXPECT_EQ(g.terrain->rabbitAnimation.get(), rabbit);
  EXPECT_TRUE(g.terrain->compactShader && g.terrain->shader && g.terrain->plainTerrainShader);
  EXPECT_FALSE(g.terrain->sprites.contains("stall-produce"));
  EXPECT_TRUE(g.terrain->sprites.contains("berry-blueberry-picked"));
  EXPECT_EQ(g.previewAreas.count("lantern-woodlands"), 1u);

  // The meadow as the player sees it: grass under the player's feet, the pool's water.
  ASSERT_TRUE(p->tick());
  g.Draw(screen);
  testsupport::saveShot(screen, p->tmp.dir, "meadow-arrival.png");
  const position feet = project(p->own().X + 60, p->own().Y, 0, g.camera, g.renderScale());
  const engine::Color grass = pixelAt(screen, static_cast<int>(feet.X), static_cast<int>(feet.Y));
  EXPECT_GT(grass.g, grass.r);
  EXPECT_GT(grass.g, grass.b);

  // Away for two seconds; the woodlands' plant regrows meanwhile, the rabbit stays taken.
  const double remaining = bush.ForageRemaining;
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(p->tick());
  EXPECT_NEAR(bush.ForageRemaining, remaining - 2.0, 1e-6) << "the kept garden regrows in the background";

  // West through the trail back.
  p->placeAt(back.X + 150, back.Y);
  p->src.keyDown(Key::A);
  for (int i = 0; i < 120 && !g.areaChange.pendingArea; ++i) ASSERT_TRUE(p->tick());
  p->src.keyUp(Key::A);
  ASSERT_TRUE(g.areaChange.pendingArea);
  g.Draw(screen);
  ASSERT_TRUE(p->tick());
  ASSERT_EQ(g.area, woods) << "the kept woodlands, not a fresh load";
  EXPECT_EQ(g.lines.back(), "Entered Lantern Woodlands.");
  EXPECT_EQ(g.online.areaEpoch, 2u);
  EXPECT_GT(bush.ForageRemaining, 0);
  EXPECT_LT(bush.ForageRemaining, remaining - 2);
  EXPECT_EQ(g.wildlife->Nearby(everywhere).size(), animals) << "the rabbit is still gone";
  EXPECT_EQ(g.previewAreas.size(), 2u);
  EXPECT_EQ(g.terrain->animation.get(), ranger);

  screen.dispose();
  p.reset();
  engine::clearGlyphCache();
}

}  // namespace
}  // namespace client
