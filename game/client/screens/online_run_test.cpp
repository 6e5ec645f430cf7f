// A new player's path online: the real client on the sample release against the loopback
// test server over TLS (its own authority) with one datagram in ten lost and two parity
// shards. The player creates an account and a character in the login window, walks, chats,
// picks berries and sells them (one stack, then everything after the review), buys a rod,
// equips it, fishes, hunts a rabbit, falls and recovers the body, takes the trail to
// another area, logs out, and after a restart logs in again under the remembered name.
// After each step the server's record of the player and the client's view of it agree, and
// no acknowledged input finds the prediction elsewhere than the server put the player.
//
// The game is ticked no faster than real time (the server's clock) and drawn only for the
// clicks of the login window and a few screenshots. Every wait is a condition with a
// generous deadline. The places of the sample area lie far apart over the server's open
// meadow, so the player is carried between them like a teleport; the walk itself runs over
// ground where the client's area and the meadow agree, away from the animals.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "engine/window_testing.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/core/startup.h"
#include "game/client/render/fishing_rod.h"
#include "game/client/render/render_scale.h"
#include "game/client/screens/sample_run_testing.h"
#include "game/client/screens/ui_testing.h"
#include "game/netcode/input.h"
#include "tools/testserver/server.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using engine::Key;
using engine::MouseButton;

constexpr std::string_view playerName = "wanderer_7";  // as the server and login.json keep it
constexpr std::string_view typedName = "Wanderer_7";   // as the player types it
constexpr std::string_view secret = "correct horse battery";

// A difference between the server's view of the player and the prediction made for the
// input the server acknowledged.
struct correction {
  std::uint64_t ack = 0;
  position predicted, reported;
};

class OnlineRun : public testsupport::clientRun {
 protected:
  void SetUp() override {
    clientRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto started = testserver::Server::Start({.port = 0, .fecParity = 2, .loss = 10, .copper = 40});
    ASSERT_TRUE(started) << started.error().text();
    server = std::move(*started);
  }
  void TearDown() override {
    stopClient();  // the session ends before the server does
    server.reset();
    clientRun::TearDown();
  }

  // Starts the client as a player would: TLS trusting the server's authority, the name
  // remembered in the test's folder. Returns once the start-up screen handed over.
  void startClient() {
    Options o{.AssetDirectory = testsupport::sampleReleaseFolder().string(), .Mute = true};
    o.Address = server->address();
    o.TLS = true;
    o.TLSCA = server->caFile();
    o.loginStatePath = (tmp.dir / "login.json").string();
    ASSERT_NO_FATAL_FAILURE(startGame(std::move(o)));
    session_ = nullptr;
  }
  void stopClient() {
    if (startup) startup->Close();
    startup.reset();
  }

