/*
 * Cross-checks a release's decoded JSON documents against each other and against its entry
 * records. validateMetadata builds one releaseIndex, parses and checks the atlas layouts, walks
 * the documents sending animations and shadows to checkAnimation and areas to areaCheck, then
 * checks the sound banks. Every check returns at its first failure, so the error reported is the
 * first met in that order. The index and layouts are passed read-only to every later check, and
 * resolve lets areas reach an entry through a layout's packed file or a sunrise variant.
 */
#include "game/assetpack/metadata.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "game/assetpack/internal.h"
#include "internal/artwork/artwork.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/sceneryatlas/sceneryatlas.h"

// Index of this file: the release index and name resolution; atlas layouts; animation and
// shadow documents; area documents; sound banks; the walk that runs them in order.

namespace assetpack {
namespace {

using base::fail;
using base::failf;
namespace json = base::json;

using Layouts = std::map<std::string, poseatlas::Layout>;

// ---- the release index and name resolution ----------------------------------------------

// Every entry record of every pack, by full name.
class releaseIndex {
 public:
  // Keys each entry by full name; emplace keeps the first record when packs share a name, in the
  // order Readers yields them, and packs without a reader add nothing.
  explicit releaseIndex(const Release& release) {
    for (const auto& [pack, reader] : release.Readers) {
      if (!reader) continue;
      for (const Entry& e : reader->Entries()) entries_.emplace(e.Name, &e);
    }
  }

  const Entry* find(std::string_view name) const {
    const auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : it->second;
  }

  // The entry a full name resolves to: itself, the packed atlas of a layout, or the sunrise
  // variant; null when none.
  const Entry* resolve(const std::string& name, const Layouts& layouts) const {
    // An exact hit always wins. For assets/<rest>, a layout keyed by <rest> sends the lookup to
    // assets/<File> and never on to sunrise; otherwise assets/sunrise/<rest> is tried. Any other
    // name with /assets/ gets sunrise/ after its first such segment:
    // areas/glade/assets/terrain/variation.png becomes
    // areas/glade/assets/sunrise/terrain/variation.png.
    if (const Entry* e = find(name)) return e;
    constexpr std::string_view assets = "assets/";
    if (name.starts_with(assets)) {
      const std::string rest = name.substr(assets.size());
      if (auto it = layouts.find(rest); it != layouts.end()) return find(std::string(assets) + it->second.File);
      return find("assets/sunrise/" + rest);
    }
    if (const std::size_t at = name.find("/assets/"); at != std::string::npos) {
      std::string sunrise = name;
      sunrise.insert(at + std::string_view("/assets/").size(), "sunrise/");
      return find(sunrise);
    }
    return nullptr;
  }

