#pragma once
// Artwork naming, picture decoding and the artwork catalogues of a release.
//
// Loaders ask for pictures by logical name ("characters/ranger/idle.png", "terrain/...")
// through a file system. `OpenArtwork` decides which stored file answers a name: a cropped
// pose atlas listed in "atlas-layouts.json", the neutral clothing sheet of a character
// class, the sunrise variant of a terrain picture, or the name itself. `DecodeImage` and
// `DecodeConfig` take the decoded picture straight from a file that offers one (a pack
// entry) and otherwise decode PNG, the only file format accepted.
//
// The catalogues are "atlas-layouts.json" (logical name to pose atlas layout, checked only
// when an atlas is decoded) and the sprite catalogue "sprites.json" (checked when read).
// Nothing is cached and nothing is shared: every function may run on any thread.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/fs.h"
#include "internal/base/image.h"
#include "internal/poseatlas/poseatlas.h"

namespace artwork {

// The character classes whose sheets may come from a neutral clothing sheet, in this order.
inline constexpr std::array<std::string_view, 6> NeutralClothingClasses = {
    "ranger", "ranger-spear", "wizard", "wizard-spear", "rogue", "rogue-spear"};

// The file names of the two catalogues at the root of a file system.
inline constexpr std::string_view AtlasLayoutsFile = "atlas-layouts.json";
inline constexpr std::string_view SpriteCatalogFile = "sprites.json";

// Opens the stored file that answers a logical artwork name. The first rule that finds a
// file, or fails otherwise than with a missing file, decides: the atlas layout of names
// under "characters/", "clothing/" and "shadows/"; the neutral clothing sheet; the sunrise
// terrain picture; the name itself.
base::Result<std::unique_ptr<base::fs::File>> OpenArtwork(const base::fs::FS& fsys, std::string_view name);

// The picture of an open file: the file's own picture when it offers one, else PNG.
base::Result<std::unique_ptr<base::Image>> DecodeImage(base::fs::File& file);
// The picture's colour model and size: from the file when it offers them, else the PNG
// header alone.
base::Result<base::fs::ImageConfig> DecodeConfig(base::fs::File& file);

// The layouts of "atlas-layouts.json" in the file system, by logical artwork name. A missing
// catalogue gives the file system's not-exist error; records are not checked here.
base::Result<std::map<std::string, poseatlas::Layout>> AtlasLayouts(const base::fs::FS& fsys);
// The same from the document's bytes.
base::Result<std::map<std::string, poseatlas::Layout>> ParseAtlasLayouts(std::string_view json);
// The document for the layouts (keys in the catalogue's order).
std::string WriteAtlasLayouts(const std::map<std::string, poseatlas::Layout>& layouts);

// One sprite of the sprite catalogue.
// Its integers are 64-bit as the catalogue may write them.
struct SpriteMetadata {
  double PixelsPerFoot = 0;                  // pixels per world foot; 0 when not calibrated
  std::array<std::int64_t, 2> Size{};        // the stored picture's width and height
  std::array<std::int64_t, 2> SourceSize{};  // the authored source picture's size
  std::array<std::int64_t, 4> Crop{};        // the part of the source the sprite shows: x0, y0, x1, y1
  std::array<double, 2> Anchor{};            // the anchor as fractions of width and height

  // The crop's width divided by its height.
  double Aspect() const;
  friend bool operator==(const SpriteMetadata&, const SpriteMetadata&) = default;
};

// The sprite catalogue: version 1 and the sprites by name.
struct SpriteCatalog {
  std::int64_t Version = 0;
  std::map<std::string, SpriteMetadata> Sprites;
  friend bool operator==(const SpriteCatalog&, const SpriteCatalog&) = default;
};

// Reads and checks a sprite catalogue: "invalid sprite catalog version",
// "%s: invalid pixels_per_foot calibration", "%s: invalid sprite dimensions or crop",
// "%s: invalid sprite anchor"; read and JSON errors pass unchanged.
base::Result<SpriteCatalog> ReadSpriteCatalog(const base::fs::FS& fsys, std::string_view name);
// The same from the document's bytes.
base::Result<SpriteCatalog> ParseSpriteCatalog(std::string_view json);
// The document for a catalogue; pixels_per_foot is left out when 0.
std::string WriteSpriteCatalog(const SpriteCatalog& catalog);

}  // namespace artwork
