// DynamicsHoldTextWidget.h — a dynamics unit's hold time cell, editable only where the channel has the second dynamics type.
#pragma once

#include "widgets/OrvTextWidget.h"
#include "windows/mixing/DynamicsTypeListing.h"

namespace msgkit {

/// The hold time of a dynamics unit; disabled on channels that the configuration does
/// not list with the second dynamics type, whose processor has no hold. GUI thread only.
class DynamicsHoldTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  DynamicsHoldTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  ~DynamicsHoldTextWidget() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] bool ComputeEnabledState() const override;

  [[nodiscard]] bool IsListed() const { return listed_; }

 private:
  void Reevaluate();

  DynamicsTypeListing listing_;
  bool listed_ = false;
};

}  // namespace msgkit
