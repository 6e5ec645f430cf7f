/*
 * Reads, checks and writes two JSON artwork catalogues: a map of named atlas layouts and a
 * versioned sprite catalogue. Each parser parses the whole text, reads members through
 * json::ObjectReader in lenient mode and fails on the first bad member. The sprite parser then
 * runs checkSprite over every entry in name order. The writers emit keys from std::map, so output
 * is sorted by name whatever order the input had, and each writer uses the key names its parser
 * reads.
 */
#include <cmath>
#include <cstdint>

#include "internal/artwork/artwork.h"
#include "internal/base/json.h"

namespace artwork {
namespace {

namespace json = base::json;

// The result is whatever finish() reports for the chained fields, with where naming this layout in
// any message.
base::Status readLayout(const json::Value& v, poseatlas::Layout& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("file", out.File)
      .field("frame_size", out.Frame)
      .field("source_columns", out.SourceColumns)
      .field("count", out.Count)
      .field("crop", out.Crop)
      .field("columns", out.Columns);
  return r.finish();
}

base::Status readSprite(const json::Value& v, SpriteMetadata& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("pixels_per_foot", out.PixelsPerFoot)
      .field("size", out.Size)
      .field("source_size", out.SourceSize)
      .field("source_crop", out.Crop)
      .field("anchor", out.Anchor);
  return r.finish();
}

template <class T, std::size_t N>
void writeArray(json::Writer& w, const std::array<T, N>& a) {
  w.beginArray();
  for (const T& v : a) w.value(v);
  w.endArray();
}

// Requires a finite, non-negative calibration (zero passes; NaN and infinity fail), a size of at
// least 1 by 1, a crop with x0 < x1 and y0 < y1 inside [0, source_size], and each anchor
// coordinate in [0, 1]. For source_size {100, 80}, crop {10, 0, 100, 80} passes while {10, 0, 101,
// 80} fails.
base::Status checkSprite(const std::string& name, const SpriteMetadata& s) {
  if (!std::isfinite(s.PixelsPerFoot) || s.PixelsPerFoot < 0) {
    return base::failf("{}: invalid pixels_per_foot calibration", name);
  }
  const auto& [x0, y0, x1, y1] = s.Crop;
  if (s.Size[0] < 1 || s.Size[1] < 1 || x0 < 0 || x0 >= x1 || x1 > s.SourceSize[0] || y0 < 0 || y0 >= y1 ||
      y1 > s.SourceSize[1]) {
    return base::failf("{}: invalid sprite dimensions or crop", name);
  }
  for (double a : s.Anchor) {
    if (!std::isfinite(a) || a < 0 || a > 1) return base::failf("{}: invalid sprite anchor", name);
  }
  return {};
}

}  // namespace

base::Result<std::map<std::string, poseatlas::Layout>> ParseAtlasLayouts(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  // A null document is accepted as well as an object; any other kind fails before any layout is
  // read.
  if (!doc->isObject() && !doc->isNull()) {
    return base::failf("json: cannot read {} as an object in atlas layouts", doc->kindName());
  }
  std::map<std::string, poseatlas::Layout> out;
  for (const auto& [name, value] : doc->members) {
    poseatlas::Layout l;
    // One bad layout fails the whole parse, and no partial map is returned.
    if (auto s = readLayout(value, l, "atlas layout " + name); !s) return base::fail(s.error());
    out[name] = std::move(l);  // the last duplicate wins
  }
  return out;
}

base::Result<std::map<std::string, poseatlas::Layout>> AtlasLayouts(const base::fs::FS& fsys) {
  auto bytes = fsys.ReadFile(AtlasLayoutsFile);
  if (!bytes) return base::fail(bytes.error());
  return ParseAtlasLayouts(*bytes);
}

std::string WriteAtlasLayouts(const std::map<std::string, poseatlas::Layout>& layouts) {
  json::Writer w;
  w.beginObject();
  for (const auto& [name, l] : layouts) {
    w.key(name).beginObject();
    w.key("file").value(l.File);
    w.key("frame_size");
    writeArray(w, l.Frame);
    w.key("source_columns").value(l.SourceColumns);
    w.key("count").value(l.Count);
    w.key("crop");
    writeArray(w, l.Crop);
    w.key("columns").value(l.Columns);
    w.endObject();
  }
  w.endObject();
  return w.take();
}

base::Result<SpriteCatalog> ParseSpriteCatalog(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  SpriteCatalog c;
  json::ObjectReader r(*doc, json::Mode::Lenient, "sprite catalog");
  r.field("version", c.Version);
  r.with("sprites", [&](const json::Value& v) -> base::Status {
    // A null sprites value leaves the catalogue with no sprites rather than failing.
    if (v.isNull()) {
      c.Sprites.clear();
      return {};
    }
    if (!v.isObject())
      return base::fail(base::errorf("json: cannot read {} as an object in sprite catalog.sprites", v.kindName()));
    for (const auto& [name, item] : v.members) {
      SpriteMetadata s;
      if (auto st = readSprite(item, s, "sprite " + name); !st) return st;
      c.Sprites[name] = s;  // the last duplicate wins
    }
    return {};
  });
  if (auto s = r.finish(); !s) return base::fail(s.error());
  // The version is checked only after every field has been read, so a malformed field is reported
  // ahead of a wrong version.
  if (c.Version != 1) return base::failf("invalid sprite catalog version");
  for (const auto& [name, s] : c.Sprites) {
    if (auto st = checkSprite(name, s); !st) return base::fail(st.error());
  }
  return c;
}

base::Result<SpriteCatalog> ReadSpriteCatalog(const base::fs::FS& fsys, std::string_view name) {
  auto bytes = fsys.ReadFile(name);
  if (!bytes) return base::fail(bytes.error());
  return ParseSpriteCatalog(*bytes);
}

std::string WriteSpriteCatalog(const SpriteCatalog& catalog) {
  json::Writer w;
  w.beginObject();
  w.key("version").value(catalog.Version);
  w.key("sprites").beginObject();
  for (const auto& [name, s] : catalog.Sprites) {
    w.key(name).beginObject();
    // A zero calibration is left out of the output rather than written as 0.
    if (s.PixelsPerFoot != 0) w.key("pixels_per_foot").value(s.PixelsPerFoot);
    w.key("size");
    writeArray(w, s.Size);
    w.key("source_size");
    writeArray(w, s.SourceSize);
    w.key("source_crop");
    writeArray(w, s.Crop);
    w.key("anchor");
    writeArray(w, s.Anchor);
    w.endObject();
  }
  w.endObject();
  w.endObject();
  return w.take();
}

}  // namespace artwork
