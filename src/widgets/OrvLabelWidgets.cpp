// OrvLabelWidgets.cpp — value, page and click labels.
#include "widgets/OrvLabelWidgets.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

namespace msgkit {

OrvLabelWidget::OrvLabelWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                               QWidget* parent)
    : QLabel(parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this) {
  setAcceptDrops(true);
}

void OrvLabelWidget::RefreshDisplay() {
  const ControlPointValue& value = GetNormalizedValue();
  setText(value.GetType() == kValueTypeString ? QString::fromUtf8(value.GetString()) : QString());
}

int32_t OrvLabelWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  (void)table;
  (void)sendFlags;
  return 0;
}

bool OrvLabelWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    ShowToolTip(static_cast<QHelpEvent*>(event));
    return true;
  }
  return QLabel::event(event);
}

void OrvLabelWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event)) {
    if (StartControlValueDrag(this, *this)) event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void OrvLabelWidget::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

void OrvLabelWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (ControlWidgetDragDrop(0, *this, event->mimeData())) event->acceptProposedAction();
}

void OrvLabelWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  (void)ControlWidgetDragDrop(2, *this, nullptr);
}

void OrvLabelWidget::dropEvent(QDropEvent* event) {
  if (ControlWidgetDragDrop(1, *this, event->mimeData())) event->acceptProposedAction();
}

void OrvLabelWidget::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  ControlWidgetShown(*this);
}

void OrvLabelWidget::hideEvent(QHideEvent* event) {
  QLabel::hideEvent(event);
  ControlWidgetHidden(*this);
}

OrvPageLabelWidget::OrvPageLabelWidget(int32_t pageComponent, IPageController* controller, QWidget* parent)
    : QLabel(parent), pageComponent_(pageComponent) {
  SetPageSource(controller);
}

void OrvPageLabelWidget::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  if (empty != 0) {
    setText(QString());
    return;
  }
  const int16_t indices[3] = {index0, index1, empty};
  const int32_t shown = pageComponent_ >= 0 && pageComponent_ < 3 ? indices[pageComponent_] : 0;
  setText(QStringLiteral("%1").arg(shown + 1, 0, 10, QLatin1Char(' ')));
}

OrvClickLabel::OrvClickLabel(int32_t clickId, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags), clickId_(clickId) {}

OrvClickLabel::OrvClickLabel(int32_t clickId, const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags), clickId_(clickId) {}

QSize OrvClickLabel::minimumSizeHint() const { return QLabel::minimumSizeHint() + QSize(4, 0); }

void OrvClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  Q_EMIT Clicked(clickId_);
}

void OrvClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  Q_EMIT DoubleClicked(clickId_);
}

void OrvClickLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Window).darker(150));
  painter.drawRect(0, 0, width() - 2, height() - 2);
}

}  // namespace msgkit
