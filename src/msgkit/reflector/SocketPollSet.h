// SocketPollSet.h — the descriptor set one server loop pass waits on with poll().
#pragma once

#include <poll.h>

#include <cstdint>

namespace msgkit {

/// A growable array of pollfd entries, refilled every pass. Unlike select() sets it has no
/// descriptor ceiling. Owned by its server; loop thread only. Growth failure is logged once
/// per failure and reported as -1; the descriptor is then not waited on in that pass.
class SocketPollSet {
 public:
  static constexpr int16_t kRead = POLLIN;
  static constexpr int16_t kWrite = POLLOUT;

  SocketPollSet() = default;
  SocketPollSet(const SocketPollSet&) = delete;
  SocketPollSet& operator=(const SocketPollSet&) = delete;
  ~SocketPollSet();

  /// Empties the set, keeping its storage.
  void Clear() { count_ = 0; }
  /// Adds `socket` waiting for `events`; the entry's index, or -1 when the set cannot grow.
  [[nodiscard]] int32_t Add(int32_t socket, int16_t events);
  [[nodiscard]] uint32_t Size() const { return count_; }
  [[nodiscard]] int32_t SocketAt(int32_t index) const;

  /// Waits for the entries (or, with none, just for the time-out): -1 waits without end.
  /// The number of ready entries, 0 on time-out or interruption, -1 on failure (errno set).
  [[nodiscard]] int32_t Wait(int32_t timeoutMillis);

  /// What the last wait reported for an entry (0 for an index of -1 or out of range).
  [[nodiscard]] int16_t ReturnedEvents(int32_t index) const;
  /// Readable, or a condition (hang-up, error) that a read will report.
  [[nodiscard]] bool IsReadable(int32_t index) const;
  /// Writable, or a condition that a write will report.
  [[nodiscard]] bool IsWritable(int32_t index) const;
  /// The socket reports an error, or hung up without becoming writable: for a socket whose
  /// connect is under way, the connect has failed.
  [[nodiscard]] bool HasConnectFailed(int32_t index) const;

 private:
  pollfd* fds_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

/// Poll time-out for a wake-up time: -1 for `NeverTime`, else the time left rounded up to
/// whole milliseconds (so the loop never wakes early and spins), at most INT32_MAX.
[[nodiscard]] int32_t PollTimeoutMillis(uint64_t nowMicros, uint64_t wakeUpMicros);

}  // namespace msgkit
