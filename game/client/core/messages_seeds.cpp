// Writes the seed corpus of the game-loop message fuzz target into the folder named by
// argv[1] (the form is in messages_fuzzing.h): a welcome that the login accepts, followed
// by each kind of server message, by snapshots around the player, and by a session that
// mixes them with the player's keys; also a refusal in place of the welcome.

#include <cstdio>
#include <string>
#include <vector>

#include "game/buildinfo/buildinfo.h"
#include "game/client/core/messages_fuzzing.h"
#include "game/protocol/fuzz_support.h"
#include "game/protocol/protocol.h"
#include "game/protocol/testing/protocol_testing.h"
#include "game/remains/remains.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace {

using namespace client::messagesfuzz;
using protocol::Message;

// The player's own entity ID. The welcome hands it out as ID, and player() names the entity with
// this ID "Fuzzer", which picks out the player's own entity among the others in each snapshot.
constexpr std::uint64_t self = 41;

// Serialises a message to the JSON that one control frame carries. This is the text of the hello
// reply and the payload of each kind-0 record.
std::string json(const Message& m) { return *protocol::encodeMessage(m); }

// The inventory that the welcome and most messages carry: six items, 25 copper, and Equipped and
// one clothing slot set to 1 and 5, numbers that match the second field of the spear and the
// shirt. Later messages copy it and change single fields.
items::Inventory pack() {
  items::Inventory inv;
  inv.Items = {{"", 1, "woodland-spear", 1}, {"", 2, "fishing-rod", 1},       {"", 3, "rabbit-meat", 4},
               {"", 4, "blueberry", 12},     {"a1b2c3", 5, "linen-shirt", 1}, {"", 6, "woodland-bow", 1}};
  inv.Equipped = 1;
  inv.Copper = 25;
  inv.Clothing[1] = 5;
  return inv;
}

// The hello reply. It carries the current protocol version and this build's release. The asset
// version comes from the loaded area, so the seeds match the sample that was installed.
Message welcome(std::int64_t assetVersion) {
  Message m;
  m.Type = "welcome";
  m.ID = self;
  m.UDPKey = std::string(64, 'a');
  m.FECMode = "full";
  m.FECParity = 1;
  m.Version = protocol::ProtocolVersion;
  m.Release = buildinfo::Release();
  m.World = "lantern-woodlands";
  m.AssetVersion = assetVersion;
  m.Health = {80, 100};
  m.Skills = skills::State{120};
  m.Progression = progression::State{450};
  m.Inventory = pack();
  return m;
}

// A message with only its type and text set; callers fill in whatever else that type carries.
Message of(std::string type, std::string text = "") {
  Message m;
  m.Type = std::move(type);
  m.Text = std::move(text);
  return m;
}

protocol::Entity player(std::uint64_t id, double x, double y) {
  protocol::Entity e;
  e.ID = id;
  e.Asset = "wanderer";
  e.Name = id == self ? "Fuzzer" : "Ann";
  e.X = x;
  e.Y = y;
  e.Health = {100, 100};
  e.Facing = 2;
  return e;
}

// One snapshot at a tick, with three entities: the player at (x, y), a second player 40 to the
// right in a spear thrust, and a level-2 rabbit 60 to the left and 30 down. Ack is half the tick,
// so tick 10 acks 5, tick 15 acks 7. The result is the binary form that a kind-1 record holds.
std::vector<std::uint8_t> snapshot(std::uint64_t tick, double x, double y) {
  Message m;
  m.Type = "snapshot";
  m.Tick = tick;
  m.Ack = tick / 2;
  m.World = "lantern-woodlands";
  protocol::Entity other = player(7, x + 40, y);
  other.Activity = "thrust";
  other.Weapon = "woodland-spear";
  other.AnimationTime = 0.1;
  protocol::Entity rabbit = player(9, x - 60, y + 30);
  rabbit.Asset = "rabbit";
  // The rabbit starts from player(), which names every ID other than self "Ann", so its name is
  // cleared.
  rabbit.Name.clear();
  rabbit.Level = 2;
  m.Entities = {player(self, x, y), other, rabbit};
  return protocol::testsupport::MarshalSnapshot(m);
}

