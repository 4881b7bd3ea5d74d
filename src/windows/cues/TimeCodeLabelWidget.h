// TimeCodeLabelWidget.h — the frame's current time code, greyed while time code is off.
#pragma once

#include "widgets/OrvLabelWidgets.h"

#include <cstdint>

namespace msgkit {

/// Shows the TimeCode control point as "hh:mm:ss.ff (rate)". Greyed unless System
/// TimeCode Enable is on and its own bound value (the window binds that address) is a
/// true bool. Subscribes TimeCode, and System TimeCode Enable when it is not its own
/// address, only while shown. GUI thread only.
class TimeCodeLabelWidget : public OrvLabelWidget {
 public:
  TimeCodeLabelWidget(IControlPointValueUpdateGateway* gateway, QWidget* parent);
  ~TimeCodeLabelWidget() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;

  [[nodiscard]] bool IsGreyed() const { return greyed_; }
  [[nodiscard]] int32_t GetTimeCode() const { return timeCode_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Subscribe(bool subscribe);

  int32_t timeCode_ = 0;
  bool systemEnable_ = false;
  bool greyed_ = false;
  bool subscribed_ = false;
  ControlPointValueNormalizerRef normalizer_;
};

}  // namespace msgkit
