// MemoryAllocator.cpp — the process-wide counter of accounted heap bytes.
#include "msgkit/reflector/MemoryAllocator.h"

#include <atomic>

namespace msgkit {

namespace {
std::atomic<uint64_t> accountedBytes{0};
}  // namespace

uint32_t GetAccountedMemoryBytes() {
  const uint64_t bytes = accountedBytes.load(std::memory_order_relaxed);
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

void AdjustAccountedMemoryBytes(int64_t deltaBytes) {
  if (deltaBytes >= 0) {
    accountedBytes.fetch_add(static_cast<uint64_t>(deltaBytes), std::memory_order_relaxed);
    return;
  }
  // Never wrap below 0, even if a free is reported that was never counted.
  const uint64_t drop = static_cast<uint64_t>(-(deltaBytes + 1)) + 1;
  uint64_t current = accountedBytes.load(std::memory_order_relaxed);
  while (!accountedBytes.compare_exchange_weak(current, current > drop ? current - drop : 0,
                                               std::memory_order_relaxed)) {
  }
}

}  // namespace msgkit
