// ChannelLabelTextWidget.h — a channel's label cell that can also show the channel's physical position.
#pragma once

#include "widgets/OrvTextWidget.h"

namespace msgkit {

/// (Kind, Channel, Position, n) for the label address (Kind, Label, n).
[[nodiscard]] ControlPointAddress MakeChannelPositionAddress(const ControlPointAddress& address);

/// A text cell for a channel's label. With `positionWatched` it also subscribes the
/// channel's position and adds it (frame, slot, channel) to the tool tip; a failed
/// position subscription fails the whole subscription. GUI thread only.
class ChannelLabelTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  ChannelLabelTextWidget(bool positionWatched, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                         QWidget* parent);

  [[nodiscard]] const ControlPointValue& GetPositionValue() const { return positionValue_; }

  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// The address part of the base tip, then the position on its own line.
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 private:
  bool positionWatched_;
  ControlPointValue positionValue_;
};

}  // namespace msgkit
