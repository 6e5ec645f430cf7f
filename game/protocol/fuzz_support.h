#pragma once
// Shared by the fuzz targets and their seed writers: the fixed session they use and the
// record format of the decoder target's input.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/protocol/udp.h"

namespace protocol::fuzzsupport {

inline constexpr std::uint64_t identity = 0x0102030405060708ull;

inline Key key() {
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return k;
}

// Decoder input: one policy byte, then records of [tick][kind][length, 2 bytes LE][payload];
// the target seals each record's payload under the session's key before pushing it, so the
// fuzzer reaches past the tag. A tick byte with bit 7 set is sealed under another key.
inline void appendRecord(std::vector<std::uint8_t>& out, std::uint8_t tick, std::uint8_t kind,
                         const std::vector<std::uint8_t>& payload) {
  out.push_back(tick);
  out.push_back(kind);
  out.push_back(static_cast<std::uint8_t>(payload.size()));
  out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  out.insert(out.end(), payload.begin(), payload.end());
}

// The policy a decoder input's first byte selects.
struct policy {
  const char* mode;
  std::int64_t parity;
  std::int64_t percent;
};
inline policy policyOf(std::uint8_t b) {
  static const policy policies[] = {{"off", 0, 0},          {"full", 1, 0},          {"full", 3, 0}, {"full", 0, 25},
                                    {"multi-packet", 2, 0}, {"multi-packet", 0, 50}, {"full", 8, 0}, {"bogus", 1, 0}};
  return policies[b % 8];
}

// Writes one seed file into a folder.
inline void writeSeed(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace protocol::fuzzsupport
