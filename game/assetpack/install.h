#pragma once
// The steps of the installer and the patch road, shared inside the assetpack package and
// with its tests. Callers outside use `EnsureOpen` and `ApplyPatch`.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "game/assetpack/download.h"
#include "game/assetpack/http.h"
#include "game/assetpack/lock.h"
#include "game/assetpack/release.h"

namespace assetpack {

inline constexpr std::int64_t MaxDownloadSize = 8589934592;  // 8 GiB
inline constexpr std::uint64_t MaxManifestSize = 4194304;    // 4 MiB
inline constexpr std::size_t MaxManifestPatches = 1024;
inline constexpr std::size_t MaxArchiveFiles = 1024;
inline constexpr std::uint64_t MaxArchiveSize = 8589934592;
inline constexpr std::chrono::minutes RunTimeout{30};
inline constexpr std::chrono::seconds ManifestTimeout{30};

// Prefix of the work folder of one run, in the cache. The random part of the name begins
// with the build and a hyphen, so that a run holding its build's lock knows which work
// folders are its build's (left by a run that was killed) and removes them.
inline constexpr std::string_view WorkPrefix = ".download-";
std::string workFolderPrefix(std::uint64_t build);
// Removes the work folders of the build left in the cache; the caller holds its lock.
void removeStaleWorkFolders(const std::string& cache, std::uint64_t build);
// The work folder's sub-folder for downloaded patch packs: their names come from the
// server and must not meet the work folder's own names ("full", "previous", ...).
inline constexpr std::string_view PatchDownloads = "downloads";

// What `ensure` leaves: the release folder, and the release when the installed copy
// opened at once or when the folder it installed is still open from its verification.
struct Ensured {
  std::string path;
  std::optional<Release> release;
};
Result<Ensured> ensure(std::stop_token stop, const DownloadOptions& options);

// The per-build base address: the base path extended by "/<build>/".
Result<std::string> downloadBase(const std::string& baseURL, std::uint64_t build);
// One path segment escaped for an address.
std::string escapePathSegment(std::string_view segment);

// Downloads one file of the manifest into dest (created exclusively), checking its size
// and SHA-256.
Status fetch(std::stop_token stop, HTTPClient& client, const std::string& base, const std::string& dest,
             const DownloadFile& file, const DownloadOptions& options);

// The byte counter of one download, which sends a progress line at most every 200 ms and
// when the last byte is in.
struct downloadProgress {
  const DownloadOptions* options = nullptr;
  std::string name;
  std::int64_t total = 0;
  std::int64_t done = 0;
  std::optional<std::chrono::steady_clock::time_point> last;

  std::size_t Write(std::span<const std::uint8_t> block);
};

// Unpacks the full archive into dest (created here) and checks the result is a release
// of exactly the archive's packs.
Status unpack(const std::string& archive, const std::string& dest);
// unpack, returning the release it loaded, still open.
Result<Release> unpackRelease(const std::string& archive, const std::string& dest);

// Copies a release of this build from a legacy cache and installs it.
Result<std::string> importRelease(std::stop_token stop, const std::string& legacy, const std::string& target,
                                  const DownloadOptions& options);

// Moves source onto target; a target already there goes to "previous" in the work folder
// first and is put back when the move fails.
Result<std::string> installDownloadedRelease(const std::string& source, const std::string& target,
                                             const std::string& work);

// Copies a file to a destination that must not exist.
Status copyFile(const std::string& source, const std::string& dest);

// The cheapest patch chain into the manifest's release from a release on disk, and the
// folder it starts from; an empty chain when none beats the full archive.
struct PatchChain {
  std::vector<PatchDownload> edges;
  std::string start;
};
PatchChain patchRoute(const std::string& cache, const std::vector<std::string>& more, const DownloadManifest& manifest);

// Downloads and applies the chain in the work folder; returns the last release folder.
Result<std::string> applyDownloads(std::stop_token stop, HTTPClient& client, const std::string& base,
                                   const std::string& work, const std::string& start,
                                   const std::vector<PatchDownload>& chain, const DownloadOptions& options);

// A uniquely named folder (owner only) under parent whose name begins with prefix, removed
// with everything in it when the guard goes.
class TempFolder {
 public:
  static Result<TempFolder> make(const std::string& parent, std::string_view prefix);
  TempFolder() = default;
  TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { remove(); }
  const std::string& path() const { return path_; }
  void remove();

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// path/name.
std::string joinPath(const std::string& folder, std::string_view name);

}  // namespace assetpack
