/*
 * Computes the client's per-user folders from a platform value, and reads and writes its
 * configuration files. The folder rules reach the environment, the home folder and the executable
 * only through the platform's lookups, so one piece of string logic serves every operating system;
 * host fills those lookups from the running process. The lexical helpers split off a Windows
 * volume, clean path elements and take base and parent names, and joinPath and isAbsolutePath
 * build on them for the folder rules. readClientConfig retries a missing file in the sibling
 * "quillMarshes" folder for two names, and saveClientConfig writes a temporary file, syncs it,
 * closes it and renames it over the target.
 */
#include "game/client/core/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "internal/base/fs.h"
#include "internal/base/text.h"

namespace client {

namespace fs = std::filesystem;

// ---- Platforms and paths ---------------------------------------------------------------

platform platform::host() {
  // The os and arch strings are fixed at compile time from predefined macros; any system that is
  // neither Windows nor Apple is reported as "linux".
  platform p;
#if defined(_WIN32)
  p.os = "windows";
#elif defined(__APPLE__)
  p.os = "darwin";
#else
  p.os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  p.arch = "amd64";
#elif defined(__aarch64__)
  p.arch = "arm64";
#else
  p.arch = "unknown";
#endif
  // An unset variable and a variable set to the empty string both come back as "", so callers
  // cannot tell them apart.
  p.env = [](std::string_view name) -> std::string {
    const char* v = std::getenv(std::string(name).c_str());
    return v == nullptr ? std::string() : std::string(v);
  };
  // The lambda keeps its own copies of os and env, taken after both are assigned, so it stays
  // usable after the returned platform is copied or moved.
  p.home = [os = p.os, env = p.env]() -> base::Result<std::string> {
    const std::string name = os == "windows" ? "USERPROFILE" : "HOME";
    std::string home = env(name);
    if (home.empty()) return base::fail(base::Error(os == "windows" ? "%userprofile% is not defined" : "$HOME is not defined"));
    return home;
  };
  p.executable = []() -> base::Result<std::string> {
    std::error_code ec;
    // Any error from reading the /proc/self/exe link becomes a failure that carries the system
    // message.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return base::failf("executable path: {}", ec.message());
    return exe.string();
  };
  return p;
}

namespace {

// Windows accepts both slashes; every other os accepts only '/'.
bool isSeparator(std::string_view os, char c) { return c == '/' || (os == "windows" && c == '\\'); }

// The volume of a Windows path ("C:" or a UNC "\\host\share" prefix); empty elsewhere.
std::size_t volumeLength(std::string_view os, std::string_view path) {
  if (os != "windows") return 0;
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 2;
  }
  // UNC form: two separators, then a non-separator. For "\\host\share\Local", the scan stops at
  // the separator after "host" (index 6) and steps over it, then stops at the one after "share"
  // (index 12). It returns 12, so the volume is "\\host\share"; a path with only a host returns
  // its full length.
  if (path.size() > 2 && isSeparator(os, path[0]) && isSeparator(os, path[1]) && !isSeparator(os, path[2])) {
    std::size_t n = 2;  // "\\host\share"
    for (int part = 0; part < 2 && n < path.size(); ++part) {
      while (n < path.size() && !isSeparator(os, path[n])) ++n;
      if (part == 0 && n < path.size()) ++n;
    }
    return n;
  }
  return 0;
}

// Lexical cleaning as the platform's path rules do it.
std::string cleanPath(std::string_view os, std::string_view path) {
  const char sep = os == "windows" ? '\\' : '/';
  const std::size_t vol = volumeLength(os, path);
  // The volume is copied unchanged except that '/' becomes '\' on Windows.
  std::string out(path.substr(0, vol));
  if (os == "windows") {
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
  }
  std::string_view rest = path.substr(vol);
  // Whether a root follows the volume decides what happens to a ".." with nothing left to cancel.
  const bool rooted = !rest.empty() && isSeparator(os, rest.front());
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(os, rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !isSeparator(os, rest[j])) ++j;
    const std::string_view part = rest.substr(i, j - i);
    i = j;
    // Repeated separators yield empty elements; these and "." are dropped.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the previous element unless that element is itself "..". With nothing to
      // remove, it is kept on a relative path ("a/../.." gives "..") and dropped under a root
      // ("/.." gives "/").
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  // A root becomes exactly one platform separator, so "//x" cleans to "/x".
  if (rooted) out += sep;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out += parts[k];
  }
  // Only an empty input, or a relative path that cancels out such as "a/..", is empty here.
  if (out.empty()) return ".";
  return out;
}

std::string baseName(std::string_view os, std::string_view path) {
  // Cleaning first drops a trailing separator, so "/home/a/" gives "a"; a bare root gives "".
  const std::string clean = cleanPath(os, path);
  std::size_t k = clean.size();
  while (k > 0 && !isSeparator(os, clean[k - 1])) --k;
  return clean.substr(k);
}

