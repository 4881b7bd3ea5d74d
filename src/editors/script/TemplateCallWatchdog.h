// TemplateCallWatchdog.h — stops a template call that runs past its time limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace msgkit {

/// A helper thread that raises TemplateTimeLimit (a BaseException, so "except Exception"
/// does not hold it) in the engine's thread when a template call runs past its limit, and
/// again every 100 ms while the call goes on. Owned by the
/// template engine; Start, Stop, Arm and Disarm on the engine's thread with the
/// interpreter's lock held. A call stopped this way fails like any raising call.
class TemplateCallWatchdog {
 public:
  TemplateCallWatchdog() = default;
  ~TemplateCallWatchdog() { Stop(); }
  TemplateCallWatchdog(const TemplateCallWatchdog&) = delete;
  TemplateCallWatchdog& operator=(const TemplateCallWatchdog&) = delete;

  void Start();
  /// Ends the helper; lets go of the interpreter's lock while it finishes.
  void Stop();
  /// The outermost call begins: it may run `limitMicros` from now.
  void Arm(uint64_t limitMicros);
  /// The call ended: true when it was stopped (an unraised stop is withdrawn).
  [[nodiscard]] bool Disarm();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stopping_ = false;
  bool armed_ = false;
  bool fired_ = false;
  uint64_t generation_ = 0;
  uint64_t deadlineMicros_ = 0;
  // When the helper's current wait ends: 0 while it runs, UINT64_MAX while it waits unarmed.
  uint64_t sleepUntilMicros_ = 0;
  unsigned long engineThread_ = 0;
  void* stopException_ = nullptr;  // the PyObject* of TemplateTimeLimit
};

}  // namespace msgkit
