// SocketHolder.h — a counted owner of one socket descriptor, carried inside transceiver commands.
#pragma once

#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Owns one socket on its way from the owner thread to a transceiver's internal thread.
/// Whoever drops the last reference closes the socket unless it was taken out with
/// `ReleaseSocket`, so a command discarded unexecuted does not leak its socket. Used by
/// one thread at a time (handed over inside a posted command).
class SocketHolder : public RefCountable {
 public:
  explicit SocketHolder(int32_t socket = -1) : socket_(socket) {}
  SocketHolder(const SocketHolder&) = delete;
  SocketHolder& operator=(const SocketHolder&) = delete;
  ~SocketHolder() override { CloseSocketDescriptor(socket_); }

  [[nodiscard]] int32_t GetSocket() const { return socket_; }
  /// Hands the socket to the caller and leaves -1 behind.
  [[nodiscard]] int32_t ReleaseSocket() {
    const int32_t socket = socket_;
    socket_ = -1;
    return socket;
  }

 private:
  int32_t socket_;
};

using SocketHolderRef = Ref<SocketHolder>;

}  // namespace msgkit