std::string dirName(std::string_view os, std::string_view path) {
  // Cuts after the last separator beyond the volume, then cleans: "/a/b" gives "/a", "b" gives
  // ".", and "C:\x" gives "C:\".
  const std::size_t vol = volumeLength(os, path);
  std::size_t k = path.size();
  while (k > vol && !isSeparator(os, path[k - 1])) --k;
  return cleanPath(os, path.substr(0, k));
}

}  // namespace

std::string joinPath(std::string_view os, std::initializer_list<std::string_view> elements) {
  std::string joined;
  const char sep = os == "windows" ? '\\' : '/';
  for (std::string_view e : elements) {
    // Empty elements are skipped, so they add no separator; when all are empty the result is "",
    // not the "." that cleaning would give.
    if (e.empty()) continue;
    if (!joined.empty()) joined += sep;
    joined += e;
  }
  if (joined.empty()) return "";
  return cleanPath(os, joined);
}

bool isAbsolutePath(std::string_view os, std::string_view path) {
  if (os == "windows") {
    const std::size_t vol = volumeLength(os, path);
    // A UNC volume is absolute on its own; a drive letter is absolute only with a separator right
    // after it, so "C:\x" is absolute and "C:x" and "\x" are not.
    if (vol > 2) return true;  // a UNC path
    return vol == 2 && path.size() > 2 && isSeparator(os, path[2]);
  }
  return !path.empty() && path.front() == '/';
}

// ---- Per-user folders ------------------------------------------------------------------

