// Fuzz target: opening arbitrary datagrams for the fixed session, and the identity peek.
#include <algorithm>
#include <cstdint>
#include <span>

#include "game/protocol/fuzz_support.h"
#include "game/protocol/udp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> d(data, size);
  const protocol::Key key = protocol::fuzzsupport::key();
  (void)protocol::DatagramID(d);
  if (auto opened = protocol::Open(d, protocol::fuzzsupport::identity, key)) {
    // Only a datagram sealed under the key opens; sealing its parts again gives it back.
    auto again = protocol::Seal(protocol::fuzzsupport::identity, opened->sequence, opened->kind, opened->payload, key);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  }
  (void)protocol::Open(d, protocol::DatagramID(d), key);
  return 0;
}
