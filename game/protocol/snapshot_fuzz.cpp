// Fuzz target: the binary snapshot decoder. A snapshot that decodes encodes again to bytes
// that decode to the same message, and decodes alike into a message reused from earlier inputs.
#include <cstdint>
#include <span>

#include "game/protocol/snapshot.h"
#include "game/protocol/testing/protocol_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto m = protocol::unmarshalSnapshot(bytes);
  // The same bytes decoded into the message of earlier inputs agree with the fresh decoding.
  static protocol::Message reused;
  const auto into = protocol::unmarshalSnapshot(bytes, reused);
  if (into.has_value() != m.has_value() || (m && !(reused == *m))) __builtin_trap();
  if (!m) {
    if (m.error().text() != "invalid binary snapshot") __builtin_trap();
    return 0;
  }
  auto again = protocol::unmarshalSnapshot(protocol::testsupport::MarshalSnapshot(*m));
  if (!again || !(*again == *m)) __builtin_trap();
  return 0;
}
