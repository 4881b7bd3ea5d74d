// AllocationCounter.h — counts every heap block of the process, so a benchmark can report allocations
// per operation: operator new, the pools and the buffers all end in malloc. Include it in one file of a
// benchmark program only (it defines malloc). Under a sanitizer, which owns malloc itself, nothing is
// replaced and the count stays 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SONAVO_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONAVO_BENCH_SANITIZED 1
#endif

namespace bench_allocations {
inline std::atomic<uint64_t> gAllocations{0};
}  // namespace bench_allocations

#ifndef SONAVO_BENCH_SANITIZED
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

extern "C" {
void* malloc(size_t size) {
  bench_allocations::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  bench_allocations::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  bench_allocations::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}
#endif

using bench_allocations::gAllocations;
