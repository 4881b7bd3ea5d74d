// SharedMemoryFile.h — RAII file descriptor, shared mapping and cross-process lock of one backing file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// One open backing file of a named shared-memory area: the descriptor, an exclusive
/// flock() that serves as the area's machine-wide lock, and a MAP_SHARED view. Because
/// the lock belongs to the open file, the kernel drops it when the holder dies. Every
/// open also holds a shared "presence" lock on the file, so RemoveLocked() can tell
/// whether another opener still uses it. One thread uses one object; failures return
/// -1 with errno set and leave the object as it was (Open* failures leave it closed).
class SharedMemoryFile {
 public:
  /// A lock wait without a time limit.
  static constexpr uint64_t kWaitForever = UINT64_MAX;

  SharedMemoryFile() = default;
  ~SharedMemoryFile() { Close(); }
  SharedMemoryFile(const SharedMemoryFile&) = delete;
  SharedMemoryFile& operator=(const SharedMemoryFile&) = delete;

  /// Opens `path` read-write without following a symlink (creating it with mode 0600 when
  /// `create`), and returns holding the lock. Refuses anything but a regular file owned
  /// by this user. When another opener removes the file meanwhile, opens again, so the
  /// lock held is always that of the file the path names. *outCreated is true when the
  /// file is empty: nobody has given it a size yet, so its contents are ours to set up.
  /// Waits at most `maxWaitMicros` for the lock (-1, ETIMEDOUT, the object closed).
  [[nodiscard]] int32_t OpenLocked(const char* path, bool create, bool* outCreated,
                                   uint64_t maxWaitMicros = kWaitForever);

  /// Waits without time limit for the lock (EINTR is retried). -1 when already held here.
  [[nodiscard]] int32_t Lock();
  /// Waits at most `maxWaitMicros` for the lock: -1 with ETIMEDOUT when another holder
  /// keeps it that long (a stopped process keeps it for as long as it is stopped).
  [[nodiscard]] int32_t LockWithin(uint64_t maxWaitMicros);
  /// Takes the lock only when nobody holds it; -1 with EWOULDBLOCK otherwise.
  [[nodiscard]] int32_t TryLock();
  /// Releases the lock when held here.
  void Unlock();

  /// The current size of the file in bytes.
  [[nodiscard]] int32_t FileSize(uint64_t* outBytes) const;
  /// Grows the file to at least `bytes` (never shrinks it: other users may map more) and
  /// maps the first `bytes` shared, read-write. -1 (EINVAL) for 0 bytes or when mapped.
  [[nodiscard]] int32_t Map(size_t bytes);

  /// Removes the file while holding the lock, then closes. Refused (-1, EBUSY) while any
  /// other opener still has the file open; the file is then kept and this object closed.
  [[nodiscard]] int32_t RemoveLocked();

  /// Unmaps, unlocks and closes. Safe to call when closed.
  void Close();

  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  [[nodiscard]] bool IsLocked() const { return locked_; }
  [[nodiscard]] void* Data() const { return data_; }
  [[nodiscard]] size_t MappedBytes() const { return mappedBytes_; }

 private:
  [[nodiscard]] int32_t OpenOnce(const char* path, bool create);
  [[nodiscard]] bool PathStillNamesThisFile() const;

  int fd_ = -1;
  bool locked_ = false;
  void* data_ = nullptr;
  size_t mappedBytes_ = 0;
  char path_[4096] = {};
};

}  // namespace platform
