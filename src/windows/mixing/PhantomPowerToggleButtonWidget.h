// PhantomPowerToggleButtonWidget.h — a strip's "+48v" toggle, offered only for channels on an analog input with phantom power.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/Config.h"
#endif
#include "widgets/OrvToggleButtonWidget.h"

namespace msgkit {

/// Toggles (Analog, kind, Phantom, Enable, n). Besides the usual rules it is enabled only
/// while the mixer configuration is known and lists channel n among the analog inputs of
/// the kind ((Analog, Analog, kind)); a configuration update or a page change checks
/// again. GUI thread only.
class PhantomPowerToggleButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  PhantomPowerToggleButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent);

  [[nodiscard]] bool ComputeEnabledState() const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetPageIndices(int16_t index0, int16_t index1, int16_t empty) override;

 private:
  ConfigRef configuration_;
};

}  // namespace msgkit
