// A new player's path offline, in a run of the real client over the sample release: the
// developer start finds no server, and "Explore offline" from the login window opens the
// offline world, where the player walks, chats, hunts a rabbit, picks berries, trades,
// equips, fishes, goes through the cottage door and back, falls to a boar, returns to the
// green and recovers the things left on the body. Each step is checked by what the player
// reads (chat lines, the status) and by the game's state.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "game/client/screens/sample_run_testing.h"
#include "game/client/screens/vendor.h"

namespace client {
namespace {

using engine::Key;
using engine::MouseButton;
using testsupport::dialogText;
using testsupport::dialogTitle;

// A loopback port that refuses connections: bound, never listening, held for the test.
class refusingPort {
 public:
  refusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~refusingPort() { ::close(fd_); }
  refusingPort(const refusingPort&) = delete;
  refusingPort& operator=(const refusingPort&) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class OfflineRun : public testsupport::clientRun {
 protected:
  // The lines the chat has gained since the last call.
  std::vector<std::string> newLines() {
    const std::vector<std::string>& all = game().lines;
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
  }
  // Holds a key until the condition holds (drawing the frames an area change waits for),
  // at most for the ticks given; then lets go.
  bool walkUntil(Key k, const std::function<bool()>& done, int ticks = 600) {
    src.keyDown(k);
    for (int i = 0; i < ticks && !done(); ++i) {
      if (!tick()) break;
      if (game().areaChange.pendingArea) frame();
    }
    src.keyUp(k);
    return tick() && done();
  }

  std::size_t seen = 0;
};

TEST_F(OfflineRun, ExploreOfflineAfterTheServerIsUnreachable) {
  refusingPort nobody;
  startGame({.AssetDirectory = testsupport::sampleReleaseFolder().string(),
             .Dev = true,
             .Address = nobody.address(),
             .Mute = true});
  Game& g = game();

  // The developer start logs in at once, and fails.
  ASSERT_TRUE(until([&] { return !g.connecting; }));
  EXPECT_FALSE(g.connection);
  EXPECT_EQ(g.statusText(), "Connection failed. Please try again.");
  EXPECT_EQ(dialogTitle(g), "Unable to connect");
  EXPECT_NE(dialogText(g).find("Connection refused"), std::string::npos) << dialogText(g);
  shot("unable-to-connect.png");
  ASSERT_NO_FATAL_FAILURE(click(g.ui.errorWindow->DefaultButton));
  ASSERT_FALSE(g.ui.errorWindow);

  // "Explore offline": the offline world with the developer's purse.
  ASSERT_NO_FATAL_FAILURE(click(g.previewButton));
  ASSERT_TRUE(g.options.Preview);
  ASSERT_TRUE(g.ownEntity());
  EXPECT_FALSE(g.loginOpen());
  EXPECT_EQ(g.statusText(), "Offline preview");
  EXPECT_EQ(own().Name, "Traveler");
  EXPECT_EQ(g.inventory.Copper, 100u);
  EXPECT_EQ(g.inventory.Weapon(), "woodland-spear");
  seen = g.lines.size();

  // Walk: half a second north from the spawn point.
  const world::Point spawn = g.area->Spawn;
  ASSERT_EQ(own().X, spawn.X);
  src.keyDown(Key::W);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());
  src.keyUp(Key::W);
  ASSERT_TRUE(tick());
  EXPECT_NEAR(own().Y, spawn.Y - 120, 1e-6);
  EXPECT_EQ(own().Facing, 4);
  shot("offline-world.png");
  EXPECT_TRUE(tunicAt(own().X, own().Y));

  // Chat: Enter opens the chat input, the typed line is said aloud.
  ASSERT_NO_FATAL_FAILURE(press(Key::Enter));
  ASSERT_EQ(vorn::FocusedTextInput(), g.chat);
  src.typeText("Hello, woods");
  ASSERT_TRUE(tick());
  ASSERT_NO_FATAL_FAILURE(press(Key::Enter));
  EXPECT_EQ(newLines(), std::vector<std::string>{"Traveler: Hello, woods"});
  EXPECT_EQ(vorn::FocusedTextInput(), nullptr);
  ASSERT_EQ(g.speech.size(), 1u);
  EXPECT_EQ(g.speech[0].player, own().ID);
  EXPECT_EQ(g.speech[0].value, "Hello, woods");

