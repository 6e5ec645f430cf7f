// The interact key's order of choice, berry picking online and offline, the crossfade of a
// regrown plant and talking to residents.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/screens/ui_testing.h"
#include "game/world/world_testing.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

using testsupport::scratch;

// The test area (a berry plant at (2200, 2000), a stall at (2600, 2600), a portal at
// (3000, 3000), Mira at (1800, 1800) with her talk point at (1800, 1900)), with a second
// plant beside the portal and a second resident beside the stall.
std::shared_ptr<world::Map> testArea() {
  // The copy of Objects[2] keeps every other field and gets its own ForageID, 60 units below the
  // portal at (3000, 3000). The tests read it as ForagePlant(1).
  world::Definition d = world::testing::validDefinition();
  world::Object doorBush = d.Objects[2];
  doorBush.ForageID = "bush-door";
  doorBush.X = 3000;
  doorBush.Y = 3060;
  d.Objects.push_back(doorBush);
  // The clerk copies Mira but has no talk point and stands 120 below the stall. At (2600, 2660)
  // the vendor check runs before talkToResident, which the vendor row relies on.
  world::Resident clerk = d.Residents[0];
  clerk.ID = "clerk";
  clerk.Name = "Clerk";
  clerk.X = 2600;
  clerk.Y = 2720;
  clerk.TalkPoint.reset();
  clerk.Dialogue = "Next, please.";
  d.Residents.push_back(clerk);
  return std::make_shared<world::Map>(world::testing::mapOf(d));
}

// A game in the offline preview over the test area; the own entity stands where `at` puts it.
struct previewGame {
  // tmp is declared before g, so it is constructed first. The lambda reads tmp.dir while building
  // g's Options, and would see an unbuilt member if the order were swapped.
  previewGame() : g([&] {
    Options o;
    o.Preview = true;
    o.preferencesPath = (tmp.dir / "preferences.json").string();
    return o;
  }()) {
    // The area and UI exist before enterPreview, which fills online.entities; own() reads its
    // front.
    g.area = testArea();
    g.makeUI();
    g.enterPreview();
  }
  protocol::Entity& own() { return g.online.entities.front(); }
  // Moves the entity and its shown position together, so both agree on where the player stands.
  void at(double x, double y) {
    own().X = x;
    own().Y = y;
    g.shown.positions[own().ID] = {x, y};
  }
  std::string lastLine() const { return g.lines.empty() ? std::string() : g.lines.back(); }
  // The new rod's ID is one above the largest held, so Equip finds a unique item. A failed ASSERT
  // here only leaves this helper, not the calling test.
  void holdRod() {
    std::uint64_t id = 0;
    for (const items::Item& item : g.inventory.Items) id = std::max(id, item.ID);
    g.inventory.Items.push_back({"", id + 1, "fishing-rod", 1});
    ASSERT_TRUE(g.inventory.Equip(id + 1));
    ASSERT_EQ(g.inventory.Weapon(), "fishing-rod");
  }
  // Sums stack counts, so one stack of 3 counts as 3.
  std::size_t count(std::string_view kind) const {
    std::size_t n = 0;
    for (const items::Item& item : g.inventory.Items) {
      if (item.Kind == kind) n += item.Count;
    }
    return n;
  }
  scratch tmp{"interaction"};
  Game g;
};

// ---- the order of choice ---------------------------------------------------------------------