 private:
  std::unordered_map<std::string, const Entry*> entries_;
};

// The folder of a document name ("assets/characters/ranger" of ".../animation.json").
std::string folderOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

// The last element of a path.
std::string baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ---- atlas layouts -----------------------------------------------------------------------

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Checks every layout and stops at the first failure. The packed image assets/<File> must be an
// image record exactly Columns × crop width wide and ceil(Count / Columns) × crop height high:
// count 6, columns 4 and crop [1, 1, 7, 5] need 24 by 8.
Status checkLayouts(const Layouts& layouts, const releaseIndex& index) {
  for (const auto& [name, l] : layouts) {
    const auto& [left, top, right, bottom] = l.Crop;
    const std::int64_t fw = l.Frame[0], fh = l.Frame[1];
    const bool ok = validID(name) && validID(l.File) && fw >= 1 && fw <= 16384 && fh >= 1 && fh <= 16384 &&
                    l.Count >= 1 && l.Count <= 65536 && l.Columns >= 1 && l.Columns <= l.Count &&
                    l.SourceColumns >= 1 && l.SourceColumns <= l.Count && left >= 0 && top >= 0 && right <= fw &&
                    bottom <= fh && left < right && top < bottom;
    if (!ok) return failf("invalid atlas layout: {}", name);

    const Entry* image = index.find("assets/" + l.File);
    // The checks above keep these products small.
    const std::int64_t width = l.Columns * (right - left);
    // ceilDiv rounds up for the positive values the checks guarantee: (6 + 4 - 1) / 4 = 2 rows.
    const std::int64_t height = ceilDiv(l.Count, l.Columns) * (bottom - top);
    if (image == nullptr || image->Kind != KindImage || image->Width != width || image->Height != height) {
      return failf("atlas dimensions/reference mismatch: {}", name);
    }

    // A clothing layout needs exactly four slash-separated parts and a mask image, and must share
    // count and source columns with characters/<class>/<sheet>: clothing/ranger/boots/walk.png
    // pairs with characters/ranger/walk.png. Frame size, crop and columns may differ.
    if (name.starts_with("clothing/")) {
      // clothing/<class>/<layer>/<sheet>: a garment layer of the body sheet of the class.
      std::vector<std::string_view> parts;
      for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        // For the last part slash is npos, so slash - start wraps to a huge length that substr
        // clamps to the end of the name.
        parts.push_back(std::string_view(name).substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      if (parts.size() != 4 || image->Pixel != PixelMask) return failf("invalid clothing atlas: {}", name);
      const auto body = layouts.find("characters/" + std::string(parts[1]) + "/" + std::string(parts[3]));
      if (body == layouts.end() || body->second.Count != l.Count || body->second.SourceColumns != l.SourceColumns) {
        return failf("clothing/body pose mismatch: {}", name);
      }
    }
  }
  return {};
}

// ---- animation and shadow documents -----------------------------------------------------

// One clip of an animation or shadow document.
struct clip {
  std::string file;
  std::int64_t frames = 0;
  std::int64_t columns = 0;
};

// Keys the document lacks keep their defaults (empty file, zero frames and columns), which the
// clip rules then judge.
Status readValue(const json::Value& v, clip& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("file", out.file).field("frames", out.frames).field("columns", out.columns);
  return r.finish();
}

// The keys of an animation or shadow document that the cross-check reads. frame_size is
// kept as it stands and read only by the sprite check.
struct animationDoc {
  std::string mesh;
  bool hasFrame = false;
  json::Value frame;
  std::vector<std::string> directions;
  std::map<std::string, clip> clips;
};

// frame_size is kept raw, so only the sprite check can fail on its shape.
base::Result<animationDoc> readAnimation(const std::string& name, const std::string& text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  animationDoc a;
  json::ObjectReader r(*doc, json::Mode::Lenient, name);
  r.field("mesh", a.mesh).field("directions", a.directions).field("clips", a.clips);
  a.hasFrame = r.has("frame_size");
  if (const json::Value* v = r.find("frame_size")) a.frame = *v;
  if (auto s = r.finish(); !s) return fail(s.error());
  return a;
}

// The frame size: an array of two integers, or one integer for both sides.
base::Result<std::array<std::int64_t, 2>> frameSize(const std::string& name, const animationDoc& a) {
  // An array is read into two integers; an explicit null gives 0 by 0, which no checked layout
  // matches since layout sides are at least 1; any other value must read as one integer for both
  // sides, so 4 means 4 by 4 and "8x6" fails with the reader's error.
  if (!a.hasFrame) return failf("json: missing frame_size in {}", name);
  const std::string where = name + ".frame_size";
  std::array<std::int64_t, 2> frame{};
  if (a.frame.isArray()) {
    if (auto s = json::readValue(a.frame, frame, where); !s) return fail(s.error());
    return frame;
  }
  std::int64_t side = 0;
  if (!a.frame.isNull()) {
    if (auto s = json::readValue(a.frame, side, where); !s) return fail(s.error());
  }
  return std::array<std::int64_t, 2>{side, side};
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) out += ",";
    out += v[k];
  }
  return out;
}

Status checkSkeletal(const std::string& name, const animationDoc& a, const Documents& documents,
                     const releaseIndex& index) {
  // The mesh is looked up as assets/<mesh> and must be a metadata record; the document must be an
  // animation.json, so a shadow.json naming a mesh fails here.
  const Entry* mesh = index.find("assets/" + a.mesh);
  if (!name.ends_with("/animation.json") || !a.mesh.starts_with("characters/") || !validID(a.mesh) || mesh == nullptr ||
      mesh->Kind != KindMetadata) {
    return failf("invalid skeletal mesh reference: {}", name);
  }
  // The shadow is taken from the documents, not the index, at assets/shadows/<last folder
  // name>/shadow.json: assets/characters/wanderer/animation.json pairs with
  // assets/shadows/wanderer/shadow.json.
  const std::string shadowName = "assets/shadows/" + baseName(folderOf(name)) + "/shadow.json";
  const auto shadowText = documents.find(shadowName);
  if (shadowText == documents.end()) return failf("missing skeletal shadow metadata: {}", name);
  auto shadow = readAnimation(shadowName, shadowText->second);
  if (!shadow) return fail(shadow.error());
  if (a.directions.size() != 8 || shadow->directions.size() != 8 ||
      joined(a.directions) != joined(shadow->directions)) {
    return failf("skeletal shadow direction mismatch: {}", name);
  }
  // Every skeletal clip names no file, has 1 to 65536 frames and matches a shadow clip of the same
  // name in frame count; shadow clips without a skeletal counterpart are not looked at.
  for (const auto& [clipName, c] : a.clips) {
    const auto s = shadow->clips.find(clipName);
    if (!c.file.empty() || c.frames < 1 || c.frames > 65536 || s == shadow->clips.end() ||
        s->second.frames != c.frames) {
      return failf("skeletal shadow pose mismatch: {}/{}", name, clipName);
    }
  }
  return {};
}

// The frame size is read once before any clip. Each clip's layout key is its file under the
// document's folder minus a leading assets/: assets/characters/ranger plus walk.png gives
// characters/ranger/walk.png. That layout must hold frames × directions cells (3 × 2 = 6), take
// the clip's columns as source columns and share the frame size.
Status checkSprites(const std::string& name, const animationDoc& a, const Layouts& layouts) {
  auto frame = frameSize(name, a);
  if (!frame) return fail(frame.error());
  const std::string folder = folderOf(name);
  for (const auto& [clipName, c] : a.clips) {
    if (!validID(c.file) || a.directions.empty() || a.directions.size() > 8 || c.frames < 1 || c.frames > 65536) {
      return failf("invalid clip: {}/{}", name, clipName);
    }
    std::string layoutName = folder + "/" + c.file;
    if (layoutName.starts_with("assets/")) layoutName.erase(0, 7);
    const auto l = layouts.find(layoutName);
    const auto directions = static_cast<std::int64_t>(a.directions.size());
    if (l == layouts.end() || l->second.Count != c.frames * directions || l->second.SourceColumns != c.columns ||
        l->second.Frame[0] != (*frame)[0] || l->second.Frame[1] != (*frame)[1]) {
      return failf("animation/atlas mismatch: {}/{}", name, clipName);
    }
  }
  return {};
}

// Shadow documents also come here and, having no mesh, follow the sprite rules: 2 frames in 8
// directions need a 16-cell layout shadows/wanderer/idle.png. A document without clips passes
// untouched.
Status checkAnimation(const std::string& name, const std::string& text, const Documents& documents,
                      const Layouts& layouts, const releaseIndex& index) {
  auto a = readAnimation(name, text);
  if (!a) return fail(a.error());
  if (a->clips.empty()) return {};
  if (!a->mesh.empty()) return checkSkeletal(name, *a, documents, index);
  return checkSprites(name, *a, layouts);
}

// ---- area documents ----------------------------------------------------------------------

struct patchAsset {
  std::string path;
};

Status readValue(const json::Value& v, patchAsset& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("path", out.path);
  return r.finish();
}

// The keys of an area definition that the cross-check reads.
struct areaDoc {
  std::map<std::string, std::string> terrain, masks, variations, sprites;
  std::string spriteCatalog;
  std::optional<sceneryatlas::Layout> atlas;
  std::map<std::string, patchAsset> groundPatches, shadowMasks;
};

// sprite_atlas goes through a callback so null clears the atlas and an object fills a scenery
// layout, its key errors named under <name>.sprite_atlas.
base::Result<areaDoc> readArea(const std::string& name, const std::string& text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  areaDoc a;
  json::ObjectReader r(*doc, json::Mode::Lenient, name);
  r.field("terrain", a.terrain)
      .field("masks", a.masks)
      .field("variations", a.variations)
      .field("sprites", a.sprites)
      .field("sprite_catalog", a.spriteCatalog)
      .field("ground_patch_assets", a.groundPatches)
      .field("shadow_masks", a.shadowMasks)
      .with("sprite_atlas", [&](const json::Value& v) -> Status {
        if (v.isNull()) {
          a.atlas.reset();
          return {};
        }
        sceneryatlas::Layout l;
        json::ObjectReader ar(v, json::Mode::Lenient, name + ".sprite_atlas");
        ar.field("path", l.Path).field("size", l.Size).field("regions", l.Regions);
        if (auto s = ar.finish(); !s) return s;
        a.atlas = std::move(l);
        return {};
      });
  if (auto s = r.finish(); !s) return fail(s.error());
  return a;
}

// The sprite sizes of a sprite catalogue, as the cross-check reads them.
struct catalogSprite {
  std::array<std::uint32_t, 2> size{};
};

Status readValue(const json::Value& v, catalogSprite& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("size", out.size);
  return r.finish();
}

// Blank text, which is what a catalogue absent from the documents becomes, fails as unexpected end
// of input.
base::Result<std::map<std::string, catalogSprite>> readCatalogSizes(const std::string& name, std::string_view text) {
  if (base::trimSpace(text).empty()) return failf("json: unexpected end of JSON input in {}", name);
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  std::map<std::string, catalogSprite> sprites;
  json::ObjectReader r(*doc, json::Mode::Lenient, name);
  r.field("sprites", sprites);
  if (auto s = r.finish(); !s) return fail(s.error());
  return sprites;
}

class areaCheck {
 public:
  // Members refer to the caller's objects, so an areaCheck must not outlive them; folder_ ends in
  // a slash so relative paths append directly.
  areaCheck(const std::string& name, const Documents& documents, const Layouts& layouts, const releaseIndex& index)
      : name_(name), folder_(folderOf(name) + "/"), documents_(documents), layouts_(layouts), index_(index) {}

