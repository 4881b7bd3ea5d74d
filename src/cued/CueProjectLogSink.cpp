// CueProjectLogSink.cpp — gathers the daemon's log lines for the project log.
#include "cued/CueProjectLogSink.h"

#include "msgkit/util/Log.h"

namespace msgkit {

void CueProjectLogSink::ReceiveLogLine(int64_t, int32_t level, const char* line) {
  // Debug and trace lines would flood the show log.
  if (level > kLogInfo || level < kLogCritical) return;
  if (suppressed_.load(std::memory_order_acquire)) return;
  OrvLogEntry entry(static_cast<uint8_t>(level), String(line), kCueLogSourceServer);
  if (entries_.AppendItem(entry) != 0) return;
  queued_.store(entries_.GetNumItems(), std::memory_order_release);
  // The pulse tree belongs to the loop thread: another thread may not touch it.
  if (wake_ != nullptr && std::this_thread::get_id() == loopThread_.load(std::memory_order_acquire)) wake_->MarkPulseTimeStale();
}

void CueProjectLogSink::TakeEntries(Queue<OrvLogEntry>& out) {
  out.RemoveAllItems();
  if (AcquireLogLock() != 0) return;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    if (out.AppendItem(entries_[i]) != 0) break;  // the rest is dropped with the queue
  }
  entries_.RemoveAllItems();
  queued_.store(0, std::memory_order_release);
  (void)ReleaseLogLock();
}

}  // namespace msgkit
