// DefaultControlPointValueUpdateGateway.cpp — the gateway of code that holds none: every answer is the default.
#include "controlpoints/IControlPointValueUpdateGateway.h"

namespace msgkit {

namespace {

/// A gateway with nowhere to send: what the proxy gateway answers while it has no target.
class DefaultControlPointValueUpdateGateway final : public IControlPointValueUpdateGateway {
 public:
  // One reference held for the life of the process: a counting handle somebody takes
  // to the default gateway must never bring its count to 0 and free a static object.
  DefaultControlPointValueUpdateGateway() { AddReference(); }

  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return -1; }
  void DetachAllSubscribers() override {}
  [[nodiscard]] bool IsConnected() const override { return false; }
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet&, IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet&,
                                                IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) override { return -1; }
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                              IControlPointValueSubscriber*, int32_t) override {
    return -1;
  }
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                 const IControlPointValueSet*, const IControlPointValueSet*,
                                                 IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String&, IControlPointValueSubscriber*) override { return -1; }
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef&,
                                               const ControlPointAddressSetRef&) override {
    return -1;
  }
  void DeliverValueUpdates(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  void DeliverKeyedValues(const String&, const ControlPointAddressSetRef&, const ControlPointValueSetRef&) override {}
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress&) const override { return nullptr; }
  void RegisterSubscriber(IControlPointValueSubscriber*, bool) override {}
  void UnregisterSubscriber(IControlPointValueSubscriber*) override {}
  void GatewayDisconnected() override {}
  void GatewayConnected() override {}
};

}  // namespace

IControlPointValueUpdateGateway* GetDefaultControlPointValueUpdateGateway() {
  static DefaultControlPointValueUpdateGateway gateway;
  return &gateway;
}

}  // namespace msgkit
