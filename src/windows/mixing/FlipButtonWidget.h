// FlipButtonWidget.h — the "F" buttons that flip a masters strip: plain, and the console's with its own tool tip.
#pragma once

#include "widgets/OrvToggleButtonWidget.h"

namespace msgkit {

/// An "F" toggle bound to no control point: the strip sets its checked state from its
/// flip mode and reacts to its clicks. Enabled exactly while the strip shows a channel.
/// Takes no drops. GUI thread only.
class FlipButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  FlipButtonWidget(IPageController* pageSource, QWidget* parent);

  void RefreshDisplay() override {}
  [[nodiscard]] bool ComputeEnabledState() const override;
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;
};

/// The console strip's flip button, which also puts the flipped aux on the strip.
class ConsoleFlipButtonWidget : public FlipButtonWidget {
  Q_OBJECT

 public:
  ConsoleFlipButtonWidget(IPageController* pageSource, QWidget* parent) : FlipButtonWidget(pageSource, parent) {}

  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;
};

}  // namespace msgkit
