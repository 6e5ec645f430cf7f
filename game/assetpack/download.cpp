/*
 * Installs the asset release for one build into the cache, choosing the first source that works:
 * an installed copy that opens, a verified copy in a legacy cache, a chain of patches, or the full
 * archive fetched from the server. ensure takes the build's lock, removes stale work folders, and
 * builds every new release inside a TempFolder under the cache. installDownloadedRelease then
 * swaps it in by rename, with a rollback. fetch streams one manifest file to disk while hashing it
 * and capping its size, and downloadBase builds the per-build address it fetches from. EnsureOpen
 * wraps ensure and returns the release opened.
 */
#include "game/assetpack/download.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>

#include "game/assetpack/install.h"
#include "game/assetpack/internal.h"
#include "internal/base/fs.h"
#include "internal/base/json.h"
#include "internal/base/text.h"

// Index: download manifest, folders and files, addresses, fetch, import and installation,
// the run (`ensure`, `EnsureOpen`).

namespace assetpack {
namespace {

using base::Error;
using base::fail;
using base::failf;
namespace json = base::json;
namespace stdfs = std::filesystem;

}  // namespace

// ---- download manifest ----

// Elements of the manifest (found by argument-dependent lookup from the JSON layer).
Status readValue(const json::Value& v, DownloadFile& out, std::string_view where) {
  // A null value leaves out at its defaults and succeeds; Validate then rejects the empty name and
  // zero size.
  if (v.isNull()) return {};
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("name", out.Name).field("size", out.Size).field("sha256", out.SHA256);
  return r.finish();
}

Status readValue(const json::Value& v, PatchDownload& out, std::string_view where) {
  if (v.isNull()) return {};
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("name", out.Name).field("size", out.Size).field("sha256", out.SHA256);
  r.field("base", out.Base).field("target", out.Target);
  r.field("base_catalog", out.BaseCatalog).field("target_catalog", out.TargetCatalog);
  return r.finish();
}

// Any parse error or field error is returned as is; range checks are left to Validate.
Result<DownloadManifest> readDownloadManifest(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  DownloadManifest m;
  json::ObjectReader r(*doc, json::Mode::Lenient, "DownloadManifest");
  r.field("format", m.Format).field("release", m.Release).field("catalog_sha256", m.CatalogSHA256);
  r.field("full", m.Full).field("patches", m.Patches);
  if (auto s = r.finish(); !s) return fail(s.error());
  return m;
}

Status DownloadFile::validate() const {
  // The name must be a single non-empty path element that validID accepts, and Size must lie in
  // 1..MaxDownloadSize.
  const bool bare = !Name.empty() && Name.find('/') == std::string::npos && validID(Name);
  if (!bare || Size < 1 || Size > MaxDownloadSize || !validHash(SHA256)) return failf("invalid download file");
  return {};
}

Status DownloadManifest::Validate() const {
  // Only format 1 is accepted, and the patch count is capped before the quadratic name check below
  // runs.
  if (Format != 1 || Release == 0 || !validHash(CatalogSHA256) || Patches.size() > MaxManifestPatches) {
    return failf("invalid download manifest");
  }
  if (auto s = Full.validate(); !s) return s;
  if (Full.Name != FullArchiveName) return failf("invalid full bundle name");
  for (std::size_t k = 0; k < Patches.size(); ++k) {
    const PatchDownload& p = Patches[k];
    if (auto s = p.validate(); !s) return s;
    // A patch name may not equal the manifest, the full archive or any earlier patch, so every
    // file fetched into the work folder has its own name.
    bool unique = p.Name != ManifestName && p.Name != Full.Name;
    for (std::size_t j = 0; j < k && unique; ++j) unique = Patches[j].Name != p.Name;
    // Edges must go strictly forward and end no later than this release: with Release 8, an edge
    // from 6 to 8 passes, while one from 8 to 8 or from 0 to 3 fails.
    if (!unique || p.Base == 0 || p.Base >= p.Target || p.Target > Release || !validHash(p.BaseCatalog) ||
        !validHash(p.TargetCatalog)) {
      return failf("invalid patch edge");
    }
  }
  return {};
}

// ---- folders and files ----

std::string joinPath(const std::string& folder, std::string_view name) {
  // ("", "a") gives "a", ("c/", "a") gives "c/a", and ("c", "a") gives "c/a".
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

Result<TempFolder> TempFolder::make(const std::string& parent, std::string_view prefix) {
  // mkdtemp replaces the trailing six X's in the buffer, so tmpl ends up holding the created
  // folder's real path.
  std::string tmpl = joinPath(parent, std::string(prefix) + "XXXXXX");
  if (::mkdtemp(tmpl.data()) == nullptr) return fail(base::systemError("mkdtemp", tmpl, errno));
  return TempFolder(std::move(tmpl));
}

// With build 8 the prefix ends in "8-"; the dash keeps build 8's cleanup from matching the work
// folders of build 80.
std::string workFolderPrefix(std::uint64_t build) { return std::string(WorkPrefix) + std::to_string(build) + "-"; }

void removeStaleWorkFolders(const std::string& cache, std::uint64_t build) {
  const std::string prefix = workFolderPrefix(build);
  std::vector<stdfs::path> stale;
  std::error_code ec;
  // Listing errors end the scan quietly, because the cleanup is best effort; paths are collected
  // first so that nothing is removed while the iterator is live.
  for (stdfs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) stale.push_back(it->path());
  }
  for (const auto& path : stale) stdfs::remove_all(path, ec);  // a link goes, not what it points to
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    // The folder this object already owns is deleted before it takes over other's path; exchange
    // leaves other empty, so its remove() becomes a no-op.
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  stdfs::remove_all(path_, ec);
  path_.clear();
}

namespace {

// The path with redundant separators and dot elements removed, without a trailing slash.
std::string cleanPath(const std::string& path) {
  // The cleanup is purely lexical, with no links resolved: "c//a/./" and "c/a" both become "c/a",
  // "/" stays "/", and an empty result becomes ".".
  std::string s = stdfs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "." : s;
}

Error renameError(const std::string& from, const std::string& to, int err) {
  return Error(fmt::format("rename {} {}: {}", from, to, std::strerror(err)));
}

// Closes the descriptor when it goes out of scope unless closed before.
struct FD {
  int fd = -1;
  ~FD() {
    if (fd >= 0) ::close(fd);
  }
  Status close(const std::string& path) {
    // The descriptor is cleared before close, so the destructor never closes it a second time,
    // even when close fails.
    const int f = std::exchange(fd, -1);
    if (f >= 0 && ::close(f) != 0) return fail(base::systemError("close", path, errno));
    return {};
  }
};

}  // namespace

Status copyFile(const std::string& source, const std::string& dest) {
  FD in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(base::systemError("open", source, errno));
  // O_EXCL makes the copy fail when dest already exists, rather than overwrite it.
  FD out{::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (out.fd < 0) return fail(base::systemError("open", dest, errno));
  std::optional<Error> copyError;
  bool plain = false;  // copy_file_range is not available between these files
  while (!plain) {
    // With null offsets the kernel advances both file offsets, so a fallback after a partial copy
    // carries on from the right place; a return of 0 means end of input.
    const ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, std::size_t{1} << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between this pair of files, so the copy falls back
    // to read and write instead of failing.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      plain = true;
    } else {
      copyError = base::systemError("copy", dest, errno);
      break;
    }
  }
  if (plain) {
    std::vector<char> buffer(std::size_t{1} << 20);
    while (!copyError) {
      const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        copyError = base::systemError("read", source, errno);
        break;
      }
      // Short writes are retried from where they stopped; a write error breaks only this loop, and
      // the outer loop then stops on copyError.
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          copyError = base::systemError("write", dest, errno);
          break;
        }
        done += w;
      }
    }
  }
  // The output is closed before any error is reported; a copy error takes precedence over a close
  // error.
  auto closed = out.close(dest);
  if (copyError) return fail(*copyError);
  return closed;
}

