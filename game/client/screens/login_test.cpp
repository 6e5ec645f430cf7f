/*
 * Drives a real `Game`'s login window and checks it end to end. The tests cover developer mode and
 * registration with its re-centring. They also cover the model arrows, the portrait drag and
 * paint, closing during a connection to a test server, and the offline preview after a failed
 * connection. Each test builds the window with `makeLoginUI` and then acts on the `Game` directly.
 * The fixture sets up the toolkit at 1280 × 800 on top of a GPU test and releases the toolkit's
 * images when done.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/window_testing.h"
#include "game/client/core/game.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"
#include "tools/testserver/server.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using namespace std::chrono_literals;

// The login window needs a GPU image for its portrait; the fonts measure its items.
class LoginWindow : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A skipped GPU test returns before the toolkit is initialised.
    if (IsSkipped()) return;
    ASSERT_TRUE(vorn::Init());
    vorn::SetScreenSize(1280, 800);
  }
  void TearDown() override {
    testsupport::releaseToolkitImages();  // the toolkit keeps nothing of the closed games
    GpuTest::TearDown();
  }
};

// The window's centre in screen pixels.
vorn::point centre(const vorn::WindowRef& w) {
  const vorn::point p = w->GetPos(), s = w->GetSize();
  return {p.X + s.X / 2, p.Y + s.Y / 2};
}

TEST_F(LoginWindow, DeveloperModeNeverShowsTheAccountFields) {
  Game g({.Dev = true, .Name = "Tester"});
  g.makeLoginUI();
  g.ui.login->MarkOpen();
  // The second pass re-checks the hidden account parts after `registeringAccount` was forced on
  // and the window refreshed. It stops before the name and server checks.
  for (bool connected : {false, true}) {
    EXPECT_TRUE(g.username->Invisible);
    EXPECT_TRUE(g.password->Invisible);
    EXPECT_TRUE(g.registerButton->Invisible);
    EXPECT_TRUE(g.confirmPassword->Invisible);
    EXPECT_TRUE(g.panels.creationPanel->Invisible);
    ASSERT_TRUE(g.previewButton);
    EXPECT_FALSE(g.previewButton->Invisible);
    if (connected) break;
    EXPECT_FALSE(g.name->Invisible);
    EXPECT_EQ(g.name->Text, "Tester");
    EXPECT_FALSE(g.address->Invisible);
    EXPECT_EQ(g.ui.login->Title, "Development connection");
    EXPECT_EQ(g.connectButton->Text, "Connect");
    g.registerAccount();  // does nothing with the developer option
    EXPECT_FALSE(g.registeringAccount);
    g.registeringAccount = true;  // even set by hand, the creation parts stay hidden
    g.refreshLogin();
  }
  Game plain({});
  plain.makeLoginUI();
  EXPECT_FALSE(plain.previewButton) << "Explore offline exists only with the developer option";
  EXPECT_FALSE(plain.username->Invisible);
  EXPECT_TRUE(plain.name->Invisible);
  EXPECT_TRUE(plain.address->Invisible);
}

TEST_F(LoginWindow, RegistrationShowsTheCreationPartsAroundTheSameCentre) {
  Game g({});
  g.makeLoginUI();
  g.ui.login->MarkOpen();
  // A fixed position gives a known centre. The checks allow 1 pixel of drift after the creation
  // panel appears and disappears.
  g.ui.login->SetPos({300, 200});
  const vorn::point before = centre(g.ui.login);
  EXPECT_EQ(g.ui.login->Title, "Login");
  EXPECT_EQ(g.registerButton->Text, "Create account");

  // With a password present, `registerAccount` focuses the confirmation field instead of the
  // player name.
  g.password->SetSecretText("correct horse battery");
  g.registerAccount();
  EXPECT_TRUE(g.registeringAccount);
  EXPECT_FALSE(g.panels.creationPanel->Invisible);
  EXPECT_FALSE(g.confirmPassword->Invisible);
  EXPECT_EQ(g.ui.login->Title, "Create account");
  EXPECT_EQ(g.connectButton->Text, "Create account");
  EXPECT_EQ(g.registerButton->Text, "Back to login");
  EXPECT_EQ(g.statusText(), "Choose your appearance, skin and hair colors, and confirm your password.");
  EXPECT_EQ(vorn::FocusedTextInput(), g.confirmPassword) << "the password holds text";
  const vorn::point opened = centre(g.ui.login);
  EXPECT_NEAR(opened.X, before.X, 1);
  EXPECT_NEAR(opened.Y, before.Y, 1);
  EXPECT_GT(g.ui.login->GetSize().X, 400) << "the portrait column sits beside the form";

  // A swatch press changes the look but not the window's place.
  const vorn::point pos = g.ui.login->GetPos();
  // The swatch is pressed through its handler, as a click would be. The window must not move,
  // since the panel does not flip.
  g.hairSwatches[5]->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_EQ(g.creationAppearance.Hair, 5);
  EXPECT_EQ(g.hairSwatches[5]->Text, "+");
  EXPECT_EQ(g.hairSwatches[0]->Text, "");
  EXPECT_EQ(g.ui.login->GetPos(), pos);

  g.registerAccount();  // back to login
  EXPECT_FALSE(g.registeringAccount);
  EXPECT_TRUE(g.panels.creationPanel->Invisible);
  EXPECT_EQ(Game::fieldText(g.password), "") << "both passwords blanked";
  EXPECT_EQ(g.statusText(), "Log in or create an account.");
  const vorn::point after = centre(g.ui.login);
  EXPECT_NEAR(after.X, before.X, 1);
  EXPECT_NEAR(after.Y, before.Y, 1);
  // Leaving registration disables the swatches as well as hiding them.
  EXPECT_TRUE(g.hairSwatches[5]->Disabled) << "swatches only work while registering";
}

TEST_F(LoginWindow, ModelArrowsWrapAndAnInvalidLookResets) {
  Game g({});
  g.makeLoginUI();
  g.cycleCreationAppearance(-1);
  EXPECT_EQ(g.creationAppearance.Model, 0) << "arrows do nothing unless registering";
  g.registeringAccount = true;
  g.refreshLogin();
  // The previous arrow from model 0 wraps to 2, which is shown as "3 / 3".
  g.panels.previousAppearance->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_EQ(g.creationAppearance.Model, 2);
  EXPECT_EQ(g.panels.appearanceIndex->Text, "3 / 3");
  g.cycleCreationAppearance(1);
  EXPECT_EQ(g.creationAppearance.Model, 0);
  EXPECT_EQ(g.panels.appearanceIndex->Text, "1 / 3");

  // Hair 8 fails validation, so the refresh resets the whole look to zero and marks the first skin
  // and hair swatches.
  g.creationAppearance = {.Model = 1, .Skin = 3, .Hair = 8};
  g.refreshLogin();
  EXPECT_EQ(g.creationAppearance, appearance::State{});
  EXPECT_EQ(g.skinSwatches[0]->Text, "+");
  EXPECT_EQ(g.hairSwatches[0]->Text, "+");
  EXPECT_EQ(g.skinSwatches[3]->Text, "");
  EXPECT_EQ(g.skinColorLabel->wrappedLabel->raw, "Skin color: " + std::string(appearance::SkinColors()[0].Name));

  // Connecting disables the arrows, the swatches and the fields, and cycling the model does
  // nothing.
  g.connecting = true;
  g.refreshLogin();
  EXPECT_TRUE(g.panels.nextAppearance->Disabled);
  EXPECT_TRUE(g.skinSwatches[1]->Disabled);
  EXPECT_TRUE(g.username->Disabled);
  g.cycleCreationAppearance(1);
  EXPECT_EQ(g.creationAppearance.Model, 0) << "nothing while connecting";
}

TEST_F(LoginWindow, PortraitDragTurnsTheFacing) {
  Game g({});
  g.makeLoginUI();
  g.ui.login->MarkOpen();
  // Outside registration, pressing the portrait does not start a drag.
  g.panels.creationPortrait->Action();  // not registering: no drag
  EXPECT_FALSE(g.panels.drag.dragging);
  g.registeringAccount = true;
  g.refreshLogin();
  EXPECT_EQ(g.panels.drag.direction, 1);
  g.panels.creationPortrait->Action();
  ASSERT_TRUE(g.panels.drag.dragging);
  const int x0 = g.panels.drag.x;
  g.updateCreationPortraitDrag(true, x0 + 23);
  EXPECT_EQ(g.panels.drag.direction, 1);
  g.updateCreationPortraitDrag(true, x0 + 24);
  EXPECT_EQ(g.panels.drag.direction, 2);
  // From x0 + 24 to x0 − 48 is −72 pixels, which is three steps back: 2 − 3 wraps to 7.
  g.updateCreationPortraitDrag(true, x0 + 24 - 72);  // three steps back, past south
  EXPECT_EQ(g.panels.drag.direction, 7);
  // Moving with the button up ends the drag, so the later move of 500 pixels leaves the facing at
  // 7.
  g.updateCreationPortraitDrag(false, x0);
  EXPECT_FALSE(g.panels.drag.dragging) << "released";
  g.updateCreationPortraitDrag(true, x0 + 500);
  EXPECT_EQ(g.panels.drag.direction, 7);

  // The portrait is painted once per change of look or facing.
  releasetool::installSample();
  g.drawCreationPortrait();
  ASSERT_FALSE(g.renderErr) << g.renderErr->text();
  EXPECT_TRUE(g.panels.creationRendered);
  EXPECT_EQ(g.panels.creationRenderedDirection, 7);
  const engine::Color corner = engine::testing::pixelAt(*g.panels.creationImage, 0, 0);
  // The corner pixel is taken as the background colour for the scan below.
  EXPECT_EQ(corner, (engine::Color{29, 34, 32, 255}));
  // The figure stands on (96, 201): something other than the background near its feet.
  bool figure = false;
  // Scans column 96 from row 150 to 199 for any pixel that differs from the background.
  for (int y = 150; y < 200 && !figure; ++y) {
    figure = engine::testing::pixelAt(*g.panels.creationImage, 96, y) != corner;
  }
  EXPECT_TRUE(figure);
  EXPECT_EQ(g.panels.portraits.size(), 1u);
  // Leaving registration hides the panel, and the refresh's `releaseUnusedPortraits` frees its
  // portrait.
  g.registerAccount();  // hides the panel: its portrait goes
  EXPECT_EQ(g.panels.portraits.size(), 0u);
}

TEST_F(LoginWindow, ClosingWhileConnectingDropsTheLateResult) {
  // Port 0 and the plain option start a local test server without TLS, matching `o.TLS = false`.
  auto server = testserver::Server::Start({.port = 0, .plain = true});
  ASSERT_TRUE(server);
  Options o;
  o.Address = (*server)->address();
  o.TLS = false;
  Game g(o);
  // The attempt's area loads only once the window has been closed.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // The area load blocks on the condition variable until `release` is set. This keeps the attempt
  // pending while the window is closed.
  g.loadArea = [&](std::string_view id) -> base::Result<loginArea> {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    return loginArea{std::string(id), 4};
  };
  auto releaseTask = [&] {
    {
      std::lock_guard lock(mu);
      release = true;
    }
    cv.notify_all();
  };
  // The guard's destructor runs `releaseTask` on every exit, including a failed `ASSERT`, so the
  // blocked load always returns.
  struct guard {
    std::function<void()> fn;
    ~guard() { fn(); }
  } onExit{releaseTask};  // never leave the task blocked
  g.area = std::make_shared<world::Map>(testserver::MovementArea());
  g.makeLoginUI();
  g.ui.login->MarkOpen();
  g.setFieldText(g.username, "alice");
  g.password->SetSecretText("correct horse battery");
  g.toggleConnection();
  ASSERT_TRUE(g.connecting);
  EXPECT_TRUE(g.username->Disabled);
  EXPECT_EQ(g.statusText(), "Connecting…");
  // The attempt number is noted so the test can show that closing advances it past the pending
  // attempt.
  const std::uint64_t attempt = g.loginAttempt;

  // Closing runs `OnClose`, which calls `loginClosed`. That cancels the attempt, clears
  // `connecting` and re-enables the fields at once.
  g.ui.login->Close();
  EXPECT_FALSE(g.connecting);
  EXPECT_FALSE(g.loginCancel);
  EXPECT_GT(g.loginAttempt, attempt);
  EXPECT_FALSE(g.username->Disabled) << "the fields work again at once";
  EXPECT_FALSE(g.connectButton->Disabled);

  // After the load is released, the session is pumped for 1.5 s so a late result has time to
  // arrive. It must leave no connection, no error window and no lines.
  releaseTask();
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < end) {
    g.updateSession();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(g.connection);
  EXPECT_FALSE(g.ui.errorWindow) << "the cancelled attempt reports nothing";
  EXPECT_TRUE(g.lines.empty());
}

TEST_F(LoginWindow, ExploreOfflineAfterAFailedConnection) {
  releasetool::installSample();
  auto area = world::LoadArea("lantern-woodlands");
  ASSERT_TRUE(area);
  Game g({.Dev = true});
  g.area = std::make_shared<world::Map>(std::move(*area));
  // Every area load fails with the area's id in the message, which the dialog text check below
  // relies on.
  g.loadArea = [](std::string_view id) -> base::Result<loginArea> { return base::failf("area {} is missing", id); };
  g.makeLoginUI();
  g.ui.login->MarkOpen();
  g.toggleConnection();
  // Pumps the session for at most 200 rounds of 5 ms, or until the attempt has finished.
  for (int i = 0; i < 200 && g.connecting; ++i) {
    g.updateSession();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(g.connecting);
  EXPECT_EQ(g.statusText(), "Connection failed. Please try again.");
  EXPECT_EQ(testsupport::dialogTitle(g), "Unable to connect");
  EXPECT_EQ(testsupport::dialogText(g), "area lantern-woodlands is missing");
  ASSERT_FALSE(g.previewButton->Disabled);

  // A blank character name is expected to become "Traveler".
  g.setFieldText(g.name, "   ");
  // A position off the map is expected to put the preview entity at the area's spawn point.
  g.options.PreviewX = -50;  // off the map: the spawn point
  g.options.PreviewY = 10;
  g.previewButton->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_TRUE(g.options.Preview);
  ASSERT_TRUE(g.ownEntity());
  EXPECT_EQ(g.ownEntity()->Name, "Traveler");
  EXPECT_EQ(g.ownEntity()->X, g.area->Spawn.X);
  EXPECT_EQ(g.ownEntity()->Y, g.area->Spawn.Y);
  EXPECT_EQ(g.inventory.Copper, 100u) << "the developer's preview purse";
  EXPECT_EQ(g.statusText(), "Offline preview");
  EXPECT_FALSE(g.ui.login->Open);
}

}  // namespace
}  // namespace client
