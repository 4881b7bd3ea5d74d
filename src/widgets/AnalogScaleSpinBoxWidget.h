// AnalogScaleSpinBoxWidget.h — the analog scale of an input channel, offered as the frame configuration allows.
#pragma once

#include "controlpoints/Config.h"
#include "widgets/OrvSpinBoxWidget.h"

#include <cstdint>

namespace msgkit {

/// Offers +6, +16 and +26, or the extended list -57 … +15, +16, +26 for channels the
/// frame configuration lists under (Analog, Analog, kind). Disabled ("N/A") without a
/// configuration or for a channel without an analog scale. Typed numbers pick the
/// nearest entry (the later one on a tie). GUI thread only.
class AnalogScaleSpinBoxWidget : public OrvSpinBoxWidget {
  Q_OBJECT

 public:
  AnalogScaleSpinBoxWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  /// Rebuilds the list (sending nothing) when `on` differs from the current range.
  void SetExtendedRange(bool on);
  [[nodiscard]] bool IsExtendedRange() const { return extendedRange_; }

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] bool ComputeEnabledState() const override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

 protected:
  [[nodiscard]] QValidator::State validate(QString& text, int& position) const override;
  [[nodiscard]] int valueFromText(const QString& text) const override;

 private:
  void AddNumberEntry(int32_t n);

  ConfigRef frameConfiguration_;
  bool extendedRange_ = true;
};

}  // namespace msgkit
