// Writes the seed corpus of the pack fuzzer into the folder named by the first argument:
// packs made by Write (read as they are, and with the digest fix-up) and structured entry
// descriptions with stored and zstd payloads.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <zstd.h>

#include "game/assetpack/format.h"
#include "game/assetpack/internal.h"
#include "game/assetpack/packfuzz.h"
#include "game/assetpack/seed_file.h"

using namespace assetpack;

namespace {

// An entry together with the bytes stored for it in the file, which savePack hands to Write by
// entry name.
struct Item {
  Entry entry;
  Bytes payload;
};

// Builds an entry whose sizes and digests agree with the content. RawSize is the content length,
// StoredSize and StoredHash describe the payload (the content itself or its zstd frame at level
// 3), and Hash comes from contentHash. Stride is taken as given, so callers must pass one that
// fits the pixel format.
Item item(std::string name, std::uint8_t kind, std::uint8_t codec, const Bytes& content, std::uint8_t pixel = 0,
          std::uint32_t w = 0, std::uint32_t h = 0, std::uint32_t stride = 0) {
  Item it;
  Entry& e = it.entry;
  e.Name = std::move(name);
  e.Kind = kind;
  e.Codec = codec;
  e.Pixel = pixel;
  e.Width = w;
  e.Height = h;
  e.Stride = stride;
  e.RawSize = content.size();
  if (codec == CodecZstd) {
    // Sized to the worst-case bound so one call compresses everything, then shrunk to the frame
    // length ZSTD_compress returns.
    it.payload.resize(ZSTD_compressBound(content.size()));
    it.payload.resize(ZSTD_compress(it.payload.data(), it.payload.size(), content.data(), content.size(), 3));
  } else {
    it.payload = content;
  }
  e.StoredSize = it.payload.size();
  e.StoredHash = sha256(it.payload);
  e.Hash = contentHash(content, e);
  return it;
}

// Deterministic filler: byte k is k*31+7 modulo 256, giving 7, 38, 69, and 286-256 = 30 at k = 9.
Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<std::uint8_t>(k * 31 + 7);
  return b;
}

// mode is the value the fuzzer selects with its first input byte: 0 opens the pack as is, 1 fixes
// its index digest first, and 2 builds a pack from descriptions.
bool save(const std::string& dir, const std::string& name, std::uint8_t mode, const Bytes& body) {
  return saveSeed(dir, name, static_cast<char>(mode),
                  std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

bool savePack(const std::string& dir, const std::string& name, std::uint64_t release, const std::vector<Item>& items) {
  // Write needs a real path, so the pack goes to a hidden file in the corpus folder; any leftover
  // file at that path is removed first.
  const std::string tmp = dir + "/." + name + ".tmp";
  ::unlink(tmp.c_str());
  std::vector<Entry> entries;
  std::map<std::string, Bytes> payloads;
  for (const Item& it : items) {
    entries.push_back(it.entry);
    payloads[it.entry.Name] = it.payload;
  }
  auto s = Write(tmp, release, entries, [&](Entry e) -> Result<Bytes> { return payloads.at(e.Name); });
  if (!s) {
    std::fprintf(stderr, "pack seeds: %s\n", s.error().text().c_str());
    return false;
  }
  std::ifstream f(tmp, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ::unlink(tmp.c_str());
  // The same file becomes two seeds, one per mode; if the first save fails, the second is not
  // attempted.
  return save(dir, name + "-raw", 0, file) && save(dir, name + "-fixed", 1, file);
}

// One structured description (see packfuzz.h).
Bytes described(std::uint8_t kind, std::uint8_t codec, std::uint8_t pixel, std::uint8_t w, std::uint8_t h,
                std::uint8_t flags, const Bytes& payload) {
  // The eight header bytes, with the payload length kept as u16 little-endian; for example, 300
  // becomes 0x2C, 0x01.
  Bytes out = {kind,
               codec,
               pixel,
               w,
               h,
               flags,
               static_cast<std::uint8_t>(payload.size()),
               static_cast<std::uint8_t>(payload.size() >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes zstd(const Bytes& content) {
  Bytes out(ZSTD_compressBound(content.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto json = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  bool ok = true;
  ok &= savePack(dir, "empty", 1, {});
  ok &= savePack(dir, "documents", 8,
                 {item("release.json", KindMetadata, CodecStored, json(R"({"release":8,"packs":[],"assets":{}})")),
                  item("assets/a.json", KindMetadata, CodecZstd, json(R"({"k":[1,2,3]})")),
                  item("assets/s.wav", KindSample, CodecStored, json("RIFF....WAVE"))});
  // Strides follow each format's rule. Gray 3x4 has stride 3 and 12 bytes, and RGBA 3x4 has stride
  // 12 and 48 bytes. Compact 5x3 rounds the width up to 6, giving stride 24 and 24*((3+1)/2) = 48
  // bytes.
  ok &= savePack(dir, "images", 8,
                 {item("g", KindImage, CodecStored, pattern(12), PixelGray, 3, 4, 3),
                  item("r", KindImage, CodecZstd, pattern(48), PixelRGBA, 3, 4, 12),
                  item("n", KindImage, CodecStored, pattern(48), PixelNRGBA, 3, 4, 12),
                  item("m", KindImage, CodecZstd, pattern(48), PixelMask, 3, 4, 12),
                  item("c", KindImage, CodecZstd, pattern(48), PixelCompact, 5, 3, 24)});

  Bytes structured;
  // Descriptions are concatenated and read back one after another. Flag 1 on both images makes
  // RawSize come from the size rule, which still equals the content here (24*2 = 48 and 4*4 = 16),
  // while flag 2 gives the sample a wrong content digest.
  for (const Bytes& d : {described(KindMetadata, CodecZstd, 0, 0, 0, 0, zstd(json("[1,2]"))),
                         described(KindImage, CodecZstd, PixelCompact, 5, 3, 1, zstd(pattern(48))),
                         described(KindImage, CodecStored, PixelGray, 4, 4, 1, pattern(16)),
                         described(KindSample, CodecZstd, 0, 0, 0, 2, zstd(pattern(300)))}) {
    structured.insert(structured.end(), d.begin(), d.end());
  }
  ok &= save(dir, "structured", 2, structured);
  // Exits 1 if any seed could not be written.
  return ok ? 0 : 1;
}
