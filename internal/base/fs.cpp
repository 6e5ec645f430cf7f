/*
 * Reads files from disk and from an in-memory file tree. Disk reads open a descriptor and pass it
 * to readToEnd, which reads until end of file, a byte limit or an error and closes the descriptor
 * on every path. MemoryFS hands out memoryFile views that point into its stored contents; a folder
 * exists only as the root or as the path prefix of some file. ReadAll drains any File through a
 * growing buffer.
 */
#include "internal/base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "internal/base/text.h"

namespace base::fs {

namespace {

// Reads an open descriptor to its end and closes it. More than `limit` bytes stop the read
// with `tooLarge`; a failed read is the system call's error.
template <class TooLarge>
Result<std::string> readToEnd(int fd, const std::string& path, std::size_t limit, TooLarge tooLarge) {
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(systemError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Checked after appending, so a file of exactly limit bytes is returned and the read fails
    // only once more than limit bytes have arrived.
    if (out.size() > limit) {
      ::close(fd);
      return fail(tooLarge());
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

Result<std::string> ReadDiskFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  // out.size() cannot exceed max_size, so the too-large callback is never called and an empty
  // Error is enough.
  return readToEnd(fd, path, std::string().max_size(), [] { return Error(); });
}

Result<std::string> ReadRegularFile(const std::string& path, std::size_t limit) {
  // Opened without blocking, so that a FIFO is only looked at.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  // Refusals carry an UnreadableFile detail, which callers can find with Error::find through any
  // wrapping.
  auto refuse = [&](std::string_view why) {
    ::close(fd);
    return fail(Error(path + ": " + std::string(why), std::make_shared<const UnreadableFile>()));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(systemError("stat", path, err));
  }
  // The type is checked on the opened descriptor itself, so it is the type of the file actually
  // read.
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  return readToEnd(fd, path, limit, [&] {
    return Error(path + ": " + fmt::format("larger than {} bytes", limit), std::make_shared<const UnreadableFile>());
  });
}

Result<std::string> FS::ReadFile(std::string_view name) const {
  auto f = Open(name);
  if (!f) return fail(f.error());
  auto data = ReadAll(**f);
  (void)(*f)->Close();
  return data;
}

// Accepts "." alone, or slash-separated elements that are each non-empty and neither "." nor "..":
// "a/b" passes, while "/a", "a/", "a//b" and "./a" fail.
bool ValidPath(std::string_view name) {
  if (!validUTF8(name)) return false;
  if (name == ".") return true;
  while (true) {
    const std::size_t slash = name.find('/');
    const std::string_view elem = name.substr(0, slash);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

Error PathError(std::string_view op, std::string_view name, ErrorKind kind, std::string_view cause) {
  return Error(fmt::format("{} {}: {}", op, name, cause), kind);
}

Error NotExistError(std::string_view name) {
  return PathError("open", name, ErrorKind::NotExist, "file does not exist");
}

Error InvalidError(std::string_view name) {
  return PathError("open", name, ErrorKind::InvalidArgument, "invalid argument");
}

Error ClosedError() { return Error("file already closed", ErrorKind::InvalidArgument); }

Result<std::string> ReadAll(File& f) {
  std::string out;
  std::size_t chunk = 4096;
  // A known size makes the first chunk size+1 bytes, so the whole file fits in one read; reading
  // still goes on until a read returns 0.
  if (auto st = f.Stat(); st && !st->dir && st->size > 0) chunk = static_cast<std::size_t>(st->size) + 1;
  while (true) {
    const std::size_t have = out.size();
    out.resize(have + chunk);
    auto n = f.Read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()) + have, chunk));
    if (!n) return fail(n.error());
    out.resize(have + *n);
    if (*n == 0) return out;
    // Later chunks double from at least 4096 bytes up to 1 << 24: after a first chunk of 11 bytes,
    // the next is 8192, then 16384.
    chunk = std::min<std::size_t>(std::max<std::size_t>(chunk, 4096) * 2, 1 << 24);
  }
}

namespace {

// One open file of a MemoryFS: a view of its bytes.
class memoryFile : public File {
 public:
  memoryFile(std::string name, const std::string* data) : name_(std::move(name)), data_(data) {}
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    if (closed_) return fail(PathError("read", name_, ErrorKind::InvalidArgument, "file already closed"));
    if (data_ == nullptr) return fail(PathError("read", name_, ErrorKind::InvalidArgument, "is a directory"));
    // pos_ never passes the data size, so this cannot wrap; at the end n is 0, which ReadAll takes
    // as end of file.
    const std::size_t n = std::min(buf.size(), data_->size() - pos_);
    if (n > 0) std::memcpy(buf.data(), data_->data() + pos_, n);
    pos_ += n;
    return n;
  }
  Result<FileInfo> Stat() const override {
    FileInfo info;
    const std::size_t slash = name_.rfind('/');
    info.name = slash == std::string::npos ? name_ : name_.substr(slash + 1);
    info.size = data_ != nullptr ? static_cast<std::int64_t>(data_->size()) : 0;
    info.mode = data_ != nullptr ? 0444 : 0555;
    info.dir = data_ == nullptr;
    return info;
  }
  Status Close() override {
    if (closed_) return fail(PathError("close", name_, ErrorKind::InvalidArgument, "file already closed"));
    closed_ = true;
    return {};
  }

 private:
  std::string name_;
  const std::string* data_;  // null for a folder
  std::size_t pos_ = 0;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<File>> MemoryFS::Open(std::string_view name) const {
  if (!ValidPath(name)) return fail(NotExistError(name));
  if (auto it = files_.find(name); it != files_.end()) {
    return std::make_unique<memoryFile>(std::string(name), &it->second);
  }
  // A folder exists when it is the root or some file lies under it.
  if (name == ".") return std::make_unique<memoryFile>(".", nullptr);
  // lower_bound finds the first key not less than "name/"; since keys under that prefix sort
  // together from there, checking that one key decides whether the folder exists.
  const std::string prefix = std::string(name) + "/";
  if (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix)) {
    return std::make_unique<memoryFile>(std::string(name), nullptr);
  }
  return fail(NotExistError(name));
}

// The fast path returns a copy of the stored bytes; otherwise Open tells a missing path from a
// folder.
Result<std::string> MemoryFS::ReadFile(std::string_view name) const {
  if (ValidPath(name)) {
    if (auto it = files_.find(name); it != files_.end()) return it->second;
  }
  auto f = Open(name);
  if (!f) return fail(f.error());
  return fail(PathError("read", name, ErrorKind::InvalidArgument, "is a directory"));
}

// Creates missing parents first by recursing on parent_path; an existing folder is success and an
// existing non-folder fails with ENOTDIR.
Status MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return failf("mkdir: empty path");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(systemError("mkdir", path, ENOTDIR));
  }
  const std::filesystem::path p(path);
  const std::filesystem::path parent = p.parent_path();
  // parent != p stops the recursion at a root such as "/", whose parent is itself.
  if (!parent.empty() && parent != p) {
    if (auto s = MakeFolders(parent.string(), mode); !s) return s;
  }
  // EEXIST counts as success, since the folder may appear between the stat and this mkdir.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return fail(systemError("mkdir", path, errno));
  }
  return {};
}

}  // namespace base::fs
