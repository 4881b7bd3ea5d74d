// AllocationFailure.h — nothrow allocation with a test hook that makes allocations fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace msgkit {

namespace internal {
// Allocations left before the injected failure; 0 means no failure is armed.
// Per thread, so a test arming it never disturbs another thread's allocations.
inline thread_local uint32_t allocationFailureCountdown = 0;
}  // namespace internal

/// Test hook: the n-th allocation made through NewObject/NewArray on this thread
/// from now on fails (1 = the next one); 0 disarms. Production code never calls it.
inline void SetAllocationFailureCountdown(uint32_t n) { internal::allocationFailureCountdown = n; }

/// True when the armed failure is due now (and disarms it).
[[nodiscard]] inline bool ShouldFailAllocation() {
  uint32_t& left = internal::allocationFailureCountdown;
  if (left == 0) return false;
  return --left == 0;
}

/// `new (std::nothrow) T(args...)`, or null when memory runs out or a failure was injected.
template <class T, class... Args>
[[nodiscard]] T* NewObject(Args&&... args) {
  if (ShouldFailAllocation()) return nullptr;
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

/// `new (std::nothrow) T[count]` (value-initialised), or null on failure.
template <class T>
[[nodiscard]] T* NewArray(size_t count) {
  if (ShouldFailAllocation()) return nullptr;
  return new (std::nothrow) T[count]();
}

/// The same without zeroing the items, for a buffer that is written before it is read.
template <class T>
[[nodiscard]] T* NewUninitializedArray(size_t count) {
  if (ShouldFailAllocation()) return nullptr;
  return new (std::nothrow) T[count];
}

}  // namespace msgkit
