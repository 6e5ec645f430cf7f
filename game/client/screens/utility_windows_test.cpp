/*
 * Tests the utility windows: the players window's nearby count and when it rebuilds, paging the
 * release notes between the oldest and newest entry, the keybind button width, and the preferences
 * window's checkboxes. The fixture starts the toolkit on a 1280×800 screen before each GPU test
 * and releases its images afterwards, so every test builds a fresh Game and its windows. The width
 * test is a plain TEST because it only calls a function.
 */
#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "game/changelog/changelog.h"
#include "game/client/core/game.h"
#include "game/client/screens/ui_testing.h"
#include "game/client/screens/windows.h"
#include "vorn/vorn.h"

namespace client {
namespace {

class UtilityWindows : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A skipped GPU test returns here, before the toolkit is started.
    if (IsSkipped()) return;
    // A fatal failure in SetUp stops gtest from running the test body.
    ASSERT_TRUE(vorn::Init());
    vorn::SetScreenSize(1280, 800);
  }
  void TearDown() override {
    testsupport::releaseToolkitImages();
    GpuTest::TearDown();
  }
};

// Fills only the entity fields these tests set. The asset defaults to "wanderer", and the rabbit
// and boar pass their own assets.
protocol::Entity ent(std::uint64_t id, std::string name, std::uint64_t level, std::string asset = "wanderer") {
  protocol::Entity e;
  e.ID = id;
  e.Name = std::move(name);
  e.Level = level;
  e.Asset = std::move(asset);
  return e;
}

// The players window's row texts as shown.
std::vector<std::string> shownRows(const Game& g) {
  std::vector<std::string> rows;
  for (const vorn::ItemRef& row : g.panels.playersList->Contents) rows.push_back(row->Text);
  return rows;
}

TEST_F(UtilityWindows, PlayersTitleCountsAndRebuildsOnlyOnChange) {
  Game g({});
  g.makePlayersUI();
  g.ui.playersWindow->MarkOpen();
  EXPECT_EQ(g.ui.playersWindow->Title, "Players (0 nearby)");
  EXPECT_EQ(shownRows(g), std::vector<std::string>{"No travelers nearby."});

  g.options.Preview = true;
  // Entity 1 comes first, and these expectations treat it as the own character.
  g.online.entities = {ent(1, "Wren", 2), ent(40, "Rabbit", 0, "rabbit"), ent(41, "Boar", 3, "boar")};
  g.refreshPlayers(false);
  EXPECT_EQ(g.ui.playersWindow->Title, "Players (1 nearby)") << "the own character counts, animals do not";
  EXPECT_EQ(shownRows(g), std::vector<std::string>{"2 Wren (you)"});

  g.online.entities.push_back(ent(7, "ash", 1));
  g.online.entities.push_back(ent(3, "Ash", 0));
  g.refreshPlayers(false);
  EXPECT_EQ(g.ui.playersWindow->Title, "Players (3 nearby)");
  // A level of 0 shows the bare name, as with "Ash". A positive level comes before the name, and
  // the own row stays first.
  EXPECT_EQ(shownRows(g), (std::vector<std::string>{"2 Wren (you)", "Ash", "1 ash"}));

  // Positions alone rebuild nothing; a level does.
  g.ui.playersWindow->Title = "untouched";
  // Moving every entity 40 units changes only positions, so the title set above must still read
  // "untouched" after the refresh.
  for (protocol::Entity& e : g.online.entities) e.X += 40;
  g.refreshPlayers(false);
  EXPECT_EQ(g.ui.playersWindow->Title, "untouched");
  // Index 3 is "ash", the fourth entity pushed. Raising its level from 1 to 2 forces a rebuild,
  // which restores the counted title and the row text.
  g.online.entities[3].Level = 2;
  g.refreshPlayers(false);
  EXPECT_EQ(g.ui.playersWindow->Title, "Players (3 nearby)");
  EXPECT_EQ(shownRows(g)[2], "2 ash");
}

