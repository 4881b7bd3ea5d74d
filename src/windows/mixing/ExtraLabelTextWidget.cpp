// ExtraLabelTextWidget.cpp — a strip's extra channel label, whose value travels only in drags and copies the user makes.
#include "windows/mixing/ExtraLabelTextWidget.h"

namespace msgkit {

// The label's value has two ways out, the archive and the collected address values, and both are
// gated by one flag that is up only while a copy or a mouse press is being handled.
ExtraLabelTextWidget::ExtraLabelTextWidget(bool positionWatched, IControlPointValueUpdateGateway* gateway,
                                           IPageController* pageSource, QWidget* parent)
    : ChannelLabelTextWidget(positionWatched, gateway, pageSource, parent) {}

int32_t ExtraLabelTextWidget::SaveToMessage(Message& archive, uint32_t flags) const {
  if (!userGesture_) return 0;
  return ChannelLabelTextWidget::SaveToMessage(archive, flags);
}

int32_t ExtraLabelTextWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  if (!userGesture_) return 0;
  return ChannelLabelTextWidget::CollectAddressValues(table, sendFlags);
}

int32_t ExtraLabelTextWidget::Copy() {
  userGesture_ = true;
  const int32_t result = ChannelLabelTextWidget::Copy();
  userGesture_ = false;
  return result;
}

void ExtraLabelTextWidget::mousePressEvent(QMouseEvent* event) {
  // The flag spans just the base call, so a drag gets the value only if its data is gathered
  // before that call returns.
  userGesture_ = true;
  ChannelLabelTextWidget::mousePressEvent(event);
  userGesture_ = false;
}

}  // namespace msgkit