  // One tick, no faster than real time (the server's clock); then what the tick changed in
  // the prediction is noted.
  void step() {
    const auto now = std::chrono::steady_clock::now();
    pace += 16667us;
    if (pace > now) {
      std::this_thread::sleep_until(pace);
    } else if (now - pace > 100ms) {
      pace = now;  // a slow machine does not catch up in a burst
    }
    ASSERT_TRUE(tick());
    observe();
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }
  // Steps until the condition holds; false (with a failure naming what was awaited) when
  // the deadline passes first.
  bool until(const std::function<bool()>& cond, std::string_view what, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting for " << what;
        return false;
      }
      step();
      if (HasFatalFailure()) return false;
    }
    return true;
  }
  // A press of the key, held for one step.
  void hit(Key k) {
    src.keyDown(k);
    step();
    src.keyUp(k);
    step();
  }
  // Clicks into a field and types the text.
  void type(const vorn::ItemRef& field, std::string_view text) {
    ASSERT_NO_FATAL_FAILURE(click(field));
    ASSERT_EQ(vorn::FocusedTextInput(), field);
    src.typeText(text);
    step();
  }

  // ---- The server's view and the client's ----

  std::uint64_t playerID() { return game().connection ? game().connection->id : 0; }
  testserver::PlayerView serverView() {
    auto v = server->playerView(playerID());
    EXPECT_TRUE(v) << "the server does not know player " << playerID();
    return v.value_or(testserver::PlayerView{});
  }
  const protocol::Entity* reportedSelf() {
    for (const protocol::Entity& e : game().online.entities) {
      if (e.ID == playerID()) return &e;
    }
    return nullptr;
  }
  // Stands still until the server has applied every input made so far and a snapshot
  // after them arrived; then the prediction, the last snapshot and the server agree.
  void settle() {
    const std::uint64_t made = game().online.prediction.seq;
    ASSERT_TRUE(until([&] { return game().online.prediction.ack >= made; }, "the inputs' acknowledgement"));
    const testserver::PlayerView v = serverView();
    const position predicted = game().online.prediction.position;
    EXPECT_EQ(predicted.X, v.x);
    EXPECT_EQ(predicted.Y, v.y);
    ASSERT_NE(reportedSelf(), nullptr);
    EXPECT_EQ(reportedSelf()->X, v.x);
    EXPECT_EQ(reportedSelf()->Y, v.y);
  }
  // The pack, the purse and the weapon as the server keeps them and as the client shows them.
  void samePack() {
    const testserver::PlayerView v = serverView();
    EXPECT_EQ(game().inventory, v.inventory) << "copper " << game().inventory.Copper << " / " << v.inventory.Copper;
  }
  // Carries the player to a point, like a teleport, and waits until the client stands there.
  void carry(double x, double y) {
    ASSERT_TRUE(game().area->Walkable(x, y)) << x << "," << y;
    checkFrom = UINT64_MAX;  // the inputs on the way were predicted at the old place
    server->place(playerID(), x, y);
    ASSERT_TRUE(until(
        [&] {
          const prediction& p = game().online.prediction;
          return p.position.X == x && p.position.Y == y && reportedSelf() && reportedSelf()->X == x &&
                 reportedSelf()->Y == y;
        },
        "the carried player's arrival"));
    checkFrom = game().online.prediction.seq + 1;
  }
  // Carries the player beside a stand of the merchant and opens its window with E; `vendorID`
  // names the stand.
  void openMerchant(std::string_view merchant, std::string& vendorID) {
    const world::Point at = besideMerchant(merchant, vendorID);
    ASSERT_NO_FATAL_FAILURE(carry(at.X, at.Y));
    ASSERT_TRUE(until([&] { return game().trade.nearbyVendorID == vendorID; }, "the stand in reach"));
    hit(Key::E);
    ASSERT_TRUE(game().vendorOpen());
  }
  // A walkable point within reach of a stand of the merchant, with no portal, plant or
  // resident in reach.
  world::Point besideMerchant(std::string_view merchant, std::string& vendorID) {
    const world::Map& area = *game().area;
    for (const world::Object& v : area.Vendors) {
      if (v.VendorKind.Kind != merchant) continue;
      for (double r = 40; r <= 120; r += 8) {
        for (int j = 0; j < 16; ++j) {
          const double a = j * 0.39269908169872414;
          const world::Point q{v.X + std::cos(a) * r, v.Y + std::sin(a) * r};
          if (!area.Walkable(q.X, q.Y) || !area.VendorInReach(v.VendorID, q.X, q.Y)) continue;
          if (area.PortalInReach("", q.X, q.Y) || area.ResidentInReach(q.X, q.Y)) continue;
          vendorID = v.VendorID;
          return q;
        }
      }
    }
    ADD_FAILURE() << "no place beside a " << merchant << " stand";
    return {};
  }
  // A walkable point within reach of a ripe berry plant and of nothing else.
  std::optional<world::Point> besideRipePlant(std::string& plantID) {
    const world::Map& area = *game().area;
    for (std::size_t k = 0; k < area.ForagePlants.size(); ++k) {
      const world::Object& plant = game().area->ForagePlant(k);
      if (plant.ForageRemaining > 0) continue;
      for (double r = 24; r <= 64; r += 8) {
        for (int j = 0; j < 16; ++j) {
          const double a = j * 0.39269908169872414;
          const world::Point q{plant.X + std::cos(a) * r, plant.Y + std::sin(a) * r};
          if (!area.Walkable(q.X, q.Y) || area.ForageInReach("", q.X, q.Y) != &plant) continue;
          if (area.VendorInReach("", q.X, q.Y) || area.PortalInReach("", q.X, q.Y) || area.ResidentInReach(q.X, q.Y)) {
            continue;
          }
          plantID = plant.ForageID;
          return q;
        }
      }
    }
    return std::nullopt;
  }

  std::unique_ptr<testserver::Server> server;
  std::chrono::steady_clock::time_point pace = std::chrono::steady_clock::now();

  // The prediction's record: where the player was predicted after each input, the
  // snapshots compared with it from input `checkFrom` on, and the corrections found.
  std::map<std::uint64_t, position> predicted;
  std::uint64_t lastSeq = 0, lastSnapshot = 0, checkFrom = 1;
  int compared = 0;
  std::vector<correction> corrections;
  int lostInputs = 0;  // differences explained by inputs that never reached the server

 private:
  void observe() {
    Game& g = game();
    if (g.connection.get() != session_) {  // a new session numbers its inputs from 1
      session_ = g.connection.get();
      predicted.clear();
      lastSeq = lastSnapshot = generation_ = epoch_ = 0;
      checkFrom = 1;
    }
    if (!g.connection || !g.online.prediction.initialized) return;
    const prediction& p = g.online.prediction;
    // A new life (a return) or a new area (a portal) numbers the inputs on from the
    // acknowledged one: what was predicted before it is not compared.
    if (p.generation != generation_ || g.online.areaEpoch != epoch_) {
      generation_ = p.generation;
      epoch_ = g.online.areaEpoch;
      predicted.clear();
      lastSeq = p.seq;
      if (checkFrom != UINT64_MAX) checkFrom = p.seq + 1;
    }
    if (p.seq != lastSeq) {
      predicted[p.seq] = p.position;
      lastSeq = p.seq;
    }
    if (g.online.snapshotTick == lastSnapshot) return;
    lastSnapshot = g.online.snapshotTick;
    const protocol::Entity* me = reportedSelf();
    if (me == nullptr || p.ack < checkFrom || !predicted.contains(p.ack)) return;
    ++compared;
    const position reported{me->X, me->Y};
    if (predicted[p.ack] != reported && !inputLost(p.ack)) corrections.push_back({p.ack, predicted[p.ack], reported});
  }
  // Whether an input from `checkFrom` up to `ack` never reached the server: each goes up in
  // four batches, but a batch not yet sent is replaced by a newer one, so a datagram writer
  // kept from running for a while on a loaded machine loses inputs, and the server then
  // rightly ends elsewhere.
  bool inputLost(std::uint64_t ack) {
    std::set<std::uint64_t> got;
    for (const testserver::ReceivedBatch& b : server->batches()) {
      if (b.player != playerID()) continue;
      for (const netcode::Input& in : b.inputs) got.insert(in.Seq);
    }
    for (std::uint64_t seq = checkFrom; seq <= ack; ++seq) {
      if (!got.contains(seq)) {
        ++lostInputs;
        return true;
      }
    }
    return false;
  }
  const session* session_ = nullptr;
  std::uint64_t generation_ = 0, epoch_ = 0;
};

