#pragma once
// Patch packs: turning an installed release into the next one without downloading it
// whole.
//
// A patch pack is a pack whose header carries the release it produces. It holds the
// manifest "_patch/manifest.json" and the stored payloads of every entry of the new
// release that no base pack already holds. `ApplyPatch` rebuilds each pack of the new
// release from the base packs and the patch, moving stored payloads byte for byte (nothing
// is decompressed or recompressed), lays each out canonically with the pack writer and
// proves it byte-identical to the server's by its whole-file SHA-256 and size. The result
// is built in a staging folder and appears at the output path only when complete.

#include <cstdint>
#include <string>
#include <vector>

#include "game/assetpack/release.h"

namespace assetpack {

inline constexpr std::string_view PatchManifestEntry = "_patch/manifest.json";
inline constexpr std::uint64_t MaxPatchManifestSize = 33554432;  // 32 MiB
inline constexpr std::size_t MaxPatchPlans = 1024;
inline constexpr std::size_t MaxPlanEntries = 65536;
inline constexpr std::size_t MaxPatchIDs = 65537;
inline constexpr std::size_t MaxPatchChain = 64;

// One entry of a target pack and where its stored bytes come from.
struct EntryRef {
  std::string ID;        // the entry name
  std::string BasePack;  // the base release's pack holding it; empty for the patch pack
};

// One pack file of the new release.
struct PackPlan {
  PackInfo Target;
  std::vector<EntryRef> Entries;
};

// The manifest "_patch/manifest.json" of a patch pack.
struct PatchManifest {
  std::uint64_t BaseRelease = 0;
  std::uint64_t Release = 0;
  std::string BaseCatalogSHA256;
  std::vector<PackPlan> Packs;
};

// Reads a patch manifest leniently.
Result<PatchManifest> readPatchManifest(std::string_view json);

// Builds the release that the patch pack produces from the base release folder into the
// output folder, which must not exist. On success the output holds the new release, fully
// verified; on failure nothing is left at the output path.
Status ApplyPatch(const std::string& baseFolder, const std::string& patchPath, const std::string& output);

}  // namespace assetpack
