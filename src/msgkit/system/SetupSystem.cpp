// SetupSystem.cpp — nesting of the set-up objects and the hand-over of the global lock.
#include "msgkit/system/SetupSystem.h"

#include "msgkit/util/ObjectPool.h"

#include <malloc.h>

#include <mutex>

namespace msgkit {

namespace {
// Changed without a lock: set-up objects are made and destroyed on the main thread
// before other threads start and after they end.
int32_t networkNestingCount = 0;
int32_t threadNestingCount = 0;

// glibc gives the top of the heap back to the kernel whenever more than the trim
// threshold (128 KiB, raised by each large free) is free there. Loading a 5 MB message
// (its read buffer, then a thousand strings) shrank and regrew the heap on every load,
// and most of the time went to page faults: 69 ms of CPU against 0.6 ms with these
// fixed values. Blocks below 16 MiB come from the heap, larger ones are mapped and leave
// at once when freed; at most 32 MiB stays free at the heap's top for reuse.
constexpr int kMmapThresholdBytes = 16 << 20;
constexpr int kTrimThresholdBytes = 32 << 20;

void TuneHeapOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    (void)mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
  });
}
}  // namespace

NetworkSetupSystem::NetworkSetupSystem() { ++networkNestingCount; }

NetworkSetupSystem::~NetworkSetupSystem() { --networkNestingCount; }

int32_t NetworkSetupNestingCount() { return networkNestingCount; }

ThreadSetupSystem::ThreadSetupSystem(bool singleThreadedOnly) {
  if (threadNestingCount++ != 0) return;
  internal::SetSingleThreadedMode(singleThreadedOnly);
  // The member mutex was made before the mode was known; in single-threaded mode the
  // global lock must be a disabled mutex, not a missing one, so logging still runs.
  if (singleThreadedOnly) mutex_.Disable();
  internal::SetGlobalMutex(&mutex_);
}

ThreadSetupSystem::~ThreadSetupSystem() {
  if (--threadNestingCount == 0) internal::SetGlobalMutex(nullptr);
}

CompleteSetupSystem::CompleteSetupSystem(bool singleThreadedOnly) : thread_(singleThreadedOnly) { TuneHeapOnce(); }

CompleteSetupSystem::~CompleteSetupSystem() { FlushAllObjectPools(); }

}  // namespace msgkit