// Whether a walk from (x, y) ends in the same places, step by step, on the client's area
// and on the server's meadow, and gets anywhere.
bool sameWalk(const world::Map& area, double x, double y, const std::vector<netcode::Input>& steps) {
  double sx = x, sy = y;
  int facing = 0;
  const double x0 = x, y0 = y;
  for (const netcode::Input& in : steps) {
    const netcode::Moved moved = netcode::StepThrust(area, in, x, y, {}, nullptr, "");
    x = moved.X;
    y = moved.Y;
    testserver::applyInput(sx, sy, facing, in);
    if (x != sx || y != sy) return false;
  }
  return x != x0 && y != y0;
}

TEST_F(OnlineRun, ANewPlayersPath) {
  ASSERT_NO_FATAL_FAILURE(startClient());
  Game& g = game();
  ASSERT_TRUE(g.loginOpen());
  EXPECT_EQ(g.ui.login->Title, "Login");
  EXPECT_EQ(Game::fieldText(g.username), "") << "nothing remembered yet";

  // 1. Create an account: the form, a look, the button.
  ASSERT_NO_FATAL_FAILURE(click(g.registerButton));
  ASSERT_TRUE(g.registeringAccount);
  EXPECT_EQ(g.ui.login->Title, "Create account");
  ASSERT_NO_FATAL_FAILURE(type(g.username, typedName));
  ASSERT_NO_FATAL_FAILURE(type(g.password, secret));
  ASSERT_NO_FATAL_FAILURE(type(g.confirmPassword, secret));
  ASSERT_NO_FATAL_FAILURE(click(g.panels.nextAppearance));
  ASSERT_NO_FATAL_FAILURE(click(g.skinSwatches[2]));
  ASSERT_NO_FATAL_FAILURE(click(g.hairSwatches[5]));
  const appearance::State look{.Model = 1, .Skin = 2, .Hair = 5};
  EXPECT_EQ(g.creationAppearance, look);
  shot("creation.png");
  {
    // The portrait shows a figure on its dark ground: a good share of its middle column
    // differs from the ground.
    const vorn::intRect r = g.panels.creationPortrait->DrawRect.getRectangle();
    const engine::Color ground = engine::testing::pixelAt(screen, r.X0 + 2, r.Y0 + 2);
    EXPECT_LT(std::max({ground.r, ground.g, ground.b}), 50);
    int figure = 0;
    for (int y = r.Y0; y < r.Y1; ++y) figure += engine::testing::pixelAt(screen, (r.X0 + r.X1) / 2, y) != ground;
    EXPECT_GT(figure, 40) << "of " << r.Y1 - r.Y0;
  }
  ASSERT_NO_FATAL_FAILURE(click(g.connectButton));
  ASSERT_TRUE(until([&] { return g.connection && g.online.prediction.initialized; }, "the first login"));

  const std::vector<protocol::Message> hellos = server->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].Action, "register");
  EXPECT_EQ(hellos[0].Username, typedName);
  EXPECT_EQ(hellos[0].Password, secret);
  EXPECT_EQ(hellos[0].Appearance, look);
  {
    const testserver::PlayerView v = serverView();
    EXPECT_EQ(v.name, playerName);
    EXPECT_EQ(v.world, "lantern-woodlands");
    EXPECT_EQ(v.appearance, look);
    EXPECT_EQ(g.connection->playerName, playerName);
    ASSERT_NE(reportedSelf(), nullptr);
    EXPECT_EQ(reportedSelf()->Appearance, look);
    EXPECT_EQ(reportedSelf()->Asset, "wizard") << "the figure of the look";
    EXPECT_EQ(reportedSelf()->Name, playerName);
  }
  EXPECT_FALSE(g.loginOpen());
  EXPECT_EQ(Game::fieldText(g.password), "") << "the password is not kept in the form";
  EXPECT_EQ(testsupport::slurp(tmp.dir / "login.json"), R"({"player_name":"wanderer_7"})");
  samePack();
  EXPECT_EQ(g.inventory.Copper, 40u);

  // 2. Walk east, south-east and south on ground where both sides move alike; no
  // prediction is corrected on the way.
  std::vector<netcode::Input> plan;
  for (int i = 0; i < 240; ++i) {
    netcode::Input in;
    in.DX = i < 160 ? 1 : 0;
    in.DY = i >= 80 ? 1 : 0;
    plan.push_back(in);
  }
  // Far from the animals too: they are bodies the walk would push against.
  const std::vector<protocol::Entity> animals = server->wildlife("lantern-woodlands");
  const auto clear = [&](double x, double y) {
    return std::ranges::none_of(animals, [&](const protocol::Entity& e) {
      return e.X > x - 500 && e.X < x + 1200 && e.Y > y - 500 && e.Y < y + 1200;
    });
  };
  std::optional<world::Point> from;
  for (double y = 600; y < 3600 && !from; y += 200) {
    for (double x = 600; x < 3600 && !from; x += 200) {
      if (g.area->Walkable(x, y) && clear(x, y) && sameWalk(*g.area, x, y, plan)) from = world::Point{x, y};
    }
  }
  ASSERT_TRUE(from) << "no open ground for the walk";
  ASSERT_NO_FATAL_FAILURE(carry(from->X, from->Y));
  const int comparedBefore = compared;
  const std::uint64_t walkFrom = g.online.prediction.seq + 1;
  src.keyDown(Key::D);
  steps(80);
  src.keyDown(Key::S);
  steps(80);
  src.keyUp(Key::D);
  steps(80);
  src.keyUp(Key::S);
  const std::uint64_t walkTo = g.online.prediction.seq;
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_GE(walkTo - walkFrom + 1, 240u);
  EXPECT_GE(compared - comparedBefore, 20) << "snapshots compared with the prediction while walking";
  EXPECT_TRUE(corrections.empty()) << corrections.size() << " corrections, the first at input "
                                   << corrections.front().ack << " (" << lostInputs << " explained by lost inputs)";
  {
    const testserver::PlayerView v = serverView();
    EXPECT_GT(v.x, from->X + 500);
    EXPECT_GT(v.y, from->Y + 500);
    EXPECT_EQ(v.facing, 0) << "the last steps went south";
  }

  // 3. Chat: Enter opens the input, Enter sends; the server's echo reaches the log.
  hit(Key::Enter);
  ASSERT_EQ(vorn::FocusedTextInput(), g.chat);
  src.typeText("Hello from the woods");
  step();
  hit(Key::Enter);
  const std::string echo = std::string(playerName) + ": Hello from the woods";
  ASSERT_TRUE(until([&] { return std::ranges::find(g.lines, echo) != g.lines.end(); }, "the chat echo"));

  // 4. Pick berries: beside a ripe plant with nothing else in reach, the interact key. The
  // server's snapshots list the plant as picked, and the client shows it regrowing.
  const auto pickBerries = [&] {
    std::string plantID;
    const std::optional<world::Point> bush = besideRipePlant(plantID);
    ASSERT_TRUE(bush) << "no ripe berry plant to stand beside";
    ASSERT_NO_FATAL_FAILURE(carry(bush->X, bush->Y));
    ASSERT_TRUE(until([&] { return g.requests.nearbyPlantID == plantID; }, "the plant in reach"));
    const std::size_t before = g.lines.size();
    hit(Key::E);
    ASSERT_TRUE(until([&] { return !g.requests.harvestPending && g.lines.size() > before; }, "the harvest"));
    EXPECT_EQ(g.lines.back(), "Picked Blueberries.");
    samePack();
    ASSERT_TRUE(until([&] { return g.area->ForageInReach(plantID, bush->X, bush->Y)->ForageRemaining > 0; },
                      "the picked plant"));
  };
  ASSERT_NO_FATAL_FAILURE(pickBerries());
  EXPECT_EQ(g.inventory.Count("blueberry"), 1u);

  // 5. Sell them at the produce stand; then pick the other plant and sell everything the
  // stand buys, after the review.
  std::string produce;
  const auto visitProduce = [&] {
    ASSERT_NO_FATAL_FAILURE(openMerchant("produce", produce));
    EXPECT_EQ(g.trade.vendorID, produce);
  };
  ASSERT_NO_FATAL_FAILURE(visitProduce());
  const auto blueberries = std::ranges::find(vendorSellRows, std::string_view("blueberry"), &vendorSellKind::kind);
  ASSERT_NE(blueberries, vendorSellRows.end());
  std::size_t before = g.lines.size();
  ASSERT_NO_FATAL_FAILURE(click(g.ui.sellButtons[blueberries - vendorSellRows.begin()]));
  ASSERT_TRUE(until([&] { return !g.trade.salePending && g.lines.size() > before; }, "the sale"));
  EXPECT_EQ(g.lines.back(), "Sold 1 for 1c.");
  EXPECT_EQ(g.inventory.Copper, 41u);
  samePack();
  hit(Key::E);
  EXPECT_FALSE(g.vendorOpen());

  ASSERT_NO_FATAL_FAILURE(pickBerries());
  ASSERT_NO_FATAL_FAILURE(visitProduce());
  ASSERT_NO_FATAL_FAILURE(click(g.ui.sellAll));
  EXPECT_FALSE(g.trade.salePending) << "the first press only shows the review";
  ASSERT_EQ(g.trade.saleConfirmation.size(), 1u);
  EXPECT_EQ(g.ui.sellAll->Text, "Confirm sale \u00b7 1c");
  before = g.lines.size();
  ASSERT_NO_FATAL_FAILURE(click(g.ui.sellAll));
  ASSERT_TRUE(until([&] { return !g.trade.salePending && g.lines.size() > before; }, "the sale of everything"));
  EXPECT_EQ(g.lines.back(), "Sold all reviewed items for 1c.");
  EXPECT_EQ(g.inventory.Copper, 42u);
  EXPECT_EQ(g.inventory.Count("blueberry"), 0u);
  samePack();
  hit(Key::E);
  EXPECT_FALSE(g.vendorOpen());

  // 6. Buy a rod at the outfitter.
  std::string outfitter;
  ASSERT_NO_FATAL_FAILURE(openMerchant("outfitter", outfitter));
  EXPECT_EQ(g.vendorView.title, "Woodland Outfitter");
  before = g.lines.size();
  ASSERT_NO_FATAL_FAILURE(click(g.ui.buyButtons.at("fishing-rod")));
  ASSERT_TRUE(until([&] { return !g.trade.salePending && g.lines.size() > before; }, "the purchase"));
  EXPECT_EQ(g.lines.back(), "Bought Fishing rod for 10c.");
  EXPECT_EQ(g.inventory.Copper, 32u);
  EXPECT_EQ(g.inventory.Count("fishing-rod"), 1u);
  samePack();
  hit(Key::Escape);
  EXPECT_FALSE(g.vendorOpen());

  // 7. Equip the rod from the inventory window; the server's snapshots show it in the
  // player's hands.
  hit(Key::I);
  ASSERT_TRUE(isOpen(g.ui.inventoryWindow));
  ASSERT_NO_FATAL_FAILURE(click(g.ui.rodButton));
  ASSERT_TRUE(until([&] { return !g.equipPending && g.inventory.Weapon() == "fishing-rod"; }, "the equip reply"));
  hit(Key::I);
  EXPECT_FALSE(isOpen(g.ui.inventoryWindow));
  samePack();
  ASSERT_TRUE(until([&] { return reportedSelf() && reportedSelf()->Weapon == "fishing-rod"; }, "the rod shown"));

  // 8. Fish from a shore facing south: one step onto it, a charged cast, the bite, the reel.
  // The pond of the sample area lies east of the start; its northern shore is found going
  // south along a few columns.
  const auto shore = [&](double x, double y) {
    return g.area->Walkable(x, y - 4) && g.area->Walkable(x, y) && g.area->FishingWater(x, y, 0) &&
           !g.area->VendorInReach("", x, y) && !g.area->PortalInReach("", x, y) && !g.area->ResidentInReach(x, y) &&
           !g.area->ForageInReach("", x, y);
  };
  std::optional<world::Point> bank;
  for (const double x : {2900.0, 2850.0, 2950.0, 2800.0, 3000.0}) {
    for (double y = 1200; y < 1700 && !bank; y += 4) {
      if (shore(x, y)) bank = world::Point{x, y};
    }
    if (bank) break;
  }
  ASSERT_TRUE(bank) << "no shore facing south";
  ASSERT_NO_FATAL_FAILURE(carry(bank->X, bank->Y - 4));
  src.keyDown(Key::S);
  step();
  src.keyUp(Key::S);
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(serverView().y, bank->Y);
  // A charged cast, the float in the water, the bite, the reel. On a loaded machine the fish
  // may get away before the reel goes out; the player then casts again once the line has
  // settled (a press that found no line casts a new one, which is then waited on).
  const std::string castLine = "Line cast. Watch the float for a bite.";
  const auto biting = [&] { return g.currentFishing() && g.currentFishing()->Biting(); };
  bool caught = false, drawn = false;
  for (int cast = 0; cast < 4 && !caught; ++cast) {
    if (!serverView().line) {
      ASSERT_TRUE(until([&] { return g.fishingInput.fishingAvailable && !g.fishingInput.fishingPending && !g.currentFishing(); }, "a free line"));
      src.keyDown(Key::E);
      steps(30);
      src.keyUp(Key::E);
      step();
      ASSERT_TRUE(until([&] { return !g.fishingInput.fishingPending; }, "the cast's reply"));
      if (cast == 0) {
        EXPECT_EQ(g.lines.back(), castLine);
      }
      if (g.lines.back() != castLine) {
        steps(30);  // the line still settles
        continue;
      }
    }
    // The float in the water once its flight is over, drawn: the player stands where the
    // prediction puts them, over the grass; the float lies in the dark water of the pond.
    ASSERT_TRUE(until([&] { return !g.currentFishing() || g.currentFishing()->Seconds > castSeconds + 0.1; },
                      "the float's landing"));
    if (!drawn && g.currentFishing()) {
      drawn = true;
      shot("cast.png");
      const position feet =
          project(g.online.prediction.position.X, g.online.prediction.position.Y, 0, g.camera, g.renderScale());
      const engine::Color body =
          engine::testing::pixelAt(screen, static_cast<int>(feet.X), static_cast<int>(feet.Y - 35 * g.renderScale()));
      const position water = project(g.currentFishing()->X + 48, g.currentFishing()->Y, 0, g.camera, g.renderScale());
      const engine::Color c = engine::testing::pixelAt(screen, static_cast<int>(water.X), static_cast<int>(water.Y));
      EXPECT_TRUE(body.r > body.g && body.r > body.b + 20) << int(body.r) << "," << int(body.g) << "," << int(body.b);
      EXPECT_GT(c.b, c.r) << int(c.r) << "," << int(c.g) << "," << int(c.b);
      EXPECT_LT(c.r, 60);
      // The figure is the model made in "Create account": the wizard's straw hat, its brim
      // wider than a head, stands over it (a ranger's head leaves the trunk behind it bare).
      int brim = 0;
      for (double up = 68; up <= 78; ++up) {
        const int y = static_cast<int>(feet.Y - up * g.renderScale());
        const auto straw = [&](double dx) {
          const engine::Color hat =
              engine::testing::pixelAt(screen, static_cast<int>(feet.X + dx * g.renderScale()), y);
          return hat.r > 180 && hat.r > hat.b + 60;
        };
        brim += straw(-7) && straw(7);
      }
      EXPECT_GT(brim, 0) << "no hat over the player";
    }
    ASSERT_TRUE(until(
        [&] {
          const auto line = serverView().line;
          return !line || (line->Biting() && biting());  // a bite, or the fish got away
        },
        "the bite", 60s));
    if (!biting()) continue;
    const std::size_t before = g.lines.size();
    hit(Key::E);
    ASSERT_TRUE(until([&] { return !g.fishingInput.fishingPending && g.lines.size() > before; }, "the reel's reply"));
    caught = std::find(g.lines.begin() + static_cast<std::ptrdiff_t>(before), g.lines.end(), "Caught a fish!") !=
             g.lines.end();
  }
  ASSERT_TRUE(caught) << g.lines.back();
  EXPECT_EQ(g.inventory.Count("fish"), 1u);
  samePack();
  EXPECT_TRUE(corrections.empty()) << corrections.size() << " corrections";

  // 9. Fight a rabbit: the spear back in hand, a thrust at a young rabbit from beside it
  // (it roams, so a blow may find it gone: the player tries again).
  hit(Key::I);
  ASSERT_TRUE(isOpen(g.ui.inventoryWindow));
  ASSERT_NO_FATAL_FAILURE(click(g.ui.equipButton));
  ASSERT_TRUE(
      until([&] { return !g.equipPending && g.inventory.Weapon() == "woodland-spear"; }, "the spear's equip reply"));
  hit(Key::I);
  EXPECT_FALSE(isOpen(g.ui.inventoryWindow));
  samePack();
  std::string hunted;
  for (int attempt = 0; attempt < 12 && hunted.empty(); ++attempt) {
    std::optional<protocol::Entity> rabbit;
    for (const protocol::Entity& e : server->wildlife("lantern-woodlands")) {
      if (e.Asset == "rabbit" && e.Level <= 1 && e.Activity != "injured") rabbit = e;
    }
    ASSERT_TRUE(rabbit) << "no young rabbit";
    double y = rabbit->Y - 30;
    while (!g.area->Walkable(rabbit->X, y) && y > rabbit->Y - 64) y -= 2;
    if (!g.area->Walkable(rabbit->X, y)) continue;
    ASSERT_NO_FATAL_FAILURE(carry(rabbit->X, y));
    const auto seen = std::ranges::find(g.online.entities, rabbit->ID, &protocol::Entity::ID);
    if (seen == g.online.entities.end()) continue;
    aim(seen->X, seen->Y);
    const std::size_t before = g.lines.size();
    src.mouseButtonDown(MouseButton::Left);
    step();
    src.mouseButtonUp(MouseButton::Left);
    // A blow that finds the rabbit in reach is answered ("Rabbit hit." or "Spear missed.");
    // one that finds it gone is not, and the player tries again after a while.
    const auto end = std::chrono::steady_clock::now() + 3s;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < end) {
      ASSERT_NO_FATAL_FAILURE(step());
      for (std::size_t i = before; i < g.lines.size(); ++i) {
        if (g.lines[i].starts_with("Rabbit hit.")) hunted = g.lines[i];
        answered = answered || g.lines[i].starts_with("Rabbit hit.") || g.lines[i] == "Spear missed.";
      }
    }
  }
  ASSERT_FALSE(hunted.empty()) << "no rabbit taken";
  EXPECT_TRUE(hunted.starts_with("Rabbit hit. +100 XP.")) << hunted;
  ASSERT_TRUE(until([&] { return serverView().progression.TotalXP == g.progression.TotalXP; }, "the same XP"));
  EXPECT_EQ(g.progression.TotalXP, 100u);
  samePack();

  // 10. Fall and recover: the server fells the player; the down panel's button (asked
  // twice) returns them to the green; the body, walked back to, gives the pack back.
  const items::Inventory pack = g.inventory;
  server->defeat(playerID());
  ASSERT_TRUE(until([&] { return g.playerDown(); }, "the fall"));
  EXPECT_TRUE(serverView().defeated);
  // The press highlight lasts a tenth of a second of the clock; held here until the shot,
  // however slowly the machine draws it.
  vorn::ctx().clickFlashDuration = std::chrono::hours(1);
  ASSERT_NO_FATAL_FAILURE(click(g.ui.returnButton));
  EXPECT_TRUE(g.returning.returnConfirm);
  shot("down.png");
  vorn::ctx().clickFlashDuration = std::chrono::milliseconds(100);
  {
    const vorn::intRect r = g.ui.returnButton->DrawRect.getRectangle();
    const engine::Color c = engine::testing::pixelAt(screen, r.X0 + 6, (r.Y0 + r.Y1) / 2);
    const vorn::intRect h = g.ui.healthBar->DrawRect.getRectangle();
    const engine::Color e = engine::testing::pixelAt(screen, h.X0 + 3, (h.Y0 + h.Y1) / 2);
    // The down panel offers the confirmation on its bright button; the health bar is empty.
    EXPECT_GT(c.r, 150) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_LT(std::max({e.r, e.g, e.b}), 60) << int(e.r) << "," << int(e.g) << "," << int(e.b);
    // "Stay here" stands whole beside it.
    const vorn::intRect stay = g.ui.cancelReturn->DrawRect.getRectangle();
    EXPECT_GE(stay.X1 - stay.X0, 90) << stay.X0 << ".." << stay.X1;
    EXPECT_GE(stay.X0, r.X1);
  }
  ASSERT_NO_FATAL_FAILURE(click(g.ui.returnButton));
  ASSERT_TRUE(until([&] { return !g.returning.returnPending && !g.playerDown(); }, "the return"));
  EXPECT_TRUE(g.lines.back().starts_with("Returned to Lantern Green.")) << g.lines.back();
  EXPECT_TRUE(g.inventory.Items.empty()) << "the pack lies on the body";
  samePack();
  {
    const testserver::PlayerView v = serverView();
    EXPECT_FALSE(v.defeated);
    EXPECT_EQ(v.health, (health::State{100, 100}));
    EXPECT_EQ(g.online.health.Current, 100);
    ASSERT_EQ(v.bodies.size(), 1u);
    EXPECT_EQ(v.x, g.area->Spawn.X);
    EXPECT_EQ(v.y, g.area->Spawn.Y);
  }
  ASSERT_NO_FATAL_FAILURE(settle());
  const remains::Body body = serverView().bodies.front();
  ASSERT_NO_FATAL_FAILURE(carry(body.X, body.Y));
  ASSERT_TRUE(
      until([&] { return std::ranges::find(g.online.bodies, body.ID, &remains::View::ID) != g.online.bodies.end(); },
            "the body in the snapshots"));
  hit(Key::E);
  ASSERT_TRUE(until([&] { return !g.recovery.recoveryPending && g.lines.back() == "Recovered your items."; }, "the recovery"));
  EXPECT_EQ(g.inventory, pack);
  samePack();
  EXPECT_TRUE(serverView().bodies.empty());

  // 11. Take the trail to the Hollow Meadow: the interact key beside the portal; the change
  // of area is drawn, then the new area's snapshots are taken.
  const auto trail = std::ranges::find(g.area->Portals, std::string("meadow-trail"), &world::Portal::ID);
  ASSERT_NE(trail, g.area->Portals.end());
  std::optional<world::Point> gate;
  for (double r = 16; r <= 80 && !gate; r += 8) {
    for (int j = 0; j < 16 && !gate; ++j) {
      const double a = j * 0.39269908169872414;
      const world::Point q{trail->X + std::cos(a) * r, trail->Y + std::sin(a) * r};
      if (g.area->Walkable(q.X, q.Y) && g.area->PortalInReach(trail->ID, q.X, q.Y)) gate = q;
    }
  }
  ASSERT_TRUE(gate) << "no place beside the trail";
  ASSERT_NO_FATAL_FAILURE(carry(gate->X, gate->Y));
  hit(Key::E);
  EXPECT_TRUE(g.requests.portalPending || g.areaChange.pendingArea);
  ASSERT_TRUE(until(
      [&] {
        if (g.areaChange.pendingArea) frame();  // the change is loaded once its notice was drawn
        return g.area->ID == "hollow-meadow" && g.online.prediction.initialized;
      },
      "the Hollow Meadow"));
  EXPECT_EQ(g.online.areaEpoch, 1u);
  {
    const testserver::PlayerView v = serverView();
    EXPECT_EQ(v.world, "hollow-meadow");
    EXPECT_EQ(v.areaEpoch, 1u);
    EXPECT_EQ(v.x, trail->Arrival.X);
    EXPECT_EQ(v.y, trail->Arrival.Y);
  }
  ASSERT_NO_FATAL_FAILURE(settle());
  shot("meadow.png");
  {
    const position feet =
        project(g.online.prediction.position.X, g.online.prediction.position.Y, 0, g.camera, g.renderScale());
    // The player arrived on the meadow's trail: dirt beside the feet (a tree south of the
    // arrival hides the figure itself).
    const engine::Color c = engine::testing::pixelAt(screen, static_cast<int>(feet.X) - 50, static_cast<int>(feet.Y));
    EXPECT_TRUE(c.r > c.g + 20 && c.g > c.b) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  EXPECT_TRUE(corrections.empty()) << corrections.size() << " corrections, the first at input "
                                   << corrections.front().ack << " (" << lostInputs << " explained by lost inputs)";

  // 12. Log out from the account window.
  hit(Key::L);
  ASSERT_TRUE(g.loginOpen());
  EXPECT_EQ(g.ui.login->Title, "Account");
  EXPECT_EQ(g.connectButton->Text, "Log out");
  ASSERT_NO_FATAL_FAILURE(click(g.connectButton));
  EXPECT_FALSE(g.connection);
  EXPECT_EQ(g.statusText(), "Disconnected");
  ASSERT_TRUE(until([&] { return server->connected() == 0; }, "the server to see the logout"));

  // 13. A restart: the form holds the remembered name; the password logs in again.
  stopClient();
  ASSERT_NO_FATAL_FAILURE(startClient());
  Game& again = game();
  ASSERT_TRUE(again.loginOpen());
  EXPECT_EQ(Game::fieldText(again.username), playerName);
  ASSERT_NO_FATAL_FAILURE(type(again.password, secret));
  ASSERT_NO_FATAL_FAILURE(click(again.connectButton));
  ASSERT_TRUE(until([&] { return again.connection && again.online.prediction.initialized; }, "the second login"));
  const std::vector<protocol::Message> later = server->hellos();
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[1].Action, "login");
  EXPECT_EQ(later[1].Username, playerName);
  EXPECT_EQ(serverView().name, playerName);
  EXPECT_EQ(server->connected(), 1);
  ASSERT_NO_FATAL_FAILURE(settle());
}

