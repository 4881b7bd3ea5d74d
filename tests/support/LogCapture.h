// LogCapture.h — a test sink that keeps the lines logged at or below a level while it lives.
#pragma once

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit_test {

/// Registers itself for its lifetime and keeps every whole line logged at `maxLevel`
/// or more severe (critical by default: the out-of-memory report). Lives on the stack:
/// its handle does not count, so the table never deletes it.
class LogCapture : public msgkit::LogLineCallback {
 public:
  explicit LogCapture(int32_t maxLevel = msgkit::kLogCritical) : maxLevel_(maxLevel), ref_(this, false) {
    EXPECT_EQ(msgkit::RegisterLogCallback(ref_), 0);
  }
  ~LogCapture() override { (void)msgkit::UnregisterLogCallback(ref_); }
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    if (level <= maxLevel_) lines.emplace_back(line);
  }
  std::vector<std::string> lines;

 private:
  int32_t maxLevel_;
  msgkit::LogCallbackRef ref_;
};

/// Disarms an injected allocation failure however the test ends.
struct FailureGuard {
  explicit FailureGuard(uint32_t countdown) { msgkit::SetAllocationFailureCountdown(countdown); }
  ~FailureGuard() { msgkit::SetAllocationFailureCountdown(0); }
};

}  // namespace msgkit_test
