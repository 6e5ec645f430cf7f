#pragma once
// Asset releases: a folder holding `catalog.pak` and the packs its catalogue lists.
//
// `LoadRelease` checks every listed pack whole against the catalogue's size and SHA-256,
// opens every pack, and requires one release number throughout and every entry listed
// exactly once. `OpenInstalled` adds the build-number check and the verification of the
// JSON documents, the check of every ordinary start; `Verify` decodes every entry and is
// for folders that were just imported, unpacked or patched.
//
// A `Release` is read-only once loaded and may be read from any number of threads; it owns
// its open packs and closes them in `Close` (or when destroyed), after the last read.
// Loading runs on the caller's thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/assetpack/format.h"

namespace assetpack {

// One pack of a release as the catalogue lists it.
struct PackInfo {
  std::string Name;    // the pack's file name
  std::string SHA256;  // the whole file's SHA-256, 64 lower-case hexadecimal digits
  std::int64_t Size = 0;
};

// The catalogue `release.json` of `catalog.pak`.
struct Catalog {
  std::uint64_t Release = 0;
  std::vector<PackInfo> Packs;                // catalog.pak not included; at most 1,024
  std::map<std::string, std::string> Assets;  // entry name to pack file name
};

inline constexpr std::string_view CatalogPack = "catalog.pak";
inline constexpr std::string_view CatalogEntry = "release.json";
inline constexpr std::size_t MaxPacks = 1024;
inline constexpr std::size_t MaxAssets = 65536;

// An opened and cross-checked asset release. Move-only; owns its readers.
class Release {
 public:
  Release() = default;
  Release(Release&&) noexcept = default;
  Release& operator=(Release&&) noexcept = default;
  Release(const Release&) = delete;
  Release& operator=(const Release&) = delete;
  ~Release() { Close(); }

  // The decoded catalogue.
  assetpack::Catalog Catalog;
  // Pack file name to open reader: catalog.pak and every listed pack.
  std::map<std::string, std::unique_ptr<Reader>> Readers;
  // SHA-256 of the whole catalog.pak file, 64 lower-case hexadecimal digits.
  std::string CatalogHash;

  // Full verification: every entry decoded and checked, then the metadata cross-checks.
  Status Verify() const;
  // The JSON documents decoded and checked, then the metadata cross-checks.
  Status VerifyMetadata() const;
  // Closes every pack, ignoring their errors. Safe to call twice.
  void Close();

 private:
  Status verify(bool full) const;
};

// Opens and cross-checks a release folder. On failure every pack opened so far is closed.
Result<Release> LoadRelease(const std::string& folder);

// LoadRelease, then the release number must equal the build number, then VerifyMetadata.
Result<Release> OpenInstalled(const std::string& folder, std::int64_t build);

}  // namespace assetpack
