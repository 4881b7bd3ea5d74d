// OrvCheckBoxWidget.cpp — a check box bound to a boolean control point, with an optional coloured indicator.
#include "widgets/OrvCheckBoxWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>

namespace msgkit {

OrvCheckBoxWidget::OrvCheckBoxWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                     IPageController* pageSource, QWidget* parent)
    : QCheckBox(text, parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this) {
  setAcceptDrops(true);
  // A button fills its ground from the Button role, which the indicator colours leave
  // alone: as its own indicator the box kept its ground under the text colour picked for
  // the indicator's, black on the dark scheme's grey.
  setBackgroundRole(QPalette::Window);
  connect(this, &QAbstractButton::clicked, this, &OrvCheckBoxWidget::UserClicked);
}

void OrvCheckBoxWidget::SetIndicator(const QColor& checked, const QColor& unchecked, QWidget* indicator) {
  checkedColor_ = checked;
  uncheckedColor_ = unchecked;
  indicator_ = indicator;
  UpdateIndicator();
}

void OrvCheckBoxWidget::UpdateIndicator() {
  if (indicator_ == nullptr) return;
  SetWidgetBackgroundColor(indicator_, isChecked() ? checkedColor_ : uncheckedColor_, true);
}

void OrvCheckBoxWidget::RefreshDisplay() {
  setChecked(GetNormalizedValue().GetBool(false));
  setEnabled(IsEnabled());
  UpdateIndicator();
}

void OrvCheckBoxWidget::UserClicked() {
  SetNormalizedValue(ControlPointValue(isChecked()), 0);
  UpdateIndicator();  // at once, before the value comes back
}

bool OrvCheckBoxWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    ShowToolTip(static_cast<QHelpEvent*>(event));
    return true;
  }
  return QCheckBox::event(event);
}

void OrvCheckBoxWidget::mousePressEvent(QMouseEvent* event) {
  if (!ComputeEnabledState()) {
    event->ignore();
    return;
  }
  if (IsRightMouseButton(event)) {
    if (StartControlValueDrag(this, *this)) {
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  QAbstractButton::mousePressEvent(event);
}

void OrvCheckBoxWidget::focusInEvent(QFocusEvent* event) {
  QCheckBox::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

void OrvCheckBoxWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (ControlWidgetDragDrop(0, *this, event->mimeData())) event->acceptProposedAction();
}

void OrvCheckBoxWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  (void)ControlWidgetDragDrop(2, *this, nullptr);
}

void OrvCheckBoxWidget::dropEvent(QDropEvent* event) {
  if (ControlWidgetDragDrop(1, *this, event->mimeData())) event->acceptProposedAction();
}

void OrvCheckBoxWidget::showEvent(QShowEvent* event) {
  QCheckBox::showEvent(event);
  ControlWidgetShown(*this);
}

void OrvCheckBoxWidget::hideEvent(QHideEvent* event) {
  QCheckBox::hideEvent(event);
  ControlWidgetHidden(*this);
}

}  // namespace msgkit