  // Order: atlas image, terrain, masks and variations, sprite images only without an atlas, ground
  // patches and shadow masks, then the catalogue. With an atlas, sprite paths are never resolved;
  // without a catalogue, sprite sizes go unchecked.
  Status run(const areaDoc& a) {
    if (a.atlas) {
      if (auto s = resource(a.atlas->Path, KindImage); !s) return s;
    }
    for (const auto* group : {&a.terrain, &a.masks, &a.variations}) {
      for (const auto& [key, path] : *group) {
        if (auto s = resource(path, KindImage); !s) return s;
      }
    }
    if (!a.atlas) {
      for (const auto& [key, path] : a.sprites) {
        if (auto s = resource(path, KindImage); !s) return s;
      }
    }
    for (const auto* group : {&a.groundPatches, &a.shadowMasks}) {
      for (const auto& [key, patch] : *group) {
        if (auto s = resource(patch.path, KindImage); !s) return s;
      }
    }
    if (a.spriteCatalog.empty()) return {};
    // The catalogue first passes the resource rule, so a missing one reports as a missing resource
    // before any read.
    if (auto s = resource(a.spriteCatalog, KindMetadata); !s) return s;
    // Only a catalogue stored under exactly its name is read; one that only the fallbacks
    // find reads as empty input.
    const std::string catalogName = folder_ + a.spriteCatalog;
    const auto text = documents_.find(catalogName);
    auto sizes = readCatalogSizes(catalogName, text == documents_.end() ? std::string_view() : text->second);
    if (!sizes) return fail(sizes.error());
    // With an atlas each sprite asks for its catalogue size, or 0 by 0 when the catalogue lacks
    // it, and Validate's error gets the area name as prefix; the resolved image must then be
    // exactly Size, compared in 64 bits.
    if (a.atlas) {
      std::map<std::string, std::array<std::int64_t, 2>> wanted;
      for (const auto& [sprite, path] : a.sprites) {
        std::array<std::int64_t, 2> size{0, 0};
        if (auto it = sizes->find(sprite); it != sizes->end()) size = {it->second.size[0], it->second.size[1]};
        wanted[sprite] = size;
      }
      if (auto s = a.atlas->Validate(wanted); !s) return fail(base::Error::wrap(name_, s.error()));
      const Entry* image = index_.resolve(folder_ + a.atlas->Path, layouts_);
      if (image == nullptr || std::int64_t{image->Width} != a.atlas->Size[0] ||
          std::int64_t{image->Height} != a.atlas->Size[1]) {
        return failf("scenery atlas dimensions mismatch: {}", name_);
      }
      return {};
    }
    // Without an atlas every sprite needs a catalogue entry whose size equals its resolved image's
    // width and height, e.g. oak's [5, 7] against a 5 by 7 image.
    for (const auto& [sprite, path] : a.sprites) {
      const auto it = sizes->find(sprite);
      const Entry* image = index_.resolve(folder_ + path, layouts_);
      if (it == sizes->end() || image == nullptr || it->second.size[0] != image->Width ||
          it->second.size[1] != image->Height) {
        return failf("sprite catalog mismatch: {}/{}", name_, sprite);
      }
    }
    return {};
  }

