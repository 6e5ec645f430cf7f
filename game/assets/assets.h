#pragma once
// The process-wide asset file system and the artwork readers over it.
//
// `AssetFiles` is what every loader of artwork, sounds, documents and shader sources reads
// through. Until a release is installed it is the folder of shader sources compiled into
// the program (game/assets/shaders/*.glsl, embedded at build time); `UsePacks` then makes
// it the release's "assets/" namespace, falling back to the compiled-in shader sources for
// shader names the release does not hold. It is installed once, on the game-loop thread,
// before any loader or artwork worker starts, and read without locks afterwards.
//
// The artwork readers (naming, decoding, the atlas layouts, the sprite catalogue and pose
// atlases) are those of package artwork, here read from `AssetFiles`.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "game/assetpack/release.h"
#include "internal/artwork/artwork.h"
#include "internal/base/fs.h"
#include "internal/poseatlas/poseatlas.h"

namespace assets {

// The shader-source extension: a name longer than it that ends in it is a shader name.
inline constexpr std::string_view ShaderExtension = ".glsl";

// The process-wide asset file system.
const base::fs::FS& AssetFiles();

// The release entry an artwork failure was met in, carried by its error: the start-up
// screen shows such a failure on its notice instead of ending the program.
struct EntryFailure : base::ErrorDetail {
  explicit EntryFailure(std::string name) : entry(std::move(name)) {}
  std::string entry;
};

// An error met reading, decoding or checking the release entry `name`, labelled with it:
// "name: cause", or the cause's own text where that already names the entry; the cause is
// kept. An error that already carries an entry comes back as it is: the innermost entry is
// the one that failed.
base::Error EntryError(std::string_view name, const base::Error& cause);
// The entry a failure was met in, or none.
const EntryFailure* FailedEntry(const base::Error& err);

// Installs the release: AssetFiles becomes its "assets/" namespace with the compiled-in
// shader sources as fallback. The release must stay open for the rest of the run.
void UsePacks(const assetpack::Release& release);

// The artwork readers (package artwork); the last two read from AssetFiles.
base::Result<std::unique_ptr<base::fs::File>> OpenArtwork(const base::fs::FS& fsys, std::string_view name);
base::Result<std::unique_ptr<base::Image>> DecodeImage(base::fs::File& file);
base::Result<std::map<std::string, poseatlas::Layout>> AtlasLayouts();
base::Result<artwork::SpriteCatalog> ReadSpriteCatalog(std::string_view name);

// The sprite catalogue "sprites.json" of AssetFiles, read and checked.
base::Result<artwork::SpriteCatalog> LoadSpriteCatalog();

// The pose atlas of an artwork name as its full sheet. The layout in "atlas-layouts.json"
// must exist ("missing packed layout: %s") and agree with the caller's animation metadata
// ("packed layout disagrees with animation metadata: %s"); its picture is opened in
// AssetFiles and decoded, and the layout checked against it (package poseatlas).
base::Result<std::unique_ptr<poseatlas::Source>> DecodePoseAtlas(std::string_view name, int frameWidth, int frameHeight,
                                                                 int sourceColumns, int count);

}  // namespace assets
