#include "game/assetpack/release.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "game/assetpack/internal.h"
#include "game/assetpack/metadata.h"
#include "internal/base/json.h"

namespace assetpack {
namespace {

using base::fail;
using base::failf;
namespace json = base::json;

std::string join(const std::string& folder, std::string_view name) {
  return (std::filesystem::path(folder) / std::filesystem::path(name)).string();
}

bool reservedStem(std::string_view stem) {
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt"))) {
    return stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

}  // namespace

// ---- catalogue ----

// One element of the catalogue's pack list (found by argument-dependent lookup from the
// JSON layer's list reader).
Status readValue(const json::Value& v, PackInfo& out, std::string_view where) {
  if (v.isNull()) return {};
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("name", out.Name).field("sha256", out.SHA256).field("size", out.Size);
  return r.finish();
}

Result<Catalog> readCatalog(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  Catalog c;
  json::ObjectReader r(*doc, json::Mode::Lenient, "Catalog");
  r.field("release", c.Release).field("packs", c.Packs).field("assets", c.Assets);
  if (auto s = r.finish(); !s) return fail(s.error());
  return c;
}

// ---- name, digest and file rules ----

bool packName(std::string_view name) {
  if (!validID(name) || name.find('/') != std::string_view::npos || !name.ends_with(".pak")) return false;
  const std::string_view stem = name.substr(0, name.size() - 4);
  if (stem.empty()) return false;
  for (char c : stem) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return !reservedStem(stem);
}

bool validHash(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Status regular(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(base::systemError("lstat", path, errno));
  if (!S_ISREG(st.st_mode)) return failf("not a regular file: {}", path);
  return {};
}

void raiseOpenFileLimit() {
  // A release keeps up to 1,025 packs open for the whole run, more than the common soft
  // limit of 1,024 descriptors.
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  rlim_t target = lim.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : lim.rlim_max;
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < target) {
    lim.rlim_cur = target;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// ---- loading ----

namespace {

// The catalogue's own rules for one listed pack: name, digest text and least size.
bool listedPackValid(const PackInfo& pack) {
  return packName(pack.Name) && pack.Name != CatalogPack && validHash(pack.SHA256) && pack.Size >= HeaderSize;
}

// The file checks of one listed pack, in their order: a regular file, its whole digest and
// length as listed, then opened. The pack is hashed and opened through one descriptor, so
// the file that is opened is the file whose digest was checked.
Result<Reader> checkedPack(const std::string& folder, const PackInfo& pack, std::span<std::uint8_t> buffer) {
  const std::string path = join(folder, pack.Name);
  if (auto s = regular(path); !s) return fail(s.error());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(base::systemError("open", path, errno));
  auto digest = hashFile(fd, path, buffer);
  if (!digest || digest->hex != pack.SHA256 || digest->size != static_cast<std::uint64_t>(pack.Size)) {
    ::close(fd);
    if (!digest) return fail(digest.error());
    return failf("pack checksum mismatch: {}", pack.Name);
  }
  return openFile(fd, path);
}

}  // namespace

Result<Release> LoadRelease(const std::string& folder) {
  raiseOpenFileLimit();
  Release rel;  // closes whatever it holds when a check fails

  const std::string catalogPath = join(folder, CatalogPack);
  if (auto s = regular(catalogPath); !s) return fail(s.error());
  auto catalogReader = Open(catalogPath);
  if (!catalogReader) return fail(catalogReader.error());
  const Reader& catalog =
      *rel.Readers.emplace(std::string(CatalogPack), std::make_unique<Reader>(std::move(*catalogReader))).first->second;

  const Entry* doc = catalog.Find(CatalogEntry);
  if (doc == nullptr || doc->Kind != KindMetadata || doc->RawSize > MaxMetadataSize) {
    return failf("invalid catalog metadata");
  }
  auto text = catalog.Decode(CatalogEntry);
  if (!text) return fail(text.error());
  auto cat = readCatalog(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!cat) return fail(cat.error());
  rel.Catalog = std::move(*cat);
  if (rel.Catalog.Release != catalog.Release() || rel.Catalog.Packs.size() > MaxPacks ||
      rel.Catalog.Assets.size() > MaxAssets) {
    return failf("invalid catalog release/counts");
  }

  auto catalogHash = FileHash(catalogPath);
  if (!catalogHash) return fail(catalogHash.error());
  rel.CatalogHash = catalogHash->hex;

  // The packs are hashed and opened on every core; the checks then run in list order over
  // the outcomes, so the first failing pack in the list is the one reported. Packs from the
  // first that fails the listing's own rules on are never read.
  const std::vector<PackInfo>& packs = rel.Catalog.Packs;
  std::size_t listed = 0;
  {
    std::unordered_set<std::string_view> names{CatalogPack};
    while (listed < packs.size() && listedPackValid(packs[listed]) && names.insert(packs[listed].Name).second) ++listed;
  }
  std::vector<std::optional<Result<Reader>>> opened(listed);
  std::vector<std::uint64_t> sizes(listed);
  for (std::size_t k = 0; k < listed; ++k) sizes[k] = static_cast<std::uint64_t>(packs[k].Size);
  firstFailure(largestFirst(sizes), listed, [&](std::size_t k) {
    Bytes buffer(HashBufferSize);
    opened[k] = checkedPack(folder, packs[k], buffer);
    return opened[k]->has_value();
  });

  for (std::size_t k = 0; k < packs.size(); ++k) {
    const PackInfo& pack = packs[k];
    if (!listedPackValid(pack)) return failf("invalid catalog pack {}", pack.Name);
    if (rel.Readers.contains(pack.Name)) return failf("duplicate pack {}", pack.Name);
    Result<Reader>& reader = *opened[k];
    if (!reader) return fail(reader.error());
    const Reader& r = *rel.Readers.emplace(pack.Name, std::make_unique<Reader>(std::move(*reader))).first->second;
    if (r.Release() != catalog.Release()) return failf("mixed release: {}", pack.Name);
  }

  std::unordered_set<std::string_view> seen;
  std::size_t met = 0;
  for (const auto& [packFile, reader] : rel.Readers) {
    for (const Entry& e : reader->Entries()) {
      if (packFile == CatalogPack && e.Name == CatalogEntry) continue;
      auto listed = rel.Catalog.Assets.find(e.Name);
      if (!seen.insert(e.Name).second || listed == rel.Catalog.Assets.end() || listed->second != packFile) {
        return failf("catalog asset mismatch: {}", e.Name);
      }
      ++met;
    }
  }
  if (rel.Catalog.Assets.size() != met) return failf("catalog has missing asset references");
  return rel;
}

Result<Release> OpenInstalled(const std::string& folder, std::int64_t build) {
  auto rel = LoadRelease(folder);
  if (!rel) return rel;
  if (auto s = expectBuild(*rel, build); !s) return fail(s.error());
  if (auto s = rel->VerifyMetadata(); !s) return fail(s.error());
  return rel;
}

Status expectBuild(const Release& rel, std::int64_t build) {
  const std::uint64_t installed = rel.Catalog.Release;
  if (build < 0 || installed != static_cast<std::uint64_t>(build)) {
    return failf(
        "asset release mismatch: installed build {}; client build {}. Assets must match the client build exactly",
        installed, build);
  }
  return {};
}

Status expectRelease(const Release& rel, std::uint64_t release, const std::string& catalogHash) {
  if (rel.Catalog.Release != release || (!catalogHash.empty() && rel.CatalogHash != catalogHash)) {
    return failf("asset release/catalog mismatch");
  }
  return rel.Verify();
}

Status verifyExpected(const std::string& folder, std::uint64_t release, const std::string& catalogHash) {
  auto rel = LoadRelease(folder);
  if (!rel) return fail(rel.error());
  return expectRelease(*rel, release, catalogHash);  // the release closes when it goes out of scope
}

void movedFolder(Release& rel, const std::string& folder) {
  for (auto& [name, reader] : rel.Readers) reader->path_ = join(folder, name);
}

// ---- verification ----

namespace {

// Bytes of decoded entries held at once by the verifying threads: a thread waits for room
// unless nothing else is held, so that a release of huge entries verifies one at a time.
class memoryBudget {
 public:
  explicit memoryBudget(std::uint64_t limit) : limit_(limit) {}
  void take(std::uint64_t n) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return held_ == 0 || held_ + n <= limit_; });
    held_ += n;
  }
  void give(std::uint64_t n) {
    {
      std::lock_guard lock(mutex_);
      held_ -= n;
    }
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::uint64_t limit_;
  std::uint64_t held_ = 0;
};

constexpr std::uint64_t kVerifyBudget = std::uint64_t{1} << 30;

}  // namespace

Status Release::verify(bool full) const {
  // The walk fixes the order of the checks: the running total of JSON bytes first, then each
  // entry decoded and, for JSON, its syntax. The decoding runs on every core; the first
  // failure in walk order is the one reported.
  struct job {
    const Reader* reader;
    const Entry* entry;
  };
  std::vector<job> jobs;
  std::uint64_t metadata = 0;
  bool overLimit = false;
  for (const auto& [packFile, reader] : Readers) {
    for (const Entry& e : reader->Entries()) {
      if (e.Kind == KindMetadata) {
        metadata += e.RawSize;  // each at most 32 MiB: no overflow over 65,536 entries per pack
        if (metadata > MaxMetadataSize) overLimit = true;
      } else if (!full) {
        continue;
      }
      if (overLimit) break;
      jobs.push_back({reader.get(), &e});
    }
    if (overLimit) break;
  }

  std::vector<std::optional<base::Error>> errors(jobs.size());
  std::vector<std::string> texts(jobs.size());
  std::vector<std::uint64_t> sizes(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) sizes[k] = jobs[k].entry->StoredSize + jobs[k].entry->RawSize;
  memoryBudget budget(kVerifyBudget);
  const std::size_t failed = firstFailure(largestFirst(sizes), jobs.size(), [&](std::size_t k) {
    const Entry& e = *jobs[k].entry;
    budget.take(sizes[k]);
    {
      auto content = jobs[k].reader->Decode(e.Name);
      if (!content) {
        errors[k] = content.error();
      } else if (e.Kind == KindMetadata) {
        std::string text(reinterpret_cast<const char*>(content->data()), content->size());
        if (json::valid(text)) {
          texts[k] = std::move(text);
        } else {
          errors[k] = base::errorf("invalid JSON: {}", e.Name);
        }
      }
    }  // the decoded bytes go before their room is given back
    budget.give(sizes[k]);
    return !errors[k];
  });
  if (failed < jobs.size()) return fail(*errors[failed]);
  if (overLimit) return failf("release metadata exceeds limit");

  Documents documents;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].entry->Kind == KindMetadata) documents[jobs[k].entry->Name] = std::move(texts[k]);
  }
  return validateMetadata(*this, documents);
}