base::Result<std::string> userConfigDir(const platform& p) {
  if (p.os == "windows") {
    // The Windows value is returned as read, without the absoluteness check that the Linux
    // variable gets.
    std::string dir = p.env("AppData");
    if (dir.empty()) return base::failf("%AppData% is not defined");
    return dir;
  }
  if (p.os == "darwin") {
    // HOME is read through the env lookup, not through the platform's home lookup.
    std::string home = p.env("HOME");
    if (home.empty()) return base::failf("$HOME is not defined");
    return joinPath(p.os, {home, "Library/Application Support"});
  }
  std::string dir = p.env("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    // A relative value is an error, not a reason to fall back to HOME.
    if (!isAbsolutePath(p.os, dir)) return base::failf("path in $XDG_CONFIG_HOME is relative");
    return dir;
  }
  std::string home = p.env("HOME");
  if (home.empty()) return base::failf("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return joinPath(p.os, {home, ".config"});
}

base::Result<std::string> userCacheDir(const platform& p) {
  if (p.os == "windows") {
    std::string dir = p.env("LocalAppData");
    if (dir.empty()) return base::failf("%LocalAppData% is not defined");
    return dir;
  }
  if (p.os == "darwin") {
    std::string home = p.env("HOME");
    if (home.empty()) return base::failf("$HOME is not defined");
    return joinPath(p.os, {home, "Library/Caches"});
  }
  std::string dir = p.env("XDG_CACHE_HOME");
  if (!dir.empty()) {
    if (!isAbsolutePath(p.os, dir)) return base::failf("path in $XDG_CACHE_HOME is relative");
    return dir;
  }
  std::string home = p.env("HOME");
  if (home.empty()) return base::failf("neither $XDG_CACHE_HOME nor $HOME are defined");
  return joinPath(p.os, {home, ".cache"});
}

std::string platformDataDir(std::string_view os, std::string_view arch, const envLookup& env, const pathLookup& home,
                            const pathLookup& executable) {
  // These checks come first, so this case gets the relative "data" whatever the environment holds.
  if (os == "js" || arch == "wasm") return "data";
  // Values are trimmed of Unicode space, so " /xdg/data\n" counts as "/xdg/data"; a missing lookup
  // reads as "".
  auto envValue = [&](std::string_view name) { return std::string(base::trimUnicodeSpace(env ? env(name) : "")); };
  // Gives "" when the home lookup is missing, fails or returns a relative path; the branches below
  // treat "" as no home.
  auto absoluteHome = [&]() -> std::string {
    if (!home) return {};
    auto h = home();
    if (!h || !isAbsolutePath(os, *h)) return {};
    return *h;
  };
  if (os == "windows") {
    // An empty, relative or drive-relative value such as "C:Local" is not absolute, so it falls
    // through to the home folder.
    if (std::string local = envValue("LOCALAPPDATA"); isAbsolutePath(os, local)) {
      return joinPath(os, {local, "brackwold"});
    }
    if (std::string h = absoluteHome(); !h.empty()) return joinPath(os, {h, "AppData", "Local", "brackwold"});
  } else if (os == "linux") {
    if (std::string xdg = envValue("XDG_DATA_HOME"); isAbsolutePath(os, xdg)) return joinPath(os, {xdg, "brackwold"});
    if (std::string h = absoluteHome(); !h.empty()) return joinPath(os, {h, ".local", "share", "brackwold"});
  } else if (os == "darwin") {
    if (std::string h = absoluteHome(); !h.empty()) {
      const std::string above = dirName(os, h);
      // When home is "<container id>/Data", its parent is returned:
      // "/Users/a/Library/Containers/com.brackwold.client/Data" gives
      // "/Users/a/Library/Containers/com.brackwold.client". Any other home gets the container path
      // under its Library.
      if (baseName(os, h) == "Data" && baseName(os, above) == appleContainerID) return above;
      return joinPath(os, {h, "Library", "Containers", appleContainerID});
    }
  }
  // Reached when no branch returned, including for an os with no rule of its own.
  if (executable) {
    if (auto exe = executable(); exe && !exe->empty()) {
      // "/opt/bw/bin/brackwold" gives "/opt/bw/bin". A relative folder is made absolute against
      // the current working folder; if that fails, the result is the relative "data".
      std::string dir = dirName(os, *exe);
      if (!isAbsolutePath(os, dir)) {
        std::error_code ec;
        const fs::path abs = fs::absolute(dir, ec);
        if (ec) return "data";
        dir = abs.string();
      }
      return joinPath(os, {dir, "data"});
    }
  }
  return "data";
}

assetFolders assetStorageDirectories(std::string_view assetCache, const platform& p) {
  // An explicit cache folder is used as given, neither joined nor cleaned, and leaves nothing to
  // import from.
  if (!assetCache.empty()) return {std::string(assetCache), ""};
  assetFolders out;
  out.cache = joinPath(p.os, {platformDataDir(p.os, p.arch, p.env, p.home, p.executable), "assets"});
  // A failed user cache lookup only means there is no former folder; the two folders are compared
  // as cleaned strings.
  if (auto cache = userCacheDir(p); cache && !out.cache.empty()) {
    std::string former = joinPath(p.os, {*cache, "brackwold", "assets"});
    if (former != out.cache) out.former = std::move(former);
  }
  return out;
}

base::Result<std::string> clientConfigDir(const platform& p) {
  auto dir = userConfigDir(p);
  if (!dir) return dir;
  return joinPath(p.os, {*dir, "brackwold"});
}

// ---- Reading and writing ---------------------------------------------------------------

namespace {

base::Status writeAll(int fd, std::string_view data, const std::string& path) {
  // write may take fewer bytes than asked, so the loop drops what was written and sends the rest.
  // An interrupted call is retried; any other error ends the loop and is reported with the path.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(base::systemError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

base::Result<std::string> readClientConfig(const std::string& path, std::size_t limit) {
  auto data = base::fs::ReadRegularFile(path, limit);
  // Success, and every error other than a missing file (an unreadable or oversized file, for
  // example), is returned unchanged.
  if (data || !data.error().is(base::ErrorKind::NotExist)) return data;
  // The fallback is judged against the running host's configuration folder.
  const platform host = platform::host();
  auto dir = userConfigDir(host);
  if (!dir) return data;
  const fs::path p(path);
  const std::string file = p.filename().string();
  if (file != "login.json" && file != "preferences.json") return data;
  // The normalized parent must equal the configuration folder exactly, so
  // "brackwold/sub/preferences.json" gets no fallback.
  if (p.parent_path().lexically_normal() != fs::path(joinPath(host.os, {*dir, "brackwold"}))) return data;
  // The former folder's result is returned as it is, so a file missing from both gives the former
  // path's not-found error.
  return base::fs::ReadRegularFile(joinPath(host.os, {*dir, "quillMarshes", file}), limit);
}

base::Status saveClientConfig(const std::string& path, std::string_view data, std::string_view tempPrefix) {
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (!dir.empty()) {
    // A failure here returns before any file is created.
    if (auto s = base::fs::MakeFolders(dir.string(), 0700); !s) return s;  // owner-only
  }
  if (dir.empty()) dir = ".";

  // The temporary file lies in the target's own folder, so the rename stays within one file
  // system; mkstemp replaces the six X characters in place.
  std::string temp = (dir / (std::string(tempPrefix) + "XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return base::fail(base::systemError("open", (dir / (std::string(tempPrefix) + "*")).string(), errno));

  // Each later step runs only while no error has occurred, except close, which always runs; the
  // first error is the one returned.
  base::Status result = writeAll(fd, data, temp);
  if (result && ::fsync(fd) != 0) result = base::fail(base::systemError("sync", temp, errno));
  if (::close(fd) != 0 && result) result = base::fail(base::systemError("close", temp, errno));
  if (result && ::rename(temp.c_str(), path.c_str()) != 0) {
    result = base::fail(base::systemError("rename", temp, errno));
  }
  ::unlink(temp.c_str());  // nothing is left after a successful rename
  return result;
}

}  // namespace client
