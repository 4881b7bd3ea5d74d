// BasicControlPointValueUpdateGateway.h — the top gateway of a chain: subscriptions, value cache and delivery.
#pragma once

#include "automation/PointerTableAddressSet.h"
#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "controlpoints/CallbackRecord.h"
#include "controlpoints/IAccessPolicyProvider.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/SubscriberGroup.h"
#include "controlpoints/ValueBurst.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class IBroadcastUDPSocketProvider;
class ListValueSet;

/// The outstanding keyed requests of one subscriber: its own keys.
class KeyedRequestTable : public RefCountable {
 public:
  Hashtable<String, bool> keys;
};

/// What a basic gateway keeps per registered subscriber: its identity token (never 0)
/// and its outstanding keyed requests (null while it has none).
struct BasicGatewaySubscriberEntry {
  uint32_t token = 0;
  Ref<KeyedRequestTable> keyedRequests;
};

/// Records of subscribed addresses, keyed by the address inside each record.
using CallbackRecordTable = Hashtable<ControlPointAddressPointer, CallbackRecordRef>;

/// Serves any number of subscribers: one callback record per subscribed address (its
/// subscribers and last known value), so only the first subscription and the last
/// unsubscription of an address go down to the target, a new subscriber of a known
/// address gets the value at once, incoming values are cached and told once per burst,
/// local writes reach the other subscribers before the server answers, and every
/// address is subscribed again after a reconnection. Keyed answers find their
/// subscriber through a 32-bit token carried in the key. Meter addresses can be served
/// by a metering gateway instead of the target (its own subscriber face is registered
/// there). Counted, or a member of a chain object; thread of the chain only, no locks.
/// Subscribers may call back into the gateway (subscribe, unsubscribe, write, even
/// unregister and destroy themselves) from any notification.
class BasicControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway,
                                            public IControlPointValueSubscriber {
 public:
  /// `accessPolicyProvider` (may be null) answers IsActionPermitted. Starts not
  /// connected; connects at the next connection change that reaches it.
  BasicControlPointValueUpdateGateway(IAccessPolicyProvider* accessPolicyProvider,
                                      const ControlPointValueUpdateGatewayRef& target);
  /// Drops keyed requests unannounced, leaves the metering gateway, and detaches every
  /// subscriber still attached, so none calls into a destroyed gateway later. Nothing
  /// is sent down (the gateways below may already be gone).
  ~BasicControlPointValueUpdateGateway() override;

  // Batches: the outermost Begin/End go to the target; the outermost end also drops
  // records released inside the batch and unsubscribes and resubscribes addresses
  // whose value the server reported as stale. EndBatch: the target's result at the
  // outermost end, else 0.
  void BeginBatch(const char* undoTitle = nullptr) override;
  [[nodiscard]] int32_t EndBatch() override;
  /// Values delivered inside the bracket are told at its outermost end.
  void BeginIncomingBatch() override;
  void EndIncomingBatch() override;
  /// Forgets every record and detaches every subscriber; nothing goes to the target.
  void DetachAllSubscribers() override;
  [[nodiscard]] bool IsConnected() const override { return connected_; }
  /// The provider's answer; true without one.
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const override;

  /// Only new addresses go down (meter addresses to the metering gateway); while not
  /// connected only the records change (0). -1 for a null subscriber or a set that
  /// cannot be iterated (nothing changed), or when a table could not grow (what was
  /// handled stays).
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  /// Only addresses that lose their last subscriber go down; unknown addresses are
  /// skipped. 0 while not connected; -1 for a set that cannot be iterated.
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  /// With a subscriber: -1 while not connected. With null: every record goes (the
  /// subscribers stay registered) and the target's result is returned.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  /// Goes down when connected (else -1) and, unless `flags` has
  /// kSetValuesFlagNoLocalCache, updates the cache and tells the other subscribers.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override;
  /// Goes down when connected (else -1); the cache is adjusted and told either way.
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  /// Sends the key prefixed with the subscriber's token letters and ":". -1 for a null
  /// or unregistered subscriber, while not connected, or when the target refuses
  /// (nothing is left behind).
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                           int32_t flags, IControlPointValueSubscriber* subscriber) override;
  /// -1 when the subscriber has no such outstanding request.
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  /// Caches the values of subscribed addresses; they are told at the end of the burst.
  void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  [[nodiscard]] bool IsEchoingLocalChange() const override { return localEchoDepth_ != 0; }
  /// While non-zero, the values this gateway writes carry the stamp as their auxiliary
  /// word (a console module's clock, so the mixer can measure its latency); 0 = none.
  void SetTimeStamp(uint32_t stamp) { timeStamp_ = stamp; }
  [[nodiscard]] uint32_t GetTimeStamp() const { return timeStamp_; }
  /// Tells what is pending, then hands the answer to the subscriber named by the key's
  /// token, once; answers nobody waits for are dropped.
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override;
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress& address) const override;
  /// Straight from `asker`'s record hint while it is current; else looked up, and the
  /// hint then names the record found.
  [[nodiscard]] const ControlPointValue* GetCachedValueFor(const ControlPointAddress& address,
                                                           const IControlPointValueSubscriber& asker) const override;
  /// Unsets the cached value of a subscribed address without telling anyone, so the
  /// next value that arrives for it is delivered even when it equals the old one.
  void ForgetCachedValue(const ControlPointAddress& address);
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) override;
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
  void GatewayDisconnected() override;
  void GatewayConnected() override;
  /// Replaces the target and follows its connected state.
  void SetTargetGateway(const ControlPointValueUpdateGatewayRef& target) override;

  /// Own subscriber face: a meter value from the metering gateway.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  /// Delivers (when `notify`) and empties the list of records with undelivered values,
  /// marking told subscribers in `updatesDone` (may be null).
  void FlushPendingNotifications(bool notify, PendingSubscriberTable* updatesDone);
  /// ControlPointValueUpdatesDone to every marked subscriber, then clears its mark.
  void SendUpdatesDone();
  /// GatewayConnectionChanged to every registered subscriber, inside one batch.
  void NotifyConnectionChanged();
  /// AccessPoliciesChanged to every registered subscriber.
  void NotifyAccessPoliciesChanged();
  /// Makes the cached values (of meter addresses only, when asked) unset and tells
  /// every subscriber, even of a value that was unset already.
  void ClearCachedValues(bool metersOnly);
  /// Adds (or removes) at `gateway` every subscribed address whose meter test equals
  /// `meters` (the test ignores whether metering is in use), with the own subscriber
  /// face as subscriber. 0 when there is nothing to send or no gateway.
  [[nodiscard]] int32_t ForwardSubscriptionsOfKind(IControlPointValueUpdateGateway* gateway, bool add, bool meters);
  /// Ends every outstanding keyed request; with `notify` each is answered with null sets.
  void ClearKeyedRequests(bool notify);

  /// Moves meter addresses to the UDP metering gateway of `meteringKey` (0: back to the
  /// target). Defined with UDP metering, which finds the shared gateway of the key and
  /// passes it to SetMeteringGateway. The result carries no meaning.
  int32_t SetUDPMeteringAddress(uint32_t meteringKey, IBroadcastUDPSocketProvider* provider);
  /// Makes `gateway` (null, or the default gateway: none) serve the meter addresses as
  /// the source of `meteringKey`; key 0 or no gateway gives them back to the target.
  /// Nothing when the key is the one served now. Subscriptions move, cached meter
  /// values become unset while UDP metering is in use, and `releaseUnused` (when given;
  /// kept for later calls and destruction) lets shared gateways nobody uses go.
  void SetMeteringGateway(uint32_t meteringKey, const ControlPointValueUpdateGatewayRef& gateway,
                          void (*releaseUnused)() = nullptr);
  /// The key of the metering gateway in use; 0 while none.
  [[nodiscard]] uint32_t GetMeteringKey() const { return meteringKey_; }
  /// The gateway the own face is attached to, or the default gateway.
  [[nodiscard]] IControlPointValueUpdateGateway* GetMeteringGateway() const;
  /// A meter address while metering is in use: component 1 is Meter, or component 2 is
  /// Meter while component 1 is not LowLevel.
  [[nodiscard]] bool IsMeterAddress(const ControlPointAddress& address) const;
  /// The meter test alone, whether metering is in use or not.
  [[nodiscard]] static bool HasMeterComponents(const ControlPointAddress& address);

  /// The identity token of a registered subscriber; 0 when it is not registered.
  [[nodiscard]] uint32_t GetSubscriberToken(const IControlPointValueSubscriber* subscriber) const;
  /// The registered subscriber with `token`, or null.
  [[nodiscard]] IControlPointValueSubscriber* FindSubscriberByToken(uint32_t token) const;
  [[nodiscard]] IAccessPolicyProvider* GetAccessPolicyProvider() const { return accessPolicyProvider_; }

 protected:
  /// Applies written values to the cache, telling every subscriber but `origin`.
  /// One value of `values` per address of `addresses` into `out`; -1 (logged) when it
  /// cannot be made.
  [[nodiscard]] static int32_t CopyValuesFor(const IControlPointAddressSet& addresses,
                                             const IControlPointValueSet& values, ListValueSet& out);
  void ApplyValuesLocally(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                          IControlPointValueSubscriber* origin);
  /// Stores one written value and tells it to the address's other subscribers, opening
  /// the delivery pass for them unless one is open; `numbered` becomes true when it did.
  void ApplyLocalValue(const ControlPointAddress& address, const ControlPointValue& value,
                       IControlPointValueSubscriber* origin, bool& numbered);
  /// Adds the deltas to the cached values, clamps them and tells every subscriber but
  /// `origin`, also of an unchanged value.
  void AdjustValuesLocally(const IControlPointAddressSet& addresses, const IControlPointValueSet& deltas,
                           const IControlPointValueSet* minimums, const IControlPointValueSet* maximums,
                           IControlPointValueSubscriber* origin);

 private:
  void UpdateConnectedState();
  void StoreIncomingValue(const ControlPointAddress& address, const ControlPointValue& value);
  void DropAllSubscriptions();
  [[nodiscard]] PendingSubscriberTable* UpdatesDoneTableOrNull() {
    return updatesDone_.IsEmpty() ? nullptr : &updatesDone_;
  }
  [[nodiscard]] CallbackRecord* FindRecord(const ControlPointAddress& address) const;
  /// FindRecord through `asker`'s record hint (see GetCachedValueFor).
  [[nodiscard]] CallbackRecord* FindRecordFor(const ControlPointAddress& address,
                                              const IControlPointValueSubscriber& asker) const;
  /// Called whenever a record leaves records_: every hint stamped before goes stale.
  void RenewRecordStamp();
  void PushPending(CallbackRecord* record);
  void UnlinkPending(CallbackRecord* record);
  /// Starts numbering the values one delivery pass tells (a ValueBurst, so subscribers
  /// told the same entries can share what they make of them); false, and the pass tells
  /// plainly, when a pass is numbered already (a nested one) or memory runs out.
  [[nodiscard]] bool OpenBurst();
  /// Ends the numbered pass: the runs noted for subscriber groups are handed over.
  void CloseBurst() {
    burstOpen_ = false;
    FlushPendingBurstRuns();
  }
  /// Tells `record`'s value as the next entry of the open burst; plainly when no burst is
  /// open, the record was told in this pass already (an entry holds one address once) or
  /// the burst cannot grow.
  void NotifyRecord(CallbackRecord& record, IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending);
  [[nodiscard]] bool IsStillRegistered(const IControlPointValueSubscriber* subscriber, uint32_t token) const;
  [[nodiscard]] uint32_t AllocateToken();
  /// The key as sent down: token letters, ":" and `key`; false when memory ran out.
  [[nodiscard]] bool MakePrefixedKey(uint32_t token, const String& key, String& out) const;
  void ReleaseKeyedRequest(IControlPointValueSubscriber* subscriber, const String& key);
  void DetachMeteringFace();
  [[nodiscard]] IControlPointValueSubscriber* Face() { return this; }

  CallbackRecordTable records_;
  // Process-wide unique (a hint names one gateway's table at one time); renewed by
  // RenewRecordStamp, never 0.
  uint64_t recordStamp_;
  CallbackRecordTable releasedRecords_;
  CallbackRecord* pendingHead_ = nullptr;
  int32_t incomingDepth_ = 0;
  ValueBurstRef burst_;
  uint32_t burstSerial_ = 0;  // the open pass's mark on the records it told
  bool burstOpen_ = false;
  Hashtable<IControlPointValueSubscriber*, BasicGatewaySubscriberEntry> subscribers_;
  Hashtable<uint32_t, IControlPointValueSubscriber*> subscribersByToken_;
  uint32_t lastToken_ = 0;
  PendingSubscriberTable updatesDone_;
  Hashtable<ControlPointAddress, bool> requery_;
  int32_t batchDepth_ = 0;
  bool targetConnected_ = false;
  bool connected_ = false;
  int32_t localEchoDepth_ = 0;
  uint32_t timeStamp_ = 0;
  IAccessPolicyProvider* accessPolicyProvider_;
  ControlPointValueUpdateGatewayRef meteringGateway_;
  uint32_t meteringKey_ = 0;
  void (*releaseUnusedMeteringGateways_)() = nullptr;
};

}  // namespace msgkit
