// OrvLabelledMeterWidget.h — a horizontal bar meter with a centred caption over it.
#pragma once

#include "widgets/OrvLabelWidgets.h"

#include <QColor>

namespace msgkit {

/// A label whose background is a bar filled from the left by the normalized value, with
/// its own text drawn over it; grey while the value is unknown or not a float. Bound to
/// one control point like the other control widgets; its value is never captured.
class OrvLabelledMeterWidget : public OrvLabelWidget {
 public:
  OrvLabelledMeterWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  OrvLabelledMeterWidget(const QString& text, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                         QWidget* parent);

  /// The unlit and lit colours of the bar: black and green here.
  virtual void GetBarColors(QColor& unlit, QColor& lit) const;
  /// Repaints; the text is the caller's, never the value.
  void RefreshDisplay() override { update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace msgkit
