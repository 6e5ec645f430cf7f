/*
 * Reads, checks and writes pack files, and hashes whole files. Open, through openFile, reads the
 * 80-byte header and the index and decodes each record. It accepts the file only when every record
 * passes dimensions, the payloads sit back to back from the header in name order, and the index
 * ends the file. Payload and Decode re-read an entry by position on each call and check its stored
 * digest, then its decoded size and content digest. Write builds the same layout: a zeroed header,
 * the payloads, the index, and finally the real header written over the start.
 */
#include "game/assetpack/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/evp.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader, for the window limit
#include <zstd.h>

#include "game/assetpack/internal.h"
#include "internal/base/log.h"
#include "internal/base/text.h"

namespace assetpack {
namespace {

using base::Error;
using base::fail;
using base::failf;

// ---- little-endian fields ----

void put16(std::uint8_t* p, std::uint16_t v) {
  // Fields are little-endian, low byte first, so 0x1234 is written as 0x34 then 0x12.
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void put64(std::uint8_t* p, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Building from the last byte down leaves p[0] in the lowest eight bits.
  for (int k = 3; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}
std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

// ---- file helpers ----

// Reads up to n bytes at off; fewer only at the end of the file.
Result<std::size_t> readAt(int fd, const std::string& path, std::uint8_t* buf, std::size_t n, std::uint64_t off) {
  std::size_t got = 0;
  while (got < n) {
    // pread takes a signed offset; once off+got would pass INT64_MAX the loop stops and reports
    // the bytes so far as a short read.
    if (off + got > static_cast<std::uint64_t>(INT64_MAX)) break;
    const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(off + got));
    if (r < 0) {
      // A read interrupted by a signal is retried; any other error fails the call.
      if (errno == EINTR) continue;
      return fail(base::systemError("read", path, errno));
    }
    // Zero means end of file; the caller sees got < n and decides whether that is an error.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

Status writeAll(int fd, const std::string& path, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(base::systemError("write", path, errno));
    }
    // write may accept fewer bytes than asked, so the rest is written from where it stopped.
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return {};
}

// The error of a read that stopped short, as a stream reader reports it.
Error shortRead(std::size_t got) { return Error(got == 0 ? "EOF" : "unexpected EOF", base::ErrorKind::EndOfStream); }

// Wraps an OpenSSL SHA-256 context for streamed input; setup failure is fatal because a
// constructor has no error to return, and copying is deleted so the destructor frees the context
// once.
struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  DigestContext() {
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) base::fatal("sha256: no digest context");
  }
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  void update(const void* p, std::size_t n) {
    // Zero-length updates are skipped, so an empty span or vector with a null data pointer is
    // never passed on.
    if (n > 0) EVP_DigestUpdate(ctx, p, n);
  }
  Digest finish() {
    Digest d{};
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, d.data(), &len);
    return d;
  }
};

bool imageFieldsMatch(const Entry& e) {
  std::uint64_t raw = 0;
  // Compact rasters follow their own layout rule in compactFieldsMatch, so this check refuses
  // them.
  if (e.Pixel == PixelCompact) return false;  // checked apart
  // Gray takes one byte per pixel and every other format four, with no row padding: a 3x2 gray
  // image needs stride 3 and 6 bytes, and a 2x2 RGBA image needs stride 8 and 16 bytes.
  const std::uint64_t stride = e.Pixel == PixelGray ? std::uint64_t{e.Width} : 4 * std::uint64_t{e.Width};
  if (e.Stride != stride) return false;
  // The product is taken in 64 bits with an overflow check, so a huge height and stride cannot
  // wrap round to a small value that matches RawSize.
  if (__builtin_mul_overflow(std::uint64_t{e.Height}, std::uint64_t{e.Stride}, &raw)) return false;
  return e.RawSize == raw;
}

bool compactFieldsMatch(const Entry& e) {
  // Each cell covers 2x2 pixels in four bytes, so the width is rounded up to even and the height
  // is halved, rounding up: a 5x3 image gives even width 6, stride 24, 2 rows and RawSize 48.
  const std::uint64_t even = std::uint64_t{e.Width} + (e.Width & 1u);
  const std::uint64_t stride = 4 * even;
  const std::uint64_t rows = (std::uint64_t{e.Height} + 1) / 2;
  std::uint64_t raw = 0;
  if (e.Stride != stride) return false;
  if (__builtin_mul_overflow(rows, stride, &raw)) return false;
  return e.RawSize == raw;
}

// Lays out the fixed 108-byte part of a record: name length, kind, codec, pixel, three zero flag
// bytes, width, height, stride, offset, stored and raw sizes, then the two digests; the name
// follows it.
void encodeRecord(const Entry& e, std::uint8_t* p) {
  put16(p, static_cast<std::uint16_t>(e.Name.size()));
  p[2] = e.Kind;
  p[3] = e.Codec;
  p[4] = e.Pixel;
  p[5] = p[6] = p[7] = 0;
  put32(p + 8, e.Width);
  put32(p + 12, e.Height);
  put32(p + 16, e.Stride);
  put64(p + 20, e.Offset);
  put64(p + 28, e.StoredSize);
  put64(p + 36, e.RawSize);
  std::memcpy(p + 44, e.Hash.data(), 32);
  std::memcpy(p + 76, e.StoredHash.data(), 32);
}

// Decodes one zstd frame into exactly `capacity` bytes of room; a frame that would
// expand beyond it fails in the decoder.
Result<Bytes> decodeZstd(const Bytes& payload, std::uint64_t capacity) {
  constexpr unsigned kWindowLogMax = 29;  // 512 MiB
  // The payload must be exactly one frame; bytes after it are refused rather than ignored.
  const std::size_t frame = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
  if (ZSTD_isError(frame)) return failf("zstd: {}", ZSTD_getErrorName(frame));
  if (frame != payload.size()) return failf("zstd: data after the frame");
  ZSTD_frameHeader header{};
  const std::size_t h = ZSTD_getFrameHeader(&header, payload.data(), payload.size());
  if (ZSTD_isError(h)) return failf("zstd: {}", ZSTD_getErrorName(h));
  // A nonzero result here is the number of bytes a complete frame header would need, so the header
  // is cut short.
  if (h != 0) return failf("zstd: truncated frame header");
  // The declared window is checked before a decoder is made, and windowLogMax enforces the same
  // bound while decoding.
  if (header.windowSize > (std::uint64_t{1} << kWindowLogMax)) return failf("zstd: window size exceeds limit");

  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) return failf("zstd: cannot create decoder");
  ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kWindowLogMax);
  // The output has room for exactly RawSize bytes: content that would grow past it makes
  // decompression fail, and shorter content is caught by Decode's size check.
  Bytes out(static_cast<std::size_t>(capacity));
  const std::size_t n = ZSTD_decompressDCtx(dctx.get(), out.data(), out.size(), payload.data(), payload.size());
  if (ZSTD_isError(n)) return failf("zstd: {}", ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

}  // namespace

