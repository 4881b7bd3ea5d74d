// BlinkingTextWidget.h — a playback unit's label that blinks while the unit reports a status to acknowledge.
#pragma once

#include "widgets/ChannelLabelTextWidget.h"

#include <QTimer>

namespace msgkit {

/// The unit label of a Reelix unit strip. Beside its label it watches
/// (Reelix, ShapeFactor, Status, u): while that is above 0 the background alternates
/// yellow and white every 500 ms; a click writes 0 there, which acknowledges the status
/// and stops the blinking. A status that is not an int32 counts as 0. Only a text label is
/// shown; any other value leaves the cell empty. GUI thread only.
class BlinkingTextWidget : public ChannelLabelTextWidget {
  Q_OBJECT

 public:
  BlinkingTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  [[nodiscard]] bool IsBlinking() const { return blinkTimer_.isActive(); }
  [[nodiscard]] const ProxySingleAddressSubscriber& GetStatusWatcher() const { return statusWatcher_; }

  /// The status watcher follows the new address's unit; the zero address stops it.
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;

 public Q_SLOTS:
  /// One step of the blinking: yellow after white, white after yellow.
  void Blink();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool blinkState_ = false;
  ProxySingleAddressSubscriber statusWatcher_;
  QTimer blinkTimer_;
};

}  // namespace msgkit
