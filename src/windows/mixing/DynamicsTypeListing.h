// DynamicsTypeListing.h — whether a channel has the second type of dynamics processor, from the mixer's configuration.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"

#include <cstdint>

namespace msgkit {

class SingleAddressSubscriber;

/// Keeps the configuration for one control of a dynamics unit and answers whether its
/// channel is listed in the configuration's (kind, Dynamics, Type) set: listed channels
/// have gate and limiter modes, a hold time and a range. The control subscribes it
/// (Subscribe, once ready for values) and hands it every update first. Without a
/// configuration no channel is listed. GUI thread only.
class DynamicsTypeListing {
 public:
  explicit DynamicsTypeListing(SingleAddressSubscriber& owner) : owner_(owner) {}
  ~DynamicsTypeListing();
  DynamicsTypeListing(const DynamicsTypeListing&) = delete;
  DynamicsTypeListing& operator=(const DynamicsTypeListing&) = delete;

  /// Subscribes the owner to the configuration; a known one arrives during the call.
  void Subscribe();
  /// True when `address` is the configuration's: the value is taken, not the owner's.
  bool TakeValue(const ControlPointAddress& address, const ControlPointValue& value);
  /// Whether the owner's channel (its page index 0; none on an empty page) of the kind
  /// of its base address is listed.
  [[nodiscard]] bool IsOwnerListed() const;
  [[nodiscard]] bool HasConfiguration() const { return config_.IsValid(); }

 private:
  SingleAddressSubscriber& owner_;
  ConfigRef config_;
  bool subscribed_ = false;
};

}  // namespace msgkit
