#include "internal/artwork/artwork.h"

#include <cstdint>

#include "internal/artwork/png.h"

namespace artwork {
namespace {

bool hasPrefix(std::string_view s, std::string_view p) { return s.starts_with(p); }

// The result of one naming rule: a file, a decisive error, or "not there, go on".
using opened = base::Result<std::unique_ptr<base::fs::File>>;
bool missing(const opened& r) { return !r && r.error().is(base::ErrorKind::NotExist); }

}  // namespace

base::Result<std::unique_ptr<base::fs::File>> OpenArtwork(const base::fs::FS& fsys, std::string_view name) {
  // 1. Cropped pose atlases.
  if (hasPrefix(name, "characters/") || hasPrefix(name, "clothing/") || hasPrefix(name, "shadows/")) {
    auto layouts = AtlasLayouts(fsys);
    if (!layouts) {
      if (!layouts.error().is(base::ErrorKind::NotExist)) return base::fail(layouts.error());
    } else if (auto it = layouts->find(std::string(name)); it != layouts->end()) {
      return fsys.Open(it->second.File);
    }
  }
  // 2. The neutral clothing sheet of a character class.
  if (name.ends_with(".png") && hasPrefix(name, "characters/")) {
    const std::string_view rest = name.substr(std::string_view("characters/").size());
    for (std::string_view cls : NeutralClothingClasses) {
      if (rest.size() <= cls.size() || !hasPrefix(rest, cls) || rest[cls.size()] != '/') continue;
      const std::string candidate =
          std::string("clothing/") + std::string(cls) + "/neutral/" + std::string(rest.substr(cls.size() + 1));
      auto f = fsys.Open(candidate);
      if (!missing(f)) return f;
      break;
    }
  }
  // 3. The sunrise variant of a terrain picture.
  if (name.ends_with(".png")) {
    const bool assets = hasPrefix(name, "assets/");
    const std::string_view bare = assets ? name.substr(7) : name;
    if (hasPrefix(bare, "terrain/")) {
      const std::string candidate = (assets ? "assets/sunrise/" : "sunrise/") + std::string(bare);
      auto f = fsys.Open(candidate);
      if (!missing(f)) return f;
    }
  }
  // 4. The name itself.
  return fsys.Open(name);
}

base::Result<std::unique_ptr<base::Image>> DecodeImage(base::fs::File& file) {
  if (auto* img = dynamic_cast<base::fs::ImageFile*>(&file)) return img->Image();
  auto bytes = base::fs::ReadAll(file);
  if (!bytes) return base::fail(bytes.error());
  return decodePNG(*bytes);
}

base::Result<base::fs::ImageConfig> DecodeConfig(base::fs::File& file) {
  if (const auto* img = dynamic_cast<const base::fs::ImageFile*>(&file)) return img->Config();
  // The signature and the IHDR chunk: 8 + 4 + 4 + 13 + 4 bytes.
  std::string head(33, '\0');
  std::size_t have = 0;
  while (have < head.size()) {
    auto n =
        file.Read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(head.data()) + have, head.size() - have));
    if (!n) return base::fail(n.error());
    if (*n == 0) break;
    have += *n;
  }
  head.resize(have);
  return decodePNGConfig(head);
}

double SpriteMetadata::Aspect() const {
  // Whole-number widths as the catalogue gives them (a checked crop never overflows here).
  auto width = [](std::int64_t lo, std::int64_t hi) {
    std::int64_t d = 0;
    return __builtin_sub_overflow(hi, lo, &d) ? static_cast<double>(hi) - static_cast<double>(lo)
                                              : static_cast<double>(d);
  };
  return width(Crop[0], Crop[2]) / width(Crop[1], Crop[3]);
}

}  // namespace artwork
