/*
 * Writes the files a download server offers for one release folder: a zip of catalog.pak and its
 * packs, patch packs from older releases, and the JSON manifest describing both. writeServerFiles
 * drives the rest: it reads the release, archives it, writes one patch per older folder through
 * writePatch, then validates the manifest and writes it last. A patch plan lists every target pack
 * in catalogue order and, for each entry, either names the base pack that already holds identical
 * stored bytes or carries the payload in the patch. olderSampleRelease builds an earlier sample
 * release whose images differ, for testing patches.
 */
#include "tools/release-tool/assetserver.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "game/assetpack/internal.h"
#include "game/assetpack/patch.h"
#include "game/assetpack/release.h"
#include "internal/base/json.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack;
using base::fail;
using base::failf;

// libzip cannot report an error without an archive handle, so a null handle gets a fixed message.
std::string zipError(zip_t* z) { return z != nullptr ? zip_strerror(z) : "cannot open archive"; }

// The file names of a release folder: catalog.pak, then the packs in catalogue order.
Result<std::vector<std::string>> releaseFiles(const std::string& folder) {
  // Loading the release validates the folder. Only the catalogue's pack list is used, with
  // catalog.pak put first.
  auto rel = LoadRelease(folder);
  if (!rel) return fail(rel.error());
  std::vector<std::string> names{std::string(CatalogPack)};
  for (const PackInfo& p : rel->Catalog.Packs) names.push_back(p.Name);
  return names;
}

// Two records that store the same bytes for the same content.
bool sameStored(const Entry& a, const Entry& b) {
  // Compares every field except Name, so a matching name with any change in codec, size, geometry
  // or hashes counts as different content and must be carried.
  return a.Kind == b.Kind && a.Codec == b.Codec && a.Pixel == b.Pixel && a.Width == b.Width && a.Height == b.Height &&
         a.Stride == b.Stride && a.StoredSize == b.StoredSize && a.RawSize == b.RawSize && a.Hash == b.Hash &&
         a.StoredHash == b.StoredHash;
}

Status writeText(const std::string& path, const std::string& text) {
  // Truncates any existing file. The stream state is checked only after close, so a failure to
  // flush is reported too.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.close();
  if (!f) return failf("cannot write {}", path);
  return {};
}

}  // namespace

Status writeArchive(const std::string& releaseFolder, const std::string& zipPath, bool deflate) {
  auto names = releaseFiles(releaseFolder);
  if (!names) return fail(names.error());
  int code = 0;
  // ZIP_EXCL makes the open fail if zipPath already exists, which keeps the rule that the target
  // must be new.
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (z == nullptr) return failf("create {}: libzip error {}", zipPath, code);
  for (const std::string& name : *names) {
    const std::string path = releaseFolder + "/" + name;
    // Offsets 0 and -1 take the whole file.
    zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
    const zip_int64_t index = src != nullptr ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      const std::string why = zipError(z);
      // libzip does not take ownership of a source when adding it fails, so it is freed here.
      if (src != nullptr) zip_source_free(src);
      zip_discard(z);
      return failf("add {} to {}: {}", name, zipPath, why);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // Members are stored unless deflate is set. The external attributes put Unix mode 0100644 (a
    // regular file, rw-r--r--) in the high 16 bits.
    if (zip_set_file_compression(z, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t{0100644} << 16) != 0) {
      const std::string why = zipError(z);
      zip_discard(z);
      return failf("add {} to {}: {}", name, zipPath, why);
    }
  }
  // The archive is only written at close. On failure the handle is still open and must be
  // discarded, and any partial file is removed.
  if (zip_close(z) != 0) {
    const std::string why = zipError(z);
    zip_discard(z);
    std::error_code ec;
    std::filesystem::remove(zipPath, ec);
    return failf("write {}: {}", zipPath, why);
  }
  return {};
}

