/*
 * Writes a benchmark release of about a requested total size. The total is split over the packs by
 * per-pack weights, and each pack gets a small zstd metadata document first. Then random stored
 * samples and patterned zstd images are added until the pack's share is reached. Each pack is
 * handed to Write with its payloads looked up by entry name, and the catalog listing every pack's
 * names is written last. The same seed always gives the same bytes.
 */
#include "tools/release-tool/sized.h"

#include <fmt/core.h>
#include <algorithm>
#include <cstring>

namespace releasetool {
namespace {

using namespace assetpack;

// A 64-bit xorshift generator: a state of zero stays zero forever, which is why the seed is forced
// odd before use.
struct XorShift {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Whole 8-byte words are copied in host byte order, and then each tail byte takes the low byte
  // of one more output: for 13 bytes, one word fills bytes 0 to 7 and five outputs fill bytes 8 to
  // 12.
  void fill(Bytes& b) {
    std::size_t k = 0;
    for (; k + 8 <= b.size(); k += 8) {
      const std::uint64_t v = next();
      std::memcpy(b.data() + k, &v, 8);
    }
    for (; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(next());
  }
};

// No entry's content is planned above 4 MiB (4,194,304 bytes).
constexpr std::uint64_t kMaxEntry = 4u << 20;

}  // namespace

Status writeSizedRelease(const std::string& folder, std::uint64_t release, std::uint64_t totalBytes, int packCount,
                         std::uint64_t seed) {
  if (packCount < 1 || packCount > static_cast<int>(1024)) return base::failf("pack count must be 1 to 1024");
  std::vector<std::uint64_t> weights;
  std::uint64_t weightSum = 0;
  for (int k = 0; k < packCount; ++k) {
    // Weights run 1 + (7k mod 16); as 7 is odd, any 16 consecutive packs take each weight 1 to 16
    // once: k = 0, 1, 2, 3 give 1, 8, 15, 6.
    weights.push_back(1 + (static_cast<std::uint64_t>(k) * 7) % 16);
    weightSum += weights.back();
  }
  XorShift rng{seed | 1};
  std::vector<std::pair<std::string, std::vector<std::string>>> listing;
  for (int k = 0; k < packCount; ++k) {
    const std::string pack = fmt::format("pack-{:04}.pak", k);
    // Dividing before multiplying drops the remainder. For 1,000 bytes in 2 packs (weights 1 and
    // 8, sum 9), 1000 / 9 = 111 gives targets 111 and 888. A total below weightSum makes every
    // target zero, and each pack then holds only its index document.
    const std::uint64_t target = totalBytes / weightSum * weights[static_cast<std::size_t>(k)];
    std::vector<Item> items;
    std::uint64_t size = 0;
    // The index document is never counted toward size, so a pack's accounted bytes are those of
    // its samples and images alone.
    items.push_back(encodeEntry(fmt::format("assets/bench/{}/index.json", k), KindMetadata, CodecZstd, [&] {
      const std::string doc = fmt::format(R"({{"pack":{},"bytes":{}}})", k, target);
      return Bytes(doc.begin(), doc.end());
    }()));
    // Each entry adds its stored size, one record and its name length, so a pack can overshoot its
    // target by up to one entry.
    for (int n = 0; size < target; ++n) {
      const std::uint64_t want = std::min<std::uint64_t>(kMaxEntry, target - size);
      // Every fifth entry (n = 4, 9, 14, …) is an image.
      if (n % 5 == 4) {
        // An RGBA image, zstd-compressed, of rows 1,024 pixels wide.
        const std::uint32_t rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, want / 4096));
        // Each row is 4,096 bytes (1,024 pixels of 4 bytes), and at least one row is made even
        // when want is below 4,096.
        Bytes raster(std::size_t{rows} * 4096);
        // Each byte is the row number plus the low six bits of its offset, truncated to a byte.
        // This repeating pattern compresses, which is why the stored size, not want, is what gets
        // counted.
        for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>((i / 4096) + (i & 0x3f));
        items.push_back(encodeEntry(fmt::format("assets/bench/{}/image-{}.png", k, n), KindImage, CodecZstd, raster,
                                    PixelRGBA, 1024, rows));
      } else {
        Bytes content(static_cast<std::size_t>(want));
        rng.fill(content);
        items.push_back(
            encodeEntry(fmt::format("assets/bench/{}/sample-{}.wav", k, n), KindSample, CodecStored, content));
      }
      size += items.back().entry.StoredSize + RecordSize + items.back().entry.Name.size();
    }
    std::vector<Entry> entries;
    std::vector<std::string> names;
    // The map points into items, which must stay unchanged until Write returns.
    std::map<std::string, const Bytes*> payloads;
    for (const Item& it : items) {
      entries.push_back(it.entry);
      names.push_back(it.entry.Name);
      payloads[it.entry.Name] = &it.payload;
    }
    auto s =
        Write(folder + "/" + pack, release, entries, [&](Entry e) -> Result<Bytes> { return *payloads.at(e.Name); });
    if (!s) return s;
    listing.emplace_back(pack, std::move(names));
  }
  // A failing pack returns before the catalog is written, leaving the earlier packs in the folder.
  return writeCatalog(folder, release, listing);
}

}  // namespace releasetool
