// HashtableBlockCache.cpp — per-thread reuse of freed hashtable entry arrays.
#include "msgkit/util/Hashtable.h"

#include "msgkit/util/ObjectPool.h"

#include <new>
#include <type_traits>

namespace msgkit {
namespace internal {

namespace {

// A table grows by rebuilding into an array about twice the size and freeing the old
// one, and a table made and dropped again and again frees its last array each time.
// Handed to the heap, a large freed array joins the heap's top, glibc trims the top
// back to the system, and the next table faults every page in again: a fresh fill of
// 1,024 keys spent most of its time in page faults. Each thread therefore keeps a few
// recently freed arrays and hands them out again for a request of the same size (the
// prime growth sequence makes sizes repeat exactly).
constexpr uint32_t kCachedBlocks = 8;
constexpr size_t kCachedBytes = size_t(512) * 1024;  // per thread, all blocks together

struct BlockCache {
  ThreadSpareHolder holder;  // first: the flush casts back
  uint32_t count = 0;
  size_t bytes = 0;
  void* blocks[kCachedBlocks] = {};  // oldest first
  size_t sizes[kCachedBlocks] = {};
};
static_assert(std::is_standard_layout_v<BlockCache>, "the holder must be the cache's start");

constinit thread_local BlockCache blockCache{};

void FreeBlock(void* block, size_t numBytes) {
  MSGKIT_UNPOISON_SPARE(block, numBytes);
  ::operator delete(block);
}

void DropOldestBlock(BlockCache& cache) {
  FreeBlock(cache.blocks[0], cache.sizes[0]);
  cache.bytes -= cache.sizes[0];
  --cache.count;
  for (uint32_t i = 0; i < cache.count; ++i) {
    cache.blocks[i] = cache.blocks[i + 1];
    cache.sizes[i] = cache.sizes[i + 1];
  }
}

void FlushBlockCache(ThreadSpareHolder* holder) {
  auto* cache = reinterpret_cast<BlockCache*>(holder);
  while (cache->count > 0) DropOldestBlock(*cache);
}

}  // namespace

void* ObtainHashtableBlock(size_t numBytes) {
  // The test hook counts every array a table asks for, new or reused, so an injected
  // failure hits the same request whatever the cache holds.
  if (ShouldFailAllocation()) return nullptr;
  BlockCache& cache = blockCache;
  for (uint32_t i = cache.count; i-- > 0;) {
    if (cache.sizes[i] != numBytes) continue;
    void* block = cache.blocks[i];
    cache.bytes -= numBytes;
    --cache.count;
    for (uint32_t j = i; j < cache.count; ++j) {
      cache.blocks[j] = cache.blocks[j + 1];
      cache.sizes[j] = cache.sizes[j + 1];
    }
    MSGKIT_UNPOISON_SPARE(block, numBytes);
    return block;
  }
  return ::operator new(numBytes, std::nothrow);
}

void ReleaseHashtableBlock(void* block, size_t numBytes) {
  if (block == nullptr) return;
  BlockCache& cache = blockCache;
  if (cache.holder.state == ThreadSpareHolder::kNew) {
    cache.holder.flush = FlushBlockCache;
    (void)RegisterThreadSpareHolder(&cache.holder);  // closed when the thread is ending
  }
  if (cache.holder.state != ThreadSpareHolder::kRegistered || numBytes > kCachedBytes) {
    ::operator delete(block);
    return;
  }
  while (cache.count == kCachedBlocks || cache.bytes + numBytes > kCachedBytes) {
    DropOldestBlock(cache);
  }
  MSGKIT_POISON_SPARE(block, numBytes);
  cache.blocks[cache.count] = block;
  cache.sizes[cache.count] = numBytes;
  cache.bytes += numBytes;
  ++cache.count;
}

}  // namespace internal
}  // namespace msgkit
