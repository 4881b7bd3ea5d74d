// MemoryAccounting.cpp — the server program's counted heap: msgkitAlloc, msgkitFree, msgkitRealloc and the global allocator.
#include "zebcpxd/MemoryAccounting.h"

#include "msgkit/system/ProcessMutex.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace msgkit {

namespace {

// The counted reference keeps the allocator alive; the plain pointer lets the hot path
// see "no allocator" without touching the reference count.
// Never destroyed: allocations and frees may run after static destructors have begun.
MemoryAllocatorRef& GlobalAllocatorRef() {
  alignas(MemoryAllocatorRef) static unsigned char storage[sizeof(MemoryAllocatorRef)];
  static MemoryAllocatorRef* const ref = ::new (static_cast<void*>(storage)) MemoryAllocatorRef();
  return *ref;
}
std::atomic<CountedMemoryAllocator*> globalAllocator{nullptr};

// The global lock for the time of one call; a missing lock (no set-up object) counts as
// held, since nothing else can run then.
class GlobalLock {
 public:
  GlobalLock() : mutex_(GlobalMutex()) { held_ = (mutex_ == nullptr || mutex_->Acquire() == 0); }
  ~GlobalLock() {
    if (held_ && mutex_ != nullptr) (void)mutex_->Release();  // held by this thread: cannot fail
  }
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;
  [[nodiscard]] bool IsHeld() const { return held_; }

 private:
  ProcessMutex* mutex_;
  bool held_ = false;
};

uint8_t* BlockStart(void* user) { return static_cast<uint8_t*>(user) - kAccountedBlockHeaderBytes; }
void* UserPointer(void* block) { return static_cast<uint8_t*>(block) + kAccountedBlockHeaderBytes; }
size_t ReadInternalSize(const uint8_t* block) {
  size_t size;
  memcpy(&size, block, sizeof(size));
  return size;
}
void WriteInternalSize(uint8_t* block, size_t size) { memcpy(block, &size, sizeof(size)); }

uint32_t AsAllocatorBytes(size_t bytes) { return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes); }

void* AllocatePlain(size_t internalSize) {
  uint8_t* block = static_cast<uint8_t*>(malloc(internalSize));
  if (block == nullptr) return nullptr;
  WriteInternalSize(block, internalSize);
  AdjustAccountedMemoryBytes(static_cast<int64_t>(internalSize));
  return UserPointer(block);
}

}  // namespace

void SetGlobalMemoryAllocator(const MemoryAllocatorRef& allocator) {
  GlobalLock lock;
  // Keep the old one alive until it is no longer reachable through the plain pointer.
  const MemoryAllocatorRef previous = GlobalAllocatorRef();
  globalAllocator.store(allocator.GetItem(), std::memory_order_release);
  GlobalAllocatorRef() = allocator;
}

MemoryAllocatorRef GetGlobalMemoryAllocator() {
  GlobalLock lock;
  return GlobalAllocatorRef();
}

uint32_t GetProcessAllocatedBytes() { return GetAccountedMemoryBytes(); }

void* msgkitAlloc(size_t userBytes, bool retryOnFailure) {
  if (userBytes > kMaxAccountedUserBytes) return nullptr;
  const size_t internalSize = userBytes + kAccountedBlockHeaderBytes;
  if (globalAllocator.load(std::memory_order_acquire) == nullptr) return AllocatePlain(internalSize);

  GlobalLock lock;
  if (!lock.IsHeld()) {
    printf("Error, msgkitAlloc() couldn't lock the global msgkit lock!\n");
    return nullptr;
  }
  CountedMemoryAllocator* allocator = globalAllocator.load(std::memory_order_acquire);
  if (allocator == nullptr) return AllocatePlain(internalSize);  // removed meanwhile

  const uint32_t request = AsAllocatorBytes(internalSize);
  if (allocator->AboutToAllocate(GetProcessAllocatedBytes(), request) == 0) {
    void* user = AllocatePlain(internalSize);
    if (user != nullptr) return user;
    // The heap said no after all: give the reservation back.
    allocator->AboutToFree(GetProcessAllocatedBytes() + request, request);
  }
  printf("msgkitAlloc:  allocation failure (tried to allocate %lu internal bytes / %lu user bytes)\n",
         static_cast<unsigned long>(internalSize), static_cast<unsigned long>(userBytes));
  fflush(stdout);
  allocator->AllocationFailed(GetProcessAllocatedBytes(), request);
  if (!retryOnFailure) return nullptr;
  void* again = msgkitAlloc(userBytes, false);
  if (again == nullptr) allocator->MarkAllocationFailed(true);
  return again;
}

