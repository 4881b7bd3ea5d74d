// ExtrasFrame.h — a framed group of an EQ column's controls that is enabled only for channels that have its processing unit.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "util/IPageChangeSubscriber.h"
#endif
#include "widgets/OrvWidgetGroups.h"

#include <cstdint>

namespace msgkit {

/// Holds the controls of one processing unit (a delay, dynamics unit 0 or 1) of the
/// channel its page controller shows. Enabled, with everything inside, exactly when the
/// configuration's mapping for `baseAddress` (kind, Delay or Dynamics) gives the channel
/// that unit; disabled without a channel or a configuration. GUI thread only.
class ExtrasFrame : public OrvWidgetFrame, public IControlPointValueSubscriber, public IPageChangeSubscriber {
  Q_OBJECT

 public:
  ExtrasFrame(const QString& title, int32_t unit, const ControlPointAddress& baseAddress,
              IControlPointValueUpdateGateway* mixerGateway, IPageController* pageController, QWidget* parent);
  ~ExtrasFrame() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] int16_t GetChannel() const { return channel_; }
  [[nodiscard]] int32_t GetUnit() const { return unit_; }

 private:
  void UpdateEnabled();
  [[nodiscard]] IControlPointValueUpdateGateway* GatewayInUse() const;

  ControlPointAddress baseAddress_;
  int16_t channel_ = -1;
  ConfigRef config_;
  int32_t unit_;
};

}  // namespace msgkit
