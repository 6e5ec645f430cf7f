// Seed writer for the frame fuzz target: a few well-formed frames.
#include <string>

#include "game/protocol/fuzz_support.h"
#include "game/protocol/protocol.h"

namespace {

class collect : public protocol::ByteWriter {
 public:
  // Appends each write, so `bytes` ends up holding whole frames in the order they were written.
  base::Result<std::size_t> write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return b.size();
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace

// Writes each message as its own seed and all three back to back as "frames-all", so the target
// also reads several frames from one stream.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  using protocol::Message;
  Message chat;
  chat.Type = "chat";
  chat.Text = "hello";
  chat.Name = "Ardent";
  chat.ID = 4;
  Message welcome;
  welcome.Type = "welcome";
  welcome.ID = 9;
  welcome.UDPKey = std::string(64, 'f');
  welcome.FECMode = "full";
  welcome.FECParity = 2;
  welcome.Health = {80, 100};
  // Filling the optional parts of the state (skills, progression, inventory, body map) makes their
  // encodings appear in the seeds.
  welcome.Skills = skills::State{3};
  welcome.Progression = progression::State{1500};
  items::Inventory inv;
  inv.Items = {items::Item{"805537", 2, "leather-boots", 1}};
  inv.Clothing[0] = 2;
  welcome.Inventory = inv;
  welcome.BodyMap = std::vector<std::uint8_t>(2400, 1);
  Message area;
  area.Type = "area";
  area.AreaEpoch = 3;
  area.World = "lantern-woodlands";
  protocol::Entity e;
  e.ID = 9;
  e.Name = "Ardent";
  e.Asset = "wanderer";
  e.X = 10;
  e.Y = 20;
  // A bow shot and a fishing view on the entity, plus a body in the area, put these nested
  // optional fields into the area frame.
  e.BowShot = protocol::BowShot{1, 2, 3, 4, 5, 6, 0.5, 1};
  e.Fishing = fishing::View{};
  area.Entities = {e};
  remains::View body;
  body.ID = 1;
  area.Bodies = {body};
  // Numbers the single-frame seeds frame-0 to frame-2 in the order chat, welcome, area.
  int k = 0;
  collect all;
  for (const Message* m : {&chat, &welcome, &area}) {
    collect one;
    (void)protocol::Write(one, *m);
    (void)protocol::Write(all, *m);
    protocol::fuzzsupport::writeSeed(argv[1], "frame-" + std::to_string(k++), one.bytes);
  }
  // The concatenated stream of all three frames.
  protocol::fuzzsupport::writeSeed(argv[1], "frames-all", all.bytes);
  return 0;
}
