// SelectWatcherTextWidget.cpp — a text cell whose background follows the select state of two channels.
#include "widgets/SelectWatcherTextWidget.h"

#include "qtsupport/OrvGUIFunctions.h"

namespace msgkit {

// Tints a text cell by the combined state of two select watchers. GetColors() derives the
// background from that state each time it is asked, so SelectStateChanged() only has to request a
// repaint. Both watchers start with the hidden flag set; showEvent() clears it and hideEvent()
// sets it again, and the two must stay paired for both watchers.
SelectWatcherTextWidget::SelectWatcherTextWidget(IControlPointValueUpdateGateway* gateway,
                                                 IControlPointValueUpdateGateway* watcherGateway,
                                                 IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent),
      firstWatcher_(watcherGateway, pageSource, int32_t(1u << kHiddenFlagBit), this),
      secondWatcher_(watcherGateway, pageSource, int32_t(1u << kHiddenFlagBit), this) {}

int32_t SelectWatcherTextWidget::GetCombinedSelectState() const {
  const int32_t a = firstWatcher_.GetSelectState();
  const int32_t b = secondWatcher_.GetSelectState();
  if (a == 2 || b == 2) return 2;
  return (a == 1 || b == 1) ? 1 : 0;
}

QColor SelectWatcherTextWidget::AdjustColorForSelectState(const QColor& color) const {
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  switch (GetCombinedSelectState()) {
    // The dark scheme uses fixed colours for states 1 and 2 and ignores the given colour; only
    // state 0 passes it through in both schemes.
    case 1: return dark ? QColor(Qt::darkGreen) : color.darker(120);
    case 2: return dark ? QColor(Qt::black) : color.lighter(120);
    default: return color;
  }
}

void SelectWatcherTextWidget::GetColors(QColor& fill, QColor& background) const {
  background = AdjustColorForSelectState(baseColor_);
  fill = GetFillColor();
  const ControlPointValue& normalized = GetNormalizedValue();
  // With display flag 8, a value that is not a float above 0 mixes half of the lightened fill into
  // the background, on top of the select tint.
  if ((displayFlags_ & 8) && (normalized.GetType() != kValueTypeFloat || normalized.GetFloat() <= 0.0f)) {
    background = BlendColors(background, fill.lighter(110), 0.5f);
  }
}

void SelectWatcherTextWidget::showEvent(QShowEvent* event) {
  OrvTextWidget::showEvent(event);
  firstWatcher_.ClearFlagBit(kHiddenFlagBit);
  secondWatcher_.ClearFlagBit(kHiddenFlagBit);
}

void SelectWatcherTextWidget::hideEvent(QHideEvent* event) {
  OrvTextWidget::hideEvent(event);
  firstWatcher_.SetFlagBit(kHiddenFlagBit);
  secondWatcher_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