Result<std::string> installDownloadedRelease(const std::string& source, const std::string& target,
                                             const std::string& work) {
  struct stat st {};
  bool moved = false;
  const std::string previous = joinPath(work, "previous");
  // lstat does not follow links, so an existing target, even a link, is moved aside to
  // work/previous rather than deleted.
  if (::lstat(target.c_str(), &st) == 0) {
    if (::rename(target.c_str(), previous.c_str()) != 0) return fail(renameError(target, previous, errno));
    moved = true;
  } else if (errno != ENOENT) {
    return fail(base::systemError("lstat", target, errno));
  }
  // The rename needs source, target and work on one file system; ensure and importRelease place
  // all three under the cache root.
  if (::rename(source.c_str(), target.c_str()) == 0) return target;
  const Error installError = renameError(source, target, errno);
  // When the install fails, the previous folder is moved back so the target is restored; if that
  // also fails, both errors are reported together.
  if (moved && ::rename(previous.c_str(), target.c_str()) != 0) {
    const Error rollback = renameError(previous, target, errno);
    return failf("install: {}; rollback: {}", installError.text(), rollback.text());
  }
  return fail(installError);
}

// ---- addresses ----

std::string escapePathSegment(std::string_view segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    // Unreserved characters and a few sub-delimiters pass through, while '/' is escaped, so a name
    // can never add a path level: "a/b c" becomes "a%2Fb%20c".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~' || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' ||
                      c == '@';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

namespace {

// The parts of an absolute address that the asset server's base address may have.
struct baseAddress {
  std::string scheme;
  std::string authority;  // userinfo@host:port as written
  std::string host;       // host name or address without port and brackets
  std::string path;
  bool user = false, query = false, fragment = false;
};

bool loopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

Result<baseAddress> parseBase(const std::string& url) {
  auto bad = [&](std::string_view why) { return failf("parse \"{}\": {}", url, why); };
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return bad("invalid control character in URL");
  }
  baseAddress a;
  std::string_view rest = url;
  // The fragment is cut off before the query, so a '?' that appears after a '#' never sets the
  // query flag.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    a.fragment = true;
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    a.query = true;
    rest = rest.substr(0, q);
  }
  // scheme: a letter followed by letters, digits, '+', '-' or '.', up to the first ':'.
  std::size_t k = 0;
  if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    while (k < rest.size() &&
           (std::isalnum(static_cast<unsigned char>(rest[k])) || rest[k] == '+' || rest[k] == '-' || rest[k] == '.')) {
      ++k;
    }
  }
  if (k > 0 && k < rest.size() && rest[k] == ':') {
    a.scheme = std::string(rest.substr(0, k));
    std::transform(a.scheme.begin(), a.scheme.end(), a.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    rest.remove_prefix(k + 1);
  } else if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
    return bad("first path segment in URL cannot contain colon");
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    a.authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    std::string_view host = a.authority;
    // The last '@' splits off the user information, so an '@' inside that part cannot move the
    // host.
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
      a.user = true;
      host = host.substr(at + 1);
    }
    std::string_view port;
    // A bracketed host "[::1]:8080" yields host "::1" and port ":8080"; any text after ']' must
    // start with ':'.
    if (host.starts_with('[')) {
      const std::size_t close = host.find(']');
      if (close == std::string_view::npos) return bad("missing ']' in host");
      port = host.substr(close + 1);
      host = host.substr(1, close - 1);
      if (!port.empty() && port[0] != ':') return bad("invalid port after host");
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      // An unbracketed host splits at its last colon; "h:" leaves the port ":" with no digits,
      // which passes the digit check below.
      port = host.substr(colon);
      host = host.substr(0, colon);
    }
    if (!port.empty()) {
      // substr(1) skips the colon, so only the digits after it are checked.
      for (char c : port.substr(1)) {
        if (c < '0' || c > '9') return bad(fmt::format("invalid port {} after host", base::quote(port)));
      }
    }
    for (unsigned char c : host) {
      if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' ||
          c == '}' || c == '/') {
        return bad("invalid character in host name");
      }
    }
    a.host = std::string(host);
  }
  a.path = std::string(rest);
  return a;
}

