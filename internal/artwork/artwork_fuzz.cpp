// Fuzzes the readers of the artwork catalogues and pose atlases: atlas layouts (and the
// atlases they describe, restored frame by frame), sprite catalogues, scenery atlas layouts
// and the naming rules over a catalogue. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/artwork/artwork.h"
#include "internal/base/json.h"
#include "internal/compacttex/compacttex.h"
#include "internal/poseatlas/poseatlas.h"
#include "internal/sceneryatlas/sceneryatlas.h"

namespace {

// Restores every frame of an atlas and reads a few points through At.
void exercise(const poseatlas::Source& s) {
  // New accepted the layout, so its frame is at most 512 square.
  const int fw = static_cast<int>(s.Layout.Frame[0]), fh = static_cast<int>(s.Layout.Frame[1]);
  auto scratch = poseatlas::Scratch(s, {fw, fh});
  const base::Rectangle b = s.Bounds();
  for (int y = b.y0 - 1; y <= b.y1; y += fh) {
    for (int x = b.x0 - 1; x <= b.x1; x += fw) {
      poseatlas::Restore(s, base::Rectangle{x, y, x + 1, y + 1}, *scratch);
      (void)s.At(x, y);
      (void)s.At(x + 1, y + 1);
    }
  }
}

void atlases(std::string_view doc, std::string_view seed) {
  auto layouts = artwork::ParseAtlasLayouts(doc);
  if (!layouts) return;
  if (auto again = artwork::ParseAtlasLayouts(artwork::WriteAtlasLayouts(*layouts)); !again || *again != *layouts) {
    std::abort();
  }
  for (const auto& [name, l] : *layouts) {
    if (!l.Validate()) continue;
    const base::Rectangle packed = l.PackedBounds();
    if (std::int64_t{packed.dx()} * packed.dy() > (1 << 20)) continue;
    auto pixels = std::make_shared<base::NRGBA>(packed);
    for (std::size_t k = 0; k < pixels->Pix.size() && !seed.empty(); ++k) {
      pixels->Pix[k] = static_cast<std::uint8_t>(seed[k % seed.size()]);
    }
    auto atlas = poseatlas::New(pixels, l);
    if (!atlas) std::abort();  // a valid layout over the exact size must open
    exercise(*atlas);
    auto compact = std::make_shared<compacttex::Source>(compacttex::Encode(*pixels));
    exercise(*poseatlas::New(compact, l));
    // A picture of the wrong size, past New: restoring must stay inside it.
    poseatlas::Source wrong;
    wrong.Layout = l;
    wrong.Pixels = std::make_shared<base::Gray>(base::Rectangle{0, 0, packed.dx() / 2, packed.dy() / 3});
    exercise(wrong);
  }
}

void sprites(std::string_view doc) {
  auto catalog = artwork::ParseSpriteCatalog(doc);
  if (!catalog) return;
  auto again = artwork::ParseSpriteCatalog(artwork::WriteSpriteCatalog(*catalog));
  if (!again || *again != *catalog) std::abort();
  for (const auto& [name, s] : catalog->Sprites) (void)s.Aspect();
}

void scenery(std::string_view doc) {
  auto v = base::json::parse(doc);
  if (!v) return;
  sceneryatlas::Layout l;
  std::map<std::string, std::array<std::int64_t, 2>> sizes;
  base::json::ObjectReader r(*v, base::json::Mode::Lenient, "scenery");
  r.field("path", l.Path).field("size", l.Size).field("regions", l.Regions).field("sizes", sizes);
  if (!r.finish()) return;
  (void)l.Validate(sizes);
}

void naming(std::string_view doc) {
  std::map<std::string, std::string, std::less<>> files{{"atlas-layouts.json", std::string(doc)},
                                                        {"characters/ranger/idle.png", "a"},
                                                        {"clothing/ranger/neutral/idle.png", "b"},
                                                        {"sunrise/terrain/grass.png", "c"}};
  base::fs::MemoryFS fsys(std::move(files));
  for (const char* name : {"characters/ranger/idle.png", "clothing/ranger/boots/idle.png", "shadows/a/b.png",
                           "terrain/grass.png", "assets/terrain/grass.png"}) {
    if (auto f = artwork::OpenArtwork(fsys, name)) (void)base::fs::ReadAll(**f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      atlases(doc, doc);
      break;
    case 1:
      sprites(doc);
      break;
    case 2:
      scenery(doc);
      break;
    default:
      naming(doc);
      break;
  }
  return 0;
}