TEST(Interact, TakesTheFirstThingThatAppliesHere) {
  struct row {
    const char* name;
    double x, y;
    std::function<void(previewGame&)> setup;
    std::function<void(previewGame&)> check;
  };
  // Each row places the player, runs its setup and presses interact once. Its check confirms which
  // branch of the order of choice won, for example the portal row checks that the plant beside it
  // is still ripe.
  const row rows[] = {
      {"a portal before a berry plant", 3000, 3030, {},
       [](previewGame& p) {
         EXPECT_EQ(p.count("blueberry"), 0u);
         EXPECT_EQ(p.g.area->ForagePlant(1).ForageRemaining, 0);
       }},
      {"the own body before a vendor", 2600, 2660,
       [](previewGame& p) {
         ASSERT_TRUE(p.g.remains.Leave(p.g.area->ID, remains::View{.X = 2600, .Y = 2670}, p.g.inventory));
         p.g.online.bodies = p.g.remains.Nearby(*p.g.area, 2600, 2660);
       },
       [](previewGame& p) {
         EXPECT_FALSE(isOpen(p.g.ui.vendorWindow));
         EXPECT_EQ(p.lastLine(), "Recovered your items.");
         EXPECT_TRUE(p.g.online.bodies.empty());
       }},
      {"a vendor before a resident", 2600, 2660, {},
       [](previewGame& p) {
         EXPECT_TRUE(isOpen(p.g.ui.vendorWindow));
         EXPECT_NE(p.lastLine(), "Clerk: Next, please.");
       }},
      {"an open vendor window closes anywhere", 1000, 3000,
       [](previewGame& p) { p.g.ui.vendorWindow->MarkOpen(); },
       [](previewGame& p) { EXPECT_FALSE(isOpen(p.g.ui.vendorWindow)); }},
      {"a resident talks", 1800, 1900, {},
       [](previewGame& p) {
         EXPECT_EQ(p.lastLine(), "Mira: Fine weather.");
         ASSERT_FALSE(p.g.speech.empty());
         EXPECT_EQ(p.g.speech.back().resident, "mira");
         EXPECT_EQ(p.g.speech.back().value, "Fine weather.");
       }},
      {"the rod with no plant in reach charges a cast where there is no water", 1000, 3000,
       [](previewGame& p) { p.holdRod(); },
       [](previewGame& p) {
         EXPECT_FALSE(p.g.fishingInput.fishingAvailable);
         EXPECT_TRUE(p.g.fishingInput.fishingCharging);
       }},
      {"the rod with a plant in reach and no water picks", 2200, 2030,
       [](previewGame& p) { p.holdRod(); },
       [](previewGame& p) {
         EXPECT_FALSE(p.g.fishingInput.fishingCharging);
         EXPECT_EQ(p.count("blueberry"), 1u);
       }},
      {"the rod where water is ahead charges even beside a plant", 2200, 2030,
       [](previewGame& p) {
         p.holdRod();
         p.g.fishingInput.fishingAvailable = true;
       },
       [](previewGame& p) {
         EXPECT_TRUE(p.g.fishingInput.fishingCharging);
         EXPECT_EQ(p.count("blueberry"), 0u);
       }},
      {"nothing in reach does nothing", 1000, 3000, {},
       [](previewGame& p) {
         EXPECT_FALSE(p.g.fishingInput.fishingCharging);
         EXPECT_FALSE(isOpen(p.g.ui.vendorWindow));
       }},
      {"nothing while down", 2200, 2030,
       [](previewGame& p) { p.g.acceptHealth({0, 100}); },
       [](previewGame& p) { EXPECT_EQ(p.count("blueberry"), 0u); }},
      {"nothing while a text input holds the keys", 2200, 2030,
       [](previewGame& p) { p.g.openChat(); },
       [](previewGame& p) { EXPECT_EQ(p.count("blueberry"), 0u); }},
  };
  // Each row gets a fresh previewGame, so no pick, window or body carries over between rows.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    previewGame p;
    p.at(r.x, r.y);
    if (r.setup) r.setup(p);
    const std::size_t lines = p.g.lines.size();
    p.g.interact();
    r.check(p);
    // Rows named "nothing…" must also add no chat line, which catches a branch that only reports.
    if (std::string_view(r.name).starts_with("nothing")) {
      EXPECT_EQ(p.g.lines.size(), lines);
    }
  }
}

// ---- berries offline ----------------------------------------------------------------------------

