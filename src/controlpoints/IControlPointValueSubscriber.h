// IControlPointValueSubscriber.h — receiver of control-point values, registered with one gateway.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/IUpdateGatewaySubscriber.h"
#include "controlpoints/ValueBurst.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class CallbackRecord;

/// Where a gateway last found a record for a subscriber: a gateway trusts it only while
/// `stamp` is its own current stamp, which it renews whenever a record leaves its table,
/// so a matching stamp means the record is still the one it holds for that address.
struct SubscriberRecordHint {
  CallbackRecord* record = nullptr;
  uint64_t stamp = 0;  // 0: none (gateway stamps are never 0)
};

/// Something that subscribes to control points at a gateway and is told of their
/// values. Registers with its gateway (plain pointer, may be null) from construction
/// until destruction or SetGateway, so the gateway never holds a destroyed subscriber.
/// The notifications do nothing by default. Thread of the gateway chain only.
class IControlPointValueSubscriber : public IUpdateGatewaySubscriber {
 public:
  /// Registers with `gateway` at once when one is given.
  explicit IControlPointValueSubscriber(IControlPointValueUpdateGateway* gateway = nullptr,
                                        bool wantsUpdatesDone = false)
      : gateway_(gateway) {
    if (gateway_ != nullptr) gateway_->RegisterSubscriber(this, wantsUpdatesDone);
  }
  /// Unregisters from the gateway, when attached, before the memory goes.
  ~IControlPointValueSubscriber() override {
    IControlPointValueUpdateGateway* gateway = gateway_;
    gateway_ = nullptr;
    if (gateway != nullptr) gateway->UnregisterSubscriber(this);
  }

  /// Moves the registration to `gateway` (null: none). The gateway already held: nothing.
  void SetGateway(IControlPointValueUpdateGateway* gateway, bool wantsUpdatesDone = false) {
    if (gateway == gateway_) return;
    if (gateway_ != nullptr) gateway_->UnregisterSubscriber(this);
    gateway_ = gateway;
    if (gateway_ != nullptr) gateway_->RegisterSubscriber(this, wantsUpdatesDone);
  }
  /// The gateway registered with, or null.
  [[nodiscard]] IControlPointValueUpdateGateway* GetGateway() const { return gateway_; }
  /// The gateways' note of this subscriber's last record; only a gateway trusts or
  /// writes it (also through a const subscriber: it changes no state of its own), others
  /// may prefetch what it names.
  [[nodiscard]] SubscriberRecordHint& GetRecordHint() const { return recordHint_; }

  /// A subscribed address has a new value; both arguments are valid during the call only.
  virtual void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
    (void)address;
    (void)value;
  }
  /// The same as ControlPointValueUpdated with entry `position` of `burst`, for a gateway
  /// that numbers its delivery pass: a subscriber may keep the position (and a reference
  /// to the burst) instead of a copy of the value. By default the plain update.
  virtual void ControlPointValueInBurst(const ValueBurst& burst, uint32_t position) {
    ControlPointValueUpdated(burst.GetAddresses()[position], burst.GetValues()[position]);
  }
  /// The entries `positions` of `burst` (ascending), as ControlPointValueInBurst for each
  /// would tell them, for a subscriber that TakesBurstRuns: every member of a group of
  /// records' subscribers gets the same queue, which nobody may change. Called outside
  /// the delivery walk; it must not call back into the gateway. By default one by one.
  virtual void ControlPointValuesInBurst(const ValueBurst& burst, const Ref<const BurstPositions>& positions) {
    for (uint32_t i = 0; i < positions->items.GetNumItems(); ++i) ControlPointValueInBurst(burst, positions->items[i]);
  }
  /// Whether a numbered pass may hand this subscriber its positions a run at a time,
  /// after the pass, instead of one call per value during it. Fixed from construction.
  [[nodiscard]] bool TakesBurstRuns() const { return takesBurstRuns_; }
  /// A burst of updates that reached this subscriber is over.
  virtual void ControlPointValueUpdatesDone() {}
  /// The answer to a keyed request: null sets when it ended unanswered.
  virtual void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                   const ControlPointValueSetRef& values) {
    (void)key;
    (void)addresses;
    (void)values;
  }
  /// The gateway's connected state changed (ask its IsConnected).
  virtual void GatewayConnectionChanged() {}
  /// The user's permitted actions changed.
  virtual void AccessPoliciesChanged() {}

 protected:
  /// For a subscriber's constructor, before it subscribes anywhere.
  void SetTakesBurstRuns(bool takes) { takesBurstRuns_ = takes; }

 private:
  IControlPointValueUpdateGateway* gateway_;
  mutable SubscriberRecordHint recordHint_;
  bool takesBurstRuns_ = false;
};

}  // namespace msgkit
