// The game tick, the displayed entities, the chat log and the frame statistics, against a
// held session (connected to the test server, its tasks never started, its inbox filled by
// the test) and scripted input.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/client/characters/mobile3d.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/core/records_testing.h"
#include "game/client/core/sound_scene.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/screens_testing.h"
#include "game/world/world_testing.h"
#include "tools/testserver/server.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using engine::Key;
using testsupport::scratch;

// An open meadow of 4096 by 4096 with its spawn in the middle.
std::shared_ptr<world::Map> meadowArea() {
  world::Definition d = world::testing::meadow();
  d.Spawn = {2048, 2048};
  return std::make_shared<world::Map>(world::testing::mapOf(d));
}

// A game over the meadow, driven tick by tick with scripted input.
struct harness {
  explicit harness(Options o = {})
      : g([&] {
          o.preferencesPath = (tmp.dir / "preferences.json").string();
          return o;
        }()) {
    g.area = meadowArea();
    g.focus = {2048, 2048};
    // A 3D character renderer with no families loaded: characters are animated, with the
    // default stride.
    g.mobile3D = std::make_unique<mobile3DRenderer>();
    g.makeUI();
  }
  base::Status tick() { return g.Update(src.tick()); }
  // A tick with the key pressed (and released before the next).
  base::Status press(Key k) {
    src.keyDown(k);
    auto s = tick();
    src.keyUp(k);
    return s;
  }
  scratch tmp{"tick"};
  Game g;
  engine::InputSource src;
};

// A harness in the offline preview: the own entity at the meadow's spawn.
struct preview : harness {
  preview() : harness({.Preview = true}) { g.enterPreview(); }
  protocol::Entity& own() { return g.online.entities.front(); }
};

// A harness with a live session whose tasks never run: the test fills its inbox.
struct connected : harness {
  connected() {
    server = screens_testing::holdDevSession(g);
    if (!g.connection) return;
    g.ui.login->Close();
  }
  void inbox(protocol::Message m) { ASSERT_TRUE(g.connection->messages.tryPush(std::move(m))); }
  static protocol::Message chat(std::string text) {
    protocol::Message m;
    m.Type = "chat";
    m.Name = "Ann";
    m.Text = std::move(text);
    return m;
  }
  std::unique_ptr<testserver::Server> server;
};

// ---- frame statistics --------------------------------------------------------------------

TEST(FrameStats, SamplesMeanAndPercentile) {
  using clock = frameStats::clock;
  frameStats s;
  const clock::time_point t0{std::chrono::seconds(100)};
  s.record(t0);  // the first frame has no interval
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.summary(), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(s.fps(), 0);
  s.record(t0 + 16ms);
  s.record(t0 + 10ms);  // the clock stepped back: nothing added, the new time kept
  s.record(t0 + 10ms);  // no time passed
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.summary(), (std::pair<double, double>{16, 16}));  // one sample is its own 95th percentile
  s.record(t0 + 30ms);
  EXPECT_EQ(s.count, 2);
  EXPECT_DOUBLE_EQ(s.fps(), 2 * 1000.0 / 36);
  s.recordDuration(0ms);  // a draw that took no time adds nothing
  EXPECT_EQ(s.count, 2);

  // 400 samples 1..400 ms: the ring keeps the last 300 (101..400); the 95th percentile is
  // the 285th smallest.
  frameStats ring;
  for (int i = 1; i <= 400; ++i) ring.recordDuration(std::chrono::milliseconds(i));
  EXPECT_EQ(ring.count, 300);
  const auto [mean, p95] = ring.summary();
  EXPECT_DOUBLE_EQ(mean, 250.5);
  EXPECT_DOUBLE_EQ(p95, 385);
}

// ---- chat --------------------------------------------------------------------------------

