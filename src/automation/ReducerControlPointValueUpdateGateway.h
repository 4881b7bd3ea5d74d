// ReducerControlPointValueUpdateGateway.h — nets the subscription changes and copies of a batch into few requests.
#pragma once

#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace msgkit {

/// Sits below a basic gateway. Inside a batch it holds subscription changes back and
/// nets them per address (subscribing and unsubscribing one address costs nothing), and
/// merges copy requests; the outermost EndBatch sends one removal, one addition (both
/// compacted) and one copy request. Outside a batch, and for keyed requests always, it
/// passes straight through; so do writes unless write merging is on (see
/// SetWriteMergingEnabled). What comes up from below (deliveries, connection
/// changes, incoming bursts) goes to the upstream gateway. The subscriber passed down
/// is always null: the gateways below work per connection. Counted, or a member of a
/// chain object; thread of the chain only, no locks.
class ReducerControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway {
 public:
  /// No target and no upstream: the owner sets both.
  ReducerControlPointValueUpdateGateway() : ProxyControlPointValueUpdateGateway(-1) {}
  ~ReducerControlPointValueUpdateGateway() override = default;

  /// Nests; the title is dropped (nothing is passed down).
  void BeginBatch(const char* undoTitle = nullptr) override;
  /// At the outermost end sends what the batch netted, the held writes first; -1 when
  /// one of those requests failed (the rest are still sent), else 0.
  [[nodiscard]] int32_t EndBatch() override;
  void BeginIncomingBatch() override;
  void EndIncomingBatch() override;
  /// Nothing: the reducer has no subscribers of its own.
  void DetachAllSubscribers() override {}

  /// In a batch: counted (0, or -1 for a set that cannot be iterated); otherwise the
  /// target's answer.
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  /// Passed down at once; when it succeeds the held subscription changes are dropped.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  /// In a batch (both sets given): merged into the batch's copy request; -1 when a
  /// merge fails. Otherwise the target's answer. The callers' sets are never changed.
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override;
  /// With write merging on, inside a batch, while connected and allowed: a write of at most
  /// kMaxMergedAddresses addresses with one value each is held (0, or -1 when it cannot
  /// be held) and joins the batch's one merged write, in the order written. A write to
  /// an address already held, or with other flags, sends the held ones first, so the
  /// server still sees every value in order. Otherwise the target's answer (the held
  /// writes go first), with the origin kept.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override;
  // These pass down at once, after the held writes.
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                           int32_t flags, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override;
  void GatewayDisconnected() override;
  void GatewayConnected() override;
  /// False and null: in a chain whose gateway below passes these back up, asking the
  /// target would bounce between the two for ever. Ask the top of the chain.
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress&) const override {
    return nullptr;
  }

  /// The gateway above, which receives what comes up; held as given (the chain object
  /// that owns this reducer passes itself without counting).
  void SetUpstreamGateway(const ControlPointValueUpdateGatewayRef& upstream);
  [[nodiscard]] IControlPointValueUpdateGateway* GetUpstreamGateway() const { return upstream_.GetItem(); }
  [[nodiscard]] int32_t GetBatchDepth() const { return batchDepth_; }
  /// Writes larger than this always pass at once.
  static constexpr uint32_t kMaxMergedAddresses = 32;
  /// Off by default. On, a batch's small writes go down as one write without their
  /// origin: for chains whose gateway below works per connection. While `mayHold`
  /// (when given) answers false, as when the link below holds writes of its own until
  /// it can send, writes pass at once and coalesce there as before.
  void SetWriteMergingEnabled(bool enabled, std::function<bool()> mayHold = {}) {
    mergeWrites_ = enabled;
    mayHold_ = std::move(mayHold);
  }
  [[nodiscard]] uint32_t GetNumHeldWrites() const { return heldWrites_.GetNumItems(); }

 private:
  /// Sends the held writes as one write; 0 when none were held.
  int32_t FlushHeldWrites();
  /// Holds one write, flushing first when that address already waits.
  void HoldOne(const ControlPointAddress& address, const ControlPointValue& value, int32_t& result);
  /// True when the write was taken into the held ones; false when it must pass down.
  [[nodiscard]] bool HoldWrite(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                               int32_t flags, int32_t& result);
  [[nodiscard]] int32_t CountSubscriptionChanges(const IControlPointAddressSet& addresses, int32_t delta);
  [[nodiscard]] int32_t SendNetSubscriptionChanges(const ControlPointAddressSetRef& set, bool add);
  /// Adds `source` to the batch's set `held`, copying the callers' sets never in place.
  [[nodiscard]] static int32_t MergeHeldSet(ControlPointAddressSetRef& held, bool& owned,
                                            const ControlPointAddressSetRef& source);

  ControlPointValueUpdateGatewayRef upstream_;
  int32_t batchDepth_ = 0;
  Hashtable<ControlPointAddress, int32_t> netChanges_;
  ControlPointAddressSetRef copySource_;
  ControlPointAddressSetRef copyDestination_;
  bool copySourceOwned_ = false;
  bool copyDestinationOwned_ = false;
  bool mergeWrites_ = false;
  std::function<bool()> mayHold_;
  Hashtable<ControlPointAddress, ControlPointValue> heldWrites_;
  int32_t heldFlags_ = 0;
};

}  // namespace msgkit