  // A rabbit, with the spear.
  std::string hunted;
  ASSERT_NO_FATAL_FAILURE(huntRabbit(hunted));
  EXPECT_EQ(hunted, "Rabbit hit. +200 XP. Collected rabbit meat (1c value).");
  EXPECT_EQ(g.inventory.Count("rabbit-meat"), 1u);
  EXPECT_EQ(g.progression.TotalXP, 200u);

  // Berries from the first bush by the path.
  ASSERT_NO_FATAL_FAILURE(carry(2060 + 50, 2000 + 25));
  EXPECT_EQ(g.requests.nearbyPlantID, "blueberry-1");
  seen = g.lines.size();
  ASSERT_NO_FATAL_FAILURE(press(Key::E));
  EXPECT_EQ(newLines(), std::vector<std::string>{"Picked Blueberries \u00d71 (1c value)."});

  // Trade: the meat to the butcher, then a rod from the outfitter, each with its button.
  const world::Point butcher = besideStand("butcher-stand");
  ASSERT_NO_FATAL_FAILURE(carry(butcher.X, butcher.Y));
  ASSERT_NO_FATAL_FAILURE(press(Key::E));
  ASSERT_TRUE(g.vendorOpen());
  const auto meat = std::ranges::find(vendorSellRows, std::string_view("rabbit-meat"), &vendorSellKind::kind);
  ASSERT_NE(meat, vendorSellRows.end());
  ASSERT_NO_FATAL_FAILURE(click(g.ui.sellButtons[static_cast<std::size_t>(meat - vendorSellRows.begin())]));
  EXPECT_EQ(lastLine(), "Sold 1 for 1c.");
  EXPECT_EQ(g.inventory.Copper, 101u);
  ASSERT_NO_FATAL_FAILURE(press(Key::Escape));
  EXPECT_FALSE(g.vendorOpen());
  const world::Point outfitter = besideStand("outfitter-stand");
  ASSERT_NO_FATAL_FAILURE(carry(outfitter.X, outfitter.Y));
  ASSERT_NO_FATAL_FAILURE(press(Key::E));
  ASSERT_TRUE(g.vendorOpen());
  ASSERT_NO_FATAL_FAILURE(click(g.ui.buyButtons.at("fishing-rod")));
  EXPECT_EQ(lastLine(), "Bought Fishing rod for 10c.");
  EXPECT_EQ(g.inventory.Copper, 91u);
  ASSERT_NO_FATAL_FAILURE(press(Key::Escape));

  // Equip the rod from the inventory window, and fish.
  ASSERT_NO_FATAL_FAILURE(press(Key::I));
  ASSERT_TRUE(isOpen(g.ui.inventoryWindow));
  ASSERT_TRUE(g.ui.rodButton);
  ASSERT_NO_FATAL_FAILURE(click(g.ui.rodButton));
  ASSERT_EQ(g.inventory.Weapon(), "fishing-rod");
  ASSERT_NO_FATAL_FAILURE(press(Key::I));
  ASSERT_NO_FATAL_FAILURE(catchAFish());
  ASSERT_NO_FATAL_FAILURE(press(Key::I));  // back to the spear for what follows
  ASSERT_NO_FATAL_FAILURE(click(g.ui.equipButton));
  ASSERT_NO_FATAL_FAILURE(press(Key::I));
  ASSERT_EQ(g.inventory.Weapon(), "woodland-spear");

  // Through the cottage door and out again.
  ASSERT_NO_FATAL_FAILURE(carry(900, 990));
  ASSERT_TRUE(walkUntil(Key::W, [&] { return g.area->ID == "cottage"; }));
  shot("cottage.png");
  EXPECT_TRUE(tunicAt(own().X, own().Y));
  ASSERT_TRUE(walkUntil(Key::S, [&] { return g.area->ID == "lantern-woodlands"; }));

