// ControlWidgetEvents.h — the Qt event handlers shared by the bound controls built on a Qt input widget.
#pragma once

#include "qtsupport/EditMenuHook.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHideEvent>
#include <QMimeData>
#include <QShowEvent>

#include <utility>

namespace msgkit {

/// A Qt input widget (`QtWidget`) as the face of a bound control `Control`, which derives
/// from this and is a SingleAddressSubscriber and an IClipboardTarget: value drags and
/// drops go to the control, it subscribes only while shown, and taking the focus
/// refreshes the Edit menu. GUI thread only.
template <class QtWidget, class Control>
class ControlWidgetEvents : public QtWidget {
 public:
  /// The arguments build the Qt widget.
  template <class... QtArgs>
  explicit ControlWidgetEvents(QtArgs&&... qtArgs) : QtWidget(std::forward<QtArgs>(qtArgs)...) {}

 protected:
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