TEST(Chat, LogKeepsTheLast200LinesWithTheirIcons) {
  harness h;
  auto icon = std::make_shared<engine::Image>();
  for (int i = 1; i <= 201; ++i) {
    std::vector<vorn::ImageRef> icons;
    if (i % 2 == 0) icons.push_back(icon);
    h.g.appendChatLine(std::to_string(i), icons);
  }
  ASSERT_EQ(h.g.lines.size(), 200u);
  ASSERT_EQ(h.g.lineIcons.size(), 200u);
  EXPECT_EQ(h.g.lines.front(), "2");
  EXPECT_EQ(h.g.lines.back(), "201");
  for (std::size_t k = 0; k < 200; ++k) EXPECT_EQ(h.g.lineIcons[k].size(), k % 2 == 0 ? 1u : 0u) << k;
}

TEST(Chat, SendChatByMode) {
  {  // Offline, not in the preview: a notice, and the text stays.
    harness h;
    h.g.chat->Text = " hello ";
    h.g.ui.chatExpanded = true;
    h.g.sendChat();
    EXPECT_EQ(h.g.lines.back(), "World: Connect to a server to chat.");
    EXPECT_EQ(h.g.chat->Text, " hello ");
    EXPECT_FALSE(h.g.ui.chatExpanded);
    // Blanks only: nothing but the collapse.
    h.g.chat->Text = "  \t ";
    h.g.ui.chatExpanded = true;
    const std::size_t lines = h.g.lines.size();
    h.g.sendChat();
    EXPECT_EQ(h.g.lines.size(), lines);
    EXPECT_FALSE(h.g.ui.chatExpanded);
  }
  {  // The preview: the own line and a speech bubble, the input emptied.
    preview p;
    p.g.setFieldText(p.g.name, "");
    p.g.chat->Text = " hello ";
    p.g.sendChat();
    EXPECT_EQ(p.g.lines.back(), "Traveler: hello");
    ASSERT_EQ(p.g.speech.size(), 1u);
    EXPECT_EQ(p.g.speech[0].player, 1u);
    EXPECT_EQ(p.g.speech[0].value, "hello");
    EXPECT_EQ(p.g.chat->Text, "");
  }
  {  // Connected: a "chat" message in the outbox, the input emptied.
    connected c;
    c.g.chat->Text = " hello ";
    const std::size_t lines = c.g.lines.size();
    c.g.sendChat();
    EXPECT_EQ(c.g.chat->Text, "");
    EXPECT_EQ(c.g.lines.size(), lines);
    auto sent = c.g.connection->out.tryPop();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Type, "chat");
    EXPECT_EQ(sent->Text, "hello");
  }
}

TEST(Chat, TheSentLineComesBackWithUndo) {
  connected c;
  ASSERT_TRUE(c.press(Key::Enter));  // opens the chat with its input focused
  ASSERT_EQ(vorn::FocusedTextInput(), c.g.chat);
  c.src.typeText("hello");
  ASSERT_TRUE(c.tick());
  ASSERT_TRUE(c.press(Key::Enter));  // sends it
  EXPECT_EQ(c.g.chat->Text, "");
  ASSERT_TRUE(c.g.connection->out.tryPop());
  ASSERT_TRUE(c.press(Key::Enter));
  ASSERT_EQ(vorn::FocusedTextInput(), c.g.chat);
  c.src.keyDown(Key::ControlLeft);
  ASSERT_TRUE(c.press(Key::Z));
  c.src.keyUp(Key::ControlLeft);
  EXPECT_EQ(c.g.chat->Text, "hello");
}

// ---- layout --------------------------------------------------------------------------------

TEST(Layout, MinimumSizeAndResizeDelay) {
  harness h;
  EXPECT_EQ(h.g.Layout(1280, 800), (engine::Size{1280, 800}));
  EXPECT_FALSE(h.g.artworkResize.artworkResizePending);  // the size did not change
  EXPECT_EQ(h.g.Layout(1600, 900), (engine::Size{1600, 900}));
  EXPECT_EQ(h.g.Layout(1000, 700), (engine::Size{1280, 800}));
  EXPECT_EQ(vorn::ctx().screenWidth, 1280);
  EXPECT_EQ(vorn::ctx().screenHeight, 800);
  EXPECT_EQ(h.g.width, 1280);

  // Two changes 300 ms apart leave one resize, due 500 ms after the second.
  EXPECT_EQ(h.g.Layout(1600, 900), (engine::Size{1600, 900}));
  EXPECT_TRUE(h.g.artworkResize.artworkResizePending);
  std::this_thread::sleep_for(300ms);
  const auto before = artworkClock::now();
  h.g.Layout(1700, 1000);
  const auto after = artworkClock::now();
  EXPECT_GE(h.g.artworkResize.artworkResizeAfter, before + 500ms);
  EXPECT_LE(h.g.artworkResize.artworkResizeAfter, after + 500ms);
  EXPECT_EQ(h.g.sceneWidth, 1700);
  EXPECT_EQ(vorn::ctx().screenHeight, 1000);

  // A screenshot run lays out at the option size whatever the window reports.
  harness shot({.Screenshot = "x.png", .WindowWidth = 1920, .WindowHeight = 1080});
  EXPECT_EQ(shot.g.Layout(640, 480), (engine::Size{1920, 1080}));
}

