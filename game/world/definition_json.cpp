// Reading and writing `area.json`: the strict decoder (exact keys, unknown keys and
// trailing data rejected), `ReadDefinition` and `WriteDefinition`.

#include <cmath>

#include <fmt/core.h>

#include "game/world/definition.h"
#include "game/world/internal.h"
#include "internal/base/json.h"
#include "internal/base/text.h"

namespace world {

namespace {

using base::Status;
using base::json::Mode;
using base::json::ObjectReader;
using base::json::Value;

// This caps the size of area.json. ReadDefinition reads at most one byte past the cap, which is
// how it detects an oversized file.
constexpr std::size_t kMaxDefinitionBytes = 8 * 1024 * 1024;

// A strict reader of one record; `what` names the record in error texts.
ObjectReader strict(const Value& v, std::string what) { return ObjectReader(v, Mode::Strict, std::move(what)); }

// Reads a list whose elements are records, each through `one`.
template <class T, class Fn>
Status readRecords(const Value& v, std::vector<T>& out, const std::string& what, Fn&& one) {
  // A null value clears the list, the same as an empty array. Elements are decoded into a fresh
  // vector and assigned only when all succeed, so a failure leaves out unchanged. Error paths read
  // like "Definition.portals[3]".
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isArray()) return base::fail(base::errorf("json: cannot read {} as an array in {}", v.kindName(), what));
  // Each element starts default-constructed and is then filled by `one`.
  std::vector<T> result(v.items.size());
  for (std::size_t k = 0; k < v.items.size(); ++k) {
    if (auto s = one(v.items[k], result[k], what + "[" + std::to_string(k) + "]"); !s) return s;
  }
  out = std::move(result);
  return {};
}

// Reads an object of name -> record, each through `one`.
template <class T, class Fn>
Status readRecordMap(const Value& v, std::map<std::string, T>& out, const std::string& what, Fn&& one) {
  // This follows the same null and all-or-nothing rules as readRecords. Paths quote the key, as in
  // Definition.shadow_masks["tree"].
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isObject()) return base::fail(base::errorf("json: cannot read {} as an object in {}", v.kindName(), what));
  std::map<std::string, T> result;
  for (const auto& [key, item] : v.members) {
    T value{};
    if (auto s = one(item, value, what + "[" + base::quote(key) + "]"); !s) return s;
    // Assigning by key means a key listed twice in members would keep its later value.
    result[key] = std::move(value);
  }
  out = std::move(result);
  return {};
}

// Reads an optional record: null leaves it absent.
template <class T, class Fn>
Status readOptional(const Value& v, std::optional<T>& out, const std::string& what, Fn&& one) {
  // A null value resets the optional. Otherwise the record is decoded into a temporary and stored
  // only when that succeeds.
  if (v.isNull()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto s = one(v, value, what); !s) return s;
  out = std::move(value);
  return {};
}

Status readPoint(const Value& v, Point& p, const std::string& what) {
  // finish reports the first problem met along the chain, including any key other than x and y.
  return strict(v, what).field("x", p.X).field("y", p.Y).finish();
}

Status readTerrain(const Value& v, TerrainFiles& t, const std::string& what) {
  return strict(v, what).field("grass", t.Grass).field("dirt", t.Dirt).field("stone", t.Stone).finish();
}

Status readMasks(const Value& v, MaskFiles& m, const std::string& what) {
  return strict(v, what).field("dirt", m.Dirt).field("stone", m.Stone).field("water", m.Water).finish();
}

Status readApproach(const Value& v, PortalApproach& a, const std::string& what) {
  return strict(v, what).field("bounds", a.Bounds).field("direction", a.Direction).finish();
}

Status readPortal(const Value& v, Portal& p, const std::string& what) {
  ObjectReader r = strict(v, what);
  r.field("id", p.ID).field("name", p.Name).field("x", p.X).field("y", p.Y).field("area", p.Area);
  r.with("arrival", [&](const Value& a) { return readPoint(a, p.Arrival, what + ".arrival"); });
  // readApproach is passed in as the per-record reader of the optional doorway.
  r.with("auto_enter",
         [&](const Value& a) { return readOptional(a, p.AutoEnter, what + ".auto_enter", readApproach); });
  return r.finish();
}

