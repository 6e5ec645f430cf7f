// The full release archive: a ZIP of catalog.pak and the packs it lists, nothing else.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <set>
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

}  // namespace

Status unpack(const std::string& archive, const std::string& dest) {
  Archive a;
  int code = 0;
  a.z = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (a.z == nullptr) return failf("open archive {}: {}", archive, zipErrorText(code));
  const zip_int64_t count = zip_get_num_entries(a.z, 0);
  if (count < 1 || count > static_cast<zip_int64_t>(MaxArchiveFiles)) return failf("invalid asset archive file count");
  if (::mkdir(dest.c_str(), 0755) != 0) return fail(base::systemError("mkdir", dest, errno));

  std::set<std::string> names;
  std::uint64_t total = 0;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    const char* rawName = zip_get_name(a.z, index, ZIP_FL_ENC_RAW);
    if (rawName == nullptr || zip_stat_index(a.z, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      return failf("invalid asset archive entry");
    }
    const std::string name = rawName;
    const std::uint64_t size = st.size;
    if (!packName(name) || names.contains(name) || !regularEntry(a.z, index, name) || size > MaxArchiveSize ||
        total + size > MaxArchiveSize) {
      return failf("invalid asset archive entry");
    }
    names.insert(name);
    total += size;

    const std::string path = joinPath(dest, name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(base::systemError("open", path, errno));
    zip_file_t* f = zip_fopen_index(a.z, index, 0);
    std::optional<base::Error> copyError;
    std::uint64_t copied = 0;
    const std::uint64_t limit = size + 1;
    if (f == nullptr) {
      copyError = base::errorf("open {} in archive: {}", name, zip_strerror(a.z));
    }
    while (!copyError && copied < limit) {
      const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), limit - copied);
      const zip_int64_t n = zip_fread(f, buffer.data(), want);
      if (n < 0) {
        copyError = base::errorf("read {} in archive: {}", name, zip_file_strerror(f));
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
      if (zerr != 0 && !closeError) closeError = base::errorf("close {} in archive: {}", name, zipErrorText(zerr));
    }
    if (copyError) return fail(*copyError);
    if (closeError) return fail(*closeError);
    if (copied != size) return failf("archive length mismatch");
  }
  if (!names.contains(std::string(CatalogPack))) return failf("archive has no catalog");

  auto rel = LoadRelease(dest);
  if (!rel) return fail(rel.error());
  if (rel->Readers.size() != names.size()) return failf("archive includes unlisted packs");
  return {};
}

}  // namespace assetpack
