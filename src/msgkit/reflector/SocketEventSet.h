// SocketEventSet.h — the sockets a server loop waits on, registered once and waited on with epoll.
#pragma once

#include "platform/UniqueDescriptor.h"

#include <sys/epoll.h>

#include <cstdint>

namespace msgkit {

/// An epoll set: each socket is registered with the events it is waited for and a tag
/// that comes back with its readiness, and stays registered between waits, so a wait
/// costs what is ready, not what is registered. Owned by its server; loop thread only.
/// Operations return 0 / -1 with errno set; nothing here logs.
class SocketEventSet {
 public:
  static constexpr uint32_t kRead = EPOLLIN;
  static constexpr uint32_t kWrite = EPOLLOUT;
  /// Most readiness entries one wait reports; the rest stay ready for the next wait.
  static constexpr uint32_t kMaxReadyPerWait = 256;

  SocketEventSet() = default;
  SocketEventSet(const SocketEventSet&) = delete;
  SocketEventSet& operator=(const SocketEventSet&) = delete;

  /// Creates the epoll descriptor (close-on-exec); 0 when it is already open.
  [[nodiscard]] int32_t Open();
  [[nodiscard]] bool IsOpen() const { return epoll_.Get() >= 0; }
  /// A second descriptor of the set (opened first when needed), close-on-exec, that the
  /// caller owns: polled from another thread it is readable while a wait would return at
  /// once. -1 on failure. Before the loop runs, or on its thread.
  [[nodiscard]] int32_t DuplicateDescriptor();

  /// Waits for `events` (kRead, kWrite or both) on `socket`, reported with `tag`. With
  /// `known`, the socket is expected to be registered already (a modification); either
  /// way a stale belief is corrected (a closed socket leaves the set by itself).
  [[nodiscard]] int32_t Watch(int32_t socket, uint32_t events, uint64_t tag, bool known);
  /// Stops waiting on `socket`; a socket that is not registered (or already closed) is fine.
  void Forget(int32_t socket);

  /// Waits up to `timeoutMillis` (-1: without end): the number of ready entries, 0 on
  /// time-out or interruption, -1 on failure.
  [[nodiscard]] int32_t Wait(int32_t timeoutMillis);
  [[nodiscard]] uint32_t NumReady() const { return numReady_; }
  [[nodiscard]] uint64_t ReadyTag(uint32_t i) const { return ready_[i].data.u64; }
  [[nodiscard]] uint32_t ReadyEvents(uint32_t i) const { return ready_[i].events; }

  /// Readable, or a condition (hang-up, error) that a read will report.
  [[nodiscard]] static bool IsReadable(uint32_t events) { return (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0; }
  /// Writable, or a condition that a write will report.
  [[nodiscard]] static bool IsWritable(uint32_t events) { return (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0; }
  /// For a socket whose connect is under way: the connect has failed.
  [[nodiscard]] static bool HasConnectFailed(uint32_t events) {
    return (events & EPOLLERR) != 0 || ((events & EPOLLHUP) != 0 && (events & EPOLLOUT) == 0);
  }

 private:
  platform::UniqueDescriptor epoll_;
  epoll_event ready_[kMaxReadyPerWait] = {};
  uint32_t numReady_ = 0;
};

}  // namespace msgkit
