/*
 * Tests `snapshotCompression::decode` and the two frame helpers, using frames from the zstd
 * library with chosen parameters and frames built by hand. Each test reuses one decoder object
 * across its cases, so buffer reuse and recovery after rejected objects are exercised. Every
 * rejection must give the same "invalid binary snapshot" text.
 */
#include "game/protocol/compression.h"

#include <zstd.h>

#include <gtest/gtest.h>

#include "game/protocol/testing/protocol_testing.h"

namespace protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte 0 is 2 so the content is a valid snapshot; the rest follows the fixed pattern k*7/5 (k = 5
// gives 7), which compresses.
Bytes snapshotBytes(std::size_t size) {
  Bytes b(size);
  b[0] = 2;
  for (std::size_t k = 1; k < size; ++k) b[k] = static_cast<std::uint8_t>(k * 7 / 5);
  return b;
}

// A compressed object made with explicit frame parameters.
Bytes compressWith(const Bytes& content, bool contentSize, int windowLog, bool checksum) {
  // Setting the content-size flag, window log and checksum flag directly lets tests produce frames
  // both inside and outside `decode`'s rules.
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
  ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  Bytes out(1 + ZSTD_compressBound(content.size()));
  out[0] = 3;
  std::size_t n = 0;
  // With a known input size, the content size is written when the flag is 1; the streaming branch
  // below produces frames without one.
  if (contentSize) {
    n = ZSTD_compress2(c, out.data() + 1, out.size() - 1, content.data(), content.size());
  } else {
    // Streaming without a pledged size leaves the content size out.
    ZSTD_inBuffer in{content.data(), content.size(), 0};
    ZSTD_outBuffer o{out.data() + 1, out.size() - 1, 0};
    ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
    n = o.pos;
  }
  ZSTD_freeCCtx(c);
  // Uses EXPECT rather than ASSERT because this helper returns a value.
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(1 + n);
  return out;
}

TEST(SnapshotCompression, PlainAndCompressedObjects) {
  snapshotCompression c;
  const Bytes plain = snapshotBytes(100);
  auto out = c.decode(plain);
  ASSERT_TRUE(out);
  EXPECT_EQ(Bytes(out->begin(), out->end()), plain);

  // The sizes grow and then drop to 300, so the last object decodes into a buffer already larger
  // than it needs; 65,536 is the largest size allowed.
  for (std::size_t size : {1000u, 40000u, 65536u, 300u}) {  // the buffer is reused and only grows
    const Bytes content = snapshotBytes(size);
    for (bool checksum : {false, true}) {
      // A window log of 16 keeps the window within the 64 KiB limit.
      const Bytes object = compressWith(content, true, 16, checksum);
      out = c.decode(object);
      ASSERT_TRUE(out) << size;
      EXPECT_EQ(Bytes(out->begin(), out->end()), content);
    }
  }
}

TEST(SnapshotCompression, RejectsFramesOutsideTheRules) {
  snapshotCompression c;
  const Bytes content = snapshotBytes(5000);
  const Bytes good = compressWith(content, true, 16, false);
  ASSERT_TRUE(c.decode(good));

  struct Case {
    const char* name;
    Bytes object;
  };
  Bytes stray = good;
  stray.push_back(0);
  Bytes cut = good;
  cut.resize(cut.size() - 1);
  Bytes secondFrame = good;
  // Appends the frame bytes again without the leading 3, so the object holds two back-to-back
  // frames.
  secondFrame.insert(secondFrame.end(), good.begin() + 1, good.end());
  Bytes notTwo = content;
  notTwo[0] = 5;
  // A skippable header parses, but `decode` still refuses it because the frame is skippable.
  Bytes skippable = {3, 0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0};
  Bytes badMagic = good;
  badMagic[1] ^= 1;
  // Starts with byte 2, so it would pass through unchanged except that 65,537 bytes exceeds the
  // object limit.
  Bytes tooBig(65537, 2);
  // A frame with a window descriptor (not single-segment), a 4-byte content size of 5 and
  // one raw block.
  const auto windowed = [](std::uint8_t descriptor) {
    return Bytes{3, 0x28, 0xB5, 0x2F, 0xFD, 0x80, descriptor, 5, 0, 0, 0, 0x29, 0, 0, 2, 1, 1, 1, 1};
  };
  // Accepted because a window of exactly 65,536 bytes is not greater than the limit.
  ASSERT_TRUE(c.decode(windowed(0x30)));  // 2^16: exactly 64 KiB
  const std::vector<Case> cases = {
      {"stray byte after the frame", stray},
      {"frame cut short", cut},
      {"two frames", secondFrame},
      {"no content size", compressWith(content, false, 16, false)},
      {"window of 128 KiB", windowed(0x38)},
      {"content not a snapshot", compressWith(notTwo, true, 16, false)},
      {"skippable frame", skippable},
      {"bad magic", badMagic},
      {"first byte 4", Bytes{4, 1, 2}},
      {"first byte 3 alone", Bytes{3}},
      {"empty", Bytes{}},
      {"above 65,536 bytes", tooBig},
  };
  for (const auto& cs : cases) {
    auto out = c.decode(cs.object);
    // Uses ASSERT so `error()` is only read on a failed result.
    ASSERT_FALSE(out) << cs.name;
    EXPECT_EQ(out.error().text(), "invalid binary snapshot") << cs.name;
  }
  // The decoder keeps working after rejections.
  ASSERT_TRUE(c.decode(good));
}

TEST(SnapshotCompression, FrameHeaderAndBlockWalk) {
  // The checksum is on here, so the walk must allow 4 bytes after the last block; cutting one byte
  // off makes it fail.
  const Bytes object = compressWith(snapshotBytes(3000), true, 16, true);
  std::span<const std::uint8_t> frame(object.data() + 1, object.size() - 1);
  zstdFrameHeader h;
  ASSERT_TRUE(parseZstdFrameHeader(frame, h));
  EXPECT_FALSE(h.skippable);
  EXPECT_TRUE(h.hasContentSize);
  EXPECT_EQ(h.contentSize, 3000u);
  EXPECT_TRUE(h.checksum);
  EXPECT_LE(h.windowSize, 65536u);
  EXPECT_TRUE(singleSnapshotFrame(frame, h));
  EXPECT_FALSE(singleSnapshotFrame(frame.first(frame.size() - 1), h));

  // A hand-made frame: single segment, content size 5 in one byte, one raw last block.
  const Bytes raw = {0x28, 0xB5, 0x2F, 0xFD, 0x20, 5, 0x29, 0, 0, 2, 1, 1, 1, 1};
  ASSERT_TRUE(parseZstdFrameHeader(raw, h));
  // The header is 5 bytes plus a 1-byte content size, and the window equals the content size
  // because the frame is single segment.
  EXPECT_EQ(h.headerSize, 6u);
  EXPECT_EQ(h.contentSize, 5u);
  EXPECT_EQ(h.windowSize, 5u);
  EXPECT_TRUE(singleSnapshotFrame(raw, h));
  snapshotCompression c;
  Bytes obj = {3};
  obj.insert(obj.end(), raw.begin(), raw.end());
  auto out = c.decode(obj);
  ASSERT_TRUE(out);
  EXPECT_EQ(Bytes(out->begin(), out->end()), (Bytes{2, 1, 1, 1, 1}));
  // The same block marked reserved (type 3) fails the walk.
  Bytes reserved = raw;
  // Only the block type changes, so the walk stops at the `type == 3` check.
  reserved[6] = 0x2F;
  EXPECT_FALSE(singleSnapshotFrame(reserved, h));
  // A dictionary identity is refused.
  const Bytes dict = {3, 0x28, 0xB5, 0x2F, 0xFD, 0x21, 7, 5, 0x29, 0, 0, 2, 1, 1, 1, 1};
  // The descriptor's low bits select a 1-byte dictionary field that is nonzero, so `decode` fails
  // its `dictionaryID` check.
  EXPECT_FALSE(c.decode(dict));
}

}  // namespace
}  // namespace protocol
