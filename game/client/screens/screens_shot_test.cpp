// The login window and the preview's windows as a player sees them, on the sample release,
// checked at chosen pixels: the login and account creation; the minimap with the key
// bindings; the inventory with the chat and speech bubbles over the player and a resident.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/window_testing.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/screens.h"
#include "tools/release-tool/sample_install.h"
#include "game/client/screens/ui_testing.h"
#include "vorn/vorn.h"

namespace client {
namespace {

using engine::Color;
using engine::testing::pixelAt;
using namespace client::testsupport;

class ScreensShot : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    releasetool::installSample();
    auto s = engine::Image::create(1280, 800);
    ASSERT_TRUE(s);
    screen = std::move(*s);
  }
  void TearDown() override {
    if (game) game->Close();
    game.reset();
    releaseToolkitImages();  // the toolkit keeps nothing of the closed game
    screen.dispose();
    engine::clearGlyphCache();
    GpuTest::TearDown();
  }
  void start(Options o) {
    o.preferencesPath = (tmp.dir / "preferences.json").string();
    o.loginStatePath = (tmp.dir / "login.json").string();
    o.Mute = true;
    o.WindowWidth = 1280;
    o.WindowHeight = 800;
    auto g = Game::New(std::move(o));
    ASSERT_TRUE(g) << g.error().text();
    game = std::move(*g);
  }
  void frame() {
    ASSERT_TRUE(game->Update(src.tick()));
    screen.clear();
    game->Draw(screen);
    ASSERT_FALSE(game->renderErr) << game->renderErr->text();
  }
  // Whether some pixel of the rectangle differs from the colour by more than 40 in a channel.
  bool anyDiffers(int x0, int y0, int x1, int y1, Color c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Color p = pixelAt(screen, x, y);
        if (std::abs(p.r - c.r) > 40 || std::abs(p.g - c.g) > 40 || std::abs(p.b - c.b) > 40) return true;
      }
    }
    return false;
  }

  // The vertical centre of the text drawn in a rectangle: the middle of the first and last
  // rows holding a pixel far from the surface colour (sampled at the given point), looked
  // for between the insets; -1 when no row holds one.
  double inkCentre(const vorn::rect& r, int sampleX, int sampleY, int insetX, int insetY) {
    const Color surface = pixelAt(screen, sampleX, sampleY);
    int top = -1, bottom = -1;
    for (int y = static_cast<int>(r.Y0) + insetY; y < static_cast<int>(r.Y1) - insetY; ++y) {
      for (int x = static_cast<int>(r.X0) + insetX; x < static_cast<int>(r.X1) - insetX; ++x) {
        const Color p = pixelAt(screen, x, y);
        if (std::abs(p.r - surface.r) + std::abs(p.g - surface.g) + std::abs(p.b - surface.b) > 150) {
          if (top < 0) top = y;
          bottom = y;
        }
      }
    }
    return top < 0 ? -1 : (top + bottom) / 2.0;
  }
  // A label's text over the window's body (sampled at the label's bottom-right corner).
  double labelInk(const vorn::ItemRef& label) {
    const vorn::rect r = label->DrawRect;
    return inkCentre(r, static_cast<int>(r.X1) - 1, static_cast<int>(r.Y1) - 1, 0, 0);
  }
  // A button's caption over its surface (sampled left of the caption, halfway down).
  double captionInk(const vorn::ItemRef& button) {
    const vorn::rect r = button->DrawRect;
    return inkCentre(r, static_cast<int>(r.X0) + 4, static_cast<int>((r.Y0 + r.Y1) / 2), 8, 3);
  }
  // The number of bands of rows holding text in a rectangle over the window's body.
  int textBands(const vorn::rect& r) {
    const Color surface = pixelAt(screen, static_cast<int>(r.X1) - 1, static_cast<int>(r.Y1) - 1);
    int bands = 0;
    bool inBand = false;
    for (int y = static_cast<int>(r.Y0); y < static_cast<int>(r.Y1); ++y) {
      bool ink = false;
      for (int x = static_cast<int>(r.X0); x < static_cast<int>(r.X1) && !ink; ++x) {
        const Color p = pixelAt(screen, x, y);
        ink = std::abs(p.r - surface.r) + std::abs(p.g - surface.g) + std::abs(p.b - surface.b) > 150;
      }
      if (ink && !inBand) ++bands;
      inBand = ink;
    }
    return bands;
  }

  scratch tmp{"screens-shot"};
  engine::InputSource src;
  engine::Image screen;
  std::unique_ptr<Game> game;
};

