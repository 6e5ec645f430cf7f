/*
 * Turns snapshot objects into binary snapshots. A first byte of 2 is passed through; a first byte
 * of 3 must be followed by one zstd frame. `parseZstdFrameHeader` reads the frame's magic and
 * descriptor, `singleSnapshotFrame` walks the block headers to confirm that exactly one frame
 * fills the bytes, and `snapshotCompression::decode` checks the size limits before decompressing
 * with the library. The decoder context and the output buffer stay in the object from call to
 * call.
 */
#include "game/protocol/compression.h"

#include <zstd.h>

namespace protocol {
namespace {

constexpr std::uint32_t zstdMagic = 0xFD2FB528u;
// Skippable frames may use any of 16 magics; masking off the low four bits lets all of them match
// `skippableMagic`.
constexpr std::uint32_t skippableMagicMask = 0xFFFFFFF0u;
constexpr std::uint32_t skippableMagic = 0x184D2A50u;
// One limit of 65,536 bytes applies to the object size, the declared content size and the window
// size.
constexpr std::uint64_t maxContent = 65536;

// Reads n bytes as little-endian, working from the highest byte down: {0x01, 0x02} gives 0x0201.
// With n = 0 it returns 0, which is the result for an absent dictionary field.
std::uint64_t readLE(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t k = n; k-- > 0;) v = v << 8 | p[k];
  return v;
}

base::Error invalidSnapshot() { return base::Error("invalid binary snapshot"); }

}  // namespace

bool parseZstdFrameHeader(std::span<const std::uint8_t> frame, zstdFrameHeader& out) {
  // Resets `out` first, so a false return never leaves fields from an earlier parse.
  out = zstdFrameHeader{};
  if (frame.size() < 4) return false;
  const auto magic = static_cast<std::uint32_t>(readLE(frame.data(), 4));
  // A skippable frame has only an 8-byte header of magic and size; nothing more is parsed, and
  // `decode` refuses such frames anyway.
  if ((magic & skippableMagicMask) == skippableMagic) {
    out.skippable = true;
    out.headerSize = 8;
    return frame.size() >= 8;
  }
  if (magic != zstdMagic || frame.size() < 5) return false;
  const std::uint8_t descriptor = frame[4];
  // Descriptor bits: 7-6 are the content-size flag, 5 is single segment, 3 is reserved, 2 is the
  // checksum and 1-0 are the dictionary flag.
  const unsigned contentFlag = descriptor >> 6;
  const bool singleSegment = (descriptor >> 5) & 1u;
  if ((descriptor >> 3) & 1u) return false;  // reserved bit
  out.checksum = (descriptor >> 2) & 1u;
  static constexpr std::size_t dictionarySizes[4] = {0, 1, 2, 4};
  static constexpr std::size_t contentSizes[4] = {0, 2, 4, 8};
  const std::size_t dictionaryBytes = dictionarySizes[descriptor & 3u];
  // Flag 0 gives a 1-byte size only in single-segment frames; otherwise there is no size field.
  // Descriptor 0x20, for example, gives single segment with a 1-byte size.
  const std::size_t contentBytes = contentFlag == 0 && singleSegment ? 1 : contentSizes[contentFlag];
  // The full header length is checked before any field is read, so every later read stays in
  // bounds.
  const std::size_t size = 5 + (singleSegment ? 0 : 1) + dictionaryBytes + contentBytes;
  if (frame.size() < size) return false;
  std::size_t pos = 5;
  if (!singleSegment) {
    const std::uint8_t window = frame[pos++];
    // The top five bits add to an exponent of 10 and the low three add eighths: 0x30 gives 2^16 =
    // 65,536, and 0x38 gives 131,072, which `decode` rejects.
    const unsigned windowLog = 10u + (window >> 3);
    const std::uint64_t base = std::uint64_t{1} << windowLog;
    out.windowSize = base + (base / 8) * (window & 7u);
  }
  out.dictionaryID = static_cast<std::uint32_t>(readLE(frame.data() + pos, dictionaryBytes));
  pos += dictionaryBytes;
  if (contentBytes > 0) {
    out.hasContentSize = true;
    out.contentSize = readLE(frame.data() + pos, contentBytes);
    // The 2-byte size field is stored less 256, so 256 is added back here.
    if (contentBytes == 2) out.contentSize += 256;
    pos += contentBytes;
  }
  // Single-segment frames have no window byte, so their window is the content size.
  if (singleSegment) out.windowSize = out.contentSize;
  out.headerSize = pos;
  return true;
}

