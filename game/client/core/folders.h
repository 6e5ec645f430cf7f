#pragma once
// Where the client keeps its per-user files, and how it reads and writes them.
//
// - Configuration: the platform's per-user configuration folder joined with "brackwold"
//   holds "preferences.json" ("dev-preferences.json" for the development login) and
//   "login.json". While the current folder lacks "preferences.json" or "login.json", the
//   copy in the former folder "quillMarshes" beside it is read instead; nothing is moved,
//   and the next save writes the current folder.
// - Data: a per-platform folder (`platformDataDir`) whose sub-folder "assets" is the asset
//   cache; a former asset cache lies in the per-user cache folder under "brackwold/assets".
// - Saves are atomic: a temporary file in the target's folder, flushed, closed and renamed
//   over the target, always removed afterwards; missing folders are made owner-only (0700).
//
// The folder rules of every platform are pure functions of a `platform` (its operating
// system, processor and lookups of the environment, the home folder and the executable), so
// each platform's rule can be tested anywhere; `platform::host()` is the running one.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/fs.h"

namespace client {

// An environment value, "" when unset.
using envLookup = std::function<std::string(std::string_view name)>;
// A folder or file path, or the reason it is unknown.
using pathLookup = std::function<base::Result<std::string>()>;

// What a folder rule reads of the platform it runs on.
struct platform {
  std::string os;    // "linux", "windows", "darwin", "js", ...
  std::string arch;  // "amd64", "arm64", "wasm", ...
  envLookup env;
  pathLookup home;        // the user's home folder
  pathLookup executable;  // the running program's path

  // The platform this program runs on, with the real lookups.
  static platform host();
};

// The application's container identifier on the Apple platform.
inline constexpr std::string_view appleContainerID = "com.brackwold.client";

// Joins path elements with the platform's separator and cleans the result lexically (no
// empty, "." or resolvable ".." elements, no trailing separator).
std::string joinPath(std::string_view os, std::initializer_list<std::string_view> elements);
// True for an absolute path on that platform.
bool isAbsolutePath(std::string_view os, std::string_view path);

// The per-user configuration and cache folders (the platform's conventions: XDG on Linux,
// %AppData% and %LocalAppData% on Windows, ~/Library on the Apple platform).
base::Result<std::string> userConfigDir(const platform& p = platform::host());
base::Result<std::string> userCacheDir(const platform& p = platform::host());

// The data folder (first rule that applies):
//   os "js" or arch "wasm": "data";
//   windows: $LOCALAPPDATA/brackwold, else home/AppData/Local/brackwold;
//   linux: $XDG_DATA_HOME/brackwold, else home/.local/share/brackwold;
//   darwin: the app container (home's parent when home is <container>/Data), else
//           home/Library/Containers/<container id>;
//   otherwise the executable's folder joined with "data", or "data" when that is unknown.
// Environment values are trimmed and, like home, used only when absolute.
std::string platformDataDir(std::string_view os, std::string_view arch, const envLookup& env, const pathLookup& home,
                            const pathLookup& executable);

// The asset cache and the former cache to import from (empty when none): a non-empty
// `asset-cache` option is the cache itself with no former one; otherwise the data folder's
// "assets", and the user cache folder's "brackwold/assets" when known and different.
struct assetFolders {
  std::string cache;
  std::string former;
};
assetFolders assetStorageDirectories(std::string_view assetCache, const platform& p = platform::host());

// The configuration folder: the user configuration folder joined with "brackwold".
base::Result<std::string> clientConfigDir(const platform& p = platform::host());

// A configuration file that is not a regular file, or larger than the reader allows.
using unreadableConfig = base::fs::UnreadableFile;

// Reads a configuration file: only a regular file (a FIFO, which would block, a device such
// as /dev/zero, which never ends, or a folder fails with `unreadableConfig`, without blocking)
// of at most `limit` bytes (else `unreadableConfig` too). When it is missing, lies directly
// in the configuration folder and is "login.json" or "preferences.json", the same file of the
// former folder "quillMarshes" is read instead (its not-found error included).
base::Result<std::string> readClientConfig(const std::string& path,
                                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// Writes the bytes to the path atomically (see the header comment); the temporary file is
// named `tempPrefix` and a unique suffix (".preferences-" gives ".preferences-a81Zq2").
// Returns the first error of folder creation, temporary file creation, write, flush, close
// or rename; on any error the target is left as it was.
base::Status saveClientConfig(const std::string& path, std::string_view data, std::string_view tempPrefix);

}  // namespace client
