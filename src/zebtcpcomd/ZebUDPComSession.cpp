// ZebUDPComSession.cpp — the frame link hub's UDP port: sysex and link commands in, nothing out.
#include "zebtcpcomd/ZebTCPComSession.h"

#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "zebtcpcomd/ZebTCPComIOGateway.h"

namespace msgkit {

namespace {

// Datagrams looked at per read before the loop gets control back.
constexpr uint32_t kMaxDatagramsPerRead = 64;
// Refused datagrams between two log lines, so a flood cannot fill the log.
constexpr uint64_t kRefusalsPerLogLine = 1000;

/// Reads only the datagrams whose sender the instance admits; the others are dropped
/// (logged now and then). Owned by the UDP session's gateway; loop thread only.
class AdmittedUDPSocketDataIO : public UDPSocketDataIO {
 public:
  explicit AdmittedUDPSocketDataIO(int32_t socket) : UDPSocketDataIO(socket, false) {}

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override {
    for (uint32_t i = 0; i < kMaxDatagramsPerRead; ++i) {
      uint32_t sender = 0;
      uint16_t senderPort = 0;
      const int32_t got = ReceiveUDPData(SelectSocket(), buffer, size, false, &sender, &senderPort);
      if (got <= 0) return got;
      if (sender != 0 && IsClientAdmitted(sender)) return got;
      if (refusals_++ % kRefusalsPerLogLine == 0) {
        (void)WriteLogLine(kLogWarning, "ZebUDPCom: datagram from [%s:%u] refused: not an allowed client (%llu so far)\n",
                           FormatIPAddressString(sender).Cstr(), unsigned(senderPort),
                           static_cast<unsigned long long>(refusals_));
      }
    }
    return 0;
  }

 private:
  uint64_t refusals_ = 0;
};

}  // namespace

ZebUDPComSession::ZebUDPComSession(uint16_t udpPort)
    : ZebTCPComSession(kRouteTagTowardClients, kRouteTagTowardUpstream), udpPort_(udpPort) {}

ZebUDPComSession::~ZebUDPComSession() = default;

void ZebUDPComSession::MessageReceivedFromSession(AbstractReflectSession& /*from*/, const MessageRef& /*msg*/,
                                                  void* /*userData*/) {}

AbstractMessageIOGateway* ZebUDPComSession::CreateDefaultGateway() {
  AbstractMessageIOGateway* gateway = ZebTCPComSession::CreateDefaultGateway();
  // Datagrams come from any admitted sender, in any order: a sysex never spans two.
  if (ZebTCPComIOGateway* sysex = dynamic_cast<ZebTCPComIOGateway*>(gateway); sysex != nullptr) {
    sysex->SetDatagramInput(true);
  }
  return gateway;
}

int32_t ZebUDPComSession::WriteToGateway(uint32_t /*maxBytes*/) {
  // Answers to datagrams have nowhere to go.
  if (ZebTCPComIOGateway* gateway = dynamic_cast<ZebTCPComIOGateway*>(GetGateway().GetItem()); gateway != nullptr) {
    gateway->DiscardAllQueuedOutput();
  } else if (GetGateway()) {
    GetGateway()->GetOutgoingMessageQueue().RemoveAllItems();
  }
  return 0;
}

DataIO* ZebUDPComSession::CreateDefaultDataIO(int32_t socket) {
  uint16_t bound = 0;
  // The caller reports a port that cannot be bound.
  if (BindDatagramSocket(socket, udpPort_, &bound) != 0) return nullptr;
  if (SetSocketBlocking(socket, false) != 0) return nullptr;
  if (bound != 0) udpPort_ = bound;
  AdmittedUDPSocketDataIO* io = NewObject<AdmittedUDPSocketDataIO>(socket);
  if (io == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return io;
}

}  // namespace msgkit
