/*
 * Holds the per-build lock as an owned descriptor: downloadLock opens the file and write-locks
 * byte 0 without waiting, and unlock, move-assignment and the destructor release that byte and
 * close the file.
 */
#include "game/assetpack/lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace assetpack {

DownloadLock& DownloadLock::operator=(DownloadLock&& other) noexcept {
  if (this != &other) {
    // The lock already held is released before taking over the other's descriptor, so it cannot
    // leak.
    unlock();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void DownloadLock::unlock() {
  if (fd_ < 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  (void)::fcntl(fd_, F_OFD_SETLK, &fl);
  ::close(fd_);
  fd_ = -1;
}

base::Result<DownloadLock> downloadLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail(base::systemError("open", path, errno));
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    const int err = errno;
    ::close(fd);
    const base::Error e = base::systemError("lock", path, err);
    // EAGAIN and EACCES are the conflict errors, so only they carry lockHeld.
    if (err == EAGAIN || err == EACCES) return base::fail(base::Error(e.text(), std::make_shared<const lockHeld>()));
    return base::fail(e);
  }
  return DownloadLock(fd);
}

}  // namespace assetpack
