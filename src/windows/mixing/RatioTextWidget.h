// RatioTextWidget.h — the ratio cell of a dynamics unit: its drag range depends on which side of 1:1 the ratio is.
#pragma once

#include "widgets/OrvTextWidget.h"

namespace msgkit {

/// A ratio below 1 (expanding) drags within 0.1..1 and is shown on orange; above 1
/// (compressing) within 1..20; exactly 1 may go either way (0.1..20). The range is
/// chosen again after each value, address change and send, but never during a drag, so
/// one drag does not cross 1:1. GUI thread only.
class RatioTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  RatioTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  ~RatioTextWidget() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override;
  void GetColors(QColor& fill, QColor& background) const override;

  /// True while a float ratio below 1 is known (the orange background).
  [[nodiscard]] bool IsExpanding() const { return expanding_; }
  /// Pixels a drag takes for the whole range (2000 from 1:1 up, else 100).
  [[nodiscard]] float GetDragSteps() const { return steps_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Reevaluate();

  bool expanding_ = false;
  float steps_ = 100.0f;
};

}  // namespace msgkit