Status readAppearance(const Value& v, appearance::State& s, const std::string& what) {
  return strict(v, what).field("model", s.Model).field("skin", s.Skin).field("hair", s.Hair).finish();
}

Status readResident(const Value& v, Resident& res, const std::string& what) {
  ObjectReader r = strict(v, what);
  r.field("dialogue", res.Dialogue);
  r.with("talk_point", [&](const Value& a) { return readOptional(a, res.TalkPoint, what + ".talk_point", readPoint); });
  r.field("id", res.ID).field("name", res.Name).field("x", res.X).field("y", res.Y).field("facing", res.Facing);
  r.with("appearance", [&](const Value& a) { return readAppearance(a, res.Appearance, what + ".appearance"); });
  r.with("outfit", [&](const Value& a) { return items::readValue(a, res.Outfit, what + ".outfit"); });
  return r.finish();
}

// Only document keys are read. The run-time forage fields keep their defaults, and only the Kind
// text of vendor_kind is read; its validity is checked later by validate.
Status readObject(const Value& v, Object& o, const std::string& what) {
  ObjectReader r = strict(v, what);
  r.field("layer", o.Layer).field("vendor_kind", o.VendorKind.Kind).field("forage_id", o.ForageID);
  r.field("vendor_id", o.VendorID).field("asset", o.Asset).field("x", o.X).field("y", o.Y).field("size", o.Size);
  r.field("radius", o.Radius).field("collision_bounds", o.CollisionBounds).field("variation", o.Variation);
  return r.finish();
}

Status readWildlife(const Value& v, WildlifeSpawn& w, const std::string& what) {
  return strict(v, what)
      .field("level", w.Level)
      .field("asset", w.Asset)
      .field("x", w.X)
      .field("y", w.Y)
      .field("roam_radius", w.RoamRadius)
      .field("facing", w.Facing)
      .finish();
}

Status readFish(const Value& v, AmbientFish& f, const std::string& what) {
  return strict(v, what)
      .field("x", f.X)
      .field("y", f.Y)
      .field("length", f.Length)
      .field("roam_radius", f.RoamRadius)
      .field("phase", f.Phase)
      .finish();
}

Status readLandmark(const Value& v, Landmark& l, const std::string& what) {
  return strict(v, what).field("name", l.Name).field("x", l.X).field("y", l.Y).finish();
}

Status readPatchAsset(const Value& v, GroundPatchAsset& a, const std::string& what) {
  return strict(v, what).field("path", a.Path).field("material", a.Material).finish();
}

Status readPatch(const Value& v, GroundPatch& p, const std::string& what) {
  return strict(v, what)
      .field("asset", p.Asset)
      .field("x", p.X)
      .field("y", p.Y)
      .field("size", p.Size)
      .field("opacity", p.Opacity)
      .finish();
}

Status readShadowMask(const Value& v, ShadowMask& m, const std::string& what) {
  return strict(v, what).field("path", m.Path).field("bounds_feet", m.BoundsFeet).finish();
}

Status readAtlas(const Value& v, sceneryatlas::Layout& l, const std::string& what) {
  return strict(v, what).field("path", l.Path).field("size", l.Size).field("regions", l.Regions).finish();
}

}  // namespace

