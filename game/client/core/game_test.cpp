/*
 * Tests the client's login flow from start to finish. Most tests use the fixture, which starts a
 * local test server and points a Game at it; the test then presses the login button through
 * toggleConnection or startLogin. Login results arrive from other threads, so the tests call
 * updateSession through updateUntil or a frame loop until a condition holds. They then check the
 * game's fields and dialogs, and what the server recorded: hellos, the connection count and input
 * batches. Other tests call connectionLost or showLogin directly to check that the records a
 * session leaves behind are reset.
 */
#include "game/client/core/game.h"
#include "game/client/core/records_testing.h"
#include "game/client/screens/ui_testing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "game/client/net/login_state.h"
#include "game/world/map.h"
#include "game/world/world_testing.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the game's updates until the condition holds or the time runs out.
bool updateUntil(Game& g, const std::function<bool()>& cond, std::chrono::milliseconds limit = 3000ms) {
  // The deadline uses the steady clock, so changes to the wall clock cannot shorten or stretch the
  // wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is checked only after an update, so even a condition that already holds costs
    // one update before true is returned.
    g.updateSession();
    if (cond()) return true;
    // The deadline is checked only after a failed condition, so a condition met just past the
    // limit still returns true.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
}

// Never fails: it echoes the requested id with 4 as the second field. Tests that need a blocking
// or failing area load replace game->loadArea.
areaLoader fixedArea() {
  return [](std::string_view id) -> base::Result<loginArea> { return loginArea{std::string(id), 4}; };
}

struct fixture {
  // Both option sets are taken by value, so the overrides below stay local to the fixture.
  explicit fixture(testserver::Options o = {}, Options opts = {}) {
    // Port 0 lets the server pick a free port, so fixtures in concurrent tests do not collide.
    o.port = 0;
    auto s = testserver::Server::Start(o);
    EXPECT_TRUE(s);
    server = std::move(*s);
    opts.Address = server->address();
    opts.TLSCA = server->caFile();
    // The client uses TLS exactly when the server is not plain, so both ends agree on the
    // transport.
    opts.TLS = !o.plain;
    game = std::make_unique<Game>(opts);
    // Assigned after construction, so it overrides any loader the Game constructor installs.
    game->loadArea = fixedArea();
    // The area the server places the player in is the one loaded.
    game->area = std::make_shared<world::Map>(testserver::MovementArea());
    // With no Area option, the ID falls back to defaultLoginArea, the same area a login names in
    // its hello.
    game->area->ID = opts.Area.empty() ? std::string(defaultLoginArea) : opts.Area;
    game->makeUI();
  }
  // Members are destroyed in reverse order, so the game, and any session it holds, goes away
  // before the server.
  std::unique_ptr<testserver::Server> server;
  std::unique_ptr<Game> game;
};

// Runs with no server. Each case must be refused before any attempt starts, leaving loginAttempt
// at 0 and the password untouched.
TEST(Login, RegistrationNeedsAMatchingConfirmation) {
  Game g({});
  g.registeringAccount = true;
  g.password->SetSecretText("secret");
  struct Case {
    std::string confirmation, title, text;
  } cases[] = {
      {"", "Password confirmation", "Confirm your password to create an account."},
      {"secreT", "Passwords do not match", "Enter the same password in both password fields."},
  };
  // One game serves both cases, so each case's dialog replaces the last. "secreT" shows that the
  // comparison is case-sensitive.
  for (const auto& c : cases) {
    g.confirmPassword->SetSecretText(c.confirmation);
    g.toggleConnection();
    EXPECT_EQ(testsupport::dialogTitle(g), c.title);
    EXPECT_EQ(testsupport::dialogText(g), c.text);
    EXPECT_EQ(g.loginAttempt, 0u);
    EXPECT_FALSE(g.connecting);
    EXPECT_EQ(Game::fieldText(g.password), "secret");
  }
}

