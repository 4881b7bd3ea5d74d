// UDPTestSupport.h — loopback UDP peers and a session wired to a socket without a server, for the UDP session tests.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace msgkit_test {

using Bytes = std::vector<uint8_t>;

/// Generous: a datagram that needs longer than this on loopback is a failure.
constexpr std::chrono::seconds kUDPDeadline{10};

constexpr uint32_t LoopbackAddress(uint32_t last) { return 0x7F000000u | last; }

/// True once `socket` is readable, false after the deadline.
inline bool WaitReadable(int32_t socket) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kUDPDeadline).count())) > 0;
}

/// A non-blocking UDP socket bound to a loopback address: the far end of a session.
class UDPPeer {
 public:
  /// Binds `address`:`port` (port 0: any free one); check `IsOpen`.
  explicit UDPPeer(uint32_t address = LoopbackAddress(1), uint16_t port = 0) : address_(address) {
    socket_ = msgkit::OpenUDPSocket();
    if (socket_ < 0) return;
    if (msgkit::BindDatagramSocket(socket_, port, &port_, address) != 0 ||
        msgkit::SetSocketBlocking(socket_, false) != 0) {
      msgkit::CloseSocketDescriptor(socket_);
      socket_ = -1;
    }
  }
  ~UDPPeer() { msgkit::CloseSocketDescriptor(socket_); }
  UDPPeer(const UDPPeer&) = delete;
  UDPPeer& operator=(const UDPPeer&) = delete;

  [[nodiscard]] bool IsOpen() const { return socket_ >= 0; }
  [[nodiscard]] int32_t Socket() const { return socket_; }
  [[nodiscard]] uint16_t Port() const { return port_; }
  [[nodiscard]] uint32_t Address() const { return address_; }

  bool SendTo(uint16_t port, const Bytes& bytes, uint32_t address = LoopbackAddress(1)) const {
    return msgkit::SendUDPData(socket_, bytes.data(), static_cast<uint32_t>(bytes.size()), false, address, port) ==
           static_cast<int32_t>(bytes.size());
  }
  /// The next datagram, or empty after the deadline.
  Bytes Receive() const {
    uint8_t buffer[2048];
    if (!WaitReadable(socket_)) return Bytes();
    const int32_t got = msgkit::ReceiveUDPData(socket_, buffer, sizeof(buffer), false);
    return got > 0 ? Bytes(buffer, buffer + got) : Bytes();
  }
  /// The datagram waiting now, if any: for checking that nothing was sent.
  Bytes ReceiveNow() const {
    uint8_t buffer[2048];
    const int32_t got = msgkit::ReceiveUDPData(socket_, buffer, sizeof(buffer), false);
    return got > 0 ? Bytes(buffer, buffer + got) : Bytes();
  }

 private:
  int32_t socket_ = -1;
  uint16_t port_ = 0;
  uint32_t address_;
};

/// Gives `session` its default gateway with a data I/O over a fresh UDP socket bound to
/// 127.0.0.1 (port 0), as attaching it to a server with that socket would; the bound
/// port, or 0 on failure.
inline uint16_t WireSessionToSocket(msgkit::AbstractReflectSession& session) {
  const int32_t socket = msgkit::OpenUDPSocket();
  uint16_t port = 0;
  if (socket < 0) return 0;
  if (msgkit::BindDatagramSocket(socket, 0, &port, LoopbackAddress(1)) != 0) {
    msgkit::CloseSocketDescriptor(socket);
    return 0;
  }
  msgkit::AbstractMessageIOGatewayRef gateway(session.CreateDefaultGateway());
  msgkit::DataIO* dataIO = session.CreateDefaultDataIO(socket);
  if (!gateway || dataIO == nullptr) return 0;
  gateway->ReplaceDataIO(msgkit::DataIORef(dataIO));
  session.InstallGateway(gateway);
  return port;
}

}  // namespace msgkit_test
