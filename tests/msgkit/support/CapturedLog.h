// CapturedLog.h — a log sink for tests that keeps every logged line while it is alive.
#pragma once

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"

#include <mutex>
#include <string>
#include <vector>

namespace msgkit {

/// Registers itself on construction and unregisters on destruction; lines are kept
/// whole (a line begun by WriteLogLine and finished by WriteLogText is one line).
class CapturedLog {
 public:
  CapturedLog() : sink_(NewObject<Sink>()) {
    if (sink_) (void)RegisterLogCallback(LogCallbackRef(sink_));
  }
  ~CapturedLog() {
    if (sink_) {
      sink_->FlushLog();
      (void)UnregisterLogCallback(LogCallbackRef(sink_));
    }
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> Lines() {
    (void)FlushLogSinks();
    std::lock_guard<std::mutex> lock(sink_->mutex);
    return sink_->lines;
  }
  /// True when some line contains `text`.
  bool Contains(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  struct Sink : LogLineCallback {
    void ReceiveLogLine(int64_t, int32_t, const char* line) override {
      std::lock_guard<std::mutex> lock(mutex);
      lines.emplace_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  Ref<Sink> sink_;
};

}  // namespace msgkit