TEST(Login, LoginInstallsTheSessionAndRemembersTheName) {
  // The process id keeps the login state file apart from that of other test processes. The
  // directory is removed before and after the test.
  const fs::path dir = fs::path(testing::TempDir()) / ("game-login-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fixture f({}, {.loginStatePath = (dir / "login.json").string()});
  Game& g = *f.game;
  // Leading and trailing spaces and an uppercase letter: the hello carries the trimmed "Alice_1",
  // while the field and the stored name become "alice_1".
  g.setFieldText(g.username, "  Alice_1 ");
  g.password->SetSecretText("secret");
  g.toggleConnection();
  EXPECT_EQ(g.loginAttempt, 1u);
  EXPECT_TRUE(g.connecting);
  EXPECT_TRUE(g.connectButton->Disabled);
  EXPECT_EQ(g.statusText(), "Connecting…");
  EXPECT_EQ(Game::fieldText(g.password), "");  // emptied and unfocused at once
  EXPECT_FALSE(g.password->Focused);

  // The attempt counter staying at 1 shows that no second request was started.
  g.toggleConnection();  // pressing the button while connecting does nothing
  EXPECT_EQ(g.loginAttempt, 1u);

  // ASSERT ends the test on timeout, because the lines after it dereference g.connection.
  ASSERT_TRUE(updateUntil(g, [&] { return g.connection != nullptr; }));
  EXPECT_FALSE(g.connecting);
  EXPECT_FALSE(g.connectButton->Disabled);
  EXPECT_FALSE(g.loginCancel);
  EXPECT_EQ(g.statusText(), "Connected");
  EXPECT_EQ(g.connectButton->Text, "Log out");
  EXPECT_EQ(g.online.health.Current, 100);
  // The player id shown online is the id of the installed connection.
  EXPECT_EQ(g.online.playerID, g.connection->id);
  EXPECT_FALSE(isOpen(g.ui.login));
  EXPECT_EQ(Game::fieldText(g.username), "alice_1");
  // The name is read back from the login state file, so it was written to disk, not just kept in
  // memory.
  EXPECT_EQ(loadLoginName((dir / "login.json").string()).value(), "alice_1");
  auto hellos = f.server->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].Username, "Alice_1");  // trimmed
  // No Area option was given, so the hello names the default area.
  EXPECT_EQ(hellos[0].World, "lantern-woodlands");

  // Inbound messages are handled: the snapshots reach the entity list.
  ASSERT_TRUE(updateUntil(g, [&] { return g.online.hasSnapshot; }));

  // Logging out is quiet.
  g.toggleConnection();
  // Logging out takes effect at once, without an update.
  EXPECT_FALSE(g.connection);
  EXPECT_EQ(g.statusText(), "Disconnected");
  EXPECT_EQ(g.connectButton->Text, "Log in");
  EXPECT_TRUE(isOpen(g.ui.login));
  // No error window is opened, unlike a lost connection.
  EXPECT_FALSE(g.ui.errorWindow);
  fs::remove_all(dir);
}

TEST(Login, DevelopmentLogin) {
  const fs::path dir = fs::path(testing::TempDir()) / ("game-dev-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The server is plain to match Dev, and the Area option replaces the default world in the hello.
  fixture f({.plain = true}, {.loginStatePath = (dir / "login.json").string(), .Dev = true, .Area = "pine-hollow"});
  Game& g = *f.game;
  g.setFieldText(g.username, "alice");
  g.password->SetSecretText("secret");
  g.setFieldText(g.name, " Tester ");
  // A "dev" login sends the trimmed character name and no credentials.
  g.startLogin("dev");
  // A password login empties the field, as the previous test shows; a development login leaves it.
  EXPECT_EQ(Game::fieldText(g.password), "secret");  // the development login leaves it
  ASSERT_TRUE(updateUntil(g, [&] { return g.connection != nullptr; }));
  auto hellos = f.server->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].Action, "dev");
  EXPECT_EQ(hellos[0].Name, "Tester");
  EXPECT_EQ(hellos[0].World, "pine-hollow");
  EXPECT_TRUE(hellos[0].Username.empty());
  EXPECT_TRUE(hellos[0].Password.empty());
  // The directory was never created, so a development login writes no login state.
  EXPECT_FALSE(fs::exists(dir));         // nothing remembered
  // With nothing stored, restoring keeps the name typed in the field.
  g.restoreLoginName();
  EXPECT_EQ(Game::fieldText(g.username), "alice");
}

