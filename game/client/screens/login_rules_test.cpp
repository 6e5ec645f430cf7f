/*
 * Checks the login rules that need no window. The mode table is checked for each combination of
 * registering, connected, connecting and developer. The tests also cover model wrap-around, the
 * conversion of a drag into facing steps at two scales, and the reset of an invalid look. Each
 * test calls the pure functions directly and checks their results.
 */
#include <gtest/gtest.h>

#include "game/client/screens/login.h"

namespace client {
namespace {

TEST(LoginRules, ModeTables) {
  struct tc {
    bool R, C, K, D;
    std::string_view title, connect, reg;
    bool characterName, playerName, server, creation, registerButton;
  };
  // The registering row with K set shows that connecting changes no visibility; it only locks.
  const tc cases[] = {
      {false, false, false, false, "Login", "Log in", "Create account", false, true, false, false, true},
      {true, false, false, false, "Create account", "Create account", "Back to login", false, true, false, true, true},
      {true, false, true, false, "Create account", "Create account", "Back to login", false, true, false, true, true},
      {false, true, false, false, "Account", "Log out", "", false, false, false, false, false},
      {true, true, false, false, "Account", "Log out", "", false, false, false, false, false},
      // Developer mode never shows the account fields, registering or not.
      {false, false, false, true, "Development connection", "Connect", "", true, false, true, false, false},
      {true, false, false, true, "Development connection", "Connect", "", true, false, true, false, false},
      {false, true, false, true, "Development session", "Disconnect", "", false, false, false, false, false},
  };
  for (const tc& c : cases) {
    const loginView v = loginViewFor(c.R, c.C, c.K, c.D);
    SCOPED_TRACE(::testing::Message() << "R" << c.R << " C" << c.C << " K" << c.K << " D" << c.D);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.connect, c.connect);
    // The caption is checked only where the register button shows, since it is empty otherwise.
    if (c.registerButton) {
      EXPECT_EQ(v.registerCaption, c.reg);
    }
    EXPECT_EQ(v.characterName, c.characterName);
    EXPECT_EQ(v.playerName, c.playerName);
    EXPECT_EQ(v.server, c.server);
    EXPECT_EQ(v.creation, c.creation);
    EXPECT_EQ(v.registerButton, c.registerButton);
    // `locked` and `arrowsDisabled` are derived from the flags rather than listed in each row.
    EXPECT_EQ(v.locked, c.K);
    EXPECT_EQ(v.arrowsDisabled, c.C || c.K);
  }
}

TEST(LoginRules, ModelWraps) {
  EXPECT_EQ(cycledModel(0, -1), 2);
  EXPECT_EQ(cycledModel(2, 1), 0);
  EXPECT_EQ(cycledModel(1, 1), 2);
  // −4 % 3 is −1, so (1 − 1 + 3) % 3 = 0.
  EXPECT_EQ(cycledModel(1, -4), 0);
}

TEST(LoginRules, PortraitDragSteps) {
  creationDrag d;
  d.direction = 1;
  d.start(100);
  d.move(123, 1);  // 23 pixels: nothing yet
  EXPECT_EQ(d.direction, 1);
  EXPECT_DOUBLE_EQ(d.remainder, 23);
  d.move(124, 1);  // one more: one step
  EXPECT_EQ(d.direction, 2);
  EXPECT_DOUBLE_EQ(d.remainder, 0);

  creationDrag back;
  back.direction = 0;
  back.start(200);
  back.move(170, 1);  // -30: one step backwards, -6 left
  EXPECT_EQ(back.direction, 7);
  EXPECT_DOUBLE_EQ(back.remainder, -6);

  creationDrag scaled;
  scaled.direction = 3;
  scaled.start(0);
  scaled.move(96, 2);  // 48 unscaled pixels at scale 2: two steps
  EXPECT_EQ(scaled.direction, 5);
  // 432 screen pixels at scale 2 are 216 unscaled, which is 9 steps. fmod(9, 8) = 1, so the facing
  // goes from 5 to 6.
  scaled.move(96 + 2 * 24 * 9, 2);  // nine steps wrap past a full turn
  EXPECT_EQ(scaled.direction, 6);

  // `start` is never called, so `dragging` stays false and `move` returns at once.
  creationDrag idle;
  idle.move(500, 1);
  EXPECT_EQ(idle.direction, 1) << "no drag, no turn";
}

TEST(LoginRules, InvalidAppearanceResets) {
  // The first two looks fail `Valid()` and come back all zero; the third passes unchanged.
  EXPECT_EQ(validCreationAppearance({.Model = 2, .Skin = 7, .Hair = 8}), appearance::State{});
  EXPECT_EQ(validCreationAppearance({.Model = 3, .Skin = 1, .Hair = 1}), appearance::State{});
  const appearance::State ok{.Model = 2, .Skin = 7, .Hair = 7};
  EXPECT_EQ(validCreationAppearance(ok), ok);
}

}  // namespace
}  // namespace client
