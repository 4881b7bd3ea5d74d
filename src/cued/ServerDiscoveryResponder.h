// ServerDiscoveryResponder.h — answers the GUI's server-discovery pings on the discovery UDP port.
#pragma once

#include "cued/CueSession.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The title every answer carries.
constexpr const char* kDiscoveryTitle = "Simframe (Linux)";
/// Largest ping datagram answered; longer ones are dropped unread.
constexpr uint32_t kMaxDiscoveryDatagramBytes = 2048;
/// Answers waiting to be sent at most; pings beyond are dropped.
constexpr uint32_t kMaxPendingDiscoveryReplies = 256;

/// Reads datagrams on its UDP socket; each that holds one flattened '!Pc9' Message from
/// an admitted sender (CuePeerAdmission.h, asked per datagram) goes back to the sender's
/// address and port with "title" = "Simframe (Linux)" added. Anything else, and refused
/// senders, get nothing and no log line. Counted; loop thread only.
class ServerDiscoveryResponder : public CueSession {
 public:
  explicit ServerDiscoveryResponder(const String& sharedMemoryKey) : sharedMemoryKey_(sharedMemoryKey) {}

  [[nodiscard]] const char* TypeName() const override { return "UDP Broadcast"; }
  /// Takes the receive buffer; -1 when memory runs out.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  [[nodiscard]] bool HasPendingOutput() const override { return !pendingReplies_.IsEmpty(); }
  /// Bytes taken (at least one datagram, then up to `maxBytes`); -1 without a socket.
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  /// Bytes sent; an answer that cannot be sent is lost. -1 without a socket.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// A non-blocking datagram data I/O owning `socket`.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;

 private:
  struct Reply {
    uint32_t address = 0;
    uint16_t port = 0;
    MessageRef answer;
  };

  void TakeDatagram(const uint8_t* bytes, uint32_t length, uint32_t address, uint16_t port);

  String sharedMemoryKey_;
  Queue<Reply> pendingReplies_;
  ByteBufferRef receiveBuffer_;
};

}  // namespace msgkit