TEST(Login, ErrorsReachTheLoginWindow) {
  // The server answers the hello with this error message instead of a welcome.
  fixture f({.reply = R"({"type":"error","text":"The server is full."})"});
  Game& g = *f.game;
  g.setFieldText(g.username, "alice");
  g.password->SetSecretText("secret");
  g.toggleConnection();
  // Waits for connecting to end, because no connection will ever be installed.
  ASSERT_TRUE(updateUntil(g, [&] { return !g.connecting; }));
  EXPECT_FALSE(g.connection);
  EXPECT_EQ(g.statusText(), "Connection failed. Please try again.");
  EXPECT_EQ(testsupport::dialogTitle(g), "Unable to connect");
  EXPECT_EQ(testsupport::dialogText(g), "The server is full.");
  // The error also reaches the message log, as its last line.
  ASSERT_FALSE(g.lines.empty());
  EXPECT_EQ(g.lines.back(), "The server is full.");

  // An area that does not load: no connection is attempted.
  g.loadArea = [](std::string_view id) -> base::Result<loginArea> { return base::failf("area {} is missing", id); };
  g.toggleConnection();
  ASSERT_TRUE(updateUntil(g, [&] { return !g.connecting; }));
  EXPECT_EQ(testsupport::dialogText(g), "area lantern-woodlands is missing");
  // The hello count stays at 1, so the area is loaded before any connection is opened.
  EXPECT_EQ(f.server->hellos().size(), 1u);
}