  // A fall: the boar of the south-east woods, provoked by one blow, shoves the player until
  // they are down (a blow can miss; the player strikes again until one lands).
  const auto boar = [&]() -> const protocol::Entity* {
    for (const protocol::Entity& e : g.online.entities) {
      if (e.Asset == "boar") return &e;
    }
    return nullptr;
  };
  ASSERT_NO_FATAL_FAILURE(carry(3550, 2450));
  for (int i = 0; i < 600 && boar() == nullptr; ++i) ASSERT_TRUE(tick());
  ASSERT_TRUE(boar());
  const double healthy = g.online.health.Current;
  for (int attempt = 0; attempt < 20 && boar() != nullptr && boar()->Health.Current == boar()->Health.Maximum;
       ++attempt) {
    const protocol::Entity b = *boar();
    const std::optional<world::Point> at = beside(b.X, b.Y, 36);
    if (!at) {
      for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());  // the boar moves on
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(carry(at->X, at->Y));
    aim(b.X, b.Y);
    src.mouseButtonDown(MouseButton::Left);
    ASSERT_TRUE(tick());
    src.mouseButtonUp(MouseButton::Left);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());
  }
  ASSERT_TRUE(boar());
  ASSERT_LT(boar()->Health.Current, boar()->Health.Maximum) << "no blow landed";
  for (int i = 0; i < 3600 && !g.playerDown(); ++i) ASSERT_TRUE(tick());
  EXPECT_LT(g.online.health.Current, healthy);
  ASSERT_TRUE(g.playerDown()) << "health " << g.online.health.Current;
  const protocol::Entity fell = own();
  EXPECT_EQ(fell.Activity, "death");
  shot("down.png");
  {
    // The down panel's button is drawn, its caption light on the dark bar.
    const vorn::intRect r = g.ui.returnButton->DrawRect.getRectangle();
    int light = 0;
    for (int y = r.Y0; y < r.Y1; ++y) {
      for (int x = r.X0; x < r.X1; ++x) light += engine::testing::pixelAt(screen, x, y).r > 200 ? 1 : 0;
    }
    EXPECT_GT(light, 50);
  }

  // The return asks once, then takes the player to the green for its price in experience;
  // the things stay on the body.
  ASSERT_NO_FATAL_FAILURE(click(g.ui.returnButton));
  EXPECT_TRUE(g.returning.returnConfirm);
  const std::uint64_t cost = g.progression.ReturnCost();
  seen = g.lines.size();
  ASSERT_NO_FATAL_FAILURE(click(g.ui.returnButton));
  EXPECT_EQ(newLines(), std::vector<std::string>{"Returned to Lantern Green. Lost " + std::to_string(cost) +
                                                 " XP. Your items remain on your body."});
  EXPECT_EQ(g.progression.TotalXP, 200 - cost);
  EXPECT_FALSE(g.playerDown());
  EXPECT_EQ(own().X, spawn.X);
  EXPECT_EQ(own().Y, spawn.Y);
  EXPECT_TRUE(g.inventory.Items.empty());

  // Back at the body, interact recovers everything.
  const std::optional<world::Point> byBody = beside(fell.X, fell.Y, 40);
  ASSERT_TRUE(byBody);
  ASSERT_NO_FATAL_FAILURE(carry(byBody->X, byBody->Y));
  ASSERT_NO_FATAL_FAILURE(press(Key::E));
  EXPECT_EQ(newLines(), std::vector<std::string>{"Recovered your items."});
  EXPECT_EQ(g.inventory.Weapon(), "woodland-spear");
  EXPECT_EQ(g.inventory.Count("fish"), 1u);
  EXPECT_EQ(g.inventory.Count("blueberry"), 1u);
  EXPECT_EQ(g.inventory.Count("fishing-rod"), 1u);
  shot("recovered.png");
}

}  // namespace
}  // namespace client
