// NetworkActivityTracker.cpp — a connection's recent-traffic and idle bits, from the times it last sent and received.
#include "qtsupport/NetworkActivityTracker.h"

namespace msgkit {

uint32_t NetworkActivityTracker::Classify(uint64_t lastMicros, uint64_t nowMicros, uint32_t recent, uint32_t idle,
                                          uint32_t stale, uint64_t* nextCheckMicros) {
  if (lastMicros == 0) return 0;
  // A time stamped after `now` (another thread's clock read) counts as just now.
  const uint64_t elapsed = nowMicros > lastMicros ? nowMicros - lastMicros : 0;
  uint32_t bits = 0;
  uint64_t next = kNever;
  if (elapsed < kRecentMicros) {
    bits = recent;
    next = lastMicros + kRecentMicros;
  } else if (elapsed <= kIdleMicros) {
    next = lastMicros + kIdleMicros + 1;  // the idle bit comes once more than 4 s have passed
  } else if (elapsed <= kStaleMicros) {
    bits = idle;
    next = lastMicros + kStaleMicros + 1;
  } else {
    bits = idle | stale;
  }
  if (next < *nextCheckMicros) *nextCheckMicros = next;
  return bits;
}

uint32_t NetworkActivityTracker::Update(uint64_t nowMicros) {
  nextCheckMicros_ = kNever;
  return Classify(lastSentMicros_, nowMicros, kActivitySentRecently, kActivitySendIdle, kActivitySendStale,
                  &nextCheckMicros_) |
         Classify(lastReceivedMicros_, nowMicros, kActivityReceivedRecently, kActivityReceiveIdle,
                  kActivityReceiveStale, &nextCheckMicros_);
}

}  // namespace msgkit