TEST(Login, StaleResultIsDroppedAndItsSessionClosed) {
  fixture f({.plain = true}, {.Dev = true});
  Game& g = *f.game;
  // The first attempt's area loads only once the second attempt's result has been taken.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  int calls = 0;
  // The first call signals that it has started, then blocks until released. Later calls return at
  // once.
  g.loadArea = [&](std::string_view id) -> base::Result<loginArea> {
    std::unique_lock lock(mu);
    if (++calls == 1) {
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    return loginArea{std::string(id), 4};
  };
  // The flag is set under the lock and the waiter is notified after it is released.
  auto releaseFirst = [&] {
    {
      std::lock_guard lock(mu);
      release = true;
    }
    cv.notify_all();
  };
  // Its destructor also runs when an ASSERT returns early, so the loader thread of the first
  // attempt is released on every exit path.
  struct guard {
    std::function<void()> fn;
    ~guard() { fn(); }
  } onExit{releaseFirst};  // never leave the first task blocked
  g.setFieldText(g.name, "Tester");
  g.startLogin("dev");
  {
    std::unique_lock lock(mu);
    // Makes sure the first attempt is inside the loader before the second one starts.
    ASSERT_TRUE(cv.wait_for(lock, 3s, [&] { return calls == 1; }));
  }
  g.startLogin("dev");
  EXPECT_EQ(g.loginAttempt, 2u);
  ASSERT_TRUE(updateUntil(g, [&] { return g.connection != nullptr; }));
  // The id of the second attempt's session, which must survive the first attempt finishing later.
  const std::uint64_t current = g.connection->id;
  releaseFirst();
  // The first attempt logs in too, and its result is dropped with its session.
  ASSERT_TRUE(updateUntil(g, [&] { return f.server->hellos().size() == 2 && f.server->connected() == 1; }));
  EXPECT_EQ(g.connection->id, current);
  EXPECT_FALSE(g.ui.errorWindow);
}

// One game logged in to one server after another, walking on each: the second session
// starts afresh (inputs numbered from 1, nothing pending, no stale acknowledgement, the
// second server's snapshots shown) and needs no correction.
TEST(Login, SecondLoginStartsAFreshSession) {
  constexpr double frame = 1.0 / 60;
  auto first = testserver::Server::Start({.port = 0, .plain = true});
  auto second = testserver::Server::Start({.port = 0, .plain = true});
  ASSERT_TRUE(first && second);
  // Uses no fixture; the address given here is replaced by the address field before each login.
  Game g({.Dev = true, .TLS = false, .Address = (*first)->address()});
  g.loadArea = fixedArea();
  // Only online.area is set here, not game->area as in the fixture.
  g.online.area = std::make_shared<world::Map>(testserver::MovementArea());
  g.online.area->ID = std::string(defaultLoginArea);
  g.setFieldText(g.name, "Walker");

  // The loop's part: snapshots accepted, one frame of prediction, twice the real pace. A
  // snapshot that moves the prediction of a session under way is a correction.
  int corrections = 0;
  auto frames = [&](int n, int dx) {
    for (int i = 0; i < n; ++i) {
      // Read before the update, so the snapshot that first initializes a new session's prediction
      // is not counted as a correction.
      const bool reconciled = g.online.prediction.initialized && g.connection;
      const position before = g.online.prediction.position;
      g.updateSession();
      if (reconciled && g.connection && g.online.prediction.position != before) ++corrections;
      // Local movement is predicted only while a session is installed, one frame of 1/60 s per
      // call.
      if (g.connection) g.online.predictLocal(false, false, frame, dx, 0);
      g.online.snapshotAge += frame;
      std::this_thread::sleep_for(8ms);
    }
  };
  // Runs at most limit idle frames and returns the condition's final value, so an ASSERT can
  // report a timeout.
  auto framesUntil = [&](const std::function<bool()>& cond, int limit) {
    for (int i = 0; i < limit && !cond(); ++i) frames(1, 0);
    return cond();
  };

  // The same Game object logs in to both servers in turn.
  for (testserver::Server* server : {first->get(), second->get()}) {
    SCOPED_TRACE(server == first->get() ? "first server" : "second server");
    // Nothing to log out of on the first pass.
    if (g.connection) g.toggleConnection();  // log out
    g.setFieldText(g.address, server->address());
    g.startLogin("dev");
    ASSERT_TRUE(framesUntil([&] { return g.connection != nullptr; }, 240));
    ASSERT_TRUE(framesUntil([&] { return g.online.prediction.initialized; }, 240));
    EXPECT_LE(g.online.prediction.seq, 1u);  // inputs are numbered afresh
    const position start = g.online.prediction.position;
    // 60 frames of 1/60 s each make one second, so at 240 units a second X grows by 240, as
    // checked below.
    frames(60, 1);  // one second east at 240 units a second
    // The last input sent; the server must acknowledge it before positions are compared.
    const std::uint64_t walked = g.online.prediction.seq;
    ASSERT_TRUE(framesUntil([&] { return g.online.prediction.ack >= walked; }, 240));
    EXPECT_EQ(corrections, 0);
    // Any input still pending after that acknowledgement must be newer than the walk.
    for (const auto& in : g.online.prediction.pending) EXPECT_GT(in.Seq, walked);
    EXPECT_EQ(g.online.prediction.position, (position{start.X + 240, start.Y}));
    // The server's own view of the player, and its displayed movement, come from this session.
    const protocol::Entity* me = nullptr;
    for (const auto& e : g.online.entities) {
      if (e.ID == g.online.playerID) me = &e;
    }
    ASSERT_NE(me, nullptr);
    // The server's position for the player equals the prediction, so the two agree without a
    // correction.
    EXPECT_EQ((position{me->X, me->Y}), g.online.prediction.position);
    ASSERT_TRUE(g.online.movements.contains(me->ID));
    EXPECT_EQ(g.online.movements.at(me->ID).tick, g.online.snapshotTick);
    // This server saw the inputs of this session only, numbered from 1.
    const auto batches = server->batches();
    ASSERT_FALSE(batches.empty());
    // The lowest sequence number across all of this server's batches must be 1, so numbering
    // restarted for this session.
    std::uint64_t lowest = UINT64_MAX;
    for (const auto& b : batches) {
      for (const auto& in : b.inputs) lowest = std::min(lowest, in.Seq);
    }
    EXPECT_EQ(lowest, 1u);
  }
}

TEST(Login, ALoginLeavesEveryBerryPlantRipeWithNoCrossfade) {
  fixture f({.plain = true}, {.Dev = true});
  Game& g = *f.game;
  // Copying object 2 with a new forage id and X makes a second berry plant, as the ASSERT below
  // requires.
  world::Definition d = world::testing::validDefinition(std::string(defaultLoginArea));
  world::Object second = d.Objects[2];
  second.ForageID = "bush-2";
  second.X = 2300;
  d.Objects.push_back(second);
  g.area = std::make_shared<world::Map>(world::testing::mapOf(d));
  // Left from the offline preview: one plant regrowing, one in its crossfade.
  ASSERT_EQ(g.area->ForagePlants.size(), 2u);
  // Plant 0 is regrowing; plant 1 is nearly ripe and still in its crossfade.
  g.area->ForagePlant(0).ForageRemaining = 40;
  g.area->ForagePlant(1).ForageRemaining = 0.5;
  g.area->ForagePlant(1).ForageFadeRemaining = 2;
  g.setFieldText(g.name, "Tester");
  g.startLogin("dev");
  ASSERT_TRUE(updateUntil(g, [&] { return g.connection != nullptr; }));
  // After login, both timers are zero for each plant.
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(g.area->ForagePlant(k).ForageRemaining, 0) << k;
    EXPECT_EQ(g.area->ForagePlant(k).ForageFadeRemaining, 0) << k;
  }
}

