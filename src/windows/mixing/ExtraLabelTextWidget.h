// ExtraLabelTextWidget.h — a strip's extra channel label, whose value travels only in drags and copies the user makes.
#pragma once

#include "widgets/ChannelLabelTextWidget.h"

namespace msgkit {

/// The channel label a console strip shows below its buttons. Its value goes into a drag
/// the user starts on it and into a copy of it, but saves and captures of its widget group
/// leave it out (they answer success with nothing added). GUI thread only.
class ExtraLabelTextWidget : public ChannelLabelTextWidget {
  Q_OBJECT

 public:
  ExtraLabelTextWidget(bool positionWatched, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                       QWidget* parent);

  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
  [[nodiscard]] int32_t Copy() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool userGesture_ = false;
};

}  // namespace msgkit
