// SharedMemoryArea.h — a named block of memory that processes of one machine share under one lock.
#pragma once

#include "msgkit/util/String.h"
#include "platform/SharedMemoryFile.h"

#include <cstdint>

namespace msgkit {

/// A named area mapped by every process that opens the same name, with a machine-wide
/// lock held while the area is read or changed. The area is the file "<name>__file" in
/// the user's private folder (mode 0600, never reached through a symlink); the lock is an
/// flock on that file, so a holder that dies releases it. Contents outlive the processes
/// until `DeleteArea`. One thread uses one object; failures return -1 with errno set and
/// log nothing (callers name the area in their own message).
class SharedMemoryArea {
 public:
  SharedMemoryArea() = default;
  ~SharedMemoryArea() { Close(); }
  SharedMemoryArea(const SharedMemoryArea&) = delete;
  SharedMemoryArea& operator=(const SharedMemoryArea&) = delete;

  /// Opens (creating when needed) the area `name` of `size` bytes; a null or empty name
  /// becomes the millisecond clock in decimal, and a size of 0 takes the size of the
  /// existing backing file (failing when there is none). Returns locked read-write when
  /// `stayLocked`, so a creator (`IsCreatedHere`) can set the contents up before others
  /// see them. Names that are not a single file name ("", ".", "..", or with "/") are
  /// refused. Waits at most `maxWaitMicros` for the lock (-1 with ETIMEDOUT after that).
  /// -1 leaves the object closed.
  [[nodiscard]] int32_t Open(const char* name, uint32_t size, bool stayLocked,
                             uint64_t maxWaitMicros = platform::SharedMemoryFile::kWaitForever);

  /// Waits without time limit for the lock. A read-only lock excludes other processes
  /// just like a read-write one. -1 when already locked (locks are not counted) or when
  /// the wait fails (the object is then unlocked).
  [[nodiscard]] int32_t Lock(bool readOnly);
  /// As Lock, but never waits: -1 with EWOULDBLOCK when another holder has the lock.
  [[nodiscard]] int32_t TryLock(bool readOnly);
  /// Releases the lock when held.
  void Unlock();
  /// Unlocks, unmaps and closes; names emptied, size 0. Safe when closed.
  void Close();
  /// Takes the lock read-write, closes the area and removes its backing file. -1 when
  /// closed, when the lock cannot be had (the area stays open), or when another opener
  /// still uses the area (the file is kept, the object closed). Waits at most
  /// `maxWaitMicros` for the lock.
  [[nodiscard]] int32_t DeleteArea(uint64_t maxWaitMicros = platform::SharedMemoryFile::kWaitForever);

  [[nodiscard]] uint8_t* AreaPointer() const { return static_cast<uint8_t*>(file_.Data()); }
  [[nodiscard]] uint32_t AreaSize() const { return areaSize_; }
  /// True when this open found the backing file new: its contents are ours to set up.
  [[nodiscard]] bool IsCreatedHere() const { return createdHere_; }
  [[nodiscard]] bool IsLocked() const { return locked_; }
  [[nodiscard]] bool IsLockedReadOnly() const { return locked_ && lockedReadOnly_; }
  [[nodiscard]] const String& AreaName() const { return areaName_; }
  [[nodiscard]] const String& FilePath() const { return filePath_; }

 private:
  platform::SharedMemoryFile file_;
  String areaName_;
  String filePath_;
  uint32_t areaSize_ = 0;
  bool locked_ = false;
  bool lockedReadOnly_ = false;
  bool createdHere_ = false;
};

}  // namespace msgkit
