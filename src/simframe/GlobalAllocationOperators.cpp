// GlobalAllocationOperators.cpp — every new and delete of the server program goes through the accounted heap.
#include "zebcpxd/MemoryAccounting.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// The forms that may not return null have no way to fail without exceptions: when even
// the retry after the clean-up callbacks fails, the program ends.
namespace {
void* AllocateOrEnd(std::size_t bytes) {
  void* block = msgkit::msgkitAlloc(bytes, true);
  if (block != nullptr) return block;
  fprintf(stderr, "operator new: out of memory allocating %zu bytes\n", bytes);
  fflush(stderr);
  abort();
}
}  // namespace

void* operator new(std::size_t bytes) { return AllocateOrEnd(bytes); }
void* operator new[](std::size_t bytes) { return AllocateOrEnd(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return msgkit::msgkitAlloc(bytes, true); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return msgkit::msgkitAlloc(bytes, true); }

void operator delete(void* block) noexcept { msgkit::msgkitFree(block); }
void operator delete[](void* block) noexcept { msgkit::msgkitFree(block); }
void operator delete(void* block, std::size_t) noexcept { msgkit::msgkitFree(block); }
void operator delete[](void* block, std::size_t) noexcept { msgkit::msgkitFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { msgkit::msgkitFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { msgkit::msgkitFree(block); }
