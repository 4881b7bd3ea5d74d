// SharedMemoryFile.cpp — RAII file descriptor, shared mapping and cross-process lock of one backing file.
#include "platform/SharedMemoryFile.h"

#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A path that keeps being removed under us is given up after this many opens.
constexpr int kMaxOpenAttempts = 100;
// flock() has no time-out: a bounded wait tries again at this pace.
constexpr uint64_t kLockRetryMicros = 1000;

// Sets an open-file-description lock on the whole file (F_OFD_*: owned by this open,
// not by the process, so two opens in one process see each other). Non-blocking.
int SetPresenceLock(int fd, short type) {
  struct flock lock;
  memset(&lock, 0, sizeof(lock));
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &lock);
}

}  // namespace

int32_t SharedMemoryFile::OpenOnce(const char* path, bool create) {
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
  const int fd = open(path, flags, 0600);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  if ((info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (SetPresenceLock(fd, F_RDLCK) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  fd_ = fd;
  return 0;
}

bool SharedMemoryFile::PathStillNamesThisFile() const {
  struct stat mine;
  struct stat named;
  if (fstat(fd_, &mine) != 0 || mine.st_nlink == 0) return false;
  if (lstat(path_, &named) != 0) return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

int32_t SharedMemoryFile::OpenLocked(const char* path, bool create, bool* outCreated, uint64_t maxWaitMicros) {
  Close();
  if (path == nullptr || strlen(path) >= sizeof(path_)) {
    errno = path == nullptr ? EINVAL : ENAMETOOLONG;
    return -1;
  }
  memcpy(path_, path, strlen(path) + 1);
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    if (OpenOnce(path, create) != 0) {
      path_[0] = '\0';
      return -1;
    }
    if (LockWithin(maxWaitMicros) != 0) {
      const int saved = errno;
      Close();
      errno = saved;
      return -1;
    }
    // A remover may have unlinked the file between our open and our lock; a lock on a
    // removed file would exclude nobody, so open whatever the path names now.
    if (PathStillNamesThisFile()) {
      uint64_t bytes = 0;
      if (FileSize(&bytes) != 0) {
        Close();
        return -1;
      }
      if (outCreated != nullptr) *outCreated = (bytes == 0);
      return 0;
    }
    Unlock();
    close(fd_);
    fd_ = -1;
  }
  path_[0] = '\0';
  errno = EAGAIN;
  return -1;
}

int32_t SharedMemoryFile::Lock() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (locked_) {
    errno = EDEADLK;
    return -1;
  }
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return -1;
  }
  locked_ = true;
  return 0;
}

int32_t SharedMemoryFile::LockWithin(uint64_t maxWaitMicros) {
  if (maxWaitMicros == kWaitForever) return Lock();
  const uint64_t start = MonotonicMicros();
  while (TryLock() != 0) {
    if (errno != EWOULDBLOCK) return -1;
    const uint64_t waited = MonotonicMicros() - start;
    if (waited >= maxWaitMicros) {
      errno = ETIMEDOUT;
      return -1;
    }
    const uint64_t pause = std::min(kLockRetryMicros, maxWaitMicros - waited);
    const timespec delay{0, static_cast<long>(pause * 1000)};
    (void)nanosleep(&delay, nullptr);  // woken early by a signal: just try again
  }
  return 0;
}

int32_t SharedMemoryFile::TryLock() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (locked_) {
    errno = EDEADLK;
    return -1;
  }
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return -1;
  }
  locked_ = true;
  return 0;
}

void SharedMemoryFile::Unlock() {
  if (!locked_) return;
  // LOCK_UN on a valid descriptor cannot fail in a way we could act on.
  (void)flock(fd_, LOCK_UN);
  locked_ = false;
}

int32_t SharedMemoryFile::FileSize(uint64_t* outBytes) const {
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0) {
    if (fd_ < 0) errno = EBADF;
    return -1;
  }
  *outBytes = static_cast<uint64_t>(info.st_size);
  return 0;
}

int32_t SharedMemoryFile::Map(size_t bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (bytes == 0 || data_ != nullptr) {
    errno = EINVAL;
    return -1;
  }
  uint64_t current = 0;
  if (FileSize(&current) != 0) return -1;
  if (current < bytes && ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return -1;
  void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) return -1;
  data_ = view;
  mappedBytes_ = bytes;
  return 0;
}

int32_t SharedMemoryFile::RemoveLocked() {
  if (fd_ < 0 || !locked_) {
    errno = fd_ < 0 ? EBADF : EPERM;
    return -1;
  }
  // Upgrading our shared presence lock succeeds only when no other open holds one.
  if (SetPresenceLock(fd_, F_WRLCK) != 0) {
    // Our presence goes before the lock does: another opener removing the file next, as
    // the last one out, must not see us still here.
    (void)SetPresenceLock(fd_, F_UNLCK);
    Close();
    errno = EBUSY;
    return -1;
  }
  const int result = unlink(path_);
  const int saved = errno;
  Close();
  errno = saved;
  return result == 0 ? 0 : -1;
}

void SharedMemoryFile::Close() {
  if (data_ != nullptr) {
    (void)munmap(data_, mappedBytes_);
    data_ = nullptr;
    mappedBytes_ = 0;
  }
  Unlock();
  if (fd_ >= 0) {
    // Closing the last descriptor of the open file drops both of its locks.
    (void)close(fd_);
    fd_ = -1;
  }
  path_[0] = '\0';
}

}  // namespace platform
