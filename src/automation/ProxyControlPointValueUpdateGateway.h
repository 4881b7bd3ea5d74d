// ProxyControlPointValueUpdateGateway.h — a control-point gateway that forwards everything to a replaceable target.
#pragma once

#include "controlpoints/IControlPointValueUpdateGateway.h"

#include <cstdint>

namespace msgkit {

/// Does nothing itself: every operation goes to the target gateway with the same
/// arguments, and while there is no target the int32 operations answer the default
/// result, the bool ones false, GetCachedValue null and the rest do nothing.
/// IsActionPermitted is not forwarded: it answers true. Base of the basic, reducer and
/// network gateways, which override what they handle. Thread of the chain only.
class ProxyControlPointValueUpdateGateway : public IControlPointValueUpdateGateway {
 public:
  /// No target.
  explicit ProxyControlPointValueUpdateGateway(int32_t defaultResult = -1) : defaultResult_(defaultResult) {}
  /// `target` is held as given: counting or not.
  explicit ProxyControlPointValueUpdateGateway(const ControlPointValueUpdateGatewayRef& target,
                                               int32_t defaultResult = -1)
      : target_(target), defaultResult_(defaultResult) {}
  /// Releases the target reference.
  ~ProxyControlPointValueUpdateGateway() override = default;

  void BeginBatch(const char* undoTitle = nullptr) override;
  /// The target's result; 0 without a target.
  [[nodiscard]] int32_t EndBatch() override;
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void BeginIncomingBatch() override;
  void EndIncomingBatch() override;
  void DetachAllSubscribers() override;
  [[nodiscard]] bool IsConnected() const override;

  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override;
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                           int32_t flags, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override;
  void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  [[nodiscard]] bool IsEchoingLocalChange() const override;
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override;
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress& address) const override;
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) override;
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
  void GatewayDisconnected() override;
  void GatewayConnected() override;

  /// Replaces the target, taking over whether the reference counts; the object already
  /// held only changes its counting flag.
  virtual void SetTargetGateway(const ControlPointValueUpdateGatewayRef& target);
  /// A copy of the target reference with the same counting flag (null without a
  /// target): a non-counting target is a member of some owner and must never be
  /// counted, or releasing the copy would free it.
  [[nodiscard]] ControlPointValueUpdateGatewayRef GetTargetGateway() const { return target_; }
  /// The target itself, or null.
  [[nodiscard]] IControlPointValueUpdateGateway* GetTarget() const { return target_.GetItem(); }
  /// What the int32 operations answer without a target.
  [[nodiscard]] int32_t GetDefaultResult() const { return defaultResult_; }

 private:
  ControlPointValueUpdateGatewayRef target_;
  int32_t defaultResult_;
};

}  // namespace msgkit
