// FlipButtonWidget.cpp — the "F" buttons that flip a masters strip: plain, and the console's with its own tool tip.
#include "windows/mixing/FlipButtonWidget.h"

#include <QCoreApplication>

namespace msgkit {

FlipButtonWidget::FlipButtonWidget(IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(QStringLiteral("F"), nullptr, pageSource, parent) {
  setAcceptDrops(false);
}

bool FlipButtonWidget::ComputeEnabledState() const { return GetPageIndex(2) == 0; }

QString FlipButtonWidget::GetToolTipText(const QPoint&) const {
  return QCoreApplication::translate("OrvToggleButtonWidget", "Swap trim and level controls");
}

QString ConsoleFlipButtonWidget::GetToolTipText(const QPoint&) const {
  return QCoreApplication::translate("OrvToggleButtonWidget", "Swap trim/level/aux controls");
}

}  // namespace msgkit
