// Fuzz target: frame reading from an arbitrary byte stream, handed out in small pieces.
#include <algorithm>
#include <cstdint>

#include "game/protocol/protocol.h"

namespace {

class chunkReader : public protocol::ByteReader {
 public:
  chunkReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (pos_ == size_) return base::fail(base::Error("EOF", base::ErrorKind::EndOfStream));
    const std::size_t n = std::min({buffer.size(), size_ - pos_, std::size_t{1} + pos_ % 13});
    std::copy_n(data_ + pos_, n, buffer.begin());
    pos_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class discardWriter : public protocol::ByteWriter {
 public:
  base::Result<std::size_t> write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  chunkReader r(data, size);
  for (int k = 0; k < 64; ++k) {
    auto m = protocol::Read(r);
    if (!m) break;
    // What was read can be written again and reads back the same.
    discardWriter w;
    (void)protocol::Write(w, *m);
    auto json = protocol::encodeMessage(*m);
    if (json) {
      auto back = protocol::decodeMessage(*json);
      if (!back || !(*back == *m)) __builtin_trap();
    }
  }
  return 0;
}
