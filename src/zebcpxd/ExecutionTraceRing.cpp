// ExecutionTraceRing.cpp — the ten-word ring of the last execution checkpoints of this process.
#include "zebcpxd/ExecutionTraceRing.h"

#include <atomic>

namespace msgkit {

namespace {

// The ring used until SetExecutionTraceRing names another one, so a checkpoint recorded early in
// the process has a place to go.
uint32_t privateRing[kTraceRingWords];
std::atomic<uint32_t*> ring{privateRing};
std::atomic<uint32_t> ringIndex{0};

void StoreWord(uint32_t* word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

}  // namespace

// A checkpoint at index 9 moves on to (9 + 1) % 10 = 0, where the marker overwrites the oldest
// word.
void TraceCheckpoint(uint32_t value) {
  uint32_t* words = ring.load(std::memory_order_acquire);
  const uint32_t index = ringIndex.load(std::memory_order_relaxed) % kTraceRingWords;
  const uint32_t next = (index + 1) % kTraceRingWords;
  StoreWord(&words[index], value);
  ringIndex.store(next, std::memory_order_relaxed);
  StoreWord(&words[next], kTraceNextWordMarker);
}

void SetExecutionTraceRing(uint32_t* words) {
  uint32_t* target = words != nullptr ? words : privateRing;
  for (uint32_t i = 0; i < kTraceRingWords; ++i) StoreWord(&target[i], 0);
  ringIndex.store(0, std::memory_order_relaxed);
  // Published last, with release: a thread that loads this pointer with acquire finds the words
  // zeroed and the index restarted.
  ring.store(target, std::memory_order_release);
}

uint32_t* GetExecutionTraceRing() { return ring.load(std::memory_order_acquire); }

}  // namespace msgkit
