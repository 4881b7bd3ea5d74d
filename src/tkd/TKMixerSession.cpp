// TKMixerSession.cpp — the console daemon's session to the mixer daemon, which can follow the frame's meter server.
#include "tkd/TKMixerSession.h"

#include "automation/UDPBroadcastUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/TKUDPBroadcastSession.h"

namespace msgkit {

namespace {

constexpr int32_t kMixerConnectionId = 0;

/// What the chain's metering gateway holds: while it lives, the metering session hands
/// its datagrams to that gateway; when it goes, the session ends and its socket closes.
/// Counted by the gateway; loop thread only.
class TKMeteringSinkObject : public IBroadcastUDPSocketObject, public IMeteringPacketSink {
 public:
  TKMeteringSinkObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey)
      : IBroadcastUDPSocketObject(gateway, meteringKey) {}

  void HandleMeteringPacket(const ByteBufferRef& packet) override { GetGateway()->HandleMeteringPacket(packet); }
  void Hold(const TKMeteringSocketObjectRef& socketObject) { socketObject_ = socketObject; }

 private:
  TKMeteringSocketObjectRef socketObject_;  // goes first: the session stops calling this sink
};

}  // namespace

ControlPointAddress TKMixerSession::MeterServerAddress() {
  return ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer);
}

TKMixerSession::TKMixerSession(bool udpBroadcastMetering)
    : TKGatewaySession("mixer", kMixerConnectionId),
      chain_(nullptr, this, kMixerConnectionId, kMaxAddressesPerRequest) {
  SetChain(&chain_, &chain_, &chain_);
  if (!udpBroadcastMetering) return;
  SetGateway(&chain_);
  if (chain_.AddMixerSubscription(SingleAddressSet(MeterServerAddress()), this) != 0) {
    WriteLogLine(kLogError, "TKMixerSession:  couldn't subscribe to the meter server address; meters stay on the link\n");
  }
}

TKMixerSession::~TKMixerSession() { SetGateway(nullptr); }

void TKMixerSession::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != MeterServerAddress()) return;
  const uint32_t sender = ParseDottedIPAddress(value.GetString());  // "" for a value of another kind: 0, off
  (void)chain_.SetUDPMeteringAddress(sender, this);                 // the result carries no meaning
}

BroadcastUDPSocketObjectRef TKMixerSession::CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                          uint32_t meteringKey) {
  ReflectServer* server = GetOwner();
  if (gateway == nullptr || server == nullptr) return BroadcastUDPSocketObjectRef();
  Ref<TKMeteringSinkObject> object(NewObject<TKMeteringSinkObject>(gateway, meteringKey));
  if (!object) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return BroadcastUDPSocketObjectRef();
  }
  TKUDPBroadcastSessionRef session;
  TKMeteringSocketObjectRef socketObject;
  const int32_t socket = CreateMeteringSession(object.GetItem(), meteringKey, session, socketObject);
  if (socket < 0) return BroadcastUDPSocketObjectRef();  // logged there, socket closed
  // A failed add has closed the socket already; the session then dies with its references.
  if (server->AddSessionWithSocket(session, socket) != 0) return BroadcastUDPSocketObjectRef();
  object->Hold(socketObject);
  return BroadcastUDPSocketObjectRef(object.GetItem());
}

}  // namespace msgkit