TEST_F(ScreensShot, LoginWindowAndAccountCreation) {
  start({});
  Game& g = *game;
  ASSERT_TRUE(g.ui.login->Open);
  frame();
  saveShot(screen, tmp.dir, "login.png");
  const vorn::point pos = g.ui.login->GetPos(), size = g.ui.login->GetSize();
  ASSERT_GT(size.X, 300);
  // The window's body is its theme's background, not the painting behind it.
  const Color body = pixelAt(screen, static_cast<int>(pos.X + size.X / 2), static_cast<int>(pos.Y + size.Y - 8));
  const Color outside = pixelAt(screen, static_cast<int>(pos.X + size.X + 40), static_cast<int>(pos.Y + size.Y / 2));
  EXPECT_NE(body, outside);
  // The connect button's caption is drawn: its row holds more than one colour.
  const vorn::rect button = g.connectButton->DrawRect;
  EXPECT_TRUE(anyDiffers(static_cast<int>(button.X0) + 4, static_cast<int>(button.Y0) + 4,
                         static_cast<int>(button.X1) - 4, static_cast<int>(button.Y1) - 4,
                         pixelAt(screen, static_cast<int>(button.X0) + 3, static_cast<int>(button.Y0) + 3)));

  // The build label at the bottom shares the centre line of the Changelog button beside it.
  ASSERT_FALSE(g.ui.login->Contents.empty());
  const vorn::ItemRef& form = g.ui.login->Contents[0];
  ASSERT_EQ(form->Contents.size(), 2u);
  const vorn::ItemRef& bottom = form->Contents[1]->Contents.back();
  ASSERT_EQ(bottom->Contents.size(), 2u);
  const vorn::ItemRef &build = bottom->Contents[0], &changelog = bottom->Contents[1];
  EXPECT_EQ(changelog->Text, "Changelog");
  EXPECT_NEAR((build->DrawRect.Y0 + build->DrawRect.Y1) / 2, (changelog->DrawRect.Y0 + changelog->DrawRect.Y1) / 2,
              0.5);
  EXPECT_NEAR(labelInk(build), captionInk(changelog), 3);

  g.registerAccount();
  g.creationAppearance.Hair = 3;
  g.refreshLogin();
  frame();
  saveShot(screen, tmp.dir, "login-create.png");
  ASSERT_TRUE(g.panels.creationRendered);
  const vorn::rect portrait = g.panels.creationPortrait->DrawRect;
  ASSERT_GT(portrait.X1 - portrait.X0, 100);
  // The portrait's corner is its dark background, the figure stands in its middle.
  EXPECT_EQ(pixelAt(screen, static_cast<int>(portrait.X0) + 2, static_cast<int>(portrait.Y0) + 2),
            (Color{29, 34, 32, 255}));
  EXPECT_TRUE(anyDiffers(static_cast<int>(portrait.X0) + 80, static_cast<int>(portrait.Y0) + 120,
                         static_cast<int>(portrait.X0) + 112, static_cast<int>(portrait.Y0) + 200,
                         Color{29, 34, 32, 255}));
  // The "1 / 3" label between the arrows shares their centre line.
  const vorn::rect arrow = g.panels.previousAppearance->DrawRect;
  const vorn::rect index = g.panels.appearanceIndex->DrawRect;
  EXPECT_NEAR((index.Y0 + index.Y1) / 2, (arrow.Y0 + arrow.Y1) / 2, 0.5);
  EXPECT_NEAR(labelInk(g.panels.appearanceIndex), captionInk(g.panels.nextAppearance), 3);
  // The third hair swatch is the table's colour.
  const vorn::rect swatch = g.hairSwatches[1]->DrawRect;
  const Color hair = pixelAt(screen, static_cast<int>(swatch.X0) + 6, static_cast<int>(swatch.Y0) + 6);
  const std::string_view hex = appearance::HairColors()[1].Color;
  const unsigned v = static_cast<unsigned>(std::stoul(std::string(hex), nullptr, 16));
  EXPECT_NEAR(hair.r, static_cast<int>(v >> 16), 12);
  EXPECT_NEAR(hair.g, static_cast<int>((v >> 8) & 255), 12);
  EXPECT_NEAR(hair.b, static_cast<int>(v & 255), 12);
}

