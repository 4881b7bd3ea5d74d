// BroadcastAddressNotifier.h — follows the frame's metering broadcast address and points UDP metering at it.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"

#include <cstdint>

namespace msgkit {

class MixerSession;

/// The control point that holds the frame's metering broadcast address as dotted text.
[[nodiscard]] ControlPointAddress MeteringBroadcastAddress();

/// Subscribes to the metering broadcast address on its mixer session's local gateway and,
/// whenever that value changes, moves the session's meter addresses to UDP metering from
/// that address (a text that does not parse, or any non-text value, gives 0: metering
/// back to the frame link). Owned by its MixerSession, which must be fully built and
/// attached when it is made; loop thread only.
class BroadcastAddressNotifier : public IControlPointValueSubscriber {
 public:
  explicit BroadcastAddressNotifier(MixerSession* session);
  /// Drops its subscription (and registration) on the local gateway.
  ~BroadcastAddressNotifier() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

 private:
  MixerSession* session_;
};

}  // namespace msgkit
