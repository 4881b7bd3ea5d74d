// ProxyControlPointValueUpdateGateway.cpp — forwarding of every gateway operation to the target.
#include "automation/ProxyControlPointValueUpdateGateway.h"

#include <utility>

namespace msgkit {

void ProxyControlPointValueUpdateGateway::BeginBatch(const char* undoTitle) {
  if (target_) target_->BeginBatch(undoTitle);
}

int32_t ProxyControlPointValueUpdateGateway::EndBatch() { return target_ ? target_->EndBatch() : 0; }

int32_t ProxyControlPointValueUpdateGateway::SendMessageToServer(const MessageRef& message,
                                                                 IUpdateGatewaySubscriber* subscriber) {
  return target_ ? target_->SendMessageToServer(message, subscriber) : defaultResult_;
}

void ProxyControlPointValueUpdateGateway::BeginIncomingBatch() {
  if (target_) target_->BeginIncomingBatch();
}

void ProxyControlPointValueUpdateGateway::EndIncomingBatch() {
  if (target_) target_->EndIncomingBatch();
}

void ProxyControlPointValueUpdateGateway::DetachAllSubscribers() {
  if (target_) target_->DetachAllSubscribers();
}

bool ProxyControlPointValueUpdateGateway::IsConnected() const { return target_ ? target_->IsConnected() : false; }

int32_t ProxyControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                  IControlPointValueSubscriber* subscriber) {
  return target_ ? target_->AddMixerSubscription(addresses, subscriber) : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                     IControlPointValueSubscriber* subscriber) {
  return target_ ? target_->RemoveMixerSubscription(addresses, subscriber) : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  return target_ ? target_->RemoveAllMixerSubscriptions(subscriber) : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                   const IControlPointValueSet& values,
                                                                   IControlPointValueSubscriber* origin,
                                                                   int32_t flags) {
  return target_ ? target_->SetControlPointValues(addresses, values, origin, flags) : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                      const IControlPointValueSet& deltas,
                                                                      const IControlPointValueSet* minimums,
                                                                      const IControlPointValueSet* maximums,
                                                                      IControlPointValueSubscriber* origin) {
  return target_ ? target_->AdjustControlPointValues(addresses, deltas, minimums, maximums, origin)
                 : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::RequestKeyedValues(const String& key,
                                                                const ControlPointAddressSetRef& addresses,
                                                                int32_t flags,
                                                                IControlPointValueSubscriber* subscriber) {
  return target_ ? target_->RequestKeyedValues(key, addresses, flags, subscriber) : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::CancelKeyedValues(const String& key,
                                                               IControlPointValueSubscriber* subscriber) {
  return target_ ? target_->CancelKeyedValues(key, subscriber) : defaultResult_;
}

int32_t ProxyControlPointValueUpdateGateway::CopyControlPointValues(const ControlPointAddressSetRef& source,
                                                                    const ControlPointAddressSetRef& destination) {
  return target_ ? target_->CopyControlPointValues(source, destination) : defaultResult_;
}

void ProxyControlPointValueUpdateGateway::DeliverValueUpdates(const IControlPointAddressSet& addresses,
                                                              const IControlPointValueSet& values) {
  if (target_) target_->DeliverValueUpdates(addresses, values);
}

bool ProxyControlPointValueUpdateGateway::IsEchoingLocalChange() const {
  return target_ ? target_->IsEchoingLocalChange() : false;
}

void ProxyControlPointValueUpdateGateway::DeliverKeyedValues(const String& key,
                                                             const ControlPointAddressSetRef& addresses,
                                                             const ControlPointValueSetRef& values) {
  if (target_) target_->DeliverKeyedValues(key, addresses, values);
}

const ControlPointValue* ProxyControlPointValueUpdateGateway::GetCachedValue(const ControlPointAddress& address) const {
  return target_ ? target_->GetCachedValue(address) : nullptr;
}

void ProxyControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                             bool wantsUpdatesDone) {
  if (target_) target_->RegisterSubscriber(subscriber, wantsUpdatesDone);
}

void ProxyControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber) {
  if (target_) target_->UnregisterSubscriber(subscriber);
}

void ProxyControlPointValueUpdateGateway::GatewayDisconnected() {
  if (target_) target_->GatewayDisconnected();
}

void ProxyControlPointValueUpdateGateway::GatewayConnected() {
  if (target_) target_->GatewayConnected();
}

void ProxyControlPointValueUpdateGateway::SetTargetGateway(const ControlPointValueUpdateGatewayRef& target) {
  // Not Ref::SetItem: for the object already held, switching counting off would leave
  // the handle empty. Take the new handle first, then let the old one go.
  ControlPointValueUpdateGatewayRef replacement(target.GetItem(), target.IsCounting());
  target_ = std::move(replacement);
}

}  // namespace msgkit