// The path with the bytes that may not stand in an address escaped (escapes kept).
std::string escapePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // '%' and '/' are not escaped, so existing escapes and path separators survive; spaces,
    // control bytes and bytes of 0x7f and above become %XX.
    const bool escape = c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
                        c == '`' || c == '{' || c == '|' || c == '}';
    if (escape) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

Result<std::string> downloadBase(const std::string& baseURL, std::uint64_t build) {
  auto a = parseBase(baseURL.empty() ? std::string(DefaultAssetBaseURL) : baseURL);
  if (!a) return fail(a.error());
  // HTTPS is always accepted, and plain HTTP only when the host is a loopback address; user
  // information, a query or a fragment is refused as well.
  const bool secure = a->scheme == "https" || (a->scheme == "http" && loopbackHost(a->host));
  if (a->host.empty() || a->user || a->query || a->fragment || !secure) {
    return failf("asset downloads require HTTPS (HTTP allowed only on loopback)");
  }
  std::string path = a->path;
  // A base path of "/rel/" or "/rel" with build 8 both give "/rel/8/", and an empty path gives
  // "/8/".
  if (path.ends_with('/')) path.pop_back();
  path += fmt::format("/{}/", build);
  return a->scheme + "://" + a->authority + escapePath(path);
}

// ---- fetch ----

