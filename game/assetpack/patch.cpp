/*
 * Rebuilds a release from a base folder and a patch pack, finds the cheapest chain of published
 * patches from releases already on disk, and downloads and applies such a chain. ApplyPatch reads
 * the manifest stored in the patch and checks it against the base and the patch before writing
 * anything. It then writes each target pack into the staging folder given by outputDirectory and
 * compares it with its published digest and size. patchRoute turns loaded release folders into
 * starting states and extends them with the manifest's patches. applyDownloads runs fetch,
 * ApplyPatch and verifyExpected for each link, and each output becomes the next base.
 */
#include "game/assetpack/patch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "game/assetpack/install.h"
#include "game/assetpack/internal.h"
#include "internal/base/json.h"

// Index: patch manifest, applying one patch, the cheapest chain, applying a chain.

namespace assetpack {
namespace {

using base::fail;
using base::failf;
namespace json = base::json;

}  // namespace

// ---- patch manifest ----

// A pack of the catalogue (release.cpp); a plan's target has the same form.
Status readValue(const json::Value& v, PackInfo& out, std::string_view where);

// A null value leaves the reference unchanged and succeeds; an empty BasePack means ApplyPatch
// takes the entry from the patch itself.
Status readValue(const json::Value& v, EntryRef& out, std::string_view where) {
  if (v.isNull()) return {};
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("id", out.ID).field("base_pack", out.BasePack);
  return r.finish();
}

Status readValue(const json::Value& v, PackPlan& out, std::string_view where) {
  if (v.isNull()) return {};
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("target", out.Target).field("entries", out.Entries);
  return r.finish();
}

Result<PatchManifest> readPatchManifest(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  PatchManifest m;
  json::ObjectReader r(*doc, json::Mode::Lenient, "PatchManifest");
  r.field("base_release", m.BaseRelease).field("release", m.Release);
  r.field("base_catalog_sha256", m.BaseCatalogSHA256).field("packs", m.Packs);
  if (auto s = r.finish(); !s) return fail(s.error());
  return m;
}

// ---- applying one patch ----

Status ApplyPatch(const std::string& baseFolder, const std::string& patchPath, const std::string& output) {
  auto base = LoadRelease(baseFolder);
  if (!base) return fail(base.error());
  auto patch = Open(patchPath);
  if (!patch) return fail(patch.error());

  // Kind and size are checked on the record before Decode, so an oversized manifest is never
  // decoded.
  const Entry* doc = patch->Find(PatchManifestEntry);
  if (doc == nullptr || doc->Kind != KindMetadata || doc->RawSize > MaxPatchManifestSize) {
    return failf("invalid patch manifest");
  }
  auto text = patch->Decode(PatchManifestEntry);
  if (!text) return fail(text.error());
  auto manifest = readPatchManifest(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!manifest) return fail(manifest.error());
  const PatchManifest& m = *manifest;

  // The patch must name its own pack's release, start from the loaded base's release and catalogue
  // digest, and move to a higher release.
  if (m.Release != patch->Release() || m.BaseRelease != base->Catalog.Release || m.BaseRelease >= m.Release ||
      m.BaseCatalogSHA256 != base->CatalogHash) {
    return failf("patch base/target release or base catalog mismatch");
  }
  if (m.Packs.empty() || m.Packs.size() > MaxPatchPlans) return failf("invalid patch pack count");

  std::set<std::string, std::less<>> targets;
  // ids holds views into the manifest's strings, which outlive it; each entry id may appear only
  // once across all plans.
  std::unordered_set<std::string_view> ids;
  std::size_t used = 0;
  for (const PackPlan& plan : m.Packs) {
    const PackInfo& t = plan.Target;
    if (!packName(t.Name) || targets.contains(t.Name) || !validHash(t.SHA256) || t.Size < HeaderSize ||
        plan.Entries.size() > MaxPlanEntries) {
      return failf("invalid target pack plan");
    }
    targets.insert(t.Name);
    for (const EntryRef& ref : plan.Entries) {
      if (!validID(ref.ID) || ref.ID == PatchManifestEntry || ids.contains(ref.ID)) {
        return failf("invalid target entry {}", ref.ID);
      }
      ids.insert(ref.ID);
      if (ids.size() > MaxPatchIDs) return failf("too many target entries");
      const Reader* source = &*patch;
      if (!ref.BasePack.empty()) {
        auto found = base->Readers.find(ref.BasePack);
        if (found == base->Readers.end()) return failf("missing base pack {}", ref.BasePack);
        source = found->second.get();
      } else {
        // Counts the references served by the patch itself; with ids unique, each one is a
        // distinct patch entry.
        ++used;
      }
      if (source->Find(ref.ID) == nullptr) return failf("missing patch source {}", ref.ID);
    }
  }
  // The patch must hold exactly the referenced entries plus its manifest, so three referenced
  // entries need a four-entry patch; the catalogue pack must also be among the targets.
  if (!targets.contains(CatalogPack) || 1 + used != patch->Entries().size()) {
    return failf("incomplete or unreferenced patch data");
  }

  return outputDirectory(output, [&](const std::string& staging) -> Status {
    for (const PackPlan& plan : m.Packs) {
      std::vector<Entry> records;
      std::unordered_map<std::string, const Reader*> sources;
      records.reserve(plan.Entries.size());
      for (const EntryRef& ref : plan.Entries) {
        // Both lookups succeeded in the checks above, so at() and Find reach the sources already
        // validated.
        const Reader* source = ref.BasePack.empty() ? &*patch : base->Readers.at(ref.BasePack).get();
        records.push_back(*source->Find(ref.ID));
        sources[ref.ID] = source;
      }
      const std::string path = joinPath(staging, plan.Target.Name);
      // Records keep their source's fields, and payloads are copied as stored rather than decoded;
      // every pack is stamped with the target release.
      auto written = Write(path, m.Release, records,
                           [&](Entry e) -> Result<Bytes> { return sources.at(e.Name)->Payload(e.Name); });
      if (!written) return written;
      auto digest = FileHash(path);
      if (!digest) return fail(digest.error());
      // The rebuilt pack must equal the published one in both digest and byte size.
      if (digest->hex != plan.Target.SHA256 || digest->size != static_cast<std::uint64_t>(plan.Target.Size)) {
        return failf("reconstructed pack mismatch: {}", plan.Target.Name);
      }
    }
    auto rebuilt = LoadRelease(staging);
    if (!rebuilt) return fail(rebuilt.error());
    // LoadRelease must find exactly one pack per plan, and Verify then checks the whole rebuilt
    // release.
    if (rebuilt->Readers.size() != m.Packs.size()) return failf("patch includes packs outside the catalog");
    return rebuilt->Verify();
  });
}

// ---- the cheapest chain ----

namespace {

// A release as the route search tells them apart: its number and its catalogue digest.
struct routeState {
  // Two releases with the same number but different catalogue digests are separate states.
  std::uint64_t version = 0;
  std::string hash;
  bool operator==(const routeState&) const = default;
};

struct routeStateHash {
  std::size_t operator()(const routeState& s) const {
    return std::hash<std::string>()(s.hash) ^ (std::hash<std::uint64_t>()(s.version) * 0x9e3779b97f4a7c15ull);
  }
};

// The best route found into a state so far.
struct routeValue {
  std::int64_t cost = 0;  // bytes of patches on the route
  std::string start;      // the release folder the route starts from
  // The patches to apply in order from start; empty for a release already on disk.
  std::vector<PatchDownload> edges;
};

// A decimal unsigned 64-bit number, all digits.
std::optional<std::uint64_t> parseRelease(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v, 10);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return v;
}

}  // namespace

