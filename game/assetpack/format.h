#pragma once
// Pack files: the read-only archives an asset release is made of.
//
// A pack ("*.pak") holds named entries (JSON documents, sound samples and raw image
// rasters), each with a SHA-256 of its stored bytes and one of its decoded content. The
// layout is canonical: an 80-byte header, the payloads back to back in name order, then the
// index of one record per entry. For one release number and one set of records there is
// exactly one valid file, and `Open` refuses every other arrangement.
//
// Lifecycle: `Open` reads and checks the header and the index only; entries are read on
// demand with `Payload` (stored bytes) or `Decode` (content), which check their digests on
// every call. A `Reader` never changes after `Open` and reads by position, so any number of
// threads may read from one reader at once; `Close` (or the destructor) comes after the
// last read. `Write` is the only way packs are made.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace assetpack {

using base::Result;
using base::Status;

// A SHA-256 digest.
using Digest = std::array<std::uint8_t, 32>;
// Bytes read from or written to a pack.
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view Magic = "QXVPAK01";
inline constexpr std::uint32_t FormatVersion = 1;
inline constexpr std::uint32_t HeaderSize = 80;
inline constexpr std::uint32_t RecordSize = 108;  // an index record without its name
inline constexpr std::uint32_t MaxEntries = 65536;
inline constexpr std::uint64_t MaxIndexLength = 33554432;   // 32 MiB
inline constexpr std::uint64_t MaxEntrySize = 536870912;    // 512 MiB, stored or decoded
inline constexpr std::uint64_t MaxMetadataSize = 33554432;  // 32 MiB of decoded JSON
inline constexpr std::size_t MaxNameLength = 4096;

// Entry kinds (`Entry::Kind`).
inline constexpr std::uint8_t KindMetadata = 1;  // a JSON document
inline constexpr std::uint8_t KindSample = 2;    // a sound sample (a WAV file)
inline constexpr std::uint8_t KindImage = 3;     // a raw raster

// Payload codecs (`Entry::Codec`).
inline constexpr std::uint8_t CodecStored = 0;  // the payload is the content
inline constexpr std::uint8_t CodecZstd = 1;    // the payload is one zstd frame

// Pixel formats of image entries (`Entry::Pixel`); 0 for other kinds.
inline constexpr std::uint8_t PixelGray = 1;     // one grey byte per pixel
inline constexpr std::uint8_t PixelRGBA = 2;     // premultiplied RGBA
inline constexpr std::uint8_t PixelNRGBA = 3;    // straight RGBA
inline constexpr std::uint8_t PixelMask = 4;     // straight RGBA, stored as a clothing mask
inline constexpr std::uint8_t PixelCompact = 5;  // compact texture storage, 2x2 pixels per cell

// One index record of a pack.
struct Entry {
  std::string Name;
  std::uint8_t Kind = 0;
  std::uint8_t Codec = 0;
  std::uint8_t Pixel = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Stride = 0;  // bytes per raster row
  std::uint64_t Offset = 0;  // file offset of the payload
  std::uint64_t StoredSize = 0;
  std::uint64_t RawSize = 0;
  Digest Hash{};        // content digest: descriptor and decoded content
  Digest StoredHash{};  // SHA-256 of the payload as stored

  friend bool operator==(const Entry&, const Entry&) = default;
};

class Release;  // an opened release (release.h)

// One open pack file. Move-only; owns its file descriptor.
class Reader {
 public:
  Reader() = default;
  Reader(Reader&& other) noexcept;
  Reader& operator=(Reader&& other) noexcept;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();

  // The release number of the header.
  std::uint64_t Release() const { return release_; }
  // The records in index order, which is name order.
  const std::vector<Entry>& Entries() const { return entries_; }
  // The path the pack was opened from.
  const std::string& path() const { return path_; }

  // The record with exactly this name, or null.
  const Entry* Find(std::string_view name) const;
  // The stored bytes of the entry, checked against its stored digest.
  Result<Bytes> Payload(std::string_view name) const;
  // The decoded content of the entry, checked against its raw size and content digest.
  Result<Bytes> Decode(std::string_view name) const;

  // Closes the file and returns the system's result; fails with an invalid-argument error
  // when the reader holds no file (never opened, or closed before).
  Status Close();

 private:
  friend Result<Reader> openFile(int fd, std::string path);
  friend void movedFolder(assetpack::Release& rel, const std::string& folder);
  Result<Bytes> payload(const Entry& e) const;

  int fd_ = -1;
  std::string path_;
  std::uint64_t release_ = 0;
  std::vector<Entry> entries_;
};

// Opens and checks a pack file. On failure the file is closed.
Result<Reader> Open(const std::string& path);

// The source of stored bytes for `Write`: receives one record, returns its payload.
using PayloadSource = std::function<Result<Bytes>(Entry)>;

// Writes a new pack at path (which must not exist yet) for the release number, the records
// (in any order; the caller's list is not changed) and their stored bytes, asked of the
// source once per entry in name order. A failure after the file was created deletes it.
Status Write(const std::string& path, std::uint64_t release, const std::vector<Entry>& entries,
             const PayloadSource& source);

// The SHA-256 of a whole file and the number of bytes read.
struct FileDigest {
  std::string hex;  // 64 lower-case hexadecimal digits
  std::uint64_t size = 0;
};
Result<FileDigest> FileHash(const std::string& path);

}  // namespace assetpack