// Every request the server refuses is answered with the reply the client waits for: the
// client shows the refusal, asks nothing twice while it waits, and asks again as the player
// does. The server's rules refuse a berry, a sale and a purchase for a pack with no room for
// a new stack and a purse with no room for another coin; they refuse a cast and an equip the
// client would not ask for, so the client is made to believe in a rod in hand and a bow the
// server does not know of (as after a lost message).
TEST_F(OnlineRun, RefusedRequestsLeaveTheClientFreeToAskAgain) {
  ASSERT_NO_FATAL_FAILURE(startClient());
  Game& g = game();
  ASSERT_NO_FATAL_FAILURE(type(g.username, typedName));
  ASSERT_NO_FATAL_FAILURE(type(g.password, secret));
  ASSERT_NO_FATAL_FAILURE(click(g.connectButton));
  ASSERT_TRUE(until([&] { return g.connection && g.online.prediction.initialized; }, "the login"));

  items::Inventory full;
  full.Items = {{.ID = 1, .Kind = "woodland-spear", .Count = 1},
                {.ID = 2, .Kind = "rabbit-meat", .Count = 1},
                {.ID = UINT64_MAX, .Kind = "leather-boots", .Count = 1}};
  full.Equipped = 1;
  full.Copper = UINT64_MAX;
  server->setInventory(playerID(), full);
  ASSERT_TRUE(until([&] { return g.inventory == full; }, "the full pack"));

  // The server has read everything sent before a chat line once it echoes the line.
  int syncs = 0;
  const auto sync = [&] {
    protocol::Message chat;
    chat.Type = "chat";
    chat.Text = fmt::format("sync {}", ++syncs);
    ASSERT_TRUE(g.connection->send(chat));
    const std::string echo = fmt::format("{}: {}", playerName, chat.Text);
    ASSERT_TRUE(until([&] { return std::ranges::find(g.lines, echo) != g.lines.end(); }, "the echo"));
  };
  const auto asked = [&](std::string_view type) {
    return std::ranges::count(server->requests(), type, &protocol::Message::Type);
  };
  // `ask` twice in one tick (the second finds the first pending), the refusal `text` as a
  // chat line once the reply ends the wait (and the dialog it opened, if any, in `dialog`),
  // then `again` as the player asks, which goes out.
  std::string dialog;
  const auto refused = [&](std::string_view type, const std::function<void()>& ask, const bool& pending,
                           std::string_view text, const std::function<void()>& again) {
    SCOPED_TRACE(type);
    ASSERT_NO_FATAL_FAILURE(sync());
    const auto before = asked(type);
    ask();
    ask();
    EXPECT_TRUE(pending);
    ASSERT_TRUE(until([&] { return !pending; }, "the refusal"));
    if (!text.empty()) {
      EXPECT_EQ(g.lines.back(), text);
    }
    dialog = testsupport::dialogTitle(g);
    if (g.ui.errorWindow) g.dismissErrorDialog();
    ASSERT_NO_FATAL_FAILURE(again());
    ASSERT_TRUE(until([&] { return !pending; }, "the second reply"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(asked(type), before + 2) << "one request, then one more";
    if (g.ui.errorWindow) g.dismissErrorDialog();
  };

  // A berry: the pack has no room for its stack.
  std::string plantID;
  const std::optional<world::Point> bush = besideRipePlant(plantID);
  ASSERT_TRUE(bush) << "no ripe berry plant to stand beside";
  ASSERT_NO_FATAL_FAILURE(carry(bush->X, bush->Y));
  ASSERT_TRUE(until([&] { return g.requests.nearbyPlantID == plantID; }, "the plant in reach"));
  ASSERT_NO_FATAL_FAILURE(refused(
      "harvest", [&] { g.interact(); }, g.requests.harvestPending, "Your pack cannot hold more berries.", [&] { hit(Key::E); }));
  EXPECT_EQ(dialog, "");

  // A cast, with a rod only the client believes in, from open ground.
  std::optional<world::Point> open;
  for (double y = 600; y < 3600 && !open; y += 100) {
    for (double x = 600; x < 3600 && !open; x += 100) {
      const world::Map& a = *g.area;
      if (a.Walkable(x, y) && !a.VendorInReach("", x, y) && !a.PortalInReach("", x, y) && !a.ResidentInReach(x, y) &&
          !a.ForageInReach("", x, y) && !a.FishingWater(x, y, 0)) {
        open = world::Point{x, y};
      }
    }
  }
  ASSERT_TRUE(open) << "no open ground";
  ASSERT_NO_FATAL_FAILURE(carry(open->X, open->Y));
  items::Inventory believed = full;
  believed.Items.push_back({.ID = 8, .Kind = "fishing-rod", .Count = 1});
  believed.Equipped = 8;
  g.setInventory(believed);
  ASSERT_NO_FATAL_FAILURE(refused(
      "fish", [&] { g.interactFishingPower(0.5); }, g.fishingInput.fishingPending, "Equip a fishing rod first.",
      [&] {
        src.keyDown(Key::E);
        steps(20);
        src.keyUp(Key::E);
        step();
      }));
  EXPECT_EQ(dialog, "");

  // An equip of a bow the server does not know: its reply is the pack as the server keeps
  // it, which the client takes; then the spear goes into the pack from the inventory window.
  believed.Items.push_back({.ID = 9, .Kind = "woodland-bow", .Count = 1});
  g.acceptLoot(believed);
  hit(Key::I);
  ASSERT_TRUE(isOpen(g.ui.inventoryWindow));
  ASSERT_NO_FATAL_FAILURE(refused(
      "equip", [&] { g.toggleBow(); }, g.equipPending, "",
      [&] {
        EXPECT_EQ(g.inventory, full) << "the server's pack";
        click(g.ui.equipButton);
      }));
  EXPECT_EQ(g.inventory.Weapon(), "");
  hit(Key::I);
  samePack();

  // A sale the purse cannot take, at the butcher.
  std::string butcher;
  ASSERT_NO_FATAL_FAILURE(openMerchant("butcher-tanner", butcher));
  const auto meat = std::ranges::find(vendorSellRows, std::string_view("rabbit-meat"), &vendorSellKind::kind);
  ASSERT_NE(meat, vendorSellRows.end());
  ASSERT_NO_FATAL_FAILURE(refused(
      "sell", [&] { g.sellToVendor("rabbit-meat"); }, g.trade.salePending, "Your coin purse is full.",
      [&] { click(g.ui.sellButtons[meat - vendorSellRows.begin()]); }));
  EXPECT_EQ(dialog, "");
  hit(Key::E);

  // A purchase the pack has no room for, at the outfitter: the refusal opens "Unable to buy".
  std::string outfitter;
  ASSERT_NO_FATAL_FAILURE(openMerchant("outfitter", outfitter));
  ASSERT_NO_FATAL_FAILURE(refused(
      "buy", [&] { g.buyFromVendor("arrow"); }, g.trade.salePending, "Your inventory cannot hold another item.",
      [&] { click(g.ui.buyButtons.at("arrow")); }));
  EXPECT_EQ(dialog, "Unable to buy");
  samePack();
}

}  // namespace
}  // namespace client