TEST(Berries, OfflinePickingRegrowthAndTheCrossfade) {
  previewGame p;
  p.at(2200, 2030);
  // One tick of updateForage publishes the plant in reach before the first press.
  p.g.updateForage(1.0 / 60);
  EXPECT_EQ(p.g.requests.nearbyPlantID, "bush-1");

  p.g.interact();
  EXPECT_EQ(p.lastLine(), "Picked Blueberries \u00d71 (1c value).");
  EXPECT_EQ(p.count("blueberry"), 1u);
  world::Object& bush = p.g.area->ForagePlant(0);
  EXPECT_EQ(bush.ForageRemaining, forage::RegrowSeconds);
  // Picking starts the regrowth clock and lists plant 0 once with a full 3-second fade.
  EXPECT_EQ(bush.ForageFadeRemaining, 3);
  EXPECT_EQ(p.g.online.forageFades, (std::vector<std::size_t>{0}));

  // A second press while it regrows: the chat says so, nothing is picked.
  p.g.interact();
  EXPECT_EQ(p.lastLine(), "Those berries are still regrowing.");
  EXPECT_EQ(p.count("blueberry"), 1u);

  // The fade clock waits while the plant regrows (59 s), then runs 3 s once it is ripe.
  for (int i = 0; i < 59 * 60; ++i) p.g.updateForage(1.0 / 60);
  EXPECT_GT(bush.ForageRemaining, 0);
  EXPECT_EQ(bush.ForageFadeRemaining, 3);
  // 61 more ticks pass the end of regrowth. The fade has then run less than a tenth of a second,
  // so it lies between 2.9 and 3.
  for (int i = 0; i < 61; ++i) p.g.updateForage(1.0 / 60);
  EXPECT_EQ(bush.ForageRemaining, 0);
  EXPECT_GT(bush.ForageFadeRemaining, 2.9);
  EXPECT_LT(bush.ForageFadeRemaining, 3);
  // 180 ticks of 1/60 s add up to 3 s. The clamp to zero in advanceForageFades makes the clock
  // exactly 0 despite rounding, and the finished plant leaves the list.
  for (int i = 0; i < 3 * 60; ++i) p.g.updateForage(1.0 / 60);
  EXPECT_EQ(bush.ForageFadeRemaining, 0);
  EXPECT_TRUE(p.g.online.forageFades.empty());

  // Out of reach: no plant named.
  p.at(1000, 3000);
  p.g.updateForage(1.0 / 60);
  EXPECT_EQ(p.g.requests.nearbyPlantID, "");
}

TEST(Berries, AFullPackIsRefusedInTheChatAndADialog) {
  previewGame p;
  p.at(2200, 2030);
  // A blueberry stack that cannot grow.
  std::uint64_t id = 0;
  for (const items::Item& item : p.g.inventory.Items) id = std::max(id, item.ID);
  // A stack at the largest uint64 count cannot take one more berry, so Harvest fails.
  p.g.inventory.Items.push_back({"", id + 1, "blueberry", std::numeric_limits<std::uint64_t>::max()});
  const items::Inventory before = p.g.inventory;
  p.g.interact();
  ASSERT_TRUE(p.g.ui.errorWindow);
  EXPECT_EQ(testsupport::dialogTitle(p.g), "Unable to complete action");
  EXPECT_EQ(p.lastLine(), testsupport::dialogText(p.g));
  // The failed pick leaves the inventory as it was, does not start regrowth and tracks no fade,
  // because trackForageFade runs only after a successful harvest.
  EXPECT_EQ(p.g.inventory, before);
  EXPECT_EQ(p.g.area->ForagePlant(0).ForageRemaining, 0);
  EXPECT_TRUE(p.g.online.forageFades.empty());
}

