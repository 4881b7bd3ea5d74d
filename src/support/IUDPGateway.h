// IUDPGateway.h — the shared UDP socket that console-module packet gateways send and receive through.
#pragma once

#include <cstdint>

namespace msgkit {

class IUDPSubscriber;

/// One UDP socket shared by many subscribers, each keyed by its IPv4 address: datagrams
/// from that address go to it, and subscribers that ask for output are polled in turn.
/// Subscribers are plain pointers; a subscriber unregisters before it goes (its
/// destructor does it). Loop thread only.
class IUDPGateway {
 public:
  IUDPGateway() = default;
  IUDPGateway(const IUDPGateway&) = delete;
  IUDPGateway& operator=(const IUDPGateway&) = delete;
  virtual ~IUDPGateway() = default;

  /// Stores `subscriber` under its address (replacing, and detaching, an earlier one)
  /// and makes this its gateway. 0, or -1 for null or out of memory.
  [[nodiscard]] virtual int32_t RegisterUDPSubscriber(IUDPSubscriber* subscriber) = 0;
  /// Clears the subscriber's gateway and forgets it: its address leaves the subscriber,
  /// active and output-request tables (only while it is the one registered there).
  virtual void UnregisterUDPSubscriber(IUDPSubscriber* subscriber) = 0;
  /// Queues the subscriber's address for output (a queued one keeps its place). 0, or -1
  /// for null or out of memory.
  [[nodiscard]] virtual int32_t RequestUDPOutput(IUDPSubscriber* subscriber) = 0;
};

}  // namespace msgkit
