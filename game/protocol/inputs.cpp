/*
 * Packs a player's consecutive inputs into the batch layout that inputs.h describes. inputCode
 * turns each input into a 10-bit code. EncodeInputs checks the batch, counts runs of equal codes
 * and writes whichever body is smaller after the big-endian header.
 */
#include "game/protocol/inputs.h"

#include <array>
#include <limits>

namespace protocol {
namespace {

// Writes v big-endian into p[0..7], with the lowest byte at p[7].
void putUint64(std::uint8_t* p, std::uint64_t v) {
  for (int k = 7; k >= 0; --k) {
    p[k] = static_cast<std::uint8_t>(v);
    v >>= 8;
  }
}

base::Error invalidBatch() { return base::Error("invalid input batch"); }

}  // namespace

std::uint16_t inputCode(const netcode::Input& in) {
  // Each axis is shifted from -1..1 to 0..2 to fit two bits, so DX -1 and DY 1 give 0 | 2<<2 = 8.
  unsigned code = static_cast<unsigned>(in.DX + 1) | static_cast<unsigned>(in.DY + 1) << 2;
  if (in.Walk) code |= 1u << 4;
  if (in.Attack) code |= 1u << 5;
  if (in.Crouch) code |= 1u << 6;
  code |= static_cast<unsigned>(in.Facing & 7) << 7;
  return static_cast<std::uint16_t>(code);
}

base::Result<std::vector<std::uint8_t>> EncodeInputs(std::span<const netcode::Input> inputs) {
  const std::size_t n = inputs.size();
  if (n > MaxBatchInputs) return base::fail(invalidBatch());
  std::array<std::uint16_t, MaxBatchInputs> codes{};
  std::size_t runs = 0;
  if (n > 0) {
    const std::uint64_t first = inputs[0].Seq;
    // Refuses a first sequence of 0 and any batch whose last sequence, first + n - 1, would pass
    // the 64-bit range, so first + i cannot wrap.
    if (first == 0 || first > std::numeric_limits<std::uint64_t>::max() - (n - 1)) return base::fail(invalidBatch());
    for (std::size_t i = 0; i < n; ++i) {
      const netcode::Input& in = inputs[i];
      if (in.Epoch != inputs[0].Epoch || in.Seq != first + i) return base::fail(invalidBatch());
      if (in.DX < -1 || in.DX > 1 || in.DY < -1 || in.DY > 1 || in.Facing > 7) return base::fail(invalidBatch());
      codes[i] = inputCode(in);
      // A run starts at the first code and at each code that differs from the one before it.
      if (i == 0 || codes[i] != codes[i - 1]) ++runs;
    }
  }
  // Bytes of a bit-packed body, rounded up: 3 inputs take (30+7)/8 = 4.
  const std::size_t packed = (10 * n + 7) / 8;
  // Only a strictly smaller run-length body wins. Three inputs in two runs need 4 bytes either way
  // and stay bit-packed. An empty batch compares 0 with 0, so it becomes 17 zero bytes.
  const bool runLength = 2 * runs < packed;
  std::vector<std::uint8_t> batch(batchHeaderSize + (runLength ? 2 * runs : packed), 0);
  if (n > 0) {
    putUint64(batch.data(), inputs[0].Seq);
    putUint64(batch.data() + 9, inputs[0].Epoch);
  }
  // n is at most 12, so it fits below the run-length flag in bit 7.
  batch[8] = static_cast<std::uint8_t>(n | (runLength ? 0x80u : 0u));
  std::uint8_t* body = batch.data() + batchHeaderSize;
  if (runLength) {
    std::size_t i = 0;
    while (i < n) {
      std::size_t j = i + 1;
      while (j < n && codes[j] == codes[i]) ++j;
      // A run is at most 12 long, so its length less one fits the six bits.
      const unsigned word = codes[i] | static_cast<unsigned>(j - i - 1) << 10;
      *body++ = static_cast<std::uint8_t>(word);
      *body++ = static_cast<std::uint8_t>(word >> 8);
      i = j;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      for (unsigned b = 0; b < 10; ++b) {
        if ((codes[i] >> b) & 1u) {
          // Code i starts at body bit 10i, so bit 0 of code 1 lands in byte 1, bit 2.
          const std::size_t bit = 10 * i + b;
          body[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
      }
    }
  }
  return batch;
}

}  // namespace protocol
