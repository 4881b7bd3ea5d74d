// OrvSetValueButtonWidget.h — a button that writes one fixed value to its control point.
#pragma once

#include "widgets/OrvButtonWidget.h"

namespace msgkit {

/// Writes its preset on every click (always sent, even when unchanged). With `disable at
/// preset` it greys out while the control point holds the preset. A right drag carries
/// the preset; outside a press it archives nothing, so Copy finds nothing. GUI thread only.
class OrvSetValueButtonWidget : public OrvButtonWidget {
  Q_OBJECT

 public:
  OrvSetValueButtonWidget(bool disableAtPreset, const QString& text, const ControlPointValue& preset,
                          IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  [[nodiscard]] bool ComputeEnabledState() const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override;

 public Q_SLOTS:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ControlPointValue preset_;
  bool inPress_ = false;
  bool disableAtPreset_;
};

/// Every address `subscriber` would send (its own and linked stripes) with `preset`.
[[nodiscard]] int32_t CollectPresetAddressValues(const SingleAddressSubscriber& subscriber,
                                                 const ControlPointValue& preset, ControlPointValueTable& table,
                                                 int32_t sendFlags);

}  // namespace msgkit
