// EQButtonWidget.h — the strip button that opens the EQ window on its channel, faced by what the channel has.
#pragma once

#include "controlpoints/Config.h"
#include "widgets/OrvButtonWidget.h"

#include <cstdint>

namespace msgkit {

/// Shows "EQ", "DY", "DL" or nothing as the frame configuration gives the channel EQ
/// bands, dynamics or only a delay, and colours itself by the channel's EQ status word
/// (its own int32 control point: section, EQ, Status, channel). A click reports the
/// channel (component 3 of its address) through UserClickedEQ. Disabled until the
/// configuration gives the channel any of the three. GUI thread only.
class EQButtonWidget : public OrvButtonWidget {
  Q_OBJECT

 public:
  EQButtonWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent = nullptr);

  [[nodiscard]] bool HasEQ() const { return hasEQ_; }
  [[nodiscard]] bool HasDynamics() const { return hasDynamics_; }
  [[nodiscard]] bool HasDelay() const { return hasDelay_; }

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  /// Nothing: the button adds no values to captures.
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
  [[nodiscard]] bool ComputeEnabledState() const override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 Q_SIGNALS:
  void UserClickedEQ(int16_t channel);

 public Q_SLOTS:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void UpdateAvailability();

  ConfigRef config_;
  bool hasEQ_ = false;
  bool hasDynamics_ = false;
  bool hasDelay_ = false;
};

}  // namespace msgkit