 private:
  // The resource rule: a valid path that resolves to an entry of the kind.
  Status resource(const std::string& path, std::uint8_t kind) const {
    // validID judges the path as written, before the folder is prefixed; resolve then allows the
    // layout and sunrise fallbacks. A wrong kind reports as missing.
    if (!validID(path)) return failf("invalid resource path in {}", name_);
    const Entry* e = index_.resolve(folder_ + path, layouts_);
    if (e == nullptr || e->Kind != kind) return failf("missing resource {} in {}", path, name_);
    return {};
  }

  const std::string& name_;
  std::string folder_;
  const Documents& documents_;
  const Layouts& layouts_;
  const releaseIndex& index_;
};

// ---- sound banks -------------------------------------------------------------------------

Status checkBanks(const std::string& text, const releaseIndex& index) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  std::map<std::string, std::vector<std::string>> banks;
  if (auto s = json::readValue(*doc, banks, "assets/audio/banks.json"); !s) return fail(s.error());
  for (const auto& [bank, samples] : banks) {
    if (bank.empty() || samples.empty()) return failf("empty sound bank");
    for (const std::string& sample : samples) {
      const Entry* e = index.find(sample);
      if (e == nullptr || e->Kind != KindSample) return failf("missing audio sample: {}", sample);
    }
  }
  return {};
}

}  // namespace