// ---- the tick ------------------------------------------------------------------------------

TEST(Tick, EndingsComeFirst) {
  harness h;
  h.g.renderErr = base::Error("screenshot: disk full");
  auto s = h.tick();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "screenshot: disk full");
  EXPECT_EQ(h.g.tick, 0u);
  h.g.renderErr.reset();
  h.g.screenshotDone = true;
  s = h.tick();
  ASSERT_FALSE(s);
  EXPECT_TRUE(engine::isTermination(s.error()));
}

TEST(Tick, AreaEpochsAndTheMessageLimit) {
  connected c;
  Game& g = c.g;
  g.online.areaEpoch = 3;
  protocol::Message stale;
  stale.Type = "area";
  stale.AreaEpoch = 3;
  protocol::Message next = stale;
  next.AreaEpoch = 4;
  next.World = "meadow";
  c.inbox(stale);
  c.inbox(connected::chat("before"));
  c.inbox(next);
  c.inbox(connected::chat("after"));
  ASSERT_TRUE(c.tick());
  EXPECT_EQ(g.lines.back(), "Ann: before");  // the stale change was ignored, the loop stopped at the new one
  ASSERT_TRUE(g.areaChange.pendingArea);
  EXPECT_EQ(g.areaChange.pendingArea->AreaEpoch, 4u);
  EXPECT_EQ(g.connection->messages.size(), 1u);
  const std::uint64_t ticks = g.tick;
  ASSERT_TRUE(c.tick());  // the notice was not drawn yet: the pending change waits, nothing else runs
  EXPECT_EQ(g.tick, ticks);
  EXPECT_EQ(g.connection->messages.size(), 1u);

  // At most 128 messages a tick: a sender refills the inbox as the tick empties it.
  g.areaChange.pendingArea.reset();
  for (int i = 0; i < 127; ++i) c.inbox(connected::chat("x"));
  std::jthread sender([&](std::stop_token stop) {
    for (int i = 0; i < 40; ++i) g.connection->messages.push(connected::chat("y"), stop);
  });
  std::this_thread::sleep_for(20ms);  // the sender waits on the full inbox
  const std::size_t before = g.lines.size();
  ASSERT_TRUE(c.tick());
  EXPECT_EQ(g.lines.size() - before, 128u);
  sender.join();
  while (g.connection->messages.size() > 0) ASSERT_TRUE(c.tick());
  EXPECT_EQ(g.lines.back(), "Ann: y");
}

TEST(Tick, SkillsOnlyRiseAndAreCapped) {
  connected c;
  protocol::Message m;
  m.Type = "skills";
  m.Skills = skills::State{5000};
  c.inbox(m);
  ASSERT_TRUE(c.tick());
  EXPECT_EQ(c.g.skills.SpearPractice, 3000u);
  c.g.skills.SpearPractice = 20;
  m.Skills = skills::State{10};
  c.inbox(m);
  ASSERT_TRUE(c.tick());
  EXPECT_EQ(c.g.skills.SpearPractice, 20u);
}

