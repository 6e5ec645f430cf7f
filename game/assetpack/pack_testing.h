#pragma once
// Fixtures for the pack and release tests: temporary folders, entries with their digests,
// packs laid out in memory (also wrongly, on purpose) and small releases on disk.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <zstd.h>

#include "game/assetpack/format.h"
#include "game/assetpack/internal.h"
#include "internal/base/json.h"
#include "internal/base/text.h"

namespace assetpack::test {

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "assetpack-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One entry with its stored bytes.
struct Item {
  Entry entry;
  Bytes payload;
};

// A consistent entry for the content: sizes, stride and both digests filled in; the payload
// is the content or its zstd frame.
inline Item makeItem(std::string name, std::uint8_t kind, std::uint8_t codec, const Bytes& content,
                     std::uint8_t pixel = 0, std::uint32_t width = 0, std::uint32_t height = 0) {
  Item it;
  Entry& e = it.entry;
  e.Name = std::move(name);
  e.Kind = kind;
  e.Codec = codec;
  e.Pixel = pixel;
  e.Width = width;
  e.Height = height;
  if (kind == KindImage) {
    if (pixel == PixelGray)
      e.Stride = width;
    else if (pixel == PixelCompact)
      e.Stride = 4 * (width + (width & 1));
    else
      e.Stride = 4 * width;
  }
  e.RawSize = content.size();
  if (codec == CodecZstd) {
    it.payload.resize(ZSTD_compressBound(content.size()));
    const std::size_t n = ZSTD_compress(it.payload.data(), it.payload.size(), content.data(), content.size(), 3);
    it.payload.resize(n);
  } else {
    it.payload = content;
  }
  e.StoredSize = it.payload.size();
  e.StoredHash = sha256(it.payload);
  e.Hash = contentHash(content, e);
  return it;
}

inline Item jsonItem(std::string name, std::string_view json, std::uint8_t codec = CodecStored) {
  return makeItem(std::move(name), KindMetadata, codec, bytesOf(json));
}

// A raster of the right size for the format, filled with a pattern.
inline Item imageItem(std::string name, std::uint8_t pixel, std::uint32_t w, std::uint32_t h,
                      std::uint8_t codec = CodecStored) {
  std::uint64_t size = 0;
  if (pixel == PixelGray)
    size = std::uint64_t{w} * h;
  else if (pixel == PixelCompact)
    size = 4 * std::uint64_t{w + (w & 1)} * ((h + 1) / 2);
  else
    size = 4 * std::uint64_t{w} * h;
  Bytes raster(size);
  for (std::size_t k = 0; k < raster.size(); ++k) raster[k] = static_cast<std::uint8_t>(k * 7 + 3);
  return makeItem(std::move(name), KindImage, codec, raster, pixel, w, h);
}

inline std::uint64_t get64(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | b[at + k];
  return v;
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
inline void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Writes the SHA-256 of the index that the header points at into the header.
inline void rehashIndex(Bytes& pack) {
  const std::uint64_t off = get64(pack, 32), len = get64(pack, 40);
  const Digest d = sha256(std::span<const std::uint8_t>(pack.data() + off, len));
  std::memcpy(pack.data() + 48, d.data(), 32);
}

// A pack laid out in memory with the items in the order given (not sorted, not checked
// beyond the record rule), offsets assigned back to back.
inline Bytes packBytes(std::uint64_t release, std::vector<Item> items) {
  Bytes out(HeaderSize);
  std::vector<Entry> entries;
  for (Item& it : items) {
    it.entry.Offset = out.size();
    out.insert(out.end(), it.payload.begin(), it.payload.end());
    entries.push_back(it.entry);
  }
  auto index = encodeIndex(entries);
  if (!index) throw std::runtime_error(index.error().text());
  const std::uint64_t indexOffset = out.size();
  out.insert(out.end(), index->begin(), index->end());
  std::memcpy(out.data(), Magic.data(), 8);
  put32(out, 8, FormatVersion);
  put32(out, 12, HeaderSize);
  put64(out, 16, release);
  put32(out, 24, static_cast<std::uint32_t>(entries.size()));
  put64(out, 32, indexOffset);
  put64(out, 40, index->size());
  rehashIndex(out);
  return out;
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

inline Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Writes a pack through Write.
inline Status writePack(const std::string& path, std::uint64_t release, const std::vector<Item>& items) {
  std::vector<Entry> entries;
  std::map<std::string, Bytes> payloads;
  for (const Item& it : items) {
    entries.push_back(it.entry);
    payloads[it.entry.Name] = it.payload;
  }
  return Write(path, release, entries, [&](Entry e) -> Result<Bytes> { return payloads.at(e.Name); });
}

// The catalogue document for the packs in the folder: their digests and sizes as they are
// on disk and every entry mapped to its pack.
inline std::string catalogJSON(const std::string& dir, std::uint64_t release,
                               const std::map<std::string, std::vector<Item>>& packs) {
  base::json::Writer w;
  w.beginObject().key("release").value(release).key("packs").beginArray();
  for (const auto& [name, items] : packs) {
    auto digest = FileHash(dir + "/" + name);
    if (!digest) throw std::runtime_error(digest.error().text());
    w.beginObject().key("name").value(name).key("sha256").value(digest->hex).key("size").value(digest->size);
    w.endObject();
  }
  w.endArray().key("assets").beginObject();
  std::map<std::string, std::string> assets;
  for (const auto& [name, items] : packs) {
    for (const Item& it : items) assets[it.entry.Name] = name;
  }
  for (const auto& [entry, pack] : assets) w.key(entry).value(pack);
  w.endObject().endObject();
  return w.take();
}

// Writes catalog.pak holding the catalogue document (replacing an existing one).
inline void writeCatalog(const std::string& dir, std::uint64_t release, std::string_view json) {
  writeFile(dir + "/catalog.pak", packBytes(release, {jsonItem("release.json", json)}));
}

// Writes the packs and a matching catalog.pak into the folder.
inline void writeRelease(const std::string& dir, std::uint64_t release,
                         const std::map<std::string, std::vector<Item>>& packs) {
  for (const auto& [name, items] : packs) {
    std::vector<Item> sorted = items;
    std::sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.entry.Name < b.entry.Name; });
    writeFile(dir + "/" + name, packBytes(release, sorted));
  }
  writeCatalog(dir, release, catalogJSON(dir, release, packs));
}

// Changes one byte of a file in place.
inline void flipByte(const std::string& path, std::uint64_t at) {
  Bytes b = readFile(path);
  b.at(at) ^= 0x5a;
  writeFile(path, b);
}

}  // namespace assetpack::test
