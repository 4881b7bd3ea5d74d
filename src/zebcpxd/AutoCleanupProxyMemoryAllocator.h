// AutoCleanupProxyMemoryAllocator.h — an allocator link that runs clean-up callbacks when memory runs out.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "zebcpxd/ProxyMemoryAllocator.h"

namespace msgkit {

/// Something to do when an allocation has failed (free caches, drop spares). Counted.
class OutOfMemoryCallback : public RefCountable {
 public:
  virtual void OnOutOfMemory() = 0;
};

using OutOfMemoryCallbackRef = Ref<OutOfMemoryCallback>;

/// Calls one plain function (when set) on running out of memory.
class FunctionOutOfMemoryCallback : public OutOfMemoryCallback {
 public:
  using Function = void (*)();
  explicit FunctionOutOfMemoryCallback(Function function) : function_(function) {}
  void OnOutOfMemory() override {
    if (function_ != nullptr) function_();
  }

 private:
  Function function_;
};

/// A link that, after passing a failed allocation on to its slave, calls its callbacks
/// in the order they were added, so the retry that follows may find memory. The
/// daemons give it one that empties every object pool. Callbacks run under the global
/// lock and may free memory (re-entering `msgkitFree`), never allocate.
class AutoCleanupProxyMemoryAllocator : public ProxyMemoryAllocator {
 public:
  explicit AutoCleanupProxyMemoryAllocator(const MemoryAllocatorRef& slave = MemoryAllocatorRef())
      : ProxyMemoryAllocator(slave) {}

  void AllocationFailed(uint32_t usedBytes, uint32_t requestBytes) override;

  /// The callbacks, for adding (AppendItem) before the allocator is installed.
  [[nodiscard]] Queue<OutOfMemoryCallbackRef>& GetCallbacks() { return callbacks_; }

 private:
  Queue<OutOfMemoryCallbackRef> callbacks_;
};

}  // namespace msgkit