TEST(Login, LostConnectionShowsTheLoginWindow) {
  // The server closes the session 0.1 s after its welcome.
  fixture f({.plain = true, .closeAfter = 0.1}, {.Dev = true});
  Game& g = *f.game;
  g.setFieldText(g.name, "Tester");
  g.startLogin("dev");
  // The server closes 0.1 s after its welcome. On a busy machine the loop may take the
  // session and its loss in one update; the loop looks only after the close here, so the
  // test always meets that case, and it waits for the outcome, not for a time.
  for (int i = 0; i < 2000 && f.server->hellos().empty(); ++i) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(updateUntil(
      g, [&] { return g.ui.errorWindow != nullptr; }, 20s));
  EXPECT_EQ(f.server->hellos().size(), 1u);
  EXPECT_EQ(g.connection, nullptr);
  EXPECT_FALSE(g.connecting);
  EXPECT_EQ(g.statusText(), "Disconnected");
  EXPECT_TRUE(isOpen(g.ui.login));
  // The in-game windows are closed, and the login window is open again.
  EXPECT_FALSE(isOpen(g.ui.chatWindow) || isOpen(g.ui.xpWindow) || isOpen(g.ui.mapWindow));
  EXPECT_EQ(testsupport::dialogTitle(g), "Disconnected");
  EXPECT_EQ(testsupport::dialogText(g), "The server disconnected. Please try logging in again.");
  EXPECT_EQ(g.lines.back(), "The server disconnected. Please try logging in again.");
}

