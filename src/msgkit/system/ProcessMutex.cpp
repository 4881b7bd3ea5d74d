// ProcessMutex.cpp — recursive pthread mutex and the process-wide global-lock pointer.
#include "msgkit/system/ProcessMutex.h"

namespace msgkit {

namespace {
// Constant-initialised, so they are valid even for code that runs before main.
ProcessMutex* globalMutex = nullptr;
bool singleThreadedMode = false;
}  // namespace

ProcessMutex::ProcessMutex() {
  // The mode is read only here, so a mutex keeps the state it was built with when the mode is set
  // later.
  if (singleThreadedMode) return;
  enabled_ = true;
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return;
  // The type has to be in the attributes before the mutex is initialised; with a default mutex, a
  // holder that acquires again could wait for itself forever.
  if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
      pthread_mutex_init(&mutex_, &attributes) == 0) {
    // Set only after both calls succeed, so the destructor never destroys an uninitialised mutex.
    created_ = true;
  }
  pthread_mutexattr_destroy(&attributes);
}

ProcessMutex::~ProcessMutex() {
  if (created_) pthread_mutex_destroy(&mutex_);
}

int32_t ProcessMutex::Acquire() {
  if (!enabled_ || !created_) return 0;
  return pthread_mutex_lock(&mutex_) == 0 ? 0 : -1;
}

int32_t ProcessMutex::Release() {
  if (!enabled_) return 0;
  if (!created_) return -1;
  return pthread_mutex_unlock(&mutex_) == 0 ? 0 : -1;
}

void ProcessMutex::Disable() {
  if (created_) pthread_mutex_destroy(&mutex_);
  // Clearing this keeps the destructor from destroying the mutex a second time.
  created_ = false;
  enabled_ = false;
}

ProcessMutex* GlobalMutex() { return globalMutex; }

bool IsSingleThreadedMode() { return singleThreadedMode; }

namespace internal {
void SetGlobalMutex(ProcessMutex* mutex) { globalMutex = mutex; }
void SetSingleThreadedMode(bool singleThreaded) { singleThreadedMode = singleThreaded; }
}  // namespace internal

}  // namespace msgkit
