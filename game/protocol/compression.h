#pragma once
// The optional zstd compression of snapshot objects.
//
// A snapshot object whose first byte is 2 is a binary snapshot as it stands; one whose first
// byte is 3 holds exactly one zstd frame after it, which must be a regular frame naming no
// dictionary, stating a content size of 1..65,536 bytes and a window of at most 64 KiB, with
// nothing after its last block. Decoding is held to a 64 KiB window on one thread, into an
// output buffer reused from snapshot to snapshot.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "internal/base/error.h"

struct ZSTD_DCtx_s;

namespace protocol {

// What a zstd frame header says, as far as snapshots care.
struct zstdFrameHeader {
  std::size_t headerSize = 0;  // bytes from the magic up to the first block
  bool skippable = false;
  bool hasContentSize = false;
  std::uint64_t contentSize = 0;
  std::uint64_t windowSize = 0;
  std::uint32_t dictionaryID = 0;
  bool checksum = false;
};

// Parses the header of the frame at the start of the bytes; false when it is incomplete or
// malformed (a bad magic, the reserved bit set).
bool parseZstdFrameHeader(std::span<const std::uint8_t> frame, zstdFrameHeader& out);

// Walks the blocks after the header: true when the frame's last block ends exactly at the
// end of the bytes (plus the 4-byte checksum the header announces).
bool singleSnapshotFrame(std::span<const std::uint8_t> frame, const zstdFrameHeader& header);

// The compression state of one session's snapshot decoder: the zstd decoder, made on first
// use, and the reused output buffer.
class snapshotCompression {
 public:
  snapshotCompression() = default;
  ~snapshotCompression();
  snapshotCompression(const snapshotCompression&) = delete;
  snapshotCompression& operator=(const snapshotCompression&) = delete;

  // The binary snapshot inside an object, or "invalid binary snapshot". The result is a view
  // of the object itself or of the reused buffer, valid until the next call.
  base::Result<std::span<const std::uint8_t>> decode(std::span<const std::uint8_t> object);

 private:
  ZSTD_DCtx_s* decoder_ = nullptr;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace protocol
