// OrvButtonWidget.cpp — the tool button bound to one control point, base of every button and toggle.
#include "widgets/OrvButtonWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/IWidgetGroup.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace msgkit {

// Ties a tool button to one control point by turning mouse, key, drag, focus and visibility events
// into calls on the shared control widget helpers, and passes on to QToolButton what it doesn't
// handle. The subscriber starts with the hidden flag set; showEvent and hideEvent then report each
// change of visibility. Drags and drops work on the widget group when one is set, otherwise on the
// button's own value. No click is connected to a value here, which leaves sending to subclasses.
OrvButtonWidget::OrvButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent)
    : QToolButton(parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setAcceptDrops(true);
  setText(text);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

void OrvButtonWidget::RefreshDisplay() { setEnabled(IsEnabled()); }

IArchivableControlPointValueHolder* OrvButtonWidget::DropHolder() {
  if (widgetGroup_ != nullptr) return widgetGroup_;
  return this;
}

bool OrvButtonWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    ShowToolTip(static_cast<QHelpEvent*>(event));
    return true;
  }
  return QToolButton::event(event);
}

void OrvButtonWidget::mousePressEvent(QMouseEvent* event) {
  if (!ComputeEnabledState()) {
    event->ignore();
    return;
  }
  if (event->button() == Qt::RightButton) {
    if (widgetGroup_ != nullptr) {
      // True means the group took the press for its drag. Otherwise QToolButton gets it and, since
      // it presses on the left button only, leaves it unaccepted for the parent.
      if (widgetGroup_->StartValuesDrag(event, this)) return;
      QToolButton::mousePressEvent(event);
      return;
    }
    if (StartControlValueDrag(this, *this)) {
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  if (event->button() == Qt::MiddleButton) {
    // An instant click: no pressed look, no release needed.
    event->accept();
    // Comes before the signal so that slots on clicked find the new state in isChecked(); the
    // signal's own argument is false in both states. Without the checkable property toggle()
    // changes nothing.
    toggle();
    Q_EMIT clicked(false);
    return;
  }
  QToolButton::mousePressEvent(event);
}

void OrvButtonWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      QWidget::keyPressEvent(event);  // ignored: the containing view moves the focus
      return;
    default:
      break;
  }
  if (!ComputeEnabledState()) {
    event->ignore();
    return;
  }
  QToolButton::keyPressEvent(event);
}

void OrvButtonWidget::focusInEvent(QFocusEvent* event) {
  QToolButton::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

void OrvButtonWidget::dragEnterEvent(QDragEnterEvent* event) {
  // The first argument is the phase: 0 on enter, 1 on drop, 2 on leave, which has no mime data to
  // pass.
  if (HandleWidgetDragDrop(0, DropHolder(), event->mimeData(), true)) event->acceptProposedAction();
}

void OrvButtonWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  (void)HandleWidgetDragDrop(2, DropHolder(), nullptr, true);
}

void OrvButtonWidget::dropEvent(QDropEvent* event) {
  // The group sees the drop first, along with the button it landed on. If it declines, the general
  // path below still reaches the group through DropHolder().
  if (widgetGroup_ != nullptr && widgetGroup_->HandleDropOnWidget(event, widgetGroup_, this)) {
    event->acceptProposedAction();
    return;
  }
  if (HandleWidgetDragDrop(1, DropHolder(), event->mimeData(), true)) event->acceptProposedAction();
}

void OrvButtonWidget::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  ControlWidgetShown(*this);
}

void OrvButtonWidget::hideEvent(QHideEvent* event) {
  QToolButton::hideEvent(event);
  ControlWidgetHidden(*this);
}

}  // namespace msgkit
