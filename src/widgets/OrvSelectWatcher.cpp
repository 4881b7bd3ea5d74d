// OrvSelectWatcher.cpp — follows a channel's Select value and its kind's master Select as one three-valued state.
#include "widgets/OrvSelectWatcher.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QColor>

namespace msgkit {

// Merges two boolean inputs, the channel's own Select and its master Select, into one state that
// GetSelectState derives on demand from two cached flags. WatchAddress sets up both inputs: the
// master is handled in ControlPointValueUpdated, the channel's normalized value in RefreshDisplay.
// Both compare with their cached flag and call SelectStateChanged only on a flip, which the widget
// variant turns into a background colour.
OrvSelectWatcher::OrvSelectWatcher(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                   int32_t inactiveBits)
    : SingleAddressSubscriber(gateway, pageSource, inactiveBits, false) {}

void OrvSelectWatcher::WatchAddress(const ControlPointAddress& address, uint32_t offsetIndex) {
  // (Input, Select, n) has its master at (Master, Input, Select).
  ControlPointAddress master = address.GetShiftedRight(1);
  master.SetComponent(0, component::kMaster);
  const SingleReferenceAddressSet set(&master);
  // Without the master the state stays 0, which shows nothing wrongly highlighted.
  (void)GetGatewayInUse()->AddMixerSubscription(set, this);
  SetBaseAddress(address);
  // `used` ends one past the last non-zero component, whatever zeros lie before it: (5, 7, 0)
  // gives 2 and so a step of 1 in component 2, while (5, 0, 7) gives 3. When the last component is
  // non-zero, no place is left and `step` keeps its default.
  uint32_t used = 0;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) != 0) used = i + 1;
  }
  ControlPointAddress step;
  if (used < ControlPointAddress::kNumComponents) step.SetComponent(used, 1);
  SetOffsetAddress(offsetIndex, step);
}

int32_t OrvSelectWatcher::GetSelectState() const {
  if (!masterSelected_) return 0;
  return channelSelected_ ? 1 : 2;
}

void OrvSelectWatcher::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  SingleAddressSubscriber::ControlPointValueUpdated(address, value);
  if (address.GetComponent(0) != component::kMaster) return;
  const bool on = value.GetBool(false);
  if (on == masterSelected_) return;
  masterSelected_ = on;
  SelectStateChanged();
}

void OrvSelectWatcher::RefreshDisplay() {
  const bool on = GetNormalizedValue().GetBool(false);
  if (on == channelSelected_) return;
  channelSelected_ = on;
  SelectStateChanged();
}

void UpdateWidgetSelectWatcher::SelectStateChanged() {
  if (widget_ == nullptr) return;
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  switch (GetSelectState()) {
    case 1:
      SetWidgetBackgroundColor(widget_, dark ? QColor(Qt::black) : QColor(Qt::darkGray), true);
      break;
    // Qt::lightGray is grey level 192, so factor 70 gives about 134 for the dark scheme and 115
    // about 220 for the light one.
    case 2:
      // QColor::lighter with a factor under 100 darkens.
      SetWidgetBackgroundColor(widget_, QColor(Qt::lightGray).lighter(dark ? 70 : 115), true);
      break;
    default:
      ClearWidgetColors(widget_);
      break;
  }
}

}  // namespace msgkit
