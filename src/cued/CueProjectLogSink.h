// CueProjectLogSink.h — gathers the daemon's log lines for the project log.
#pragma once

#include "db/OrvLogEntry.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/PulseNode.h"
#include "msgkit/util/Queue.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace msgkit {

/// Source id of log entries that the cue server writes itself.
constexpr int32_t kCueLogSourceServer = -3;

/// A log sink that turns every line of level 4 (info) or more severe into a queued log
/// entry (severity = level, source -3). It runs on whatever thread logs, under the global
/// log lock; the project session takes the entries on its loop thread (`TakeEntries`,
/// under the same lock). Lines logged while the session itself is appending entries are
/// dropped, so a failing append can never feed itself. A line that cannot be queued is
/// dropped silently: logging about the log would loop.
class CueProjectLogSink : public LogLineCallback {
 public:
  /// `wake` (may be null) is asked for a pulse when a line arrives on the loop thread;
  /// lines from other threads wait for the loop's next pass.
  explicit CueProjectLogSink(PulseNode* wake) : wake_(wake) {}
  /// Names the loop thread (the session attaches before its server's loop runs, so it
  /// learns the thread from its first pulse-time question).
  void SetLoopThread(std::thread::id loopThread) { loopThread_.store(loopThread, std::memory_order_release); }

  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override;

  /// Moves the queued entries into `out` (emptied first). Loop thread only.
  void TakeEntries(Queue<OrvLogEntry>& out);
  [[nodiscard]] bool HasEntries() const { return queued_.load(std::memory_order_acquire) > 0; }
  /// Drops lines while set (the session's own appends).
  void SetSuppressed(bool suppressed) { suppressed_.store(suppressed, std::memory_order_release); }
  /// Forgets the session before it goes away (loop thread, sink already unregistered).
  void Detach() { wake_ = nullptr; }

 private:
  PulseNode* wake_;
  std::atomic<std::thread::id> loopThread_{};
  Queue<OrvLogEntry> entries_;  // guarded by the global log lock
  std::atomic<uint32_t> queued_{0};
  std::atomic<bool> suppressed_{false};
};

using CueProjectLogSinkRef = Ref<CueProjectLogSink>;

}  // namespace msgkit