void msgkitFree(void* user) {
  if (user == nullptr) return;
  uint8_t* block = BlockStart(user);
  const size_t internalSize = ReadInternalSize(block);
  if (globalAllocator.load(std::memory_order_acquire) == nullptr) {
    AdjustAccountedMemoryBytes(-static_cast<int64_t>(internalSize));
    free(block);
    return;
  }
  GlobalLock lock;
  if (!lock.IsHeld()) {
    // Freeing without the lock could race the allocator: leaking is the lesser harm.
    printf("Error, msgkitFree() couldn't lock the global msgkit lock!!!\n");
    return;
  }
  AdjustAccountedMemoryBytes(-static_cast<int64_t>(internalSize));
  CountedMemoryAllocator* allocator = globalAllocator.load(std::memory_order_acquire);
  if (allocator != nullptr) allocator->AboutToFree(GetProcessAllocatedBytes(), AsAllocatorBytes(internalSize));
  free(block);
}

void* msgkitRealloc(void* user, size_t userBytes, bool retryOnFailure) {
  if (user == nullptr) return msgkitAlloc(userBytes, retryOnFailure);
  if (userBytes == 0) {
    msgkitFree(user);
    return nullptr;
  }
  if (userBytes > kMaxAccountedUserBytes) return nullptr;
  uint8_t* block = BlockStart(user);
  const size_t oldSize = ReadInternalSize(block);
  const size_t newSize = userBytes + kAccountedBlockHeaderBytes;
  if (oldSize == newSize) return user;

  GlobalLock lock;
  CountedMemoryAllocator* allocator = globalAllocator.load(std::memory_order_acquire);
  if (allocator != nullptr && !lock.IsHeld()) {
    printf("Error, msgkitRealloc() couldn't lock the global msgkit lock!\n");
    return nullptr;
  }
  const size_t oldUser = oldSize - kAccountedBlockHeaderBytes;
  if (newSize > oldSize) {
    const size_t delta = newSize - oldSize;
    const uint32_t request = AsAllocatorBytes(delta);
    if (allocator == nullptr || allocator->AboutToAllocate(GetProcessAllocatedBytes(), request) == 0) {
      uint8_t* grown = static_cast<uint8_t*>(realloc(block, newSize));
      if (grown != nullptr) {
        WriteInternalSize(grown, newSize);
        AdjustAccountedMemoryBytes(static_cast<int64_t>(delta));
        return UserPointer(grown);
      }
      if (allocator != nullptr) allocator->AboutToFree(GetProcessAllocatedBytes() + request, request);
    }
    if (allocator == nullptr) return nullptr;
    printf("msgkitRealloc:  reallocation failure (tried to grow %lu->%lu internal bytes / %lu->%lu user bytes))\n",
           static_cast<unsigned long>(oldSize), static_cast<unsigned long>(newSize),
           static_cast<unsigned long>(oldUser), static_cast<unsigned long>(userBytes));
    fflush(stdout);
    allocator->AllocationFailed(GetProcessAllocatedBytes(), request);
    if (!retryOnFailure) return nullptr;
    void* again = msgkitRealloc(user, userBytes, false);
    if (again == nullptr) allocator->MarkAllocationFailed(true);
    return again;
  }

  const size_t delta = oldSize - newSize;
  const uint32_t released = AsAllocatorBytes(delta);
  if (allocator != nullptr) allocator->AboutToFree(GetProcessAllocatedBytes(), released);
  uint8_t* shrunk = static_cast<uint8_t*>(realloc(block, newSize));
  if (shrunk == nullptr) {
    if (allocator == nullptr) return user;
    printf("msgkitRealloc:  reallocation failure (tried to shrink %lu->%lu internal bytes / %lu->%lu user bytes))\n",
           static_cast<unsigned long>(oldSize), static_cast<unsigned long>(newSize),
           static_cast<unsigned long>(oldUser), static_cast<unsigned long>(userBytes));
    fflush(stdout);
    // The old block keeps its size: take back the release told above.
    (void)allocator->AboutToAllocate(GetProcessAllocatedBytes(), released);
    return user;
  }
  WriteInternalSize(shrunk, newSize);
  AdjustAccountedMemoryBytes(-static_cast<int64_t>(delta));
  return UserPointer(shrunk);
}

}  // namespace msgkit
