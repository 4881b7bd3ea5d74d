// AutoCleanupProxyMemoryAllocator.cpp — an allocator link that runs clean-up callbacks when memory runs out.
#include "zebcpxd/AutoCleanupProxyMemoryAllocator.h"

namespace msgkit {

void AutoCleanupProxyMemoryAllocator::AllocationFailed(uint32_t usedBytes, uint32_t requestBytes) {
  ProxyMemoryAllocator::AllocationFailed(usedBytes, requestBytes);
  for (uint32_t i = 0; i < callbacks_.GetNumItems(); ++i) {
    const OutOfMemoryCallbackRef callback = callbacks_[i];
    if (callback) callback->OnOutOfMemory();
  }
}

}  // namespace msgkit
