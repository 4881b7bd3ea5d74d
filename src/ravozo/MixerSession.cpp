// MixerSession.cpp — the mixer session's chain wiring, gateway forwarding and session life.
#include "ravozo/MixerSession.h"

#include "automation/UDPBroadcastUpdateGateway.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/BroadcastAddressNotifier.h"
#include "ravozo/MixerProtocol.h"
#include "ravozo/OSCUDPSession.h"
#include "support/TKUDPBroadcastSession.h"
#include "zebcpxd/SharedAllowedClientTable.h"

namespace msgkit {

namespace {

constexpr uint32_t kRecheckAllowedClientsCode = MakeTypeCode("ovtT");
constexpr uint32_t kResendOSCValuesCode = MakeTypeCode("ovtU");

// The socket object a UDP metering gateway holds: while it lives, the metering session
// hands its datagrams to that gateway; when it goes, the session ends and its socket closes.
class MixerMeteringSocketObject : public IBroadcastUDPSocketObject, public IMeteringPacketSink {
 public:
  MixerMeteringSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey)
      : IBroadcastUDPSocketObject(gateway, meteringKey) {}

  void HandleMeteringPacket(const ByteBufferRef& packet) override { GetGateway()->HandleMeteringPacket(packet); }
  void Hold(const TKMeteringSocketObjectRef& socketObject) { socketObject_ = socketObject; }

 private:
  TKMeteringSocketObjectRef socketObject_;  // goes first: the session stops calling this sink
};

}  // namespace

MixerSession::MixerSession(const String& name, uint32_t options)
    : name_(name),
      local_(nullptr, ControlPointValueUpdateGatewayRef()),
      gatewayInUse_(&local_),
      options_(options) {
  // Every link of the chain is a member or this object itself: none may count.
  const ControlPointValueUpdateGatewayRef self(static_cast<IControlPointValueUpdateGateway*>(this), false);
  if (IsOptionSet(kOptionReducer)) {
    reducer_.SetTargetGateway(self);
    reducer_.SetUpstreamGateway(ControlPointValueUpdateGatewayRef(&local_, false));
    local_.SetTargetGateway(ControlPointValueUpdateGatewayRef(&reducer_, false));
    gatewayInUse_ = &reducer_;
  } else {
    local_.SetTargetGateway(self);
  }
}

// The local gateway goes first and detaches the client sessions still registered.
MixerSession::~MixerSession() = default;

int32_t MixerSession::OnAttachedToServer() {
  connected_ = true;
  gatewayInUse_->GatewayConnected();
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  // Made only now: subscribing reaches the subclass's operations, which a constructor
  // could not call yet.
  if (broadcastMeteringEnabled_ && IsOptionSet(kOptionUDPMetering) && !notifier_) {
    notifier_.reset(NewObject<BroadcastAddressNotifier>(this));
    if (!notifier_) MSGKIT_WARN_OUT_OF_MEMORY;  // meters then keep coming over the link
  }
  return 0;
}

void MixerSession::AboutToDetachFromServer() {
  notifier_.reset();
  gatewayInUse_->DetachAllSubscribers();
  // A reducer has no subscribers to let go of: the client sessions registered with the
  // local gateway must not keep pointing at it once this session may be gone.
  if (gatewayInUse_ != &local_) local_.DetachAllSubscribers();
  StorageReflectSession::AboutToDetachFromServer();
}

bool MixerSession::OnConnectionClosed() {
  (void)WriteLogLine(kLogCritical, "Lost connection to zebtcpcomd!\n");
  connected_ = false;
  gatewayInUse_->GatewayDisconnected();
  const bool remove = StorageReflectSession::OnConnectionClosed();
  if (remove) EndServer();
  return remove;
}

void MixerSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) {
  if (!msg) return;
  const uint32_t what = msg->what;
  if (what == kMixerSubcuesRecalledCode || what == kMixerCuesRecalledCode || IsMixerInternalCode(what)) return;
  if (what == kRecheckAllowedClientsCode) {
    (void)RecheckAllowedClients();  // the count is for tests
    return;
  }
  if (what == kResendOSCValuesCode) {
    ResendOSCValues(from, *msg);
    return;
  }
  StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
}

void MixerSession::ResendOSCValues(AbstractReflectSession& from, const Message& msg) {
  // Only the cue daemon's monitor connection (it publishes "mixermonitor") may ask.
  const auto* client = dynamic_cast<const StorageReflectSession*>(&from);
  const DataNodeRef& node = client != nullptr ? client->GetSessionNode() : DataNodeRef();
  if (!node || node->FindChild("mixermonitor") == nullptr) return;
  auto* osc = dynamic_cast<OSCUDPSession*>(GetCurrentOSCSession());
  if (osc == nullptr) return;
  int32_t ip = -1;  // every address
  int16_t port = 0;  // every port
  (void)msg.ReadInt32("ip", ip);
  (void)msg.ReadInt16("port", port);
  osc->ResendControlValues(uint32_t(ip), uint16_t(port));
}

void MixerSession::BeginIncomingBatch() { gatewayInUse_->BeginIncomingBatch(); }

void MixerSession::EndIncomingBatch() { gatewayInUse_->EndIncomingBatch(); }

void MixerSession::DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  if (holdDepth_ == 0) {
    gatewayInUse_->DeliverValueUpdates(addresses, values);
    return;
  }
  ForEachValuePair(addresses, values, [this](const ControlPointAddress& address, const ControlPointValue& value) {
    if (held_.PutValue(address, value) == 0) return true;
    MSGKIT_WARN_OUT_OF_MEMORY;  // the address keeps the value the local gateway computed
    return false;
  });
}

void MixerSession::ReleaseHeldDeliveries() {
  if (holdDepth_ == 0 || --holdDepth_ > 0 || held_.IsEmpty()) return;
  // Delivering may lead to more deliveries: hand over a copy and start the table afresh.
  Hashtable<ControlPointAddress, ControlPointValue> values;
  values.SwapContents(held_);
  TableAddressSet<ControlPointValue> addressSet(&values);
  TableValueSet<ControlPointAddress> valueSet(&values);
  gatewayInUse_->BeginIncomingBatch();
  gatewayInUse_->DeliverValueUpdates(addressSet, valueSet);
  gatewayInUse_->EndIncomingBatch();
}

void MixerSession::DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                      const ControlPointValueSetRef& values) {
  gatewayInUse_->DeliverKeyedValues(key, addresses, values);
}

const ControlPointValue* MixerSession::GetCachedValue(const ControlPointAddress& address) const {
  return local_.GetCachedValue(address);
}

BroadcastUDPSocketObjectRef MixerSession::CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                        uint32_t meteringKey) {
  ReflectServer* server = GetOwner();
  if (gateway == nullptr || server == nullptr) return BroadcastUDPSocketObjectRef();
  Ref<MixerMeteringSocketObject> object(NewObject<MixerMeteringSocketObject>(gateway, meteringKey));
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

uint32_t MixerSession::RecheckAllowedClients() { return EndSessionsNoLongerAllowed(name_, GetSessions()); }

int32_t MixerSession::ApplyControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* source) {
  if (source != nullptr) ++localEchoDepth_;
  const int32_t result = local_.SetControlPointValues(addresses, values, source, 0);
  if (source != nullptr) --localEchoDepth_;
  return result;
}

}  // namespace msgkit