// ---- rules and digests ----

bool validID(std::string_view name) {
  // A valid name is non-empty, at most MaxNameLength bytes, valid UTF-8 and free of backslash,
  // colon and NUL; the explicit length of 3 keeps the NUL in the set.
  if (name.empty() || name.size() > MaxNameLength || !base::validUTF8(name)) return false;
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    // Splits the name on slashes; an empty element (from a leading, trailing or doubled slash),
    // "." or ".." makes it invalid, so "a//b", "/a" and "a/../b" all fail.
    const std::string_view elem = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Checks one record's fields on their own, without the file; Open runs it on every record it
// reads, and Write and encodeIndex on every record they are given.
Status dimensions(const Entry& e) {
  if (!validID(e.Name) || e.Kind < KindMetadata || e.Kind > KindImage || e.Codec > CodecZstd ||
      e.RawSize > MaxEntrySize || e.StoredSize > MaxEntrySize) {
    return failf("invalid entry {}", base::quote(e.Name));
  }
  // Without a codec the payload is the content, so the stored and raw sizes must agree.
  if (e.Codec == CodecStored && e.StoredSize != e.RawSize) return failf("stored length mismatch: {}", e.Name);
  if (e.Kind == KindImage) {
    // Pixel values 1 to 5 are the known formats, and a zero width or height is refused.
    if (e.Pixel < PixelGray || e.Pixel > PixelCompact || e.Width == 0 || e.Height == 0) {
      return failf("invalid pixel format/dimensions: {}", e.Name);
    }
    if (e.Pixel == PixelCompact) {
      if (!compactFieldsMatch(e)) return failf("invalid compact image byte length: {}", e.Name);
    } else if (!imageFieldsMatch(e)) {
      return failf("invalid image byte length: {}", e.Name);
    }
  }
  if (e.Kind == KindMetadata && e.RawSize > MaxMetadataSize) return failf("metadata too large: {}", e.Name);
  // Non-image entries must leave every image field at zero, so one set of records has only one
  // encoding.
  if (e.Kind != KindImage && (e.Pixel != 0 || e.Width != 0 || e.Height != 0 || e.Stride != 0)) {
    return failf("unexpected image fields: {}", e.Name);
  }
  return {};
}

Digest sha256(std::span<const std::uint8_t> bytes) {
  DigestContext d;
  d.update(bytes.data(), bytes.size());
  return d.finish();
}

Digest sha256(std::string_view bytes) {
  DigestContext d;
  d.update(bytes.data(), bytes.size());
  return d.finish();
}

// The content digest covers a 14-byte descriptor before the content: the kind and, for images,
// pixel format, width, height and stride. The same bytes with another shape therefore digest
// differently; a non-image descriptor is the kind followed by 13 zero bytes.
Digest contentHash(std::span<const std::uint8_t> content, const Entry& e) {
  std::uint8_t descriptor[14] = {};
  descriptor[0] = e.Kind;
  if (e.Kind == KindImage) {
    descriptor[1] = e.Pixel;
    put32(descriptor + 2, e.Width);
    put32(descriptor + 6, e.Height);
    put32(descriptor + 10, e.Stride);
  }
  DigestContext d;
  d.update(descriptor, sizeof descriptor);
  d.update(content.data(), content.size());
  return d.finish();
}

// Encodes the records in the order given, each as its fixed part followed by its name, and caps
// the total at MaxIndexLength, the limit Open accepts.
Result<Bytes> encodeIndex(const std::vector<Entry>& entries) {
  Bytes index;
  for (const Entry& e : entries) {
    if (auto s = dimensions(e); !s) return fail(s.error());
    const std::size_t at = index.size();
    if (at + RecordSize + e.Name.size() > MaxIndexLength) return failf("index too large");
    index.resize(at + RecordSize + e.Name.size());
    encodeRecord(e, index.data() + at);
    std::memcpy(index.data() + at + RecordSize, e.Name.data(), e.Name.size());
  }
  return index;
}

// ---- Reader ----

Reader::Reader(Reader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      release_(other.release_),
      entries_(std::move(other.entries_)) {}

// Closes any descriptor this reader already holds before taking the other's, and leaves the source
// holding none.
Reader& Reader::operator=(Reader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    release_ = other.release_;
    entries_ = std::move(other.entries_);
  }
  return *this;
}

Reader::~Reader() {
  if (fd_ >= 0) ::close(fd_);
}

Status Reader::Close() {
  // A reader without a descriptor (default, moved-from or already closed) reports invalid argument
  // instead of closing -1.
  if (fd_ < 0) return fail(Error("invalid argument", base::ErrorKind::InvalidArgument));
  // The descriptor is cleared before close, so even after a failed close the destructor does not
  // close it again.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(base::systemError("close", path_, errno));
  return {};
}

const Entry* Reader::Find(std::string_view name) const {
  // The binary search relies on entries_ being sorted by name without duplicates, which openFile
  // enforces.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return std::string_view(e.Name) < n; });
  if (it == entries_.end() || it->Name != name) return nullptr;
  return &*it;
}

Result<Bytes> Reader::payload(const Entry& e) const {
  if (fd_ < 0) return fail(Error("read " + path_ + ": file already closed", base::ErrorKind::InvalidArgument));
  // Each call reads the whole stored payload from the file again and nothing is cached, so damage
  // made after Open shows up on the next read.
  Bytes buf(static_cast<std::size_t>(e.StoredSize));
  auto got = readAt(fd_, path_, buf.data(), buf.size(), e.Offset);
  if (!got) return fail(got.error());
  // A payload cut short by the end of the file is an end-of-stream error.
  if (*got < buf.size()) return fail(Error("EOF", base::ErrorKind::EndOfStream));
  if (sha256(buf) != e.StoredHash) return failf("payload checksum mismatch: {}", e.Name);
  return buf;
}

Result<Bytes> Reader::Payload(std::string_view name) const {
  const Entry* e = Find(name);
  if (e == nullptr) return failf("missing entry {}", name);
  return payload(*e);
}

Result<Bytes> Reader::Decode(std::string_view name) const {
  const Entry* e = Find(name);
  if (e == nullptr) return failf("missing entry {}", name);
  auto stored = payload(*e);
  if (!stored) return stored;
  Bytes content;
  if (e->Codec == CodecZstd) {
    auto decoded = decodeZstd(*stored, e->RawSize);
    if (!decoded) return decoded;
    content = std::move(*decoded);
  } else {
    content = std::move(*stored);
  }
  // A wrong size and a wrong digest report the same error; the digest covers the descriptor as
  // well as the content.
  if (content.size() != e->RawSize || contentHash(content, *e) != e->Hash) {
    return failf("decoded checksum mismatch: {}", e->Name);
  }
  return content;
}

// ---- Open ----

Result<Reader> openFile(int fd, std::string path) {
  Reader r;
  r.fd_ = fd;  // closed by the reader's destructor on every failure below
  r.path_ = std::move(path);

  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(base::systemError("stat", r.path_, errno));
  // Only regular files at least as long as the header are considered.
  if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(HeaderSize)) return failf("invalid pack file");
  const auto size = static_cast<std::uint64_t>(st.st_size);

  std::uint8_t header[HeaderSize];
  auto got = readAt(fd, r.path_, header, sizeof header, 0);
  if (!got) return fail(got.error());
  if (*got < sizeof header) return fail(shortRead(*got));
  // The header must carry the expected magic, version and header size, and zero in the word at
  // byte 28; anything else is refused before any bounds are read.
  if (std::memcmp(header, Magic.data(), Magic.size()) != 0 || get32(header + 8) != FormatVersion ||
      get32(header + 12) != HeaderSize || get32(header + 28) != 0) {
    return failf("unsupported pack header");
  }
  const std::uint64_t release = get64(header + 16);
  const std::uint32_t count = get32(header + 24);
  const std::uint64_t indexOffset = get64(header + 32);
  const std::uint64_t indexLength = get64(header + 40);
  // The index must end the file exactly and hold at least 109 bytes per record (108 fixed plus a
  // one-byte name), so 3 entries need at least 327 index bytes.
  if (release == 0 || count > MaxEntries || indexLength > MaxIndexLength || indexOffset < HeaderSize ||
      indexOffset > size || indexLength != size - indexOffset || indexLength < std::uint64_t{109} * count) {
    return failf("invalid pack bounds");
  }

  Bytes index(static_cast<std::size_t>(indexLength));
  got = readAt(fd, r.path_, index.data(), index.size(), indexOffset);
  if (!got) return fail(got.error());
  index.resize(*got);  // an index cut short fails the digest
  if (std::memcmp(sha256(index).data(), header + 48, 32) != 0) return failf("index checksum mismatch");

  std::vector<Entry> entries;
  entries.reserve(count);
  std::size_t at = 0;
  std::uint64_t running = HeaderSize;
  for (std::uint32_t k = 0; k < count; ++k) {
    // Each record, fixed part and name together, must fit in what is left of the index.
    const std::size_t remain = index.size() - at;
    if (remain < RecordSize) return fail(shortRead(remain));
    const std::uint8_t* p = index.data() + at;
    const std::size_t nameLength = get16(p);
    if (nameLength < 1 || nameLength > MaxNameLength || nameLength > remain - RecordSize) {
      return failf("invalid entry name length");
    }
    // The three flag bytes must be zero, as encodeRecord writes them.
    if (p[5] != 0 || p[6] != 0 || p[7] != 0) return failf("unsupported entry flags");
    Entry e;
    e.Name.assign(reinterpret_cast<const char*>(p + RecordSize), nameLength);
    e.Kind = p[2];
    e.Codec = p[3];
    e.Pixel = p[4];
    e.Width = get32(p + 8);
    e.Height = get32(p + 12);
    e.Stride = get32(p + 16);
    e.Offset = get64(p + 20);
    e.StoredSize = get64(p + 28);
    e.RawSize = get64(p + 36);
    std::memcpy(e.Hash.data(), p + 44, 32);
    std::memcpy(e.StoredHash.data(), p + 76, 32);
    if (auto s = dimensions(e); !s) return fail(s.error());
    // Payloads follow one another with no gaps, starting right after the header, and none may run
    // into the index: after a 100-byte first payload the second must sit at offset 180.
    if (e.Offset != running || e.StoredSize > indexOffset - running) {
      return failf("noncanonical payload bounds: {}", e.Name);
    }
    // Names must strictly ascend, which forbids duplicates and gives Find its sorted order.
    if (!entries.empty() && !(entries.back().Name < e.Name)) return failf("unsorted or duplicate entry: {}", e.Name);
    running += e.StoredSize;
    at += RecordSize + nameLength;
    entries.push_back(std::move(e));
  }
  // Every index byte must belong to a record, and the payloads must fill the space up to the index
  // exactly.
  if (at != index.size() || running != indexOffset) return failf("trailing pack data");

  r.release_ = release;
  r.entries_ = std::move(entries);
  return r;
}