Status Release::Verify() const { return verify(true); }
Status Release::VerifyMetadata() const { return verify(false); }

void Release::Close() {
  for (auto& [name, reader] : Readers) {
    if (reader) (void)reader->Close();
  }
}

// ---- output folders ----

Status outputDirectory(const std::string& output, const std::function<Status(const std::string& staging)>& build) {
  namespace stdfs = std::filesystem;
  std::error_code ec;
  const stdfs::path absolute = stdfs::absolute(output, ec);
  if (ec) return failf("abs {}: {}", output, ec.message());
  const std::string out = absolute.lexically_normal().string();
  const stdfs::path parent = stdfs::path(out).parent_path();
  stdfs::create_directories(parent, ec);
  if (ec) return failf("mkdir {}: {}", parent.string(), ec.message());

  const std::string marker = out + ".lock";
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(base::systemError("open", marker, errno));
  ::close(fd);
  struct Cleanup {
    std::string marker, staging;
    ~Cleanup() {
      std::error_code ignored;
      if (!staging.empty()) stdfs::remove_all(staging, ignored);
      ::unlink(marker.c_str());
    }
  } cleanup{marker, {}};

  struct stat st {};
  if (::lstat(out.c_str(), &st) == 0) return failf("output already exists: {}", out);
  if (errno != ENOENT) return fail(base::systemError("lstat", out, errno));

  std::string staging = (parent / ".assetpack-stage-XXXXXX").string();
  if (::mkdtemp(staging.data()) == nullptr) return fail(base::systemError("mkdtemp", staging, errno));
  cleanup.staging = staging;
  if (auto s = build(staging); !s) return s;

  // The move never replaces a folder that appeared meanwhile (a plain rename would replace
  // an empty one).
  if (::lstat(out.c_str(), &st) == 0) return failf("output appeared while building: {}", out);
  int moved = ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL) moved = ::rename(staging.c_str(), out.c_str());  // no RENAME_NOREPLACE here
  if (moved != 0) {
    const int err = errno;
    if (err == EEXIST) return failf("output appeared while building: {}", out);
    return failf("rename {} {}: {}", staging, out, std::strerror(err));
  }
  cleanup.staging.clear();
  return {};
}

}  // namespace assetpack