// Decodes the root object into d. The sprites, landmarks and objects callbacks also record whether
// each value was non-null, because null decodes as empty and validate must still be able to
// require these three collections.
Status decodeDefinition(const Value& root, Definition& d, DefinitionPresence& present) {
  const std::string what = "Definition";
  ObjectReader r = strict(root, what);
  auto sub = [&](std::string_view key) { return what + "." + std::string(key); };
  r.field("floor_matte_regions", d.FloorMatteRegions).field("force_walk", d.ForceWalk);
  r.field("floor_reflections", d.FloorReflections);
  r.with("portals", [&](const Value& v) { return readRecords(v, d.Portals, sub("portals"), readPortal); });
  r.with("floor_bounds", [&](const Value& v) {
    // floor_bounds is a plain four-number array, so the generic readValue decodes it through a
    // small adapter lambda.
    return readOptional(v, d.FloorBounds, sub("floor_bounds"), [](const Value& x, Bounds4& b, const std::string& w) {
      return base::json::readValue(x, b, w);
    });
  });
  r.field("interior", d.Interior).field("force_disarmed", d.ForceDisarmed);
  r.with("residents", [&](const Value& v) { return readRecords(v, d.Residents, sub("residents"), readResident); });
  r.field("$schema", d.Schema).field("format_version", d.FormatVersion).field("id", d.ID).field("name", d.Name);
  r.field("asset_version", d.AssetVersion).field("width", d.Width).field("height", d.Height);
  r.with("spawn", [&](const Value& v) { return readPoint(v, d.Spawn, sub("spawn")); });
  r.with("terrain", [&](const Value& v) { return readTerrain(v, d.Terrain, sub("terrain")); });
  r.with("masks", [&](const Value& v) { return readMasks(v, d.Masks, sub("masks")); });
  r.with("variations", [&](const Value& v) { return readTerrain(v, d.Variations, sub("variations")); });
  r.field("sprite_catalog", d.SpriteCatalog);
  r.with("sprite_atlas",
         [&](const Value& v) { return readOptional(v, d.SpriteAtlas, sub("sprite_atlas"), readAtlas); });
  r.with("sprites", [&](const Value& v) {
    present.sprites = !v.isNull();
    return base::json::readValue(v, d.Sprites, sub("sprites"));
  });
  r.with("landmarks", [&](const Value& v) {
    present.landmarks = !v.isNull();
    return readRecords(v, d.Landmarks, sub("landmarks"), readLandmark);
  });
  r.with("objects", [&](const Value& v) {
    present.objects = !v.isNull();
    return readRecords(v, d.Objects, sub("objects"), readObject);
  });
  r.with("wildlife", [&](const Value& v) { return readRecords(v, d.Wildlife, sub("wildlife"), readWildlife); });
  r.with("ambient_fish", [&](const Value& v) { return readRecords(v, d.AmbientFish, sub("ambient_fish"), readFish); });
  r.with("ground_patch_assets", [&](const Value& v) {
    return readRecordMap(v, d.GroundPatchAssets, sub("ground_patch_assets"), readPatchAsset);
  });
  r.with("ground_patches",
         [&](const Value& v) { return readRecords(v, d.GroundPatches, sub("ground_patches"), readPatch); });
  r.with("shadow_masks",
         [&](const Value& v) { return readRecordMap(v, d.ShadowMasks, sub("shadow_masks"), readShadowMask); });
  // Any unknown top-level key makes finish fail.
  return r.finish();
}

namespace {

// The definition decoded from the bytes, or the error without the "area %s: " prefix.
base::Result<Definition> decodeBytes(std::string_view bytes, std::string_view id) {
  // parseFirst reads one JSON value and sets n to the offset just after it. The rest of the bytes
  // is checked below.
  std::size_t n = 0;
  auto root = base::json::parseFirst(bytes, n);
  if (!root) return base::fail(root.error());
  Definition d;
  DefinitionPresence present;
  // The order of checks is parse, then decode, then trailing bytes, then validate. A decode error
  // therefore hides trailing data, and validation only ever sees a fully decoded definition.
  if (auto s = decodeDefinition(*root, d, present); !s) return base::fail(s.error());
  for (std::size_t i = n; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Only ASCII space, tab, newline and carriage return may follow the value; anything else,
    // including a second value, fails.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return base::failf("trailing JSON data");
  }
  if (auto s = validate(d, id, present); !s) return base::fail(s.error());
  return d;
}

// A view of one folder of another file system.
class subTree : public base::fs::FS {
 public:
  // Takes shared ownership of the parent, so the view keeps the parent alive.
  subTree(FileSystemPtr parent, std::string dir) : parent_(std::move(parent)), dir_(std::move(dir)) {}

  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    // A name that base::fs::ValidPath refuses is rejected before it is joined to the folder, so it
    // never reaches the parent.
    if (!base::fs::ValidPath(name)) return base::fail(base::fs::InvalidError(name));
    auto f = parent_->Open(full(name));
    if (!f) return base::fail(fix(f.error(), name));
    return f;
  }

