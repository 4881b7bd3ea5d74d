// SetupSystem.cpp — nesting of the set-up objects and the hand-over of the global lock.
#include "msgkit/system/SetupSystem.h"

#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {
// Changed without a lock: set-up objects are made and destroyed on the main thread
// before other threads start and after they end.
int32_t networkNestingCount = 0;
int32_t threadNestingCount = 0;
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

CompleteSetupSystem::CompleteSetupSystem(bool singleThreadedOnly) : thread_(singleThreadedOnly) {}

CompleteSetupSystem::~CompleteSetupSystem() { FlushAllObjectPools(); }

}  // namespace msgkit
