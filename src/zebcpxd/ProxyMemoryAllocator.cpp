// ProxyMemoryAllocator.cpp — allocator links that pass every question on to a slave, and a plain byte limit.
#include "zebcpxd/ProxyMemoryAllocator.h"

namespace msgkit {

int32_t ProxyMemoryAllocator::AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) {
  return slave_ ? slave_->AboutToAllocate(usedBytes, requestBytes) : 0;
}

void ProxyMemoryAllocator::AboutToFree(uint32_t usedBytes, uint32_t freeBytes) {
  if (slave_) slave_->AboutToFree(usedBytes, freeBytes);
}

void ProxyMemoryAllocator::AllocationFailed(uint32_t usedBytes, uint32_t requestBytes) {
  if (slave_) slave_->AllocationFailed(usedBytes, requestBytes);
}

void ProxyMemoryAllocator::MarkAllocationFailed(bool failed) {
  SetAllocationHasFailed(failed);
  if (slave_) slave_->MarkAllocationFailed(failed);
}

uint32_t ProxyMemoryAllocator::GetMaxNumBytes() const { return slave_ ? slave_->GetMaxNumBytes() : kNoMemoryLimit; }

uint32_t ProxyMemoryAllocator::GetNumAvailableBytes(uint32_t usedBytes) const {
  return slave_ ? slave_->GetNumAvailableBytes(usedBytes) : kNoMemoryLimit;
}

int32_t UsageLimitProxyMemoryAllocator::AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) {
  if (requestBytes > limitBytes_ || uint64_t{usedBytes} + requestBytes > limitBytes_) return -1;
  return ProxyMemoryAllocator::AboutToAllocate(usedBytes, requestBytes);
}

uint32_t UsageLimitProxyMemoryAllocator::GetMaxNumBytes() const {
  const uint32_t slaveLimit = ProxyMemoryAllocator::GetMaxNumBytes();
  return limitBytes_ < slaveLimit ? limitBytes_ : slaveLimit;
}

uint32_t UsageLimitProxyMemoryAllocator::GetNumAvailableBytes(uint32_t usedBytes) const {
  const uint32_t own = usedBytes < limitBytes_ ? limitBytes_ - usedBytes : 0;
  const uint32_t slaveAvailable = ProxyMemoryAllocator::GetNumAvailableBytes(usedBytes);
  return own < slaveAvailable ? own : slaveAvailable;
}

}  // namespace msgkit