// Each server message after the welcome, as the game receives it.
std::vector<std::pair<std::string, Message>> messages(const world::Map& area) {
  std::vector<std::pair<std::string, Message>> out;
  Message chat = of("chat", "hello there");
  chat.Name = "Ann";
  chat.ID = 7;
  out.emplace_back("chat", chat);
  Message sale = of("sale", "Sold 4 rabbit meat for 4c.");
  sale.Inventory = pack();
  // The copper follows the text, starting from pack()'s 25: the sale adds 4 to give 29, and the
  // purchase below takes 5 to give 20.
  sale.Inventory->Copper = 29;
  out.emplace_back("sale", sale);
  Message purchase = of("purchase", "Bought a linen shirt.");
  purchase.Inventory = pack();
  purchase.Inventory->Copper = 20;
  out.emplace_back("purchase", purchase);
  Message inventory = of("inventory");
  inventory.Inventory = pack();
  inventory.Inventory->Equipped = 2;
  out.emplace_back("inventory", inventory);
  Message back = of("return", "You return to the waystone.");
  back.Health = {100, 100};
  // The body map is sized to the full map with one cell set, so the return carries a map that is
  // not all zero.
  back.BodyMap.assign(remains::BodyMapSize, 0);
  back.BodyMap[3] = 1;
  back.Inventory = pack();
  back.Tick = 30;
  out.emplace_back("return", back);
  Message recover = of("recover", "Recovered your items.");
  recover.Inventory = pack();
  recover.Progression = progression::State{460};
  out.emplace_back("recover", recover);
  Message skill = of("skills");
  skill.Skills = skills::State{300};
  out.emplace_back("skills", skill);
  Message combat = of("combat", "Collected rabbit meat and skin (2c value).");
  combat.Inventory = pack();
  combat.Progression = progression::State{900};
  combat.XPReward = 12;
  out.emplace_back("combat", combat);
  out.emplace_back("portal", of("portal", "The way is shut."));
  Message fish = of("fishing", "A fish bites!");
  fish.Tick = 12;
  // The fishing view lies 80 to the right of the spawn, near where every snapshot puts the player.
  fish.Fishing = fishing::View{.Facing = 2, .X = area.Spawn.X + 80, .Y = area.Spawn.Y, .Seconds = 1.5, .BiteAt = 1};
  out.emplace_back("fishing", fish);
  Message harvest = of("harvest", "Picked 3 blueberries.");
  harvest.Inventory = pack();
  harvest.PlantID = "bush-1";
  harvest.PickedPlants = {0, 2};
  out.emplace_back("harvest", harvest);
  out.emplace_back("error", of("error", "You are too far away."));
  Message change = of("area");
  change.AreaEpoch = 1;
  change.World = "cottage";
  // The area change keeps the loaded asset version and moves to epoch 1. Its only entity is the
  // player at (100, 100).
  change.AssetVersion = area.AssetVersion;
  change.Entities = {player(self, 100, 100)};
  out.emplace_back("area", change);
  return out;
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 when the area cannot be loaded; no seed is
// written in either case.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The sample release must be installed before LoadArea can find the area.
  releasetool::installSample();
  auto area = world::LoadArea("lantern-woodlands");
  if (!area) return 1;
  const std::string hello = json(welcome(area->AssetVersion));
  const double x = area->Spawn.X, y = area->Spawn.Y;

  // One seed per message type, after a first snapshot.
  std::vector<std::uint8_t> session;
  // The session starts the way every single-message seed does: the welcome, then a snapshot at
  // tick 10.
  appendReply(session, hello);
  appendRecord(session, snapshotRecord, snapshot(10, x, y));
  for (const auto& [name, m] : messages(*area)) {
    std::vector<std::uint8_t> one;
    appendReply(one, hello);
    appendRecord(one, snapshotRecord, snapshot(10, x, y));
    appendRecord(one, controlRecord, json(m));
    protocol::fuzzsupport::writeSeed(dir, "message-" + name, one);
    // The area change is kept out of this loop so that it can end the session after the moving
    // snapshots.
    if (name != "area") appendRecord(session, controlRecord, json(m));
  }
  // A longer session: snapshots that move the player, keys between messages, then the area
  // change.
  for (std::uint64_t t = 11; t < 16; ++t) {
    // Ticks 11 to 15 move the player 3 per tick: tick 11 puts it at x + 33, tick 15 at x + 45.
    appendRecord(session, snapshotRecord, snapshot(t, x + 3.0 * static_cast<double>(t), y));
    // The length is given explicitly because the literal starts with a NUL byte, where a string
    // built from the pointer alone would end empty.
    appendRecord(session, playerRecord, std::string{"\x00\x01\x02\x0c", 4});
  }
  // messages() is built again here; its last entry is the area change.
  appendRecord(session, controlRecord, json(messages(*area).back().second));
  // The snapshot after the change puts the player at (100, 100), where the area change placed it.
  appendRecord(session, snapshotRecord, snapshot(20, 100, 100));
  protocol::fuzzsupport::writeSeed(dir, "session", session);

  std::vector<std::uint8_t> refused;
  // The refusal seed is only a reply, an error in place of the welcome, with no records after it.
  Message error = of("error", "Expected protocol v1 account hello.");
  appendReply(refused, json(error));
  protocol::fuzzsupport::writeSeed(dir, "refused", refused);
  return 0;
}