Result<Reader> Open(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from being inherited across exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(base::systemError("open", path, errno));
  return openFile(fd, path);
}

// ---- Write ----

Status Write(const std::string& path, std::uint64_t release, const std::vector<Entry>& entries,
             const PayloadSource& source) {
  if (release == 0 || entries.size() > MaxEntries) return failf("invalid release or entry count");
  std::vector<Entry> sorted = entries;
  // Sorting works on a copy; equal names end up side by side, and the loop below refuses them as
  // duplicates.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (auto s = dimensions(sorted[k]); !s) return s;
    if (k > 0 && sorted[k].Name == sorted[k - 1].Name) return failf("duplicate entry {}", sorted[k].Name);
  }

  // O_EXCL makes creation fail when the path already exists, so an existing pack is never
  // overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(base::systemError("open", path, errno));

  auto body = [&]() -> Status {
    std::uint8_t header[HeaderSize] = {};
    // A zeroed header reserves the space first; the real header is written at the end, once the
    // index offset, length and digest are known.
    if (auto s = writeAll(fd, path, header, sizeof header); !s) return s;
    std::uint64_t running = HeaderSize;
    for (Entry& e : sorted) {
      auto bytes = source(e);
      if (!bytes) return fail(bytes.error());
      // The source must return exactly the size and stored digest the record promises.
      if (bytes->size() != e.StoredSize || sha256(*bytes) != e.StoredHash) return failf("payload mismatch: {}", e.Name);
      // Offsets come from the running position, whatever the caller put in the records.
      e.Offset = running;
      if (auto s = writeAll(fd, path, bytes->data(), bytes->size()); !s) return s;
      running += e.StoredSize;
    }
    auto index = encodeIndex(sorted);
    if (!index) return fail(index.error());
    if (auto s = writeAll(fd, path, index->data(), index->size()); !s) return s;

    std::memcpy(header, Magic.data(), Magic.size());
    put32(header + 8, FormatVersion);
    put32(header + 12, HeaderSize);
    put64(header + 16, release);
    put32(header + 24, static_cast<std::uint32_t>(sorted.size()));
    put32(header + 28, 0);
    // The index starts where the last payload ended.
    put64(header + 32, running);
    put64(header + 40, index->size());
    const Digest digest = sha256(*index);
    std::memcpy(header + 48, digest.data(), digest.size());
    // pwrite at offset 0 rewrites the header without moving the file position.
    for (std::size_t done = 0; done < sizeof header;) {
      const ssize_t w = ::pwrite(fd, header + done, sizeof header - done, static_cast<off_t>(done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(base::systemError("write", path, errno));
      }
      done += static_cast<std::size_t>(w);
    }
    // fsync makes the written data reach storage before success is reported.
    if (::fsync(fd) != 0) return fail(base::systemError("sync", path, errno));
    return {};
  };

  Status result = body();
  // A close error only replaces a success; an earlier failure keeps its own error.
  if (::close(fd) != 0 && result) result = fail(base::systemError("close", path, errno));
  // Any failure removes the partly written file.
  if (!result) ::unlink(path.c_str());
  return result;
}

// ---- whole-file digest ----

Result<FileDigest> hashFile(int fd, const std::string& path, std::span<std::uint8_t> buffer) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  DigestContext d;
  std::uint64_t total = 0;
  while (true) {
    // Reads buffer-sized chunks until end of file, counting every byte hashed.
    const ssize_t r = ::read(fd, buffer.data(), buffer.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(base::systemError("read", path, errno));
    }
    if (r == 0) break;
    d.update(buffer.data(), static_cast<std::size_t>(r));
    total += static_cast<std::uint64_t>(r);
  }
  const Digest digest = d.finish();
  return FileDigest{base::hexLower(digest), total};
}

Result<FileDigest> FileHash(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(base::systemError("open", path, errno));
  // One HashBufferSize buffer is allocated per call and reused for every read.
  Bytes buffer(HashBufferSize);
  auto result = hashFile(fd, path, buffer);
  ::close(fd);
  return result;
}

}  // namespace assetpack