TEST(Login, LostConnectionClearsTheWorldItShowed) {
  Game g({});
  protocol::Entity rabbit;
  rabbit.ID = 7;
  rabbit.Asset = "rabbit";
  g.online.entities = {rabbit};
  g.online.movements[7] = displayedMovement{};
  g.online.arrows.flights.push_back(arrowFlight{.owner = 3});
  g.online.arrows.seen[3] = arrowStamp{1, 2};
  g.shown.positions[7] = {100, 200};
  g.shown.motions[7] = characterMotion{.direction = 2};
  // A cast waiting for its reply, which the lost connection must cancel.
  g.fishingInput.fishingPending = g.fishingInput.fishingAvailable = g.fishingInput.fishingCharging = true;  // a cast waiting for its reply
  g.fishingInput.fishingCharge = 0.5;
  // Called directly, with no server; the error text becomes the dialog text.
  g.connectionLost(base::Error("The server disconnected. Please try logging in again."));
  EXPECT_TRUE(g.online.entities.empty());
  EXPECT_TRUE(g.online.movements.empty());
  EXPECT_TRUE(g.online.arrows.flights.empty());
  EXPECT_TRUE(g.online.arrows.seen.empty());
  EXPECT_TRUE(g.shown.positions.empty());
  EXPECT_TRUE(g.shown.motions.empty());
  EXPECT_FALSE(g.fishingInput.fishingPending || g.fishingInput.fishingAvailable || g.fishingInput.fishingCharging);
  EXPECT_EQ(g.fishingInput.fishingCharge, 0);
  EXPECT_EQ(g.statusText(), "Disconnected");
  EXPECT_EQ(testsupport::dialogTitle(g), "Disconnected");
}

TEST(Login, ALoginEndsTheRecordsOfWhatCameBefore) {
  fixture f({.plain = true}, {.Dev = true});
  Game& g = *f.game;
  g.setFieldText(g.name, "Tester");
  g.startLogin("dev");
  // The records are dirtied after the attempt starts but before its session is taken, so
  // installing the session must reset them.
  testsupport::dirtyFishingInput(g);
  testsupport::dirtyRecovery(g);
  testsupport::dirtyReturning(g);
  testsupport::dirtyShown(g);
  testsupport::dirtyRequests(g);
  ASSERT_TRUE(updateUntil(g, [&] { return g.connection != nullptr; }));
  EXPECT_EQ(g.fishingInput, fishingInputState{});
  EXPECT_EQ(g.recovery, bodyRecovery{});
  EXPECT_EQ(g.returning, returnRequest{});
  EXPECT_EQ(g.shown, shownEntities{});
  EXPECT_EQ(g.requests, areaRequests{});
}

TEST(Login, TheLoginScreenAndALostConnectionEndTheWorldsRecords) {
  // Both the login screen and a lost connection must leave the same reset records.
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "lost connection" : "login screen");
    Game g({});
    testsupport::dirtyRecords(g);
    if (lost) {
      g.connectionLost(base::Error("The server disconnected. Please try logging in again."));
      // Only the lost connection is checked for cleared shown entities.
      EXPECT_EQ(g.shown, shownEntities{});
    } else {
      g.showLogin();
    }
    // The emptied pack then hides the fishing view until the next cast.
    fishingInputState emptied;
    emptied.fishing.Cancel();
    emptied.fishingHide = true;
    EXPECT_EQ(g.fishingInput, emptied);
    EXPECT_EQ(g.trade, vendorTrade{});
    EXPECT_EQ(g.recovery, bodyRecovery{});
    EXPECT_EQ(g.returning, returnRequest{});
    EXPECT_EQ(g.requests, areaRequests{});
    // Checked through the test helper, since the area change state is judged there as a whole.
    EXPECT_TRUE(testsupport::areaChangeFresh(g));
  }
}

TEST(Login, ClosingTheGameEndsAnUndeliveredAttempt) {
  fixture f({.plain = true}, {.Dev = true});
  Game& g = *f.game;
  g.setFieldText(g.name, "Tester");
  g.startLogin("dev");
  // The session is made but never taken by the loop.
  for (int i = 0; i < 1000 && f.server->connected() != 1; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(f.server->connected(), 1);
  const auto began = std::chrono::steady_clock::now();
  // Destroying the game must return within a second, even with a finished attempt not yet
  // delivered.
  f.game.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (f.server->connected() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  // The server must then see the undelivered session closed within 3 s.
  EXPECT_EQ(f.server->connected(), 0);
}

}  // namespace
}  // namespace client
