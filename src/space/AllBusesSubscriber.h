// AllBusesSubscriber.h — follows the map positions and labels of every bus for the Panoscape scene.
#pragma once

#include "controlpoints/IControlPointValueSubscriber.h"

#include <cstdint>
#include <span>

namespace msgkit {

class SingleAddressSubscriber;

/// Subscribes to Bus Position n and Bus Label n of a table of buses and hands their
/// updates to the scene's own subscriber, except those of the bus that subscriber
/// follows itself (its own subscription delivers them). Neither pointer is owned.
class AllBusesSubscriber : public IControlPointValueSubscriber {
 public:
  AllBusesSubscriber(IControlPointValueUpdateGateway* gateway, SingleAddressSubscriber* sceneSubscriber);
  ~AllBusesSubscriber() override = default;

  /// In one batch: drops every subscription, then subscribes the buses of `buses` in
  /// table order (none for an empty table). -1 when the subscription failed.
  [[nodiscard]] int32_t SetBuses(std::span<const int16_t> buses);
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

 private:
  SingleAddressSubscriber* sceneSubscriber_ = nullptr;
};

}  // namespace msgkit
