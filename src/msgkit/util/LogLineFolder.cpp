// LogLineFolder.cpp — folds a run of log lines from one call site into a count.
#include "msgkit/util/LogLineFolder.h"

#include "msgkit/util/Log.h"
#include "platform/MonotonicClock.h"

namespace msgkit {

bool LogLineFolder::Admit(int32_t level) {
  uint64_t report = 0;
  bool admit = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t now = platform::MonotonicMicros();
    if (!started_ || now - windowStartMicros_ >= windowMicros_) {
      report = folded_;
      started_ = true;
      windowStartMicros_ = now;
      shown_ = 0;
      folded_ = 0;
    }
    if (shown_ < shownPerWindow_) {
      ++shown_;
      admit = true;
    } else {
      ++folded_;
    }
  }
  // Written outside the lock: a sink may log again.
  if (report > 0) (void)WriteLogLine(level, "... and %llu more: %s\n", static_cast<unsigned long long>(report), what_);
  return admit;
}

}  // namespace msgkit
