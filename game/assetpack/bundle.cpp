// The full release archive: a ZIP of catalog.pak and the packs it lists, nothing else.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "game/assetpack/install.h"
#include "game/assetpack/internal.h"

namespace assetpack {
namespace {

using base::fail;
using base::failf;

// An open archive, closed (without changes) when it goes.
struct Archive {
  zip_t* z = nullptr;
  ~Archive() {
    if (z != nullptr) zip_discard(z);
  }
};

std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// Whether the archive file is a plain file by its recorded mode: no folder, link, device,
// pipe, socket or other special file.
bool regularEntry(zip_t* z, zip_uint64_t index, std::string_view name) {
  if (name.ends_with('/')) return false;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
  switch (opsys) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_OS_X: {
      const zip_uint32_t type = (attributes >> 16) & 0170000;
      return type == 0 || type == 0100000;
    }
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      return (attributes & 0x10) == 0;  // the MS-DOS folder attribute
    default:
      return true;
  }
}

// Opening an archive or one of its files converts MS-DOS times with the C library's time
// zone state, which is not safe to do on several threads at once: the extracting threads
// take turns for those opens (the reading runs freely).
std::mutex libzipOpening;

// One archive file that passed the listing's checks, to be extracted.
struct member {
  zip_uint64_t index = 0;
  std::string name;
  std::uint64_t size = 0;
};

// Open handles of one archive for the extracting threads (a handle serves one thread at a
// time), opened as they are first needed.
class archiveHandles {
 public:
  explicit archiveHandles(std::string path) : path_(std::move(path)) {}
  ~archiveHandles() {
    for (zip_t* z : free_) zip_discard(z);
  }
  archiveHandles(const archiveHandles&) = delete;
  archiveHandles& operator=(const archiveHandles&) = delete;

  Result<zip_t*> take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        zip_t* z = free_.back();
        free_.pop_back();
        return z;
      }
    }
    int code = 0;
    zip_t* z = nullptr;
    {
      std::lock_guard opening(libzipOpening);
      z = zip_open(path_.c_str(), ZIP_RDONLY, &code);
    }
    if (z == nullptr) return failf("open archive {}: {}", path_, zipErrorText(code));
    return z;
  }
  void give(zip_t* z) {
    std::lock_guard lock(mutex_);
    free_.push_back(z);
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::vector<zip_t*> free_;
};

// Copies one archive file's decompressed bytes (the archive reader checks them) to a new
// file of its name in dest, through a limit of its declared size + 1; a copy error, then a
// close error, then a length other than the declared one fails.
Status extract(zip_t* z, const member& m, const std::string& dest, std::span<std::uint8_t> buffer) {
  const std::string path = joinPath(dest, m.name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(base::systemError("open", path, errno));
  zip_file_t* f = nullptr;
  {
    std::lock_guard opening(libzipOpening);
    f = zip_fopen_index(z, m.index, 0);
  }
  std::optional<base::Error> copyError;
  std::uint64_t copied = 0;
  const std::uint64_t limit = m.size + 1;
  if (f == nullptr) copyError = base::errorf("open {} in archive: {}", m.name, zip_strerror(z));
  while (!copyError && copied < limit) {
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), limit - copied);
    const zip_int64_t n = zip_fread(f, buffer.data(), want);
    if (n < 0) {
      copyError = base::errorf("read {} in archive: {}", m.name, zip_file_strerror(f));
      break;
    }
    if (n == 0) break;
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        copyError = base::systemError("write", path, errno);
        break;
      }
      done += w;
    }
    copied += static_cast<std::uint64_t>(n);
  }
  std::optional<base::Error> closeError;
  if (::close(fd) != 0) closeError = base::systemError("close", path, errno);
  if (f != nullptr) {
    const int zerr = zip_fclose(f);
    if (zerr != 0 && !closeError) closeError = base::errorf("close {} in archive: {}", m.name, zipErrorText(zerr));
  }
  if (copyError) return fail(*copyError);
  if (closeError) return fail(*closeError);
  if (copied != m.size) return failf("archive length mismatch");
  return {};
}

}  // namespace

Result<Release> unpackRelease(const std::string& archive, const std::string& dest) {
  Archive a;
  int code = 0;
  a.z = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (a.z == nullptr) return failf("open archive {}: {}", archive, zipErrorText(code));
  const zip_int64_t count = zip_get_num_entries(a.z, 0);
  if (count < 1 || count > static_cast<zip_int64_t>(MaxArchiveFiles)) return failf("invalid asset archive file count");
  if (::mkdir(dest.c_str(), 0755) != 0) return fail(base::systemError("mkdir", dest, errno));

  // The listing's checks in archive order; the files before the first that fails them are
  // extracted on every core, and the first failure in archive order is reported.
  std::set<std::string> names;
  std::vector<member> members;
  std::uint64_t total = 0;
  bool listingFailed = false;
  for (zip_int64_t i = 0; i < count && !listingFailed; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    const char* rawName = zip_get_name(a.z, index, ZIP_FL_ENC_RAW);
    if (rawName == nullptr || zip_stat_index(a.z, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      listingFailed = true;
      break;
    }
    std::string name = rawName;
    const std::uint64_t size = st.size;
    if (!packName(name) || names.contains(name) || !regularEntry(a.z, index, name) || size > MaxArchiveSize ||
        total + size > MaxArchiveSize) {
      listingFailed = true;
      break;
    }
    names.insert(name);
    total += size;
    members.push_back({index, std::move(name), size});
  }

  archiveHandles handles(archive);
  std::vector<Status> extracted(members.size());
  std::vector<std::uint64_t> sizes(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) sizes[k] = members[k].size;
  const std::size_t failed = firstFailure(largestFirst(sizes), members.size(), [&](std::size_t k) {
    auto z = handles.take();
    if (!z) {
      extracted[k] = fail(z.error());
      return false;
    }
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    extracted[k] = extract(*z, members[k], dest, buffer);
    handles.give(*z);
    return extracted[k].has_value();
  });
  if (failed < members.size()) return fail(extracted[failed].error());
  if (listingFailed) return failf("invalid asset archive entry");
  if (!names.contains(std::string(CatalogPack))) return failf("archive has no catalog");

  auto rel = LoadRelease(dest);
  if (!rel) return fail(rel.error());
  if (rel->Readers.size() != names.size()) return failf("archive includes unlisted packs");
  return rel;
}

Status unpack(const std::string& archive, const std::string& dest) {
  auto rel = unpackRelease(archive, dest);
  if (!rel) return fail(rel.error());
  return {};  // the release closes here
}

}  // namespace assetpack