TEST(Berries, FadeBookkeeping) {
  previewGame p;
  world::Map& a = *p.g.area;
  world::Object& first = a.ForagePlant(0);
  world::Object& second = a.ForagePlant(1);

  // Tracked twice while its fade runs: listed once, the clock back at 3.
  p.g.trackForageFade(first);
  first.ForageFadeRemaining = 1.5;
  p.g.trackForageFade(first);
  p.g.trackForageFade(second);
  EXPECT_EQ(p.g.online.forageFades, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(first.ForageFadeRemaining, 3);

  // A zero, negative or non-finite step changes no clock.
  for (double dt : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    p.g.advanceForageFades(dt);
    EXPECT_EQ(first.ForageFadeRemaining, 3) << dt;
    EXPECT_EQ(second.ForageFadeRemaining, 3) << dt;
  }

  // The first finishes (the last entry moves into its place and still runs this step).
  first.ForageFadeRemaining = 0.5;
  p.g.advanceForageFades(1);
  EXPECT_EQ(first.ForageFadeRemaining, 0);
  EXPECT_EQ(second.ForageFadeRemaining, 2);
  EXPECT_EQ(p.g.online.forageFades, (std::vector<std::size_t>{1}));

  // A number that names no plant of this area (left from another area) is dropped.
  p.g.online.forageFades.push_back(7);
  p.g.advanceForageFades(0.5);
  EXPECT_EQ(p.g.online.forageFades, (std::vector<std::size_t>{1}));
  EXPECT_EQ(second.ForageFadeRemaining, 1.5);

  // A reset stops every fade.
  p.g.resetForageFades();
  EXPECT_EQ(second.ForageFadeRemaining, 0);
  EXPECT_TRUE(p.g.online.forageFades.empty());
}

TEST(Berries, LabelsOfEachKindRipeAndRegrowing) {
  struct row {
    const char* asset;
    bool regrowing;
    const char* label;
  };
  // Ripe plants show the pick prompt, regrowing plants show a dot and "Regrowing", for each berry
  // kind.
  for (const row& r : {
           row{"berry-blueberry", false, "Blueberries [E] Pick"},
           row{"berry-blueberry", true, "Blueberries \u00b7 Regrowing"},
           row{"berry-raspberry", false, "Raspberries [E] Pick"},
           row{"berry-blackberry", true, "Blackberries \u00b7 Regrowing"},
       }) {
    EXPECT_EQ(forageLabel(r.asset, r.regrowing), r.label) << r.asset;
  }
}

// ---- berries online --------------------------------------------------------------------------

TEST(Berries, OnlineOneHarvestRequestUntilItsReply) {
  scratch tmp("interaction-online");
  Options o;
  o.preferencesPath = (tmp.dir / "preferences.json").string();
  Game g(o);
  g.area = testArea();
  g.makeUI();
  // Port 0 lets the test server take any free port.
  auto server = testserver::Server::Start({.port = 0, .plain = true});
  ASSERT_TRUE(server);
  sessionLimits held;
  held.holdTasks = true;
  credentials dev;
  dev.Action = "dev";
  dev.Name = "Tester";
  auto live = connect({}, (*server)->address(), loginArea{"test-area", 1}, dev, held);
  ASSERT_TRUE(live) << live.error().text();
  g.connection = std::move(*live);
  g.online.beginSession(g.connection->id);
  // The login window is closed because interact returns early while it is open.
  g.ui.login->Close();

  // No predicted position yet: no plant in reach, nothing sent.
  g.interact();
  EXPECT_FALSE(g.connection->out.tryPop());

  g.online.prediction.initialized = true;
  g.online.prediction.position = {2200, 2030};
  // The second press finds harvestPending set and sends nothing, so one message waits in the
  // queue.
  g.interact();
  g.interact();
  auto sent = g.connection->out.tryPop();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->Type, "harvest");
  EXPECT_EQ(sent->PlantID, "bush-1");
  EXPECT_FALSE(g.connection->out.tryPop());  // the second press waited for the reply
  EXPECT_TRUE(g.requests.harvestPending);

  protocol::Message reply;
  reply.Type = "harvest";
  reply.Text = "Picked Blueberries \u00d71 (1c value).";
  // The harvest reply clears the pending flag and posts its text to chat, so the next press sends
  // again.
  EXPECT_FALSE(g.handleMessage(reply));
  EXPECT_FALSE(g.requests.harvestPending);
  EXPECT_EQ(g.lines.back(), reply.Text);
  g.interact();
  ASSERT_TRUE(g.connection->out.tryPop());
}

}  // namespace
}  // namespace client