Result<PatchDownload> writePatch(const std::string& baseFolder, const std::string& targetFolder,
                                 const std::string& patchPath) {
  auto base = LoadRelease(baseFolder);
  if (!base) return fail(base.error());
  auto target = LoadRelease(targetFolder);
  if (!target) return fail(target.error());
  // Equal release numbers are rejected too, so a patch always moves strictly forward.
  if (base->Catalog.Release >= target->Catalog.Release) return failf("patch must lead to a later release");

  // Every entry of the base by name, with the pack that holds it.
  std::map<std::string, std::pair<std::string, const Entry*>> old;
  // The pointers into each reader's entries stay valid only while base lives, which covers this
  // whole function. If a name occurs in more than one base pack, the last reader visited wins.
  for (const auto& [pack, reader] : base->Readers) {
    for (const Entry& e : reader->Entries()) old[e.Name] = {pack, &e};
  }

  // Plans: catalog.pak first, then the packs in catalogue order.
  std::vector<std::string> order{std::string(CatalogPack)};
  for (const PackInfo& p : target->Catalog.Packs) order.push_back(p.Name);

  // The plan has this shape: {base_release, release, base_catalog_sha256, packs:[{target:{name,
  // sha256, size}, entries:[{id, base_pack?}]}]}. An entry without base_pack is taken from the
  // patch itself.
  base::json::Writer w;
  w.beginObject();
  w.key("base_release").value(base->Catalog.Release).key("release").value(target->Catalog.Release);
  w.key("base_catalog_sha256").value(base->CatalogHash).key("packs").beginArray();
  std::vector<Entry> carried;                    // records the patch pack holds
  std::map<std::string, const Reader*> sources;  // where their payloads come from
  for (const std::string& pack : order) {
    const Reader& reader = *target->Readers.at(pack);
    auto digest = FileHash(targetFolder + "/" + pack);
    if (!digest) return fail(digest.error());
    w.beginObject().key("target").beginObject();
    w.key("name").value(pack).key("sha256").value(digest->hex).key("size").value(digest->size);
    w.endObject().key("entries").beginArray();
    for (const Entry& e : reader.Entries()) {
      w.beginObject().key("id").value(e.Name);
      auto found = old.find(e.Name);
      // An entry counts as reusable only when the base holds it under the same name with identical
      // stored bytes. It may sit in a different base pack, which base_pack then names.
      if (found != old.end() && sameStored(*found->second.second, e)) {
        w.key("base_pack").value(found->second.first);
      } else {
        carried.push_back(e);
        sources[e.Name] = &reader;
      }
      w.endObject();
    }
    w.endArray().endObject();
  }
  w.endArray().endObject();
  const std::string manifest = w.take();

  // The plan itself goes into the patch as a zstd-compressed metadata entry, placed after the
  // carried records.
  Item doc =
      encodeEntry(std::string(PatchManifestEntry), KindMetadata, CodecZstd, Bytes(manifest.begin(), manifest.end()));
  carried.push_back(doc.entry);
  // The patch pack carries the target's release number. Payloads are fetched by name: the plan
  // from memory, and every other entry from the target pack that holds it.
  auto written = Write(patchPath, target->Catalog.Release, carried, [&](Entry e) -> Result<Bytes> {
    if (e.Name == PatchManifestEntry) return doc.payload;
    return sources.at(e.Name)->Payload(e.Name);
  });
  if (!written) return fail(written.error());
  auto digest = FileHash(patchPath);
  if (!digest) return fail(digest.error());

  PatchDownload edge;
  // The edge holds only the file name, since the manifest names files relative to its own folder.
  edge.Name = std::filesystem::path(patchPath).filename().string();
  edge.Size = static_cast<std::int64_t>(digest->size);
  edge.SHA256 = digest->hex;
  edge.Base = base->Catalog.Release;
  edge.Target = target->Catalog.Release;
  edge.BaseCatalog = base->CatalogHash;
  edge.TargetCatalog = target->CatalogHash;
  return edge;
}