  base::Result<std::string> ReadFile(std::string_view name) const override {
    if (!base::fs::ValidPath(name)) return base::fail(base::fs::InvalidError(name));
    auto b = parent_->ReadFile(full(name));
    if (!b) return base::fail(fix(b.error(), name));
    return b;
  }

 private:
  // "." maps to the folder itself. For dir "old-mill", "area.json" becomes "old-mill/area.json".
  std::string full(std::string_view name) const { return name == "." ? dir_ : dir_ + "/" + std::string(name); }

  // Path errors name the file as asked of this view, not of the parent.
  base::Error fix(const base::Error& e, std::string_view name) const {
    // The full path is rewritten only when " <full>:" appears at the first space and within the
    // first 16 bytes. "open old-mill/area.json: no such file" becomes "open area.json: no such
    // file", and any other text is returned unchanged. The error kind is kept either way.
    const std::string prefix = fmt::format(" {}:", full(name));
    const auto& text = e.text();
    const auto pos = text.find(prefix);
    if (pos == std::string::npos || pos > 16 || text.find(' ') != pos) return e;
    return base::Error(text.substr(0, pos) + " " + std::string(name) + ":" + text.substr(pos + prefix.size()),
                       e.kind());
  }

  FileSystemPtr parent_;
  std::string dir_;
};

}  // namespace

FileSystemPtr subFS(FileSystemPtr parent, std::string dir) {
  return std::make_shared<subTree>(std::move(parent), std::move(dir));
}

// Decodes bytes already in memory, with no file system, and prefixes any error with "area <id>".
base::Result<Definition> DecodeDefinition(std::string_view bytes, std::string_view id) {
  auto d = decodeBytes(bytes, id);
  if (!d) return base::fail(base::Error::wrap(fmt::format("area {}", id), d.error()));
  return d;
}