std::size_t downloadProgress::Write(std::span<const std::uint8_t> block) {
  done += static_cast<std::int64_t>(block.size());
  const auto now = std::chrono::steady_clock::now();
  // Status goes out on the first block, then at most every 200 ms, plus once when done reaches
  // total, so the final figure is always shown.
  if (!last || now - *last > std::chrono::milliseconds(200) || done == total) {
    options->status(fmt::format("Downloading {} — {:.1f} / {:.1f} MiB", name, static_cast<double>(done) / 1048576.0,
                                static_cast<double>(total) / 1048576.0));
    last = now;
  }
  return block.size();
}

namespace {

// A SHA-256 in progress.
class Hasher {
 public:
  Hasher() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Hasher() { EVP_MD_CTX_free(ctx_); }
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void update(std::span<const std::uint8_t> b) { EVP_DigestUpdate(ctx_, b.data(), b.size()); }
  std::string hex() {
    Digest d{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, d.data(), &n);
    return base::hexLower(d);
  }

 private:
  EVP_MD_CTX* ctx_;
};

Status writeAll(int fd, std::span<const std::uint8_t> block, const std::string& path) {
  while (!block.empty()) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(base::systemError("write", path, errno));
    }
    block = block.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Status fetch(std::stop_token stop, HTTPClient& client, const std::string& base, const std::string& dest,
             const DownloadFile& file, const DownloadOptions& options) {
  options.status("Downloading " + file.Name);
  FD out;
  Hasher hash;
  downloadProgress progress{&options, file.Name, file.Size, 0, std::nullopt};
  // One byte beyond the expected size is accepted so that an oversized body is detected: with Size
  // 100, a 150-byte body writes 101 bytes, stops, and then fails the size check.
  const std::uint64_t limit = static_cast<std::uint64_t>(file.Size) + 1;  // size is checked positive
  std::uint64_t copied = 0;
  HTTPSink sink;
  // A Content-Length of -1 (unknown) is allowed; the file is created, with mode 0600 and O_EXCL,
  // only once the response is known good.
  sink.response = [&](long status, std::int64_t length) -> Status {
    if (status != 200) return failf("download {}: HTTP {}", file.Name, status);
    if (length >= 0 && length != file.Size) return failf("download size mismatch: {}", file.Name);
    out.fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out.fd < 0) return fail(base::systemError("open", dest, errno));
    return {};
  };
  sink.body = [&](std::span<const std::uint8_t> block) -> Result<bool> {
    // Each block is trimmed to the room left under limit, so nothing beyond limit is written,
    // hashed or counted.
    const std::uint64_t take = std::min<std::uint64_t>(block.size(), limit - copied);
    block = block.first(static_cast<std::size_t>(take));
    if (auto s = writeAll(out.fd, block, dest); !s) return fail(s.error());
    hash.update(block);
    progress.Write(block);
    copied += take;
    return copied < limit;
  };
  auto got = client.get(stop, base + escapePathSegment(file.Name), sink);
  // The file is closed before any result is checked; a transfer error takes precedence over a
  // close error.
  auto closed = out.close(dest);
  if (!got) return got;
  if (!closed) return closed;
  // The hash is finished only when the size matches, because || short-circuits.
  if (copied != static_cast<std::uint64_t>(file.Size) || hash.hex() != file.SHA256) {
    return failf("download checksum/size mismatch: {}", file.Name);
  }
  return {};
}