std::string manifestJSON(const DownloadManifest& m) {
  base::json::Writer w;
  w.beginObject().key("format").value(m.Format).key("release").value(m.Release);
  w.key("catalog_sha256").value(m.CatalogSHA256);
  w.key("full").beginObject();
  w.key("name").value(m.Full.Name).key("size").value(m.Full.Size).key("sha256").value(m.Full.SHA256);
  w.endObject();
  // The patches key is left out entirely when there are no patches.
  if (!m.Patches.empty()) {
    w.key("patches").beginArray();
    for (const PatchDownload& p : m.Patches) {
      w.beginObject().key("name").value(p.Name).key("size").value(p.Size).key("sha256").value(p.SHA256);
      w.key("base").value(p.Base).key("target").value(p.Target);
      w.key("base_catalog").value(p.BaseCatalog).key("target_catalog").value(p.TargetCatalog);
      w.endObject();
    }
    w.endArray();
  }
  w.endObject();
  return w.take();
}

Result<DownloadManifest> writeServerFiles(const std::string& out, const std::string& releaseFolder,
                                          const std::vector<std::string>& olderFolders) {
  auto rel = LoadRelease(releaseFolder);
  if (!rel) return fail(rel.error());
  DownloadManifest m;
  m.Format = 1;
  m.Release = rel->Catalog.Release;
  m.CatalogSHA256 = rel->CatalogHash;
  // Only the release number and catalogue hash are kept, so the release is closed before the
  // archive reads the same files.
  rel->Close();

  const std::string archive = out + "/" + std::string(FullArchiveName);
  if (auto s = writeArchive(releaseFolder, archive); !s) return fail(s.error());
  auto digest = FileHash(archive);
  if (!digest) return fail(digest.error());
  m.Full = DownloadFile{std::string(FullArchiveName), static_cast<std::int64_t>(digest->size), digest->hex};

  for (const std::string& older : olderFolders) {
    auto base = LoadRelease(older);
    if (!base) return fail(base.error());
    // For example, base 7 and target 8 give patch-7-8.pak.
    const std::string name = fmt::format("patch-{}-{}.pak", base->Catalog.Release, m.Release);
    // The base is opened here only for its number; writePatch loads it again itself.
    base->Close();
    auto edge = writePatch(older, releaseFolder, out + "/" + name);
    if (!edge) return fail(edge.error());
    m.Patches.push_back(std::move(*edge));
  }
  // The manifest is validated before it is written and is the last file written. A failure leaves
  // the archive and patches in out but no manifest.json.
  if (auto s = m.Validate(); !s) return fail(s.error());
  if (auto s = writeText(out + "/" + std::string(ManifestName), manifestJSON(m)); !s) return fail(s.error());
  return m;
}

SampleRelease olderSampleRelease(std::uint64_t release) {
  SampleRelease r(release);
  addDocuments(r);
  addSounds(r);
  addAreaFiles(r);
  addArtwork(r);
  addCharacters(r);
  // The sample images of the earlier cut: same names and sizes, other pixels (the compact
  // ones excepted, which the patch then takes from the older release).
  const char* names[] = {"gray", "rgba", "nrgba", "mask", "compact"};
  // Each pixel kind gets two images: a stored 37x23 one and a zstd 64x48 one.
  for (std::uint8_t pixel = PixelGray; pixel <= PixelCompact; ++pixel) {
    const std::string stem = std::string("assets/sample/") + names[pixel - PixelGray];
    for (const auto& [suffix, w, h, codec] :
         {std::tuple{"-stored.png", 37u, 23u, CodecStored}, std::tuple{"-zstd.png", 64u, 48u, CodecZstd}}) {
      Bytes raster;
      if (pixel == PixelCompact) {
        raster = compactPattern(w, h);
      } else {
        raster.resize(rasterSize(pixel, w, h));
        // Each byte is k*13+5 truncated to 8 bits. For example, byte 20 gets 265, which is stored
        // as 9.
        for (std::size_t k = 0; k < raster.size(); ++k) raster[k] = static_cast<std::uint8_t>(k * 13 + 5);
        if (pixel == PixelRGBA) {
          for (std::size_t k = 3; k < raster.size(); k += 4) raster[k] = 255;  // opaque: any colour is valid
        }
      }
      r.addImage("images.pak", stem + suffix, pixel, w, h, raster, codec);
    }
  }
  return r;
}

}  // namespace releasetool
