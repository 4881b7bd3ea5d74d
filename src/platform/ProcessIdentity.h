// ProcessIdentity.h — who a process id stands for, and signals sent only to the process recorded.
#pragma once

#include "platform/UniqueDescriptor.h"

#include <sys/types.h>

#include <cstdint>

namespace platform {

/// What tells one process apart from a later one that reuses its id: its start time
/// (clock ticks after boot) and the file it runs (device and inode of its executable).
/// All zero means unknown.
struct ProcessIdentity {
  uint64_t startTicks = 0;
  uint64_t executableDevice = 0;
  uint64_t executableInode = 0;

  [[nodiscard]] bool IsKnown() const { return startTicks != 0 && executableInode != 0; }
  [[nodiscard]] bool operator==(const ProcessIdentity& other) const {
    return startTicks == other.startTicks && executableDevice == other.executableDevice &&
           executableInode == other.executableInode;
  }
};

/// Reads the identity of process `pid` from /proc. -1 (errno) when the process does not
/// exist or its entries cannot be read (another user's executable, for instance).
[[nodiscard]] int32_t ReadProcessIdentity(pid_t pid, ProcessIdentity* outIdentity);

/// A process descriptor of `pid` (readable once the process ends, a target for
/// signals), or -1 with errno set where the kernel has none.
[[nodiscard]] int OpenProcessDescriptor(pid_t pid);

/// A handle on one process that is not necessarily our child (a Linux process
/// descriptor): once opened against a recorded identity, signals sent through it reach
/// that process or nobody, even if its id is reused meanwhile. Failures return -1 with
/// errno set and log nothing. One thread at a time.
class VerifiedProcess {
 public:
  VerifiedProcess() = default;

  /// Opens `pid` and checks that it is still the process `expected` describes.
  /// -1 with ESRCH when no such process runs, ESTALE when the id now belongs to another
  /// process (or `expected` is unknown), or the error that kept the check from running.
  [[nodiscard]] int32_t Open(pid_t pid, const ProcessIdentity& expected);
  /// Sends `signal` to the process opened. -1 (ESRCH) when it has ended.
  [[nodiscard]] int32_t Signal(int signal);
  /// Waits up to `timeoutMicros` for the process to end: 0 once ended, -1 (ETIMEDOUT)
  /// when it still runs.
  [[nodiscard]] int32_t WaitForEnd(uint64_t timeoutMicros);
  [[nodiscard]] bool IsOpen() const { return handle_.IsValid(); }

 private:
  UniqueDescriptor handle_;
  ProcessIdentity identity_;
  pid_t pid_ = 0;
};

}  // namespace platform
