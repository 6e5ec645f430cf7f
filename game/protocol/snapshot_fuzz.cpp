// Fuzz target: the binary snapshot decoder. A snapshot that decodes encodes again to bytes
// that decode to the same message.
#include <cstdint>
#include <span>

#include "game/protocol/snapshot.h"
#include "game/protocol/testsupport/testsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto m = protocol::unmarshalSnapshot(std::span<const std::uint8_t>(data, size));
  if (!m) {
    if (m.error().text() != "invalid binary snapshot") __builtin_trap();
    return 0;
  }
  auto again = protocol::unmarshalSnapshot(protocol::testsupport::MarshalSnapshot(*m));
  if (!again || !(*again == *m)) __builtin_trap();
  return 0;
}
