// MultiAddressButton.h — a key lit while any of its listed boolean points is true, whose press sets them all false at once.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/Queue.h"
#include "tkd/TKControl.h"

#include <cstdint>

namespace msgkit {

/// Watches a list of boolean points (the editor's clear-all-solos and clear-all-listens
/// keys): its LED is lit while any is true, and a press writes false to all of them in
/// one request and goes dark at once. Its own single address is not used. Owned by its
/// module logic; loop thread only.
class MultiAddressButton : public TKLEDButtonControl {
 public:
  MultiAddressButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);
  ~MultiAddressButton() override;

  /// Lists `address` and subscribes to it; nothing when it cannot be listed (logged).
  void AddAddress(const ControlPointAddress& address);

  void Activate() override;
  [[nodiscard]] uint8_t GetLEDColour() const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  [[nodiscard]] uint32_t GetTrueMask() const { return trueMask_; }
  [[nodiscard]] const Queue<ControlPointAddress>& GetAddresses() const { return addresses_; }

 private:
  Queue<ControlPointAddress> addresses_;
  uint32_t trueMask_ = 0;  // bit n % 32 for the n-th listed address
};

}  // namespace msgkit
