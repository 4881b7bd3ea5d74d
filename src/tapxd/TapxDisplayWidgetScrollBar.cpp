// TapxDisplayWidgetScrollBar.cpp — a timeline scroll bar that follows the display's scale and hides when nothing scrolls.
#include "tapxd/TapxDisplayWidgetScrollBar.h"

#include <QTimer>

namespace msgkit {

TapxDisplayWidgetScrollBar::TapxDisplayWidgetScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void TapxDisplayWidgetScrollBar::ScaleChanged(int value, int pageStep, int maximum) {
  if (pageStep > 0 && maximum != 0) {
    setMaximum(maximum);
    setPageStep(pageStep);
    setSingleStep(pageStep / 10);
    setValue(value);
    SetWantHidden(false);
    return;
  }
  SetWantHidden(true);
}

void TapxDisplayWidgetScrollBar::SetWantHidden(bool hidden) {
  wantHidden_ = hidden;
  if (hidden == isHidden() || hideShowPending_) return;
  hideShowPending_ = true;
  QTimer::singleShot(0, this, &TapxDisplayWidgetScrollBar::AsyncHideShow);
}

void TapxDisplayWidgetScrollBar::AsyncHideShow() {
  if (!hideShowPending_) return;
  hideShowPending_ = false;
  setHidden(wantHidden_);
}

}  // namespace msgkit
