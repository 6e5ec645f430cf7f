#pragma once
// The asset cache's per-build lock: one byte of the lock file held exclusively, so that
// two clients never repair the same build at once. The lock is tied to the open file
// (an open-file-description lock), so a second attempt conflicts whether it comes from
// another process or from this one.

#include <string>

#include "internal/base/error.h"

namespace assetpack {

// A held lock; unlocking releases the byte and closes the file. Move-only.
class DownloadLock {
 public:
  DownloadLock() = default;
  explicit DownloadLock(int fd) : fd_(fd) {}
  DownloadLock(DownloadLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DownloadLock& operator=(DownloadLock&& other) noexcept;
  DownloadLock(const DownloadLock&) = delete;
  DownloadLock& operator=(const DownloadLock&) = delete;
  ~DownloadLock() { unlock(); }

  // Releases the lock; safe to call twice.
  void unlock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Marks the failure of a lock that another holder has: the only failure that means another
// client is at work. Any other (the path is a folder, a link loop, a read-only cache) is a
// problem of the cache itself.
class lockHeld : public base::ErrorDetail {};

// Opens or creates the lock file (owner read and write only) and locks its first byte
// without waiting: a lock held elsewhere fails at once, with `lockHeld`.
base::Result<DownloadLock> downloadLock(const std::string& path);

}  // namespace assetpack
