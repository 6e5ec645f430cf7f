#pragma once
// Writing asset releases: the release tool's builder, used by `release-tool sample` and by
// the benchmarks that need a release on disk.
//
// `SampleRelease` collects entries (JSON documents, sound samples, raw images) by pack and
// writes them as a release folder: every pack through the pack writer, then `catalog.pak`
// with the catalogue that lists each pack's size and SHA-256 and maps every entry to its
// pack. Entries are encoded when they are added (digests computed, zstd applied).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/assetpack/format.h"

namespace releasetool {

using assetpack::Bytes;
using assetpack::Entry;
using base::Result;
using base::Status;

// One entry with its stored bytes.
struct Item {
  Entry entry;
  Bytes payload;
};

// Encodes content as an entry: stride and sizes set, zstd applied for CodecZstd, both
// digests computed. For images, width and height are the logical size.
Item encodeEntry(std::string name, std::uint8_t kind, std::uint8_t codec, const Bytes& content, std::uint8_t pixel = 0,
                 std::uint32_t width = 0, std::uint32_t height = 0);

// Bytes per raster row and raster length of an image of the pixel format and size.
std::uint32_t rasterStride(std::uint8_t pixel, std::uint32_t width);
std::uint64_t rasterSize(std::uint8_t pixel, std::uint32_t width, std::uint32_t height);

// Writes catalog.pak into the folder for packs already written there: pack file name to
// the names of its entries, listed in the order given.
Status writeCatalog(const std::string& folder, std::uint64_t release,
                    const std::vector<std::pair<std::string, std::vector<std::string>>>& packs);

// A release being put together in memory.
class SampleRelease {
 public:
  explicit SampleRelease(std::uint64_t release) : release_(release) {}

  std::uint64_t release() const { return release_; }

  // Adds an entry to the named pack ("base.pak"), which is made on first use.
  void addJSON(const std::string& pack, std::string name, std::string_view json,
               std::uint8_t codec = assetpack::CodecZstd);
  void addSample(const std::string& pack, std::string name, const Bytes& wav,
                 std::uint8_t codec = assetpack::CodecStored);
  // The raster must have the length of the pixel format's rule.
  void addImage(const std::string& pack, std::string name, std::uint8_t pixel, std::uint32_t width,
                std::uint32_t height, const Bytes& raster, std::uint8_t codec = assetpack::CodecZstd);
  void add(const std::string& pack, Item item);
  // Replaces the content of a JSON document already added, in its pack and with its codec,
  // digests computed afresh (a document damaged before it was packed); false when no entry
  // has the name.
  bool replaceJSON(std::string_view name, std::string_view json);

  // Writes the packs and catalog.pak into the folder, which must exist and hold none of
  // them yet.
  Status write(const std::string& folder) const;

 private:
  std::uint64_t release_;
  std::map<std::string, std::vector<Item>> packs_;
};

}  // namespace releasetool