TEST_F(ScreensShot, PreviewWithTheMinimapAndKeyBindings) {
  start({.Preview = true});
  Game& g = *game;
  // The minimap needs the area's picture from a world renderer.
  if (!g.terrain) {
    auto built = newTerrainWithShared(*g.area, false, nullptr, g.renderScale());
    ASSERT_TRUE(built) << built.error().text();
    g.terrain = std::move(*built);
  }
  ASSERT_FALSE(g.ui.login->Open);
  g.ui.mapWindow->MarkOpen();
  g.openKeybinds();
  g.beginKeybindCapture("map", 0);
  for (int i = 0; i < 7; ++i) frame();
  saveShot(screen, tmp.dir, "preview-map-keybinds.png");

  ASSERT_TRUE(g.ui.keybindsWindow->Open);
  // The binding being captured reads "Press key…", its neighbour keeps its key.
  const std::size_t mapRow = 12;
  EXPECT_EQ(g.panels.keybindButtons[mapRow][0]->Text, "Press key…");
  EXPECT_EQ(g.panels.keybindButtons[mapRow][1]->Text, "Unbound");
  EXPECT_EQ(g.panels.keybindButtons[0][1]->Text, "Up");
  // Each label shares its buttons' centre line, and both buttons are drawn whole, 4 pixels
  // apart (the first row and one further down).
  for (const std::size_t i : {0u, 3u}) {
    SCOPED_TRACE(i);
    const vorn::ItemRef& label = g.panels.keybindsList->Contents[i]->Contents[0];
    const auto& [first, second] = g.panels.keybindButtons[i];
    const vorn::rect a = first->DrawRect, b = second->DrawRect;
    EXPECT_EQ(a.Y1 - a.Y0, 28);
    EXPECT_EQ(b.Y1 - b.Y0, 28);
    EXPECT_EQ(b.X1 - b.X0, a.X1 - a.X0);
    EXPECT_EQ(b.X0 - a.X1, 4);
    EXPECT_EQ(a.Y0, b.Y0);
    EXPECT_NEAR((label->DrawRect.Y0 + label->DrawRect.Y1) / 2, (a.Y0 + a.Y1) / 2, 0.5);
    EXPECT_NEAR(labelInk(label), captionInk(first), 3);
    // The button's rounded bottom edge is drawn: its surface a pixel above its last row.
    EXPECT_NE(pixelAt(screen, static_cast<int>(a.X0 + a.X1) / 2, static_cast<int>(a.Y1) - 2),
              pixelAt(screen, static_cast<int>(a.X0 + a.X1) / 2, static_cast<int>(a.Y1) + 2));
  }

  // The minimap: the gold dot of the player at the focus, and the area's picture around it.
  const vorn::rect map = g.panels.mapItem->DrawRect;
  ASSERT_NEAR(map.X1 - map.X0, 160, 1);
  const double W = g.area->Width, H = g.area->Height;
  const int px = static_cast<int>(map.X0 + g.focus.X / W * 160), py = static_cast<int>(map.Y0 + g.focus.Y / H * 120);
  const Color dot = pixelAt(screen, px, py);
  EXPECT_GT(dot.r, 230);
  EXPECT_GT(dot.g, 190);
  EXPECT_LT(dot.b, 170);
  const Color ground = pixelAt(screen, static_cast<int>(map.X0) + 2, static_cast<int>(map.Y1) - 3);
  EXPECT_NE(ground, dot);
  EXPECT_GT(ground.a, 0);
}

