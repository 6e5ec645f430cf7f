/*
 * Turns raw content into pack records and writes sample releases to disk. encodeEntry fills every
 * record field and computes the stored payload, compressing it when the codec is zstd.
 * SampleRelease gathers these items per pack; write then writes each pack file and finally
 * catalog.pak. The catalogue records each pack's file hash and size, so it can only be written
 * after the packs.
 */
#include "tools/release-tool/builder.h"

#include <zstd.h>

#include "game/assetpack/internal.h"
#include "internal/base/json.h"

namespace releasetool {

using namespace assetpack;

std::uint32_t rasterStride(std::uint8_t pixel, std::uint32_t width) {
  if (pixel == PixelGray) return width;
  // Compact rows are padded to an even width. For example, width 37 gives 4*38 = 152 bytes.
  if (pixel == PixelCompact) return 4 * (width + (width & 1));
  return 4 * width;
}

std::uint64_t rasterSize(std::uint8_t pixel, std::uint32_t width, std::uint32_t height) {
  // A compact row covers two image rows, so an odd height rounds up. For example, height 23 gives
  // 12 rows; at width 37 that is 12*152 = 1824 bytes.
  const std::uint64_t rows = pixel == PixelCompact ? (std::uint64_t{height} + 1) / 2 : height;
  return rows * rasterStride(pixel, width);
}

Item encodeEntry(std::string name, std::uint8_t kind, std::uint8_t codec, const Bytes& content, std::uint8_t pixel,
                 std::uint32_t width, std::uint32_t height) {
  Item it;
  Entry& e = it.entry;
  e.Name = std::move(name);
  e.Kind = kind;
  e.Codec = codec;
  // Image geometry is set only for images; other kinds keep the default values.
  if (kind == KindImage) {
    e.Pixel = pixel;
    e.Width = width;
    e.Height = height;
    e.Stride = rasterStride(pixel, width);
  }
  e.RawSize = content.size();
  if (codec == CodecZstd) {
    // The buffer is sized to zstd's worst case, then shrunk to the compressed length.
    it.payload.resize(ZSTD_compressBound(content.size()));
    const std::size_t n = ZSTD_compress(it.payload.data(), it.payload.size(), content.data(), content.size(), 3);
    it.payload.resize(ZSTD_isError(n) ? 0 : n);
  } else {
    it.payload = content;
  }
  e.StoredSize = it.payload.size();
  e.StoredHash = sha256(it.payload);
  // Hash is computed last, from the raw content and the otherwise complete record.
  e.Hash = contentHash(content, e);
  return it;
}

Status writeCatalog(const std::string& folder, std::uint64_t release,
                    const std::vector<std::pair<std::string, std::vector<std::string>>>& packs) {
  base::json::Writer w;
  w.beginObject().key("release").value(release).key("packs").beginArray();
  for (const auto& [pack, names] : packs) {
    auto digest = FileHash(folder + "/" + pack);
    if (!digest) return base::fail(digest.error());
    w.beginObject().key("name").value(pack).key("sha256").value(digest->hex).key("size").value(digest->size);
    w.endObject();
  }
  w.endArray().key("assets").beginObject();
  for (const auto& [pack, names] : packs) {
    // The assets object maps every entry name to the pack that holds it.
    for (const std::string& name : names) w.key(name).value(pack);
  }
  w.endObject().endObject();
  const std::string json = w.take();
  // The catalogue's own JSON is stored uncompressed, as the single entry of catalog.pak.
  Item catalog = encodeEntry("release.json", KindMetadata, CodecStored, Bytes(json.begin(), json.end()));
  return Write(folder + "/catalog.pak", release, {catalog.entry},
               [&](Entry) -> Result<Bytes> { return catalog.payload; });
}

void SampleRelease::addJSON(const std::string& pack, std::string name, std::string_view json, std::uint8_t codec) {
  add(pack, encodeEntry(std::move(name), KindMetadata, codec, Bytes(json.begin(), json.end())));
}

void SampleRelease::addSample(const std::string& pack, std::string name, const Bytes& wav, std::uint8_t codec) {
  add(pack, encodeEntry(std::move(name), KindSample, codec, wav));
}

void SampleRelease::addImage(const std::string& pack, std::string name, std::uint8_t pixel, std::uint32_t width,
                             std::uint32_t height, const Bytes& raster, std::uint8_t codec) {
  add(pack, encodeEntry(std::move(name), KindImage, codec, raster, pixel, width, height));
}

void SampleRelease::add(const std::string& pack, Item item) { packs_[pack].push_back(std::move(item)); }

// Only the first entry with the name is replaced. It is re-encoded as metadata with its old codec,
// and the call returns false if no entry has that name.
bool SampleRelease::replaceJSON(std::string_view name, std::string_view json) {
  for (auto& [pack, items] : packs_) {
    for (Item& it : items) {
      if (it.entry.Name != name) continue;
      it = encodeEntry(std::string(name), KindMetadata, it.entry.Codec, Bytes(json.begin(), json.end()));
      return true;
    }
  }
  return false;
}

Status SampleRelease::write(const std::string& folder) const {
  std::vector<std::pair<std::string, std::vector<std::string>>> listing;
  for (const auto& [pack, items] : packs_) {
    std::vector<Entry> entries;
    std::map<std::string, const Bytes*> payloads;
    std::vector<std::string> names;
    for (const Item& it : items) {
      entries.push_back(it.entry);
      // The map points into items, which stays unchanged while Write calls source.
      payloads[it.entry.Name] = &it.payload;
      names.push_back(it.entry.Name);
    }
    auto source = [&](Entry e) -> Result<Bytes> { return *payloads.at(e.Name); };
    if (auto s = Write(folder + "/" + pack, release_, entries, source); !s) {
      return base::fail(base::Error::wrap(pack, s.error()));
    }
    listing.emplace_back(pack, std::move(names));
  }
  // All packs are on disk by this point, so writeCatalog can hash them.
  return writeCatalog(folder, release_, listing);
}

}  // namespace releasetool