TEST(Tick, EnterIsTheChatKeyWhileATextInputHasFocus) {
  preview p;
  Game& g = p.g;
  g.preferences.Keybinds["chat"] = {"T", ""};
  // No input focused: Enter is not the chat key, T is.
  ASSERT_TRUE(p.press(Key::Enter));
  EXPECT_NE(vorn::FocusedTextInput(), g.chat);
  ASSERT_TRUE(p.press(Key::T));
  EXPECT_EQ(vorn::FocusedTextInput(), g.chat);
  EXPECT_TRUE(g.ui.chatExpanded);
  // The chat input focused: Enter (or the keypad's) sends, T is only typed.
  g.chat->Text = "hi";
  ASSERT_TRUE(p.press(Key::T));
  EXPECT_EQ(g.chat->Text, "hi");
  ASSERT_TRUE(p.press(Key::NumpadEnter));
  EXPECT_EQ(g.lines.back(), "Traveler: hi");
  EXPECT_EQ(g.chat->Text, "");

  // The chat key or Escape closes the error dialog, and does nothing else; Enter presses
  // its OK button through the toolkit, and that tick's chat keys are not looked at.
  for (Key k : {Key::T, Key::Escape, Key::Enter}) {
    g.showErrorDialog("Oops", base::Error("x"));
    ASSERT_TRUE(g.ui.errorWindow);
    ASSERT_TRUE(p.press(k));
    EXPECT_FALSE(g.ui.errorWindow) << static_cast<int>(k);
    EXPECT_NE(vorn::FocusedTextInput(), g.chat);
    EXPECT_FALSE(g.ui.chatExpanded);
  }
}

TEST(Tick, WhileDownTheWorldIgnoresMovementButPanelKeysWork) {
  preview p;
  Game& g = p.g;
  const double x = p.own().X, y = p.own().Y;
  p.src.keyDown(Key::W);
  ASSERT_TRUE(p.tick());
  EXPECT_LT(p.own().Y, y);  // walking north
  const double moved = p.own().Y;

  g.online.health.Current = 0;  // down
  ASSERT_TRUE(p.tick());
  EXPECT_EQ(p.own().Y, moved);
  EXPECT_EQ(p.own().X, x);
  EXPECT_TRUE(g.worldInputBlocked);
  p.src.keyUp(Key::W);
  EXPECT_FALSE(g.ui.inventoryWindow->Open);
  ASSERT_TRUE(p.press(Key::I));
  EXPECT_TRUE(g.ui.inventoryWindow->Open);

  // Opposite keys cancel.
  g.online.health.Current = 100;
  p.src.keyDown(Key::A);
  p.src.keyDown(Key::D);
  ASSERT_TRUE(p.tick());
  EXPECT_EQ(p.own().X, x);
}

TEST(Tick, MinimapEverySixthTick) {
  preview p;
  std::vector<std::uint64_t> redrawn;
  for (int i = 0; i < 18; ++i) {
    ASSERT_TRUE(p.tick());
    if (p.g.ui.mapRefreshedAt == p.g.tick) redrawn.push_back(p.g.tick);
  }
  EXPECT_EQ(redrawn, (std::vector<std::uint64_t>{6, 12, 18}));
}

TEST(Tick, RightClickTogglesTheSpearUnlessTyping) {
  preview p;
  Game& g = p.g;
  g.ui.inventoryWindow->MarkOpen();
  ASSERT_TRUE(g.ui.spearIcon);
  g.ui.spearIcon->Hovered = true;
  ASSERT_EQ(g.inventory.Weapon(), "woodland-spear");
  auto rightClick = [&] {
    p.src.mouseButtonDown(engine::MouseButton::Right);
    auto s = p.tick();
    p.src.mouseButtonUp(engine::MouseButton::Right);
    return s;
  };
  g.beginKeybindCapture("walk", 1);  // even while a binding is captured
  ASSERT_TRUE(rightClick());
  EXPECT_EQ(g.inventory.Weapon(), "");
  g.keybindCapture.reset();
  g.openChat();  // never while a text input holds the focus
  ASSERT_NE(vorn::FocusedTextInput(), nullptr);
  ASSERT_TRUE(rightClick());
  EXPECT_EQ(g.inventory.Weapon(), "");
}

