// MixerSession.cpp — the mixer session's chain wiring, gateway forwarding and session life.
#include "ravozo/MixerSession.h"

#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/MixerProtocol.h"

namespace msgkit {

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
  return StorageReflectSession::OnAttachedToServer();
}

void MixerSession::AboutToDetachFromServer() {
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
  StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
}

void MixerSession::BeginIncomingBatch() { gatewayInUse_->BeginIncomingBatch(); }

void MixerSession::EndIncomingBatch() { gatewayInUse_->EndIncomingBatch(); }

void MixerSession::DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  if (holdDepth_ == 0) {
    gatewayInUse_->DeliverValueUpdates(addresses, values);
    return;
  }
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return;
  for (;;) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    const ControlPointValue* value = valueIterator->GetNextValue();
    if (address == nullptr || value == nullptr) return;
    if (held_.PutValue(*address, *value) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;  // the address keeps the value the local gateway computed
      return;
    }
  }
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
  (void)gateway;
  (void)meteringKey;
  return BroadcastUDPSocketObjectRef();
}

int32_t MixerSession::ApplyControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* source) {
  if (source != nullptr) ++localEchoDepth_;
  const int32_t result = local_.SetControlPointValues(addresses, values, source, 0);
  if (source != nullptr) --localEchoDepth_;
  return result;
}

}  // namespace msgkit