bool singleSnapshotFrame(std::span<const std::uint8_t> frame, const zstdFrameHeader& header) {
  std::size_t pos = header.headerSize;
  while (true) {
    // The `pos > size` check comes before the subtraction, so `size - pos` cannot wrap. Each block
    // header is 3 little-endian bytes: bit 0 means last, bits 1-2 give the type and the rest give
    // the size.
    if (pos > frame.size() || frame.size() - pos < 3) return false;
    const auto word = static_cast<std::uint32_t>(readLE(frame.data() + pos, 3));
    pos += 3;
    const bool last = word & 1u;
    const unsigned type = (word >> 1) & 3u;
    const std::size_t size = word >> 3;
    if (type == 3) return false;
    // An RLE block (type 1) stores a single byte whatever its size; raw and compressed blocks
    // store `size` bytes.
    const std::size_t data = type == 1 ? 1 : size;
    if (frame.size() - pos < data) return false;
    pos += data;
    // After the last block, only the 4-byte checksum may remain when one is announced, so a stray
    // byte or a second frame fails here.
    if (last) return frame.size() - pos == (header.checksum ? 4u : 0u);
  }
}

snapshotCompression::~snapshotCompression() {
  if (decoder_ != nullptr) ZSTD_freeDCtx(decoder_);
}

base::Result<std::span<const std::uint8_t>> snapshotCompression::decode(std::span<const std::uint8_t> object) {
  // Empty objects and objects over 65,536 bytes are rejected before their first byte is read.
  if (object.empty() || object.size() > maxContent) return base::fail(invalidSnapshot());
  // A plain snapshot is returned as a view of the caller's bytes, not of `buffer_`.
  if (object[0] == 2) return object;
  if (object[0] != 3) return base::fail(invalidSnapshot());
  const auto frame = object.subspan(1);
  zstdFrameHeader header;
  if (!parseZstdFrameHeader(frame, header) || header.skippable || header.dictionaryID != 0 || !header.hasContentSize ||
      header.contentSize < 1 || header.contentSize > maxContent || header.windowSize > maxContent ||
      !singleSnapshotFrame(frame, header)) {
    return base::fail(invalidSnapshot());
  }
  // The context is made on first use. If setting the window limit fails, it is freed and reset to
  // null, so a later call tries again.
  if (decoder_ == nullptr) {
    decoder_ = ZSTD_createDCtx();
    if (decoder_ == nullptr) return base::fail(invalidSnapshot());
    // 2^16: the 64 KiB window limit.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(decoder_, ZSTD_d_windowLogMax, 16))) {
      ZSTD_freeDCtx(decoder_);
      decoder_ = nullptr;
      return base::fail(invalidSnapshot());
    }
  }
  const auto contentSize = static_cast<std::size_t>(header.contentSize);
  // The buffer only grows, and the returned span is cut to this frame's content size.
  if (buffer_.size() < contentSize) buffer_.resize(contentSize);
  const std::size_t n = ZSTD_decompressDCtx(decoder_, buffer_.data(), buffer_.size(), frame.data(), frame.size());
  // The output must fill exactly the declared size and must itself begin with byte 2, so a
  // compressed object cannot hold another compressed object.
  if (ZSTD_isError(n) || n != contentSize || buffer_[0] != 2) return base::fail(invalidSnapshot());
  return std::span<const std::uint8_t>(buffer_.data(), contentSize);
}

}  // namespace protocol
