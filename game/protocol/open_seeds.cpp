// Seed writer for the datagram fuzz target: sealed datagrams of several sizes.
#include <string>

#include "game/protocol/fuzz_support.h"
#include "game/protocol/udp.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  namespace fs = protocol::fuzzsupport;
  int k = 0;
  for (std::size_t size : {0u, 1u, 17u, 32u, 600u, 1163u}) {
    std::vector<std::uint8_t> payload(size, static_cast<std::uint8_t>(size));
    fs::writeSeed(argv[1], "datagram-" + std::to_string(k++),
                  protocol::Seal(fs::identity, 1 + size, static_cast<std::uint8_t>(size % 256), payload, fs::key()));
  }
  return 0;
}