// ---- import ----

Result<std::string> importRelease(std::stop_token stop, const std::string& legacy, const std::string& target,
                                  const DownloadOptions& options) {
  std::vector<std::string> names;
  {
    auto rel = LoadRelease(legacy);
    if (!rel) return fail(rel.error());
    // Only the catalogue pack and the packs listed in the catalogue are copied, so any other files
    // in the legacy folder stay behind.
    names.emplace_back(CatalogPack);
    for (const PackInfo& p : rel->Catalog.Packs) names.push_back(p.Name);
  }  // closed here
  auto work = TempFolder::make(options.Cache, workFolderPrefix(options.Release));
  if (!work) return fail(work.error());
  const std::string imported = joinPath(work->path(), "imported");
  // The copy is built in a fresh subfolder of the work folder and verified before the rename, so a
  // failed import never touches target.
  if (::mkdir(imported.c_str(), 0755) != 0) return fail(base::systemError("mkdir", imported, errno));
  for (const std::string& name : names) {
    if (stop.stop_requested()) return fail(canceledError());
    if (auto s = copyFile(joinPath(legacy, name), joinPath(imported, name)); !s) return fail(s.error());
  }
  if (auto s = verifyExpected(imported, options.Release, ""); !s) return fail(s.error());
  if (stop.stop_requested()) return fail(canceledError());
  return installDownloadedRelease(imported, target, work->path());
}

// ---- the run ----

