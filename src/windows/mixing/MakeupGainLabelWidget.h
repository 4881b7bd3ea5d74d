// MakeupGainLabelWidget.h — the caption under a dynamics unit's last cell: "Range" for a gate, else "Makeup Gain".
#pragma once

#include "widgets/OrvLabelWidgets.h"
#include "windows/mixing/DynamicsTypeListing.h"

namespace msgkit {

/// Bound to the unit's ratio: reads "Range" while the channel has the second dynamics
/// type and the ratio is a gate's (0 to 0.1), where the cell sets the gate's depth;
/// "Makeup Gain" otherwise, also without a value. GUI thread only.
class MakeupGainLabelWidget : public OrvLabelWidget {
  Q_OBJECT

 public:
  MakeupGainLabelWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  ~MakeupGainLabelWidget() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  void RefreshDisplay() override;

 private:
  DynamicsTypeListing listing_;
};

}  // namespace msgkit
