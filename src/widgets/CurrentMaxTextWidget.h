// CurrentMaxTextWidget.h — a text cell showing a value and the maximum from a second control point.
#pragma once

#include "widgets/OrvTextWidget.h"

namespace msgkit {

/// Shows "current / maximum" (or either part alone) and scales its level indicator from
/// zero to the maximum, which a second subscriber follows; the owner gives that one its
/// address. Typed text changes only the current value. GUI thread only.
class CurrentMaxTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  CurrentMaxTextWidget(bool showCurrent, bool showMaximum, IControlPointValueUpdateGateway* gateway,
                       IPageController* pageSource, QWidget* parent);

  [[nodiscard]] ProxySingleAddressSubscriber& GetMaximumSubscriber() { return maximumSubscriber_; }
  [[nodiscard]] const ProxySingleAddressSubscriber& GetMaximumSubscriber() const { return maximumSubscriber_; }

  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;
  /// Reads only the part before the first "/".
  [[nodiscard]] ControlPointValue ParseText(const QString& text) const override;
  /// A maximum update makes the value range 0 .. that maximum.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool showCurrent_;
  bool showMaximum_;
  ProxySingleAddressSubscriber maximumSubscriber_;
};

}  // namespace msgkit
