// DelayTextWidget.h — a text cell for a channel's delay, ranged by the frame configuration.
#pragma once

#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvTextWidget.h"

#include <cstdint>

namespace msgkit {

/// A text cell over 0 .. the channel's maximum delay, or 0 .. 1360 ms when the frame
/// configuration gives none. Watches the configuration at its gateway and re-ranges
/// when it or the channel changes. Without a gateway it works on the default gateway
/// with the default range. GUI thread only.
class DelayTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  DelayTextWidget(uint32_t channelComponent, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                  QWidget* parent);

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
