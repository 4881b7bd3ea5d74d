// ExecutionTraceRing.h — the ten-word ring of the last execution checkpoints of this process.
#pragma once

#include <cstdint>

namespace msgkit {

constexpr uint32_t kTraceRingWords = 10;
/// Upper half of every checkpoint word ("..": two dots when read as text).
constexpr uint32_t kTraceCheckpointMark = 0x2E2E0000u;
/// Marks the word the next checkpoint goes to.
constexpr uint32_t kTraceNextWordMarker = 0xFFFFFFFFu;

/// Records one checkpoint: ring[index] = value, index moves on (mod 10), and the word
/// there becomes the next-word marker. Takes no lock: the ring lives in shared memory
/// where another process reads it at any time, so each word is written whole.
void TraceCheckpoint(uint32_t value);

/// Points the ring at `words` (ten words, e.g. this daemon's record of the daemon
/// table) or, for null, at the process's private ring; zeroes the ten words and starts
/// again at index 0.
void SetExecutionTraceRing(uint32_t* words);
/// The ten words in use now.
[[nodiscard]] uint32_t* GetExecutionTraceRing();

}  // namespace msgkit

/// Records the current source line as a checkpoint.
#define ZEBCPXD_TRACE_CHECKPOINT() ::msgkit::TraceCheckpoint(::msgkit::kTraceCheckpointMark | (__LINE__ & 0xFFFFu))