TEST_F(UtilityWindows, ReleaseNotesPageBetweenBothEnds) {
  Game g({});
  g.makeChangelogUI();
  const std::vector<changelog::Entry> entries = changelog::Entries();
  // At least two entries are needed so that the oldest and newest ends differ and each button's
  // disabled state can be checked at both ends.
  ASSERT_GE(entries.size(), 2u);
  g.openChangelog();
  ASSERT_TRUE(g.ui.changelogWindow->Open);
  EXPECT_EQ(g.panels.changelogIndex, changelog::CurrentIndex()) << "opens at the running build's note";

  while (g.panels.changelogIndex > 0) g.moveChangelog(-1);
  EXPECT_TRUE(g.panels.changelogOlder->Disabled);
  EXPECT_FALSE(g.panels.changelogNewer->Disabled);
  EXPECT_EQ(g.ui.changelogWindow->Title, "Changelog — " + entries.front().Label());
  EXPECT_EQ(g.panels.changelogTitle->Text, entries.front().Label());
  ASSERT_FALSE(g.panels.changelogList->Contents.empty());
  // Only the first 18 characters of the first row are compared.
  EXPECT_EQ(g.panels.changelogList->Contents.front()->Text.substr(0, 18), "Brackwold Build 1 ");
  g.moveChangelog(-1);  // past the first: nothing
  EXPECT_EQ(g.panels.changelogIndex, 0u);

  while (g.panels.changelogIndex + 1 < entries.size()) g.moveChangelog(1);
  EXPECT_EQ(g.ui.changelogWindow->Title, "Changelog — Unreleased");
  EXPECT_TRUE(g.panels.changelogNewer->Disabled);
  EXPECT_FALSE(g.panels.changelogOlder->Disabled);
  // Sends a click straight to the disabled Newer button's handler, which must leave the index at
  // the last entry.
  g.panels.changelogNewer->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_EQ(g.panels.changelogIndex, entries.size() - 1);
}

TEST(KeybindButtons, WidthFromTheWindowWithinOneAndNinetySix) {
  struct tc {
    float width, windowScale, uiScale, borderPad, padding, scrollbar, want;
  };
  const tc cases[] = {
      {490, 1, 1, 2, 4, 6, 96},    // wide: capped
      {200, 1, 1, 2, 4, 6, 82},    // (200 - 12 - 12 - 12) / 2
      {20, 1, 1, 2, 4, 6, 1},      // narrow: never below one pixel
      {200, 1, 2, 2, 4, 6, 35},    // (100 - 12 - 6 - 12) / 2 at UI scale 2
  };
  for (const tc& c : cases) {
    // EXPECT_FLOAT_EQ allows a few units in the last place, so results computed in float still
    // match the whole-pixel values.
    EXPECT_FLOAT_EQ(keybindButtonWidth(c.width, c.windowScale, c.uiScale, c.borderPad, c.padding, c.scrollbar), c.want)
        << c.width << " at " << c.uiScale;
  }
}

TEST_F(UtilityWindows, PreferencesTickAndSaveThroughTheirSetters) {
  Game g({});
  // This is set before the window is built, so the Low memory box must take its tick from the
  // stored preference when it is created.
  g.preferences.LowMemory = true;
  g.makePreferencesUI();
  // Collects only the checkboxes placed directly in the window's first content item, in placed
  // order.
  const std::vector<vorn::ItemRef> placed = [&] {
    std::vector<vorn::ItemRef> boxes;
    for (const vorn::ItemRef& item : g.ui.preferencesWindow->Contents.front()->Contents) {
      if (item->ItemType == vorn::ItemCheckbox) boxes.push_back(item);
    }
    return boxes;
  }();
  ASSERT_EQ(placed.size(), 7u) << "image compression is kept out of the window";
  EXPECT_EQ(placed.front()->Text, "Toggle walking");
  EXPECT_EQ(placed.back()->Text, "Low memory");
  EXPECT_TRUE(placed.back()->Checked) << "ticked from the stored preference";
  // The texture compression box exists even though it is not one of the seven placed boxes.
  ASSERT_TRUE(g.panels.textureCompression);

  // A checkbox-changed event with Checked true drives the handler, which writes the preference.
  g.panels.treeMovement->Handler->Handle(vorn::UIEvent{.Type = vorn::EventCheckboxChanged, .Checked = true});
  EXPECT_TRUE(g.preferences.TreeMovement);
  g.setTextureCompression(true);
  EXPECT_TRUE(g.panels.textureCompression->Checked) << "the hidden box follows its setter";
  // A plain click is not a checkbox change, so VSync keeps its default value.
  g.panels.vsync->Handler->Handle(vorn::UIEvent{.Type = vorn::EventClick});
  EXPECT_EQ(g.preferences.VSync, clientPreferences{}.VSync) << "only the changed event counts";
}

}  // namespace
}  // namespace client
