// SharedMemoryArea.cpp — a named block of memory that processes of one machine share under one lock.
#include "msgkit/system/SharedMemoryArea.h"

#include "msgkit/system/TimeUtility.h"
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <limits.h>

namespace msgkit {

int32_t SharedMemoryArea::Open(const char* name, uint32_t size, bool stayLocked, uint64_t maxWaitMicros) {
  Close();
  char generated[32];
  if (name == nullptr || name[0] == '\0') {
    // An unnamed area is named after the run time divided by 1000: 5250999 gives "5250". Even the
    // largest 64-bit value fits the buffer.
    snprintf(generated, sizeof(generated), "%" PRIu64, CurrentRunTimeMicros() / 1000);
    name = generated;
  }
  // The name becomes a file name: one that could leave the private folder is refused.
  if (!platform::IsPlainFileName(name)) {
    errno = EINVAL;
    return -1;
  }
  char folder[PATH_MAX];
  if (platform::PrivateUserFolder(folder, sizeof(folder)) != 0) return -1;

  String path(folder);
  if (path.AppendChar('/') != 0 || path.AppendChars(name) != 0 || path.AppendChars("__file") != 0 ||
      areaName_.AssignChars(name) != 0) {
    Close();
    errno = ENOMEM;
    return -1;
  }
  // Without a size there must already be a file: never leave an empty one behind.
  bool created = false;
  if (file_.OpenLocked(path.Cstr(), size != 0, &created, maxWaitMicros) != 0) {
    // Close may change errno, so the cause of the failure is kept across it.
    const int saved = errno;
    Close();
    errno = saved;
    return -1;
  }
  // Recorded before the mapping is tried, so that Close on the failure path also gives the lock
  // back.
  locked_ = true;
  lockedReadOnly_ = false;
  createdHere_ = created;

  uint64_t bytes = size;
  // Size 0 means taking the length of the existing file; a failed query becomes 0, which the next
  // check refuses.
  if (size == 0 && file_.FileSize(&bytes) != 0) bytes = 0;
  if (bytes == 0 || bytes > UINT32_MAX || file_.Map(static_cast<size_t>(bytes)) != 0) {
    const int saved = (bytes == 0 || bytes > UINT32_MAX) ? EINVAL : errno;
    Close();
    errno = saved;
    return -1;
  }
  areaSize_ = static_cast<uint32_t>(bytes);
  filePath_.SwapContents(path);
  if (!stayLocked) Unlock();
  return 0;
}

int32_t SharedMemoryArea::Lock(bool readOnly) {
  if (locked_) {
    errno = EDEADLK;
    return -1;
  }
  locked_ = true;
  // The mode is only remembered for later checks; the same file lock is taken either way.
  lockedReadOnly_ = readOnly;
  if (file_.Lock() != 0) {
    locked_ = false;
    lockedReadOnly_ = false;
    return -1;
  }
  return 0;
}

int32_t SharedMemoryArea::TryLock(bool readOnly) {
  if (locked_) {
    errno = EDEADLK;
    return -1;
  }
  if (file_.TryLock() != 0) return -1;
  locked_ = true;
  lockedReadOnly_ = readOnly;
  return 0;
}

void SharedMemoryArea::Unlock() {
  if (!locked_) return;
  file_.Unlock();
  locked_ = false;
  lockedReadOnly_ = false;
}

void SharedMemoryArea::Close() {
  Unlock();
  file_.Close();
  areaName_ = "";
  filePath_ = "";
  areaSize_ = 0;
  createdHere_ = false;
}

int32_t SharedMemoryArea::DeleteArea(uint64_t maxWaitMicros) {
  if (!file_.IsOpen()) {
    errno = EBADF;
    return -1;
  }
  // A read-only holder gives up its lock and waits for a new one, so another process may get in
  // between. If that wait fails, the area stays open but unlocked.
  if (IsLockedReadOnly()) Unlock();
  if (!locked_) {
    if (file_.LockWithin(maxWaitMicros) != 0) return -1;
    locked_ = true;
    lockedReadOnly_ = false;
  }
  const int32_t result = file_.RemoveLocked();
  const int saved = errno;
  // With the flag cleared, Close skips its unlock step. The area ends up closed even when the
  // removal failed, and the caller still sees the removal's errno.
  locked_ = false;
  Close();
  errno = saved;
  return result;
}

}  // namespace msgkit
