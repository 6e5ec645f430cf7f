#pragma once
// Read-only file systems: what every loader reads artwork, sounds, documents and area files
// through, whether they come from an asset release, from a tree compiled into the program or
// from a test's memory.
//
// Names are slash-separated relative paths (`ValidPath`). `FS::Open` gives a `File` to read,
// query and close; `FS::ReadFile` reads a whole file in one call. A file that holds a decoded
// picture also offers `ImageFile` (its header and the picture itself, no format decoding).
// A missing file is an error of kind `ErrorKind::NotExist`; callers test the kind, not the
// text. Folder listing is not offered.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/image.h"

namespace base::fs {

// The status of one file.
struct FileInfo {
  std::string name;        // the last element of the path
  std::int64_t size = 0;   // bytes
  std::uint32_t mode = 0;  // permission bits
  bool dir = false;
};

// One open file; one thread at a time.
class File {
 public:
  virtual ~File() = default;
  // Reads up to buf.size() bytes at the current position; 0 at the end of the file.
  virtual Result<std::size_t> Read(std::span<std::uint8_t> buf) = 0;
  virtual Result<FileInfo> Stat() const = 0;
  virtual Status Close() = 0;
};

// The header of a picture: its colour model and size.
struct ImageConfig {
  Model model = Model::NRGBA;
  int width = 0, height = 0;
};

// A file that already holds a decoded picture.
class ImageFile : public File {
 public:
  virtual Result<ImageConfig> Config() const = 0;
  virtual Result<std::unique_ptr<base::Image>> Image() = 0;
};

// A read-only file system.
class FS {
 public:
  virtual ~FS() = default;
  virtual Result<std::unique_ptr<File>> Open(std::string_view name) const = 0;
  // The whole file; the default opens, reads to the end and closes.
  virtual Result<std::string> ReadFile(std::string_view name) const;
};

// True for a slash-separated relative path: valid UTF-8, no empty, "." or ".." element, no
// leading or trailing slash; the single name "." (the root) is valid.
bool ValidPath(std::string_view name);

// "op name: cause" with the kind of the cause: the path errors of every file system.
Error PathError(std::string_view op, std::string_view name, ErrorKind kind, std::string_view cause);
// "open name: file does not exist" (NotExist) and "open name: invalid argument" (InvalidArgument).
Error NotExistError(std::string_view name);
Error InvalidError(std::string_view name);
// "file already closed" (InvalidArgument).
Error ClosedError();

// Reads the rest of a file.
Result<std::string> ReadAll(File& f);

// Reads a whole file of the operating system's file system by path; errors are the system
// call's ("open PATH: reason", of kind NotExist for a missing file).
Result<std::string> ReadDiskFile(const std::string& path);

// A file that the bounded reader refuses: not a regular file, or larger than its limit.
class UnreadableFile : public ErrorDetail {};

// Reads a file that someone else may have put in place (a configuration or theme file):
// only a regular file of at most `limit` bytes. A FIFO, which would block, a device such
// as /dev/zero, which never ends, a folder or a larger file fails without blocking, with
// "PATH: not a regular file" or "PATH: larger than N bytes" and the detail `UnreadableFile`.
// Other errors are the system call's, as for ReadDiskFile.
Result<std::string> ReadRegularFile(const std::string& path, std::size_t limit);

// A read-only tree over a map of file name to bytes: the compiled-in folders and test trees.
// "." and every folder that holds a file exist as folders; every other name, invalid names
// included, does not exist.
class MemoryFS : public FS {
 public:
  MemoryFS() = default;
  explicit MemoryFS(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  Result<std::unique_ptr<File>> Open(std::string_view name) const override;
  Result<std::string> ReadFile(std::string_view name) const override;
  const std::map<std::string, std::string, std::less<>>& files() const { return files_; }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// Makes a folder of the operating system's file system and its missing parents, each with
// the permission bits given (before the umask). A folder already there is success; a file
// in the way fails with "mkdir PATH: Not a directory", an empty path with "mkdir: empty
// path".
Status MakeFolders(const std::string& path, unsigned mode);

}  // namespace base::fs
