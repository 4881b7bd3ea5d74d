// FindServersUDPSession.cpp — the server list dialog's discovery: '!Pc9' broadcasts and the servers' answers.
#include "windows/standard/FindServersUDPSession.h"

#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <climits>

namespace msgkit {
namespace {

constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;  // 255.255.255.255

// This host's own non-loopback addresses answer as 127.0.0.1, whichever interface it was.
uint32_t LocalisedSender(uint32_t address) {
  for (uint32_t n = 0;; n++) {
    const uint32_t own = LocalIPAddressAt(n);
    if (own == 0) return address;
    if (own == address) return kLoopbackIPAddress;
  }
}

}  // namespace

int32_t DiscoveryInstanceOfPort(uint16_t basePort, uint16_t port) {
  if (port < basePort || (port - basePort) % 100 != 0) return -1;
  const uint32_t instance = uint32_t(port - basePort) / 100;
  return instance <= kMaxDiscoveryInstance ? int32_t(instance) : -1;
}

int32_t FindServersUDPSession::OnAttachedToServer() {
  receiveBuffer_ = ObtainByteBufferFromPool(kDiscoveryBufferBytes);
  if (!receiveBuffer_) return -1;  // logged by the pool
  return ThreadWorkerSession::OnAttachedToServer();
}

DataIO* FindServersUDPSession::CreateDefaultDataIO(int32_t socket) {
  UDPSocketDataIO* dataIO = NewObject<UDPSocketDataIO>(socket, false);
  if (dataIO == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return dataIO;
}

int32_t FindServersUDPSession::WriteToGateway(uint32_t) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0 || !GetGateway()) return -1;
  Queue<MessageRef>& queue = GetGateway()->GetOutgoingMessageQueue();
  uint64_t sent = 0;
  MessageRef message;
  while (queue.RemoveHeadItem(message) == 0) {
    if (!message) continue;
    const uint32_t size = message->FlattenedSize();
    ByteBufferRef flat = ObtainByteBufferFromPool(size);
    if (!flat) continue;  // logged by the pool; this round is lost
    message->Flatten(flat->GetBuffer());
    Queue<NetworkInterfaceInfo> interfaces;
    (void)ListNetworkInterfaces(interfaces);  // none listed: the limited broadcast still goes
    for (uint32_t i = 0; i < interfaces.GetNumItems(); i++) {
      const uint32_t broadcast = interfaces[i].BroadcastAddress();
      if (broadcast == 0) continue;
      const int32_t result = SendUDPData(socket, flat->GetBuffer(), size, false, broadcast, port_);
      if (result > 0) sent += static_cast<uint32_t>(result);
    }
    const int32_t result = SendUDPData(socket, flat->GetBuffer(), size, false, kLimitedBroadcast, port_);
    if (result > 0) sent += static_cast<uint32_t>(result);
    // The other instances of this host listen on ports of their own, which a broadcast to
    // the first one's never reaches; a port past 65535 is no instance's.
    for (uint32_t instance = 1; instance <= kMaxDiscoveryInstance; instance++) {
      const uint32_t port = uint32_t(port_) + 100 * instance;
      if (port > UINT16_MAX) break;
      const int32_t local = SendUDPData(socket, flat->GetBuffer(), size, false, kLoopbackIPAddress, uint16_t(port));
      if (local > 0) sent += static_cast<uint32_t>(local);
    }
  }
  return static_cast<int32_t>(sent > INT32_MAX ? INT32_MAX : sent);
}

int32_t FindServersUDPSession::ReadFromGateway(AbstractGatewayMessageReceiver&, uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  if (!receiveBuffer_) return 0;
  return DrainUDPData(socket, receiveBuffer_->GetBuffer(), receiveBuffer_->GetNumBytes(), maxBytes,
                      [this](const uint8_t* bytes, uint32_t length, uint32_t address, uint16_t port) {
                        const int32_t instance = DiscoveryInstanceOfPort(port_, port);
                        if (instance < 0) return;
                        MessageRef answer = ObtainMessageFromPool(0);
                        if (!answer || answer->Unflatten(bytes, length) != 0) return;
                        if (answer->OverwriteInt32(true, "ip", 0, static_cast<int32_t>(LocalisedSender(address))) != 0 ||
                            answer->OverwriteInt32(true, "instance", 0, instance) != 0) {
                          return;
                        }
                        MessageReceivedFromGateway(answer, nullptr);
                      });
}

}  // namespace msgkit
