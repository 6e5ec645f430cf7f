#pragma once
// Installing the asset release of this build into the per-user asset cache.
//
// `EnsureOpen` returns the release of the client's build opened and verified. When the
// cache has no good copy it repairs the cache by the first road that works: a copy of the
// same build from a legacy cache folder, a chain of patches from an older release already
// on disk, or the full archive from the asset server. Every road builds the new release in
// a work folder, verifies it in full and only then moves it into place, so the cache
// always holds either the previous folder or a complete new one.
//
// What it does not do: it never deletes releases of other builds, never waits for another
// client that holds the build's lock (that run fails at once and the player retries), and
// never talks to the server over plain HTTP unless the server is on a loopback address.
//
// Progress is reported as short status lines through `DownloadOptions::Progress`, called
// from the task that runs `EnsureOpen`. Cancellation goes through the stop token.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "game/assetpack/release.h"

namespace assetpack {

// What the client core hands the installer.
struct DownloadOptions {
  std::string LegacyCache;                           // root of an older cache folder; may be empty
  std::string Cache;                                 // root of the asset cache; required
  std::string BaseURL;                               // asset server base address; empty for the built-in default
  std::uint64_t Release = 0;                         // the client's build number
  std::function<void(const std::string&)> Progress;  // status lines; may be empty

  // Sends the line to Progress when there is one.
  void status(const std::string& line) const {
    if (Progress) Progress(line);
  }
};

// One file the asset server offers.
struct DownloadFile {
  std::string Name;  // a bare file name
  std::int64_t Size = 0;
  std::string SHA256;  // 64 lower-case hexadecimal digits

  Status validate() const;
};

// One patch edge of the download manifest: the patch pack and the releases it joins.
struct PatchDownload : DownloadFile {
  std::uint64_t Base = 0;
  std::uint64_t Target = 0;
  std::string BaseCatalog;    // catalogue SHA-256 of the base release
  std::string TargetCatalog;  // catalogue SHA-256 of the produced release
};

// The asset server's `manifest.json` for one build.
struct DownloadManifest {
  std::int64_t Format = 0;
  std::uint64_t Release = 0;
  std::string CatalogSHA256;
  DownloadFile Full;
  std::vector<PatchDownload> Patches;

  Status Validate() const;
};

inline constexpr std::string_view FullArchiveName = "assets.zip";
inline constexpr std::string_view ManifestName = "manifest.json";
// The asset host used when no base address is configured.
inline constexpr std::string_view DefaultAssetBaseURL = "https://assets.brackwold.net/releases/";

// Makes sure the release of the build is installed under the cache and returns it opened.
// Blocks until done; when the token fires before the end, an opened release is closed and
// the cancellation error returned.
Result<Release> EnsureOpen(std::stop_token stop, DownloadOptions options);

// Reads a download manifest leniently (unknown keys ignored, keys matched without regard
// to case, the last duplicate wins); `Validate` is separate.
Result<DownloadManifest> readDownloadManifest(std::string_view json);

}  // namespace assetpack