base::Result<AreaDocument> ReadDefinition(const FileSystemPtr& fsys, std::string_view id) {
  // The ID is checked before it becomes a path segment, so only a-z, 0-9 and "-" are ever joined.
  if (!validAreaID(id)) return base::failf("invalid area ID {}", base::quote(id));
  if (!fsys) return base::fail(base::fs::NotExistError(id));
  FileSystemPtr area = subFS(fsys, std::string(id));
  const std::string label = fmt::format("area {}", id);
  auto file = area->Open("area.json");
  if (!file) return base::fail(base::Error::wrap(label, file.error()));
  std::string bytes;
  std::array<std::uint8_t, 64 * 1024> buf;
  base::Status readStatus;
  // Reads in 64 KiB chunks, with want capped so the total never passes the cap plus one byte. A
  // file of exactly 8 MiB ends on a zero-byte read and is accepted. One extra byte fills bytes
  // past the cap, ends the loop, and fails below.
  while (bytes.size() <= kMaxDefinitionBytes) {
    const std::size_t want = std::min(buf.size(), kMaxDefinitionBytes + 1 - bytes.size());
    auto n = (*file)->Read(std::span<std::uint8_t>(buf.data(), want));
    if (!n) {
      readStatus = base::fail(n.error());
      break;
    }
    if (*n == 0) break;
    bytes.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
  (void)(*file)->Close();
  if (!readStatus) return base::fail(readStatus.error());
  // This message carries its own "area <id>:" prefix rather than being wrapped.
  if (bytes.size() > kMaxDefinitionBytes) return base::failf("area {}: definition exceeds 8 MiB", id);
  auto d = decodeBytes(bytes, id);
  if (!d) return base::fail(base::Error::wrap(label, d.error()));
  // The folder view is returned with the definition so that the images it names can be opened from
  // that folder.
  return AreaDocument{std::move(*d), std::move(area)};
}

// ---- writing ---------------------------------------------------------------------------

namespace {

using base::json::Writer;

void writeBounds(Writer& w, const Bounds4& b) {
  w.beginArray();
  for (double v : b) w.value(v);
  w.endArray();
}

void writePoint(Writer& w, const Point& p) { w.beginObject().key("x").value(p.X).key("y").value(p.Y).endObject(); }

void writeTerrain(Writer& w, const TerrainFiles& t) {
  w.beginObject().key("grass").value(t.Grass).key("dirt").value(t.Dirt).key("stone").value(t.Stone).endObject();
}

}  // namespace

// Keys are written in the order decodeDefinition reads them. Flags that are false and collections
// that are empty or unset are left out. The identity, dimensions, spawn, file sets,
// sprite_catalog, sprites, landmarks and objects are always written, so the required collections
// are present when the text is read back.
base::Result<std::string> WriteDefinition(const Definition& d) {
  Writer w;
  w.beginObject();
  if (!d.FloorMatteRegions.empty()) {
    w.key("floor_matte_regions").beginArray();
    for (const auto& r : d.FloorMatteRegions) writeBounds(w, r);
    w.endArray();
  }
  if (d.ForceWalk) w.key("force_walk").value(true);
  if (d.FloorReflections) w.key("floor_reflections").value(true);
  if (!d.Portals.empty()) {
    w.key("portals").beginArray();
    for (const Portal& p : d.Portals) {
      w.beginObject().key("id").value(p.ID).key("name").value(p.Name).key("x").value(p.X).key("y").value(p.Y);
      w.key("area").value(p.Area).key("arrival");
      writePoint(w, p.Arrival);
      if (p.AutoEnter) {
        w.key("auto_enter").beginObject().key("bounds");
        writeBounds(w, p.AutoEnter->Bounds);
        w.key("direction").value(p.AutoEnter->Direction).endObject();
      }
      w.endObject();
    }
    w.endArray();
  }
  if (d.FloorBounds) {
    w.key("floor_bounds");
    writeBounds(w, *d.FloorBounds);
  }
  if (d.Interior) w.key("interior").value(true);
  if (d.ForceDisarmed) w.key("force_disarmed").value(true);
  if (!d.Residents.empty()) {
    w.key("residents").beginArray();
    for (const Resident& r : d.Residents) {
      w.beginObject();
      // Only the dialogue and the talk point are optional inside a resident.
      if (!r.Dialogue.empty()) w.key("dialogue").value(r.Dialogue);
      if (r.TalkPoint) {
        w.key("talk_point");
        writePoint(w, *r.TalkPoint);
      }
      w.key("id").value(r.ID).key("name").value(r.Name).key("x").value(r.X).key("y").value(r.Y);
      w.key("facing").value(r.Facing).key("appearance");
      appearance::writeValue(w, r.Appearance);
      w.key("outfit");
      items::writeValue(w, r.Outfit);
      w.endObject();
    }
    w.endArray();
  }
  if (!d.Schema.empty()) w.key("$schema").value(d.Schema);
  w.key("format_version").value(d.FormatVersion).key("id").value(d.ID).key("name").value(d.Name);
  w.key("asset_version").value(d.AssetVersion).key("width").value(d.Width).key("height").value(d.Height);
  w.key("spawn");
  writePoint(w, d.Spawn);
  w.key("terrain");
  writeTerrain(w, d.Terrain);
  w.key("masks").beginObject().key("dirt").value(d.Masks.Dirt).key("stone").value(d.Masks.Stone);
  w.key("water").value(d.Masks.Water).endObject();
  w.key("variations");
  writeTerrain(w, d.Variations);
  w.key("sprite_catalog").value(d.SpriteCatalog);
  if (d.SpriteAtlas) {
    const auto& a = *d.SpriteAtlas;
    w.key("sprite_atlas").beginObject().key("path").value(a.Path).key("size").beginArray();
    // The atlas size and region numbers are written as 64-bit integers.
    for (auto v : a.Size) w.value(static_cast<std::int64_t>(v));
    w.endArray().key("regions").beginObject();
    for (const auto& [name, r] : a.Regions) {
      w.key(name).beginArray();
      for (auto v : r) w.value(static_cast<std::int64_t>(v));
      w.endArray();
    }
    w.endObject().endObject();
  }
  w.key("sprites").beginObject();
  for (const auto& [name, path] : d.Sprites) w.key(name).value(path);
  w.endObject();
  w.key("landmarks").beginArray();
  for (const Landmark& l : d.Landmarks) {
    w.beginObject().key("name").value(l.Name).key("x").value(l.X).key("y").value(l.Y).endObject();
  }
  w.endArray();
  w.key("objects").beginArray();
  for (const Object& o : d.Objects) {
    w.beginObject();
    if (!o.Layer.empty()) w.key("layer").value(o.Layer);
    if (!o.VendorKind.Kind.empty()) w.key("vendor_kind").value(o.VendorKind.Kind);
    if (!o.ForageID.empty()) w.key("forage_id").value(o.ForageID);
    if (!o.VendorID.empty()) w.key("vendor_id").value(o.VendorID);
    w.key("asset").value(o.Asset).key("x").value(o.X).key("y").value(o.Y).key("size").value(o.Size);
    // radius is written even when it is 0. The box is written only when hasCollisionBounds holds,
    // so an all-zero box round-trips as absent.
    w.key("radius").value(o.Radius);
    if (o.hasCollisionBounds()) {
      w.key("collision_bounds");
      writeBounds(w, o.CollisionBounds);
    }
    // Variation 0, automatic choice, is the decoded default, so it is left out.
    if (o.Variation != 0) w.key("variation").value(o.Variation);
    w.endObject();
  }
  w.endArray();
  if (!d.Wildlife.empty()) {
    w.key("wildlife").beginArray();
    for (const WildlifeSpawn& s : d.Wildlife) {
      w.beginObject();
      // Level 0, the default, is left out.
      if (s.Level != 0) w.key("level").value(unsigned{s.Level});
      w.key("asset").value(s.Asset).key("x").value(s.X).key("y").value(s.Y).key("roam_radius").value(s.RoamRadius);
      w.key("facing").value(s.Facing).endObject();
    }
    w.endArray();
  }
  if (!d.AmbientFish.empty()) {
    w.key("ambient_fish").beginArray();
    for (const auto& f : d.AmbientFish) {
      w.beginObject().key("x").value(f.X).key("y").value(f.Y).key("length").value(f.Length);
      w.key("roam_radius").value(f.RoamRadius).key("phase").value(f.Phase).endObject();
    }
    w.endArray();
  }
  if (!d.GroundPatchAssets.empty()) {
    w.key("ground_patch_assets").beginObject();
    for (const auto& [name, a] : d.GroundPatchAssets) {
      w.key(name).beginObject().key("path").value(a.Path).key("material").value(a.Material).endObject();
    }
    w.endObject();
  }
  if (!d.GroundPatches.empty()) {
    w.key("ground_patches").beginArray();
    for (const auto& p : d.GroundPatches) {
      w.beginObject().key("asset").value(p.Asset).key("x").value(p.X).key("y").value(p.Y).key("size").value(p.Size);
      w.key("opacity").value(p.Opacity).endObject();
    }
    w.endArray();
  }
  if (!d.ShadowMasks.empty()) {
    w.key("shadow_masks").beginObject();
    for (const auto& [name, m] : d.ShadowMasks) {
      w.key(name).beginObject().key("path").value(m.Path).key("bounds_feet");
      writeBounds(w, m.BoundsFeet);
      w.endObject();
    }
    w.endObject();
  }
  w.endObject();
  // The writer's first error, such as a NaN or infinite number, is reported once here instead of
  // after each value.
  if (w.error()) return base::fail(*w.error());
  return w.take();
}

}  // namespace world