// Seeds cost-zero routes from release folders below the target whose catalogue release matches the
// folder name, then relaxes the manifest's patches in one pass. A state found in several folders
// starts from the last one scanned: cache first, then more in order.
PatchChain patchRoute(const std::string& cache, const std::vector<std::string>& more,
                      const DownloadManifest& manifest) {
  std::unordered_map<routeState, routeValue, routeStateHash> routes;
  std::vector<std::string> folders{cache};
  folders.insert(folders.end(), more.begin(), more.end());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder yields no names, and symlinked folders are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      std::error_code typeError;
      if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
        names.push_back(entry.path().filename().string());
      }
    }
    // Sorted names make the scan, and so the chosen start, the same on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const auto number = parseRelease(name);
      if (!number || *number >= manifest.Release) continue;
      const std::string path = joinPath(folder, name);
      auto rel = LoadRelease(path);
      if (!rel || rel->Catalog.Release != *number) continue;
      routes[routeState{*number, rel->CatalogHash}] = routeValue{0, path, {}};
    }  // every loaded release closes as it goes out of scope
  }

  std::vector<PatchDownload> sorted = manifest.Patches;
  // One pass in ascending target order, so a patch sees its base state only as reached by patches
  // sorted before it; ties go by name, and stable_sort keeps equal pairs in manifest order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const PatchDownload& a, const PatchDownload& b) {
    if (a.Target != b.Target) return a.Target < b.Target;
    return a.Name < b.Name;
  });
  for (const PatchDownload& p : sorted) {
    auto from = routes.find(routeState{p.Base, p.BaseCatalog});
    if (from == routes.end() || from->second.edges.size() >= MaxPatchChain) continue;
    const std::int64_t cost = from->second.cost + p.Size;  // at most 64 x 8 GiB
    // A route as costly as the full download is dropped: with Full.Size 100, patches of 40 and 70
    // total 110, so that chain is abandoned.
    if (cost >= manifest.Full.Size) continue;
    const routeState to{p.Target, p.TargetCatalog};
    auto known = routes.find(to);
    // Only a strictly cheaper route replaces a known one; on equal cost the earlier route stays.
    if (known != routes.end() && cost >= known->second.cost) continue;
    // Built before routes[to] is assigned, because that insertion may rehash and invalidate from.
    routeValue next{cost, from->second.start, from->second.edges};
    next.edges.push_back(p);
    routes[to] = std::move(next);
  }

  auto done = routes.find(routeState{manifest.Release, manifest.CatalogSHA256});
  // With no route into the manifest's release and catalogue, the chain is empty.
  if (done == routes.end()) return {};
  return PatchChain{done->second.edges, done->second.start};
}

// ---- applying a chain ----

Result<std::string> applyDownloads(std::stop_token stop, HTTPClient& client, const std::string& base,
                                   const std::string& work, const std::string& start,
                                   const std::vector<PatchDownload>& chain, const DownloadOptions& options) {
  const std::string downloads = joinPath(work, PatchDownloads);
  if (::mkdir(downloads.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(base::systemError("mkdir", downloads, errno));
  }
  std::string current = start;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const PatchDownload& p = chain[i];
    const std::string file = joinPath(downloads, p.Name);
    if (auto s = fetch(stop, client, base, file, p, options); !s) return fail(s.error());
    options.status(fmt::format("Applying asset patch {} of {}", i + 1, chain.size()));
    // Each step writes its own folder, which becomes the base of the next step.
    const std::string out = joinPath(work, fmt::format("patched-{}", i));
    if (auto s = ApplyPatch(current, file, out); !s) return fail(s.error());
    if (auto s = verifyExpected(out, p.Target, p.TargetCatalog); !s) return fail(s.error());
    // Checked after each step has been applied and verified.
    if (stop.stop_requested()) return fail(canceledError());
    current = out;
  }
  // The last output folder, or start itself when the chain is empty.
  return current;
}

}  // namespace assetpack
