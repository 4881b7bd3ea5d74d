// DelayFaderWidget.h — a fader for a channel's delay, ranged by the frame configuration.
#pragma once

#include "controlpoints/Config.h"
#include "widgets/OrvFader.h"

#include <cstdint>

namespace msgkit {

/// The frame configuration's control point (System, Config).
[[nodiscard]] ControlPointAddress FrameConfigAddress();

/// The maximum delay (ms) that `config` gives the channel at component `channelComponent`
/// of `address`: the int32 "delay" of the first value-range entry of the base address
/// whose set holds the channel; -1 without a configuration, entry or field, or for a
/// negative component or channel.
[[nodiscard]] int32_t LookUpMaximumDelay(const ConfigRef& config, const ControlPointAddress& baseAddress,
                                         const ControlPointAddress& address, uint32_t channelComponent);

/// The range of a channel's delay control: the frame configuration it watches and the
/// maximum last looked up. Shared by the delay fader and the delay text cell.
class DelayRange {
 public:
  explicit DelayRange(uint32_t channelComponent) : channelComponent_(channelComponent) {}

  /// Subscribes `subscriber` to the frame configuration at `gateway` (none: nothing);
  /// held for as long as the subscriber is registered there. A known configuration
  /// arrives inside the call.
  static void WatchConfig(IControlPointValueUpdateGateway* gateway, IControlPointValueSubscriber* subscriber);
  /// Keeps the configuration when `address` is the frame configuration's; false otherwise.
  bool TakeConfig(const ControlPointAddress& address, const ControlPointValue& value);
  /// Looks the maximum up again: the normalizer for the new range when it changed, else none.
  [[nodiscard]] ControlPointValueNormalizerRef Update(const ControlPointAddress& baseAddress,
                                                     const ControlPointAddress& address);
  /// The maximum the normalizer was last built for (-1: the default range).
  [[nodiscard]] int32_t GetMaximum() const { return maximum_; }

 private:
  uint32_t channelComponent_;
  ConfigRef config_;
  int32_t maximum_ = -2;  // no look-up gives -2, so the first one installs a normalizer
};

/// A fader over 0 .. the channel's maximum delay, or 0 .. 1360 ms when the configuration
/// gives none. Watches the frame configuration at its gateway and re-ranges when it or
/// the channel changes. Without a gateway it works on the default gateway with the
/// default range.
class DelayFaderWidget : public OrvFaderWidget {
 public:
  DelayFaderWidget(bool horizontal, uint32_t channelComponent, IControlPointValueUpdateGateway* gateway,
                   IPageController* pageSource, QWidget* parent);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  /// Delay values drag as "s24" and drop only on delay controls.
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 24; }

  /// The maximum the normalizer was last built for (-1: the default range).
  [[nodiscard]] int32_t GetMaximumDelay() const { return range_.GetMaximum(); }

 private:
  void UpdateDelayRange();

  DelayRange range_;
};

}  // namespace msgkit
