// ProcessMutex.h — the in-process recursive mutex and the process-wide global lock.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace msgkit {

/// A recursive mutex for threads of one process: the holder may acquire it again, and
/// every acquire needs its own release. A mutex made while the process runs
/// single-threaded is disabled: acquire and release then succeed without locking.
/// Failures come back as -1 from `Acquire`/`Release`; nothing is logged (logging itself
/// runs under the global lock).
class ProcessMutex {
 public:
  ProcessMutex();
  ProcessMutex(const ProcessMutex&) = delete;
  ProcessMutex& operator=(const ProcessMutex&) = delete;
  ~ProcessMutex();

  /// Waits without time-out. 0, or -1 when the wait fails. A disabled mutex, or one
  /// whose creation failed, returns 0 at once.
  [[nodiscard]] int32_t Acquire();
  /// 0; -1 when enabled but the mutex could not be created or the release fails.
  [[nodiscard]] int32_t Release();

  /// False when made in single-threaded mode (or disabled by `Disable`).
  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  /// Closes the mutex and turns locking off for good. Only while nobody holds it.
  void Disable();

 private:
  bool enabled_ = false;
  bool created_ = false;
  pthread_mutex_t mutex_;
};

/// The process-wide recursive lock that guards logging, the list of object pools and
/// other process-wide tables. Null before the first set-up object and after the last.
[[nodiscard]] ProcessMutex* GlobalMutex();

/// True when the outermost set-up object asked for single-threaded mode.
[[nodiscard]] bool IsSingleThreadedMode();

namespace internal {
// Written only by ThreadSetupSystem, on the main thread before other threads start.
void SetGlobalMutex(ProcessMutex* mutex);
void SetSingleThreadedMode(bool singleThreaded);
}  // namespace internal

}  // namespace msgkit