// ---- the walk ----------------------------------------------------------------------------

Status validateMetadata(const Release& release, const Documents& documents) {
  const releaseIndex index(release);

  Layouts layouts;
  // With no layouts document the map stays empty, which passes checkLayouts but leaves any sprite
  // clip without a layout.
  if (auto it = documents.find("assets/atlas-layouts.json"); it != documents.end()) {
    auto parsed = artwork::ParseAtlasLayouts(it->second);
    if (!parsed) return fail(parsed.error());
    layouts = std::move(*parsed);
  }
  // Layouts are checked before any document, so later checks can lean on their ranges and a bad
  // layout is reported even when a later document is also broken.
  if (auto s = checkLayouts(layouts, index); !s) return s;

  // Documents come in name order, so areas/ names are checked before assets/ names and the lowest
  // broken name is the one reported.
  for (const auto& [name, text] : documents) {
    if (name.ends_with("/animation.json") || name.ends_with("/shadow.json")) {
      if (auto s = checkAnimation(name, text, documents, layouts, index); !s) return s;
    }
    if (name.starts_with("areas/") && name.ends_with("/area.json")) {
      auto area = readArea(name, text);
      if (!area) return fail(area.error());
      if (auto s = areaCheck(name, documents, layouts, index).run(*area); !s) return s;
    }
  }

  if (auto it = documents.find("assets/audio/banks.json"); it != documents.end()) {
    if (auto s = checkBanks(it->second, index); !s) return s;
  }
  return {};
}

}  // namespace assetpack
