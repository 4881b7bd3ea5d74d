// ExecutionCheckpoint.cpp — hook through which running code records where it is.
#include "msgkit/system/ExecutionCheckpoint.h"

#include <atomic>

namespace msgkit {

namespace {
std::atomic<ExecutionCheckpointRecorder> checkpointRecorder{nullptr};
constexpr uint32_t kCheckpointMark = 0x2E2E0000;
}  // namespace

void SetExecutionCheckpointRecorder(ExecutionCheckpointRecorder recorder) {
  checkpointRecorder.store(recorder, std::memory_order_release);
}

namespace internal {
void RecordExecutionCheckpoint(uint32_t line) {
  const ExecutionCheckpointRecorder recorder = checkpointRecorder.load(std::memory_order_acquire);
  if (recorder != nullptr) recorder(kCheckpointMark | (line & 0xFFFF));
}
}  // namespace internal

}  // namespace msgkit