TEST(Tick, ThePreviewsStartEndsTheRecordsOfWhatCameBefore) {
  preview p;
  testsupport::dirtyFishingInput(p.g);
  testsupport::dirtyRecovery(p.g);
  testsupport::dirtyReturning(p.g);
  testsupport::dirtyShown(p.g);
  testsupport::dirtyRequests(p.g);
  p.g.enterPreview();
  EXPECT_EQ(p.g.fishingInput, fishingInputState{});
  EXPECT_EQ(p.g.recovery, bodyRecovery{});
  EXPECT_EQ(p.g.returning, returnRequest{});
  EXPECT_EQ(p.g.shown, shownEntities{});
  EXPECT_EQ(p.g.requests, areaRequests{});
}

TEST(Tick, PreviewBoarCorpseStaysListed360Ticks) {
  harness h({.Preview = true, .PreviewBoar = true});
  h.g.enterPreview();
  ASSERT_TRUE(h.g.boar);
  auto listed = [&] {
    return std::ranges::any_of(h.g.online.entities, [](const protocol::Entity& e) { return e.ID == previewBoarID; });
  };
  ASSERT_TRUE(h.tick());
  EXPECT_TRUE(listed());
  const world::Body attacker{.ID = 1, .X = h.g.online.entities[0].X, .Y = h.g.online.entities[0].Y, .Radius = 18};
  while (h.g.boar->Alive()) h.g.boar->Strike(attacker);
  int shown = 0;
  for (int i = 0; i < 400 && listed(); ++i) {
    ASSERT_TRUE(h.tick());
    if (listed()) ++shown;
  }
  EXPECT_EQ(shown, 359);  // the tick that killed it counts as the first of 360
  EXPECT_FALSE(listed());
}

// ---- area changes -------------------------------------------------------------------------

TEST(AreaChange, AnAreaThatCannotBeLoadedEndsOnlyTheSession) {
  connected c;
  Game& g = c.g;
  protocol::Message change;
  change.Type = "area";
  change.AreaEpoch = 1;
  change.World = "no-such-area";
  change.Entities.resize(1);
  c.inbox(change);
  ASSERT_TRUE(c.tick());
  ASSERT_TRUE(g.areaChange.pendingArea);
  g.areaChange.areaNoticeDrawn = true;  // as the notice frame does
  auto s = c.tick();
  ASSERT_TRUE(s) << s.error().text();  // the program goes on
  EXPECT_FALSE(g.connection);
  EXPECT_FALSE(g.areaChange.pendingArea);
  EXPECT_TRUE(isOpen(g.ui.login));
  EXPECT_EQ(g.statusText(), "Disconnected");
  EXPECT_EQ(g.ui.errorWindow->Title, "Disconnected");

  // Offline the same failure ends the program.
  harness h;
  h.g.areaChange.pendingArea = change;
  h.g.areaChange.areaNoticeDrawn = true;
  EXPECT_FALSE(h.tick());
}

// ---- displayed entities ----------------------------------------------------------------

protocol::Entity entity(std::uint64_t id, std::string asset, double x, double y) {
  protocol::Entity e;
  e.ID = id;
  e.Asset = std::move(asset);
  e.X = x;
  e.Y = y;
  return e;
}

