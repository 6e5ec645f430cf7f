#pragma once
// Shared by the pack fuzzer and its seed writer: the input forms that reach past the
// digests of a pack file.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <zstd.h>

#include "game/assetpack/format.h"
#include "game/assetpack/internal.h"

namespace assetpack::fuzzpack {

// Writes into the header the SHA-256 of the index it points at, where the bounds allow.
inline void fixIndexDigest(Bytes& file) {
  if (file.size() < HeaderSize) return;
  std::uint64_t off = 0, len = 0;
  for (int k = 7; k >= 0; --k) off = (off << 8) | file[32 + k];
  for (int k = 7; k >= 0; --k) len = (len << 8) | file[40 + k];
  if (off > file.size() || len > file.size() - off) return;
  const Digest d = sha256(std::span<const std::uint8_t>(file.data() + off, len));
  std::memcpy(file.data() + 48, d.data(), d.size());
}

// One entry description of the structured form: 8 bytes, then the payload.
//   kind, codec, pixel, width, height (one byte each), flags, payload length (u16 LE).
// flags bit 0: RawSize from the image size rule, else the payload length (stored) or the
// frame's decoded size; bit 1: a wrong content digest.
inline constexpr std::size_t DescriptionSize = 8;
inline constexpr std::uint64_t MaxFuzzRaw = 1 << 20;

// Lays the described entries out as a pack with consistent offsets and stored digests.
inline std::optional<Bytes> buildPack(std::span<const std::uint8_t> in) {
  std::vector<Entry> entries;
  Bytes payloads;
  while (in.size() >= DescriptionSize && entries.size() < 64) {
    Entry e;
    e.Name = "e" + std::to_string(1000 + entries.size());
    e.Kind = in[0] % 4;
    e.Codec = in[1] % 2;
    e.Pixel = e.Kind == KindImage ? in[2] % 6 : 0;
    e.Width = e.Kind == KindImage ? in[3] : 0;
    e.Height = e.Kind == KindImage ? in[4] : 0;
    const std::uint8_t flags = in[5];
    const std::size_t length = std::min<std::size_t>(in[6] | (in[7] << 8), in.size() - DescriptionSize);
    const auto payload = in.subspan(DescriptionSize, length);
    in = in.subspan(DescriptionSize + length);
    if (e.Kind == KindImage) {
      const std::uint32_t even = e.Width + (e.Width & 1);
      e.Stride = e.Pixel == PixelGray ? e.Width : e.Pixel == PixelCompact ? 4 * even : 4 * e.Width;
    }
    e.StoredSize = payload.size();
    e.StoredHash = sha256(payload);
    Bytes content(payload.begin(), payload.end());
    if (e.Codec == CodecZstd) {
      const unsigned long long n = ZSTD_getFrameContentSize(payload.data(), payload.size());
      content.assign(n <= MaxFuzzRaw ? n : 0, 0);
      const std::size_t got = ZSTD_decompress(content.data(), content.size(), payload.data(), payload.size());
      content.resize(ZSTD_isError(got) ? 0 : got);
    }
    e.RawSize = content.size();
    if (flags & 1) {
      e.RawSize = e.Kind != KindImage       ? e.RawSize
                  : e.Pixel == PixelCompact ? std::uint64_t{e.Stride} * ((e.Height + 1) / 2)
                                            : std::uint64_t{e.Stride} * e.Height;
    }
    e.Hash = contentHash(content, e);
    if (flags & 2) e.Hash[0] ^= 1;
    e.Offset = HeaderSize + payloads.size();
    payloads.insert(payloads.end(), payload.begin(), payload.end());
    entries.push_back(std::move(e));
  }
  auto index = encodeIndex(entries);
  if (!index) return std::nullopt;
  Bytes file(HeaderSize);
  file.insert(file.end(), payloads.begin(), payloads.end());
  const std::uint64_t indexOffset = file.size();
  file.insert(file.end(), index->begin(), index->end());
  auto put = [&](std::size_t at, std::uint64_t v, int width) {
    for (int k = 0; k < width; ++k) file[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  std::memcpy(file.data(), Magic.data(), Magic.size());
  put(8, FormatVersion, 4);
  put(12, HeaderSize, 4);
  put(16, 1, 8);
  put(24, entries.size(), 4);
  put(32, indexOffset, 8);
  put(40, index->size(), 8);
  fixIndexDigest(file);
  return file;
}

}  // namespace assetpack::fuzzpack
