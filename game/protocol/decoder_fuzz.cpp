// Fuzz target: a snapshot decoder fed a stream of datagrams. Each record's payload is sealed
// under the session key (or another key) before it is pushed, so the shard, erasure-coding,
// compression and snapshot layers all see fuzzed input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/protocol/fuzz_support.h"
#include "game/protocol/udp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = protocol::fuzzsupport;
  if (size < 1) return 0;
  const fs::policy p = fs::policyOf(data[0]);
  protocol::SnapshotDecoder decoder(p.mode, p.parity, p.percent);
  protocol::Key other = fs::key();
  other[0] ^= 0xFF;
  std::size_t pos = 1;
  std::uint64_t last = 0;
  while (size - pos >= 4) {
    const std::uint8_t tick = data[pos];
    const std::uint8_t kind = data[pos + 1];
    std::size_t length = data[pos + 2] | std::size_t{data[pos + 3]} << 8;
    pos += 4;
    length = std::min(length, size - pos);
    const std::vector<std::uint8_t> payload(data + pos, data + pos + length);
    pos += length;
    const auto datagram = protocol::Seal(fs::identity, tick & 0x7Fu, kind, payload, (tick & 0x80u) ? other : fs::key());
    if (auto m = decoder.Push(datagram, fs::identity, fs::key())) {
      // Delivered snapshots come in rising tick order and match their datagram's tick.
      if (m->Tick <= last || m->Tick != (tick & 0x7Fu) || m->Type != "snapshot") __builtin_trap();
      last = m->Tick;
    }
    if (decoder.pendingTicks() > 16) __builtin_trap();
  }
  return 0;
}