TEST(DisplayedEntities, FirstSightDeathThrustWindowAndPruning) {
  preview p;
  Game& g = p.g;
  constexpr double dt = 1.0 / 60;
  protocol::Entity other = entity(5, "wizard", 2100, 2000);
  protocol::Entity boar = entity(6, "boar", 2200, 2000);
  boar.Health = {0, 40};
  boar.Activity = "death";
  boar.AnimationTime = 0.7;
  boar.Facing = 3;
  g.online.entities = {p.own(), other, boar};

  // First sight: no step, so no movement.
  g.updateDisplayedEntities(dt);
  EXPECT_EQ(g.shown.positions.at(5), (position{2100, 2000}));
  EXPECT_FALSE(g.shown.motions.at(5).moving);
  // A dead boar shows its death with its own clock, never the gait.
  EXPECT_EQ(g.shown.motions.at(6).activity, "death");
  EXPECT_EQ(g.shown.motions.at(6).activityTime, 0.7);
  EXPECT_EQ(g.shown.motions.at(6).direction, 3);
  EXPECT_EQ(g.focus, (position{p.own().X, p.own().Y}));

  // The local player's reported automatic thrust while moving shows only in [0.1875, 0.2375);
  // another player's always.
  struct row {
    double time;
    bool shownForSelf;
  } rows[] = {{0.1, false}, {0.1875, true}, {0.2, true}, {0.2375, false}};
  for (const row& r : rows) {
    for (protocol::Entity& e : g.online.entities) {
      if (e.ID == 6) continue;
      e.X += 4;  // moving
      e.Activity = "thrust";
      e.Weapon = "woodland-spear";
      e.Automatic = true;
      e.AnimationTime = r.time;
    }
    g.updateDisplayedEntities(dt);
    EXPECT_EQ(g.shown.motions.at(1).activity == "thrust", r.shownForSelf) << r.time;
    EXPECT_EQ(g.shown.motions.at(5).activity, "thrust") << r.time;
  }
  // The local thrust shows from the local attack state before any report.
  g.online.entities[0].Activity.clear();
  g.online.thrust.Active = true;
  g.online.thrust.Facing = 6;
  g.online.thrust.Seconds = 0.05;
  g.updateDisplayedEntities(dt);
  EXPECT_EQ(g.shown.motions.at(1).activity, "thrust");
  EXPECT_EQ(g.shown.motions.at(1).direction, 6);
  EXPECT_EQ(g.shown.motions.at(1).activityTime, 0.05);

  // An entity that leaves the list is forgotten in the same tick, and starts afresh.
  g.online.entities.erase(g.online.entities.begin() + 1);
  g.updateDisplayedEntities(dt);
  EXPECT_FALSE(g.shown.positions.contains(5));
  EXPECT_FALSE(g.shown.motions.contains(5));
  other.X = 2500;
  g.online.entities.push_back(other);
  g.updateDisplayedEntities(dt);
  EXPECT_EQ(g.shown.positions.at(5), (position{2500, 2000}));
  EXPECT_FALSE(g.shown.motions.at(5).moving);

  // An asset with neither sprite animation nor 3D family keeps the motion it had.
  protocol::Entity sign = entity(9, "signpost", 2000, 2000);
  g.shown.motions[9].idleSeconds = 4;
  g.online.entities.push_back(sign);
  g.updateDisplayedEntities(dt);
  EXPECT_EQ(g.shown.motions.at(9).idleSeconds, 4);
}

TEST(DisplayedEntities, TheSpriteAnimationAnimatesAndStridesUnlessCrouching) {
  // The world renderer's ranger animation strides 5 feet walking and 7 running; the 3D
  // renderer, when there is one, has no families, so its strides are the default 3.125.
  // A player four units further each tick advances its cycle by 4 / (16 x stride), and
  // its footsteps fall at every half of the same stride.
  const struct {
    const char* name;
    bool walk, crouch;
    double feet;
  } rows[] = {{"running", false, false, 7}, {"walking", true, false, 5}, {"crouching", false, true, 3.125}};
  for (const bool with3D : {true, false}) {
    for (const auto& r : rows) {
      const std::string name = std::string(r.name) + (with3D ? " with the 3D renderer" : " without it");
      preview p;
      Game& g = p.g;
      if (!with3D) g.mobile3D.reset();
      g.terrain = std::make_unique<terrainRenderer>();
      g.terrain->animation = std::make_unique<characterAnimation>();
      g.terrain->animation->metadata.Clips["walk"].StrideFeet = 5;
      g.terrain->animation->metadata.Clips["run"].StrideFeet = 7;
      protocol::Entity other = entity(5, "wanderer", 2100, 2000);
      other.Walk = r.walk;
      other.Crouch = r.crouch;
      g.online.entities = {p.own(), other};
      g.updateDisplayedEntities(1.0 / 60);
      g.online.entities[1].X += 4;
      g.updateDisplayedEntities(1.0 / 60);
      EXPECT_TRUE(g.shown.motions[5].moving) << name;
      EXPECT_NEAR(g.shown.motions[5].movePhase, 4 / (16 * r.feet), 1e-12) << name;
      EXPECT_DOUBLE_EQ(g.soundStride(g.online.entities[1]), soundUnitsPerFoot * r.feet) << name;
    }
  }
}

}  // namespace
}  // namespace client