Result<Ensured> ensure(std::stop_token stop, const DownloadOptions& options) {
  if (options.Release == 0 || options.Cache.empty()) return failf("missing asset release/cache");
  if (auto s = base::fs::MakeFolders(options.Cache, 0755); !s) return fail(s.error());
  const std::string build = std::to_string(options.Release);
  // The lock is per build, in the cache root; when another client holds it, the run fails at once
  // instead of waiting.
  auto lock = downloadLock(joinPath(options.Cache, build + ".download.lock"));
  if (!lock) {
    if (lock.error().find<lockHeld>() == nullptr) return fail(Error::wrap("asset cache lock", lock.error()));
    return fail(Error::wrap("another client is updating assets; wait for it to finish, then retry", lock.error()));
  }
  // This runs only after the lock is taken, so any leftover work folder of this build belongs to
  // no running ensure in this process tree.
  removeStaleWorkFolders(options.Cache, options.Release);

  options.status("Checking artwork");
  const std::string target = joinPath(options.Cache, build);
  // A build above the int64 maximum is passed on as -1, because OpenInstalled takes a signed
  // build.
  const auto buildNumber = options.Release > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                               ? std::int64_t{-1}
                               : static_cast<std::int64_t>(options.Release);
  if (auto rel = OpenInstalled(target, buildNumber)) return Ensured{target, std::move(*rel)};
  if (stop.stop_requested()) return fail(canceledError());

  // The legacy cache is skipped when it names the same root as the cache, with "c/" and "c"
  // counting as the same; this comparison is lexical only.
  if (!options.LegacyCache.empty() && cleanPath(options.LegacyCache) != cleanPath(options.Cache)) {
    const std::string legacy = joinPath(options.LegacyCache, build);
    // A legacy copy that fails verification is ignored, and the run falls through to downloading.
    if (verifyExpected(legacy, options.Release, "")) {
      options.status("Copying existing artwork to the user data folder");
      auto installed = importRelease(stop, legacy, target, options);
      if (!installed) return fail(installed.error());
      // No release is handed back here, so EnsureOpen opens the imported folder itself.
      return Ensured{*installed, std::nullopt};
    }
  }

  auto base = downloadBase(options.BaseURL, options.Release);
  if (!base) return fail(base.error());
  HTTPClient client(RunTimeout);
  options.status("Checking asset downloads");

  std::string body;
  HTTPSink sink;
  sink.response = [](long status, std::int64_t) -> Status {
    if (status != 200) return failf("asset manifest: HTTP {}", status);
    return {};
  };
  sink.body = [&](std::span<const std::uint8_t> block) -> Result<bool> {
    // The body keeps at most one byte over the limit: with a limit of 1000 it grows to 1001 and
    // then asks for no more, and the size check below fails.
    const std::size_t room = MaxManifestSize + 1 - body.size();
    const std::size_t take = std::min(room, block.size());
    body.append(reinterpret_cast<const char*>(block.data()), take);
    return body.size() <= MaxManifestSize;
  };
  if (auto s = client.get(stop, *base + std::string(ManifestName), sink, ManifestTimeout); !s) return fail(s.error());
  if (body.size() > MaxManifestSize) return failf("asset manifest too large");
  auto manifest = readDownloadManifest(body);
  if (!manifest) return fail(manifest.error());
  if (auto s = manifest->Validate(); !s) return fail(s.error());
  // A manifest for another build is refused even when it is valid.
  if (manifest->Release != options.Release) {
    return failf("asset manifest does not match client build {}", options.Release);
  }

  auto work = TempFolder::make(options.Cache, workFolderPrefix(options.Release));
  if (!work) return fail(work.error());

  std::string fresh;
  std::optional<Release> loaded;  // the new release when unpacking loaded it already
  std::vector<std::string> more;
  if (!options.LegacyCache.empty()) more.push_back(options.LegacyCache);
  // Patch bases are searched for both in the cache and in the legacy cache, when one is set.
  const PatchChain chain = patchRoute(options.Cache, more, *manifest);
  if (!chain.edges.empty()) {
    auto patched = applyDownloads(stop, client, *base, work->path(), chain.start, chain.edges, options);
    if (patched) {
      fresh = *patched;
    } else {
      // A failed patch chain is not fatal: unless the run was cancelled, it falls back to the full
      // archive.
      if (stop.stop_requested()) return fail(canceledError());
      options.status("Patch unavailable; downloading complete artwork");
    }
  }
  if (fresh.empty()) {
    const std::string archive = joinPath(work->path(), FullArchiveName);
    if (auto s = fetch(stop, client, *base, archive, manifest->Full, options); !s) return fail(s.error());
    options.status("Unpacking artwork");
    fresh = joinPath(work->path(), "full");
    auto unpacked = unpackRelease(archive, fresh);
    if (!unpacked) return fail(unpacked.error());
    // unpackRelease returns the release already loaded, so the step below does not load it a
    // second time.
    loaded = std::move(*unpacked);
  }

  // The verified release stays open and is handed on, so that it is not loaded again.
  options.status("Verifying artwork");
  if (!loaded) {
    auto rel = LoadRelease(fresh);
    if (!rel) return fail(rel.error());
    loaded = std::move(*rel);
  }
  // The catalogue hash must equal the manifest's, whether the release came from patches or from
  // the full archive.
  if (auto s = expectRelease(*loaded, options.Release, manifest->CatalogSHA256); !s) return fail(s.error());
  if (stop.stop_requested()) return fail(canceledError());
  auto installed = installDownloadedRelease(fresh, target, work->path());
  if (!installed) return fail(installed.error());
  movedFolder(*loaded, *installed);
  return Ensured{*installed, std::move(loaded)};
}

Result<Release> EnsureOpen(std::stop_token stop, DownloadOptions options) {
  auto ensured = ensure(stop, options);
  if (!ensured) return fail(ensured.error());
  // The same mapping to -1 as in ensure is applied to builds above the int64 maximum.
  const auto build = options.Release > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::int64_t{-1}
                         : static_cast<std::int64_t>(options.Release);
  Release rel;
  if (ensured->release) {
    // Opened at once, or verified in full before it was installed (which covers the
    // documents' verification of OpenInstalled).
    rel = std::move(*ensured->release);
    // A release handed on by ensure is still checked against the build number.
    if (auto s = expectBuild(rel, build); !s) return fail(s.error());
  } else {
    auto opened = OpenInstalled(ensured->path, build);
    if (!opened) return fail(opened.error());
    rel = std::move(*opened);
  }
  // A cancellation that arrives after opening closes the release, so none is returned open along
  // with the error.
  if (stop.stop_requested()) {
    rel.Close();
    return fail(canceledError());
  }
  return rel;
}

}  // namespace assetpack
