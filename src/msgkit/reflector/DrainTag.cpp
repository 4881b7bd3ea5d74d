// DrainTag.cpp — the counted token whose release answers a transceiver's drain request.
#include "msgkit/reflector/DrainTag.h"

#include "msgkit/reflector/ThreadSupervisorSession.h"
#include "msgkit/system/ProcessMutex.h"

namespace msgkit {

namespace internal {
ProcessMutex& DrainTagLock() {
  static ProcessMutex lock;
  return lock;
}
}  // namespace internal

DrainTag::~DrainTag() {
  ProcessMutex& lock = internal::DrainTagLock();
  if (lock.Acquire() != 0) return;  // cannot reach the supervisor safely: no reply
  ThreadSupervisorSession* owner = owner_;
  owner_ = nullptr;
  // Under the lock, so the supervisor cannot leave its server (and die) meanwhile.
  if (owner != nullptr) owner->DrainTagReleased(this);
  (void)lock.Release();  // nothing to undo
}

}  // namespace msgkit
