// OrvToggleButtonWidget.cpp — the latching button bound to a boolean control point, with state colours and labels.
#include "widgets/OrvToggleButtonWidget.h"

#include "qtsupport/OrvGUIFunctions.h"

namespace msgkit {

// Keeps a latching button and a boolean control point in step. A click flips the Qt checked state,
// Toggled restyles the button, and Clicked then sends the new state with flags 0. An incoming
// value takes the other way through RefreshDisplay and setChecked, which reaches Toggled but not
// Clicked.
OrvToggleButtonWidget::OrvToggleButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                             IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(text, text, gateway, pageSource, parent) {
  // Runs after the two-label constructor has set this to true. With it cleared, Toggled leaves the
  // text alone, so a caption set later survives a state change.
  twoLabels_ = false;
}

OrvToggleButtonWidget::OrvToggleButtonWidget(const QString& uncheckedLabel, const QString& checkedLabel,
                                             IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                             QWidget* parent)
    : OrvButtonWidget(uncheckedLabel, gateway, pageSource, parent),
      twoLabels_(true),
      uncheckedLabel_(uncheckedLabel),
      checkedLabel_(checkedLabel) {
  connect(this, &QAbstractButton::clicked, this, &OrvToggleButtonWidget::Clicked);
  connect(this, &QAbstractButton::toggled, this, &OrvToggleButtonWidget::Toggled);
  setCheckable(true);
}

void OrvToggleButtonWidget::SetStateColors(const QColor& checked, const QColor& unchecked) {
  checkedColor_ = checked;
  uncheckedColor_ = unchecked;
  colorsActive_ = true;
  Toggled();
}

void OrvToggleButtonWidget::RefreshDisplay() {
  OrvButtonWidget::RefreshDisplay();
  // setChecked emits toggled but not clicked: a value from the mixer is never sent back.
  setChecked(GetNormalizedValue().GetBool(false));
}

void OrvToggleButtonWidget::Clicked() { SetNormalizedValue(ControlPointValue(isChecked()), 0); }

void OrvToggleButtonWidget::Toggled() {
  if (colorsActive_) {
    const std::optional<QColor> text = GetCustomTextColor();
    // The pointer refers into the local optional, so it is valid only during this call. Null
    // stands for no custom text colour.
    SetButtonColors(this, isChecked() ? checkedColor_ : uncheckedColor_, text ? &*text : nullptr);
  } else {
    ClearWidgetColors(this);
  }
  if (twoLabels_) setText(isChecked() ? checkedLabel_ : uncheckedLabel_);
}

}  // namespace msgkit
