// ControlWidgetEvents.h — the Qt event handlers shared by the bound controls built on a Qt input widget.
#pragma once

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QHideEvent>
#include <QMimeData>
#include <QShowEvent>
#include <utility>

#include "qtsupport/EditMenuHook.h"
#include "widgets/OrvSimpleWidget.h"

namespace msgkit {

/// A Qt input widget (`QtWidget`) as the face of a bound control `Control`, which derives
/// from this and is a SingleAddressSubscriber, an IClipboardTarget and an OrvSASToolTip:
/// value drags and drops go to the control, it subscribes only while shown, its tool tip
/// names its address, and taking the focus refreshes the Edit menu. GUI thread only.
template <class QtWidget, class Control>
class ControlWidgetEvents : public QtWidget {
 public:
  /// The arguments build the Qt widget.
  template <class... QtArgs>
  explicit ControlWidgetEvents(QtArgs&&... qtArgs) : QtWidget(std::forward<QtArgs>(qtArgs)...) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      AsControl()->ShowToolTip(static_cast<QHelpEvent*>(event));
      return true;
    }
    return QtWidget::event(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QtWidget::focusInEvent(event);
    UpdateEditMenuSlot(AsControl());
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (ControlWidgetDragDrop(0, *AsControl(), event->mimeData())) event->acceptProposedAction();
  }
  void dragLeaveEvent(QDragLeaveEvent* event) override {
    (void)event;
    (void)ControlWidgetDragDrop(2, *AsControl(), nullptr);
  }
  void dropEvent(QDropEvent* event) override {
    if (ControlWidgetDragDrop(1, *AsControl(), event->mimeData())) event->acceptProposedAction();
  }
  void showEvent(QShowEvent* event) override {
    QtWidget::showEvent(event);
    ControlWidgetShown(*AsControl());
  }
  void hideEvent(QHideEvent* event) override {
    QtWidget::hideEvent(event);
    ControlWidgetHidden(*AsControl());
  }

 private:
  Control* AsControl() { return static_cast<Control*>(this); }
};

}  // namespace msgkit