TEST_F(ScreensShot, PreviewWithTheInventoryChatAndSpeech) {
  start({.Preview = true});
  Game& g = *game;
  ASSERT_TRUE(g.terrain);
  // A pack with the spear held, the bow, arrows, worn boots, a red shirt and berries.
  items::Inventory pack;
  pack.Items = {{.ID = 1, .Kind = "woodland-spear", .Count = 1},
                {.ID = 2, .Kind = "woodland-bow", .Count = 1},
                {.ID = 3, .Kind = "arrow", .Count = 20},
                {.ID = 4, .Kind = "leather-boots", .Count = 1},
                {.Color = "aa0000", .ID = 5, .Kind = "linen-shirt", .Count = 1},
                {.ID = 6, .Kind = "blueberry", .Count = 4}};
  pack.Equipped = 1;
  pack.Clothing[0] = 4;
  pack.Copper = 12;
  g.setInventory(pack);
  g.ui.inventoryWindow->MarkOpen();
  // The player says something through the chat, and the warden across the green answers.
  frame();
  g.openChat();
  g.chat->Text = "Good morning, warden!";
  g.sendChat();
  g.sayResident("warden-ada", "Mind the boars in the south-east woods.");
  for (int i = 0; i < 6; ++i) frame();
  saveShot(screen, tmp.dir, "preview-inventory-chat-speech.png");

  ASSERT_TRUE(isOpen(g.ui.inventoryWindow) && isOpen(g.ui.chatWindow) && isOpen(g.ui.mapWindow));
  // The inventory: the spear's icon is drawn over its row, and the shirt's icon carries its
  // red tint.
  ASSERT_TRUE(g.ui.spearIcon);
  const vorn::rect spear = g.ui.spearIcon->DrawRect;
  ASSERT_GT(spear.X1 - spear.X0, 8);
  EXPECT_TRUE(anyDiffers(static_cast<int>(spear.X0) + 2, static_cast<int>(spear.Y0) + 2, static_cast<int>(spear.X1) - 2,
                         static_cast<int>(spear.Y1) - 2,
                         pixelAt(screen, static_cast<int>(spear.X0) - 2, static_cast<int>(spear.Y0) + 2)));
  ASSERT_TRUE(g.ui.clothingIcons.contains(5));
  const vorn::rect shirt = g.ui.clothingIcons.at(5)->DrawRect;
  int red = 0;
  for (int y = static_cast<int>(shirt.Y0); y < static_cast<int>(shirt.Y1); ++y) {
    for (int x = static_cast<int>(shirt.X0); x < static_cast<int>(shirt.X1); ++x) {
      const Color c = pixelAt(screen, x, y);
      red += c.r > 110 && c.g < 60 && c.b < 60;
    }
  }
  EXPECT_GT(red, 20) << "the shirt's icon in its colour";
  EXPECT_EQ(g.ui.inventoryCoins->Text, "12c");

  // The chat: the line said, written in its row over the window's body.
  ASSERT_FALSE(g.lines.empty());
  EXPECT_EQ(g.lines.back(), "Traveler: Good morning, warden!");
  const vorn::rect chat = g.ui.chatList->DrawRect;
  EXPECT_TRUE(anyDiffers(static_cast<int>(chat.X0) + 8, static_cast<int>(chat.Y0) + 8, static_cast<int>(chat.X1) - 8,
                         static_cast<int>(chat.Y1) - 8, pixelAt(screen, static_cast<int>(chat.X0) + 4,
                                                               static_cast<int>(chat.Y1) - 4)));

  // Both bubbles: the dark body where `drawSpeech` placed it, the text inside it, and each
  // over its speaker.
  ASSERT_EQ(g.speech.size(), 2u);
  const double s = g.renderScale(), e = vorn::ctx().uiScale;
  for (const speechBubble& b : g.speech) {
    SCOPED_TRACE(b.value);
    const std::optional<position> at = g.speechPosition(b);
    ASSERT_TRUE(at);
    ASSERT_GT(b.width, 40);
    const double px = (at->X - g.camera.X) * s;
    const double py = (at->Y - g.camera.Y) * s * 0.7071067811865476 - 67.88225099390857 * s - 24 * e;
    const speechPlacement place = placeSpeech(px, py, b.width, b.height, 1280, 800, e);
    const Color body = pixelAt(screen, static_cast<int>(place.left + 4 * e), static_cast<int>(place.top + b.height / 2));
    EXPECT_NEAR(body.r, 23, 10);
    EXPECT_NEAR(body.g, 29, 10);
    EXPECT_NEAR(body.b, 29, 10);
    EXPECT_TRUE(anyDiffers(static_cast<int>(place.left + 10 * e), static_cast<int>(place.top + 8 * e),
                           static_cast<int>(place.left + b.width - 10 * e), static_cast<int>(place.top + b.height - 8 * e),
                           Color{23, 29, 29, 255}))
        << "its text";
    EXPECT_LT(place.left, px);
    EXPECT_GT(place.left + b.width, px);
  }
}

