// NetworkActivityTracker.h — a connection's recent-traffic and idle bits, from the times it last sent and received.
#pragma once

#include <cstdint>

namespace msgkit {

/// Activity bits of one connection.
constexpr uint32_t kActivityReceivedRecently = 1;  // something received in the last 0.2 s
constexpr uint32_t kActivitySentRecently = 2;
constexpr uint32_t kActivityReceiveIdle = 4;  // nothing received for more than 4 s
constexpr uint32_t kActivitySendIdle = 8;
constexpr uint32_t kActivityReceiveStale = 16;  // nothing received for more than 10 s
constexpr uint32_t kActivitySendStale = 32;

/// Turns the last traffic time of each direction into activity bits and tells when they
/// next change, so the owner re-checks only at a threshold crossing. A direction that has
/// never moved (time 0) contributes nothing. Times are microseconds of the run-time
/// clock, passed in by the caller. One thread.
class NetworkActivityTracker {
 public:
  static constexpr uint64_t kRecentMicros = 200000;
  static constexpr uint64_t kIdleMicros = 4000000;
  static constexpr uint64_t kStaleMicros = 10000000;
  static constexpr uint64_t kNever = ~uint64_t{0};

  /// A completed connection counts as traffic both ways.
  void NoteConnected(uint64_t nowMicros) { lastSentMicros_ = lastReceivedMicros_ = nowMicros; }
  void NoteReceived(uint64_t nowMicros) { lastReceivedMicros_ = nowMicros; }
  void NoteSent(uint64_t nowMicros) { lastSentMicros_ = nowMicros; }

  /// The bits at `nowMicros`; also sets the next check time.
  uint32_t Update(uint64_t nowMicros);
  /// When the bits next change without traffic; kNever when they will not.
  [[nodiscard]] uint64_t NextCheckMicros() const { return nextCheckMicros_; }

  /// One direction's bits (`recent`, `idle`, `stale`) for last traffic at `lastMicros`;
  /// lowers `*nextCheckMicros` to the time they next change.
  [[nodiscard]] static uint32_t Classify(uint64_t lastMicros, uint64_t nowMicros, uint32_t recent, uint32_t idle,
                                         uint32_t stale, uint64_t* nextCheckMicros);

 private:
  uint64_t lastSentMicros_ = 0;
  uint64_t lastReceivedMicros_ = 0;
  uint64_t nextCheckMicros_ = kNever;
};

}  // namespace msgkit
