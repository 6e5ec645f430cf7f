// Seed writer for the decoder fuzz target: real snapshots cut into shards under several
// policies, some shards left out.
#include <random>
#include <string>

#include "game/protocol/fuzz_support.h"
#include "game/protocol/testing/protocol_testing.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  namespace fs = protocol::fuzzsupport;
  namespace ts = protocol::testsupport;
  // A fixed seed makes the same seed files on every run.
  std::mt19937 rng(3);
  // Covers policy bytes 0-6; `policyOf` takes the byte modulo 8, so entry 7 ("bogus") gets no
  // seed.
  for (std::uint8_t policyByte = 0; policyByte < 7; ++policyByte) {
    const fs::policy p = fs::policyOf(policyByte);
    std::vector<std::uint8_t> input = {policyByte};
    for (std::uint8_t tick = 1; tick <= 3; ++tick) {
      protocol::Message m;
      m.Type = "snapshot";
      m.Tick = tick;
      m.World = "lantern-woodlands";
      for (int i = 0; i < 40 * tick; ++i) {
        protocol::Entity e;
        e.ID = rng();
        e.X = rng() % 5000;
        e.Y = rng() % 5000;
        e.Asset = "rabbit";
        e.Name = "n" + std::to_string(rng());
        m.Entities.push_back(e);
      }
      std::vector<std::uint8_t> object = ts::MarshalSnapshot(m);
      // Tick 2 stays uncompressed, so seeds hold objects with first byte 2 as well as 3.
      if (tick != 2) object = *ts::CompressSnapshot(object);
      auto payloads = ts::ShardSnapshot(object, p.mode, p.parity, p.percent);
      // A tick whose policy cannot shard the object is skipped.
      if (!payloads) continue;
      for (std::size_t k = 0; k < payloads->size(); ++k) {
        // Leaving out the first of several shards at tick 3 makes the decoder work from an
        // incomplete set.
        if (k == 0 && payloads->size() > 1 && tick == 3) continue;  // one lost shard
        // Ticks 1-3 all have bit 7 clear, so the target seals every record under the session key.
        fs::appendRecord(input, tick, static_cast<std::uint8_t>(k), (*payloads)[k]);
      }
    }
    fs::writeSeed(argv[1], "policy-" + std::to_string(policyByte), input);
  }
  return 0;
}
