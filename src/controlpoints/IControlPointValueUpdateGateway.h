// IControlPointValueUpdateGateway.h — the gateway through which subscribers read and write control-point values.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/IUpdateGateway.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class IControlPointValueSubscriber;

/// `flags` bit of SetControlPointValues: the values are not applied to the local cache.
constexpr int32_t kSetValuesFlagNoLocalCache = 2;

/// A control-point gateway: serves subscribers (subscriptions, writes, keyed requests,
/// cached values) and is fed from below (deliveries, connection changes). Gateways
/// stack into a chain, each forwarding what it does not do itself to its target.
/// Subscribers are plain pointers; a subscriber unregisters before it is destroyed.
/// Where an operation takes addresses and values, value n goes with address n in
/// iteration order. Results are 0 or -1. Thread of the chain only; nothing locks.
class IControlPointValueUpdateGateway : public IUpdateGateway {
 public:
  IControlPointValueUpdateGateway() = default;
  ~IControlPointValueUpdateGateway() override = default;

  /// One subscription per address per call: subscribing twice needs two removals. An
  /// address whose value is already known is delivered inside this call.
  [[nodiscard]] virtual int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                     IControlPointValueSubscriber* subscriber) = 0;
  /// Ends one subscription per address.
  [[nodiscard]] virtual int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                        IControlPointValueSubscriber* subscriber) = 0;
  /// Ends every subscription of `subscriber`, or of every subscriber when it is null.
  [[nodiscard]] virtual int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) = 0;
  /// Writes values. `origin` (may be null) is not told of its own write; `flags` goes
  /// to the server unchanged (kSetValuesFlagNoLocalCache is read on the way).
  [[nodiscard]] virtual int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                                      const IControlPointValueSet& values,
                                                      IControlPointValueSubscriber* origin, int32_t flags) = 0;
  /// Adds each delta to the current value, then clamps to the minimum and maximum
  /// values when given (null: no bound).
  [[nodiscard]] virtual int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                         const IControlPointValueSet& deltas,
                                                         const IControlPointValueSet* minimums,
                                                         const IControlPointValueSet* maximums,
                                                         IControlPointValueSubscriber* origin) = 0;
  /// Asks once for the values of `addresses`; answered by the subscriber's
  /// KeyedValuesReceived with the same key (with null sets when the request ends
  /// unanswered).
  [[nodiscard]] virtual int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                                   int32_t flags, IControlPointValueSubscriber* subscriber) = 0;
  /// Withdraws an outstanding keyed request.
  [[nodiscard]] virtual int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) = 0;
  /// The server copies the source values onto the destination addresses.
  [[nodiscard]] virtual int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                                       const ControlPointAddressSetRef& destination) = 0;
  /// From the gateway below: new values from the server.
  virtual void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) = 0;
  /// True while this gateway tells its subscribers of a change one of them made.
  [[nodiscard]] virtual bool IsEchoingLocalChange() const = 0;
  /// From the gateway below: the answer to a keyed request; `key` as sent down the
  /// chain. Either set may be null (no answer).
  virtual void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                  const ControlPointValueSetRef& values) = 0;
  /// The last known value of a subscribed address (it may be unset), valid until the
  /// gateway changes; null for an address that has no subscriber here.
  [[nodiscard]] virtual const ControlPointValue* GetCachedValue(const ControlPointAddress& address) const = 0;
  /// GetCachedValue asked for `asker`, whose record hint a gateway that keeps records
  /// may use and renew, so a control reading its own address again skips the table.
  [[nodiscard]] virtual const ControlPointValue* GetCachedValueFor(const ControlPointAddress& address,
                                                                   const IControlPointValueSubscriber& asker) const {
    (void)asker;
    return GetCachedValue(address);
  }
  /// Makes `subscriber` known; with `wantsUpdatesDone` it also hears
  /// ControlPointValueUpdatesDone after each burst in which it received a value.
  virtual void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) = 0;
  /// Drops the subscriber's subscriptions and keyed requests and forgets it.
  virtual void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) = 0;
  /// From the gateway below: the link to the server went down, or came up.
  virtual void GatewayDisconnected() = 0;
  virtual void GatewayConnected() = 0;
};

using ControlPointValueUpdateGatewayRef = Ref<IControlPointValueUpdateGateway>;

/// The process-wide gateway that code without a gateway uses: it has no target, so
/// every int32 operation answers -1, IsConnected, IsEchoingLocalChange false,
/// GetCachedValue null, IsActionPermitted true, EndBatch 0, and everything else does
/// nothing. Made on first use (first from the owning thread), kept until exit; tell it
/// from other gateways by its address. Counted handles to it never free it.
[[nodiscard]] IControlPointValueUpdateGateway* GetDefaultControlPointValueUpdateGateway();

}  // namespace msgkit
