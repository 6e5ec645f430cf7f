#pragma once
// Input batches: the payload of an upstream datagram, the player's most recent 1/60-second
// inputs packed into 10-bit codes, run-length coded or bit-packed, whichever is smaller.
//
// Batch layout: first sequence (8 bytes big-endian), count byte (bits 0..6 the number of
// inputs, bit 7 set for a run-length body), common epoch (8 bytes big-endian), body.
// A run-length body is one 16-bit little-endian word per run of equal codes (bits 0..9 the
// code, bits 10..15 the run length less one); a bit-packed body holds code i in bits
// 10i..10i+9, least significant bit first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/netcode/input.h"
#include "internal/base/error.h"

namespace protocol {

// The most inputs one batch carries.
inline constexpr std::size_t MaxBatchInputs = 12;
// The fixed part of a batch before the body.
inline constexpr std::size_t batchHeaderSize = 17;

// The 10-bit code of one input: DX+1 in bits 0..1, DY+1 in bits 2..3, Walk bit 4, Attack
// bit 5, Crouch bit 6, Facing bits 7..9. The input must already be within range.
std::uint16_t inputCode(const netcode::Input& in);

// Packs up to 12 consecutive inputs of one epoch; "invalid input batch" when the inputs
// break a rule (too many, first sequence 0 or overflowing, mixed epochs, a gap in the
// sequence, an axis outside -1..1, a facing above 7).
base::Result<std::vector<std::uint8_t>> EncodeInputs(std::span<const netcode::Input> inputs);

}  // namespace protocol