TEST_F(ScreensShot, ReleaseNotesAndTheOutfitter) {
  start({.Preview = true});
  Game& g = *game;
  frame();

  // The release notes open at this build's note, whole above the button row.
  g.openChangelog();
  for (int i = 0; i < 3; ++i) frame();
  saveShot(screen, tmp.dir, "release-notes.png");
  ASSERT_TRUE(isOpen(g.ui.changelogWindow));
  const vorn::rect list = g.panels.changelogList->DrawRect;
  const vorn::rect older = g.panels.changelogOlder->DrawRect, newer = g.panels.changelogNewer->DrawRect;
  ASSERT_FALSE(g.panels.changelogList->Contents.empty());
  const vorn::rect last = g.panels.changelogList->Contents.back()->DrawRect;
  EXPECT_EQ(g.panels.changelogList->Scroll.Y, 0);
  EXPECT_LE(last.Y1, list.Y1);
  EXPECT_EQ(last.Y1 - last.Y0, g.panels.changelogList->Contents.back()->GetSize().Y) << "the last line is drawn whole";
  EXPECT_GT(textBands(last), 0);
  EXPECT_LE(list.Y1, older.Y0);
  const vorn::point at = g.ui.changelogWindow->GetPos(), size = g.ui.changelogWindow->GetSize();
  EXPECT_LE(at.Y + size.Y, 800);
  // Older, the title and Newer on one centre line; both buttons drawn whole.
  EXPECT_EQ(older.Y0, newer.Y0);
  EXPECT_EQ(older.Y1 - older.Y0, 28);
  EXPECT_EQ(newer.Y1 - newer.Y0, 28);
  const vorn::rect title = g.panels.changelogTitle->DrawRect;
  EXPECT_NEAR((title.Y0 + title.Y1) / 2, (older.Y0 + older.Y1) / 2, 0.5);
  EXPECT_NEAR(captionInk(g.panels.changelogOlder), captionInk(g.panels.changelogNewer), 0.5);
  EXPECT_NEAR(labelInk(g.panels.changelogTitle), captionInk(g.panels.changelogNewer), 3);
  g.ui.changelogWindow->Close();

  // The outfitter: the bow's line keeps its count beside "owned:", two lines of text.
  const world::Object* stand = nullptr;
  for (const world::Object& v : g.area->Vendors) {
    if (v.VendorID == "outfitter-stand") stand = &v;
  }
  ASSERT_TRUE(stand);
  std::optional<world::Point> beside;
  for (double r = 40; r <= 120 && !beside; r += 8) {
    for (int j = 0; j < 16 && !beside; ++j) {
      const world::Point q{stand->X + std::cos(j * 0.39269908169872414) * r,
                           stand->Y + std::sin(j * 0.39269908169872414) * r};
      if (g.area->Walkable(q.X, q.Y) && g.area->VendorInReach(stand->VendorID, q.X, q.Y)) beside = q;
    }
  }
  ASSERT_TRUE(beside);
  g.online.entities.front().X = beside->X;
  g.online.entities.front().Y = beside->Y;
  frame();
  g.toggleVendor();
  for (int i = 0; i < 3; ++i) frame();
  saveShot(screen, tmp.dir, "outfitter.png");
  ASSERT_TRUE(g.vendorOpen());
  const vorn::ItemRef bow = g.ui.buyButtons.at("woodland-bow");
  const vorn::ItemRef row = bow->Parent.lock();
  ASSERT_TRUE(row);
  ASSERT_GE(row->Contents.size(), 2u);
  const vorn::ItemRef& text = row->Contents[1];
  EXPECT_EQ(text->Text, "Woodland bow\nRanged weapon \u00b7 owned: 0");
  EXPECT_EQ(textBands(text->DrawRect), 2);
  EXPECT_NEAR((bow->DrawRect.Y0 + bow->DrawRect.Y1) / 2, (text->DrawRect.Y0 + text->DrawRect.Y1) / 2, 0.5);
}

}  // namespace
}  // namespace client
