// Seed writer for the snapshot fuzz target: the smallest snapshot and fuller ones.
#include <string>

#include "game/protocol/fuzz_support.h"
#include "game/protocol/testing/protocol_testing.h"

namespace {

// Gives each entity every optional member the decoder reads (name, appearance, outfit, health,
// fishing, level, generation, activity, weapon, attack sequence, bow shot), so the encoded flags
// carry all of those presence bits.
protocol::Message full(int entities) {
  protocol::Message m;
  m.Type = "snapshot";
  m.Tick = 300;
  m.Ack = 299;
  m.AreaEpoch = 7;
  m.World = "lantern-woodlands";
  for (int i = 0; i < entities; ++i) {
    protocol::Entity e;
    e.ID = static_cast<std::uint64_t>(i) * 977 + 1;
    e.X = i * 10.5;
    e.Y = -i * 3.25;
    e.Asset = i % 2 ? "boar" : "rogue";
    e.Name = "Name" + std::to_string(i);
    e.Appearance = {2, 5, 6};
    // Each entity fills one outfit slot, cycling through the six slots with i % 6.
    e.Outfit[i % 6] = "12ab05";
    e.Health = {73, 100};
    e.Fishing = fishing::View{
        .Missed = true, .Facing = 6, .Reeling = false, .Caught = true, .X = 1, .Y = 2, .Seconds = 3, .BiteAt = 4};
    e.Level = 12;
    e.Generation = 3;
    // "swim" is not in snapshotActivities, so every third entity (i = 0, 3, ...) exercises the
    // inline-name form (byte 255 and a string).
    e.Activity = i % 3 ? "walk" : "swim";
    e.AnimationTime = 0.125;
    e.Weapon = "woodland-bow";
    e.AttackSequence = 9;
    e.Facing = i % 8;
    e.Walk = e.Crouch = i % 2;
    e.BowShot = protocol::BowShot{17, 2, 1, 2, 3, 4, 0.5, 1.25};
    m.Entities.push_back(e);
  }
  remains::View b;
  b.ID = 42;
  b.Facing = 4;
  b.Outfit[1] = "eee5cf";
  m.Bodies = {b};
  // These are the two extremes the decoder accepts: 0 and anything above 2^32 - 1 are rejected.
  m.PickedPlants = {1, 4294967295u};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  namespace fs = protocol::fuzzsupport;
  protocol::Message minimal;
  minimal.Type = "snapshot";
  // Tick must not be 0, or the decoder rejects the snapshot; every other member stays empty.
  minimal.Tick = 1;
  fs::writeSeed(argv[1], "minimal", protocol::testsupport::MarshalSnapshot(minimal));
  fs::writeSeed(argv[1], "one", protocol::testsupport::MarshalSnapshot(full(1)));
  fs::writeSeed(argv[1], "many", protocol::testsupport::MarshalSnapshot(full(20)));
  return 0;
}
