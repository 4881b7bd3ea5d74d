// OrvSimpleWidget.cpp — the control-widget base and the helpers the control widgets share.
#include "widgets/OrvSimpleWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmapCache>

namespace msgkit {
namespace {

ValueDragStarter gValueDragStarter = nullptr;

constexpr uint32_t kSubcueDataTypeCode = MakeTypeCode("dbon");

}  // namespace

void SetValueDragStarter(ValueDragStarter starter) { gValueDragStarter = starter; }

int32_t StartValueDrag(QWidget* source, QMimeData* mimeData) {
  return gValueDragStarter != nullptr ? gValueDragStarter(source, mimeData) : StartDrag(source, mimeData);
}

bool StartControlValueDrag(QWidget* widget, const SingleAddressSubscriber& subscriber) {
  MessageRef archive = GetMessageFromPool(0);
  if (!archive || subscriber.SaveToMessage(*archive, 0) != 0) return false;
  const String key = subscriber.GetArchiveKey();
  const String text = subscriber.GetDescription();
  QMimeData* mime = NewDragMimeData(0, key, *archive, QString::fromUtf8(text.Cstr(), int(text.Length())));
  if (mime == nullptr) return false;
  return StartValueDrag(widget, mime) == 0;
}

void ControlWidgetShown(SingleAddressSubscriber& subscriber) {
  subscriber.ClearFlagBit(kHiddenFlagBit);
  // The enabled state may be what it was while hidden (no address, no permission), so
  // no change calls the refresh: show it now.
  subscriber.RefreshDisplay();
}
void ControlWidgetHidden(SingleAddressSubscriber& subscriber) { subscriber.SetFlagBit(kHiddenFlagBit); }

bool ControlWidgetDragDrop(int32_t phase, SingleAddressSubscriber& holder, const QMimeData* mimeData) {
  return HandleWidgetDragDrop(phase, &holder, phase == 2 ? nullptr : mimeData, true);
}

bool IsValueDragPayload(const QMimeData* mimeData, bool& isValue) {
  const DragPayload payload(false, mimeData);
  if (!payload.HasBytes() || payload.GetPayloadSize() <= 0) return false;
  MessageRef message;
  int32_t modifiers = 0;
  isValue = payload.GetMessage(message, modifiers) == 0 &&
            (message->what == kSubscriberArchiveTypeCode || message->what == kSubcueDataTypeCode);
  return true;
}

int32_t IPixmapGenerator::GetCachedPixmap(const String& key, int32_t width, int32_t height, QPixmap& pixmap) {
  const QString cacheKey =
      QStringLiteral("ipg_%1x%2_").arg(width).arg(height) + QString::fromUtf8(key.Cstr(), int(key.Length()));
  QPixmap found;
  if (QPixmapCache::find(cacheKey, &found)) {
    pixmap = found;
    return 0;
  }
  if (width <= 0 || height <= 0) return -1;
  QPixmap fresh(width, height);
  if (fresh.isNull() || GeneratePixmap(key, fresh) != 0) return -1;
  (void)QPixmapCache::insert(cacheKey, fresh);
  pixmap = fresh;
  return 0;
}

OrvSimpleWidget::OrvSimpleWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                 QWidget* parent)
    : QWidget(parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this) {
  setAcceptDrops(true);
}

void OrvSimpleWidget::RefreshDisplay() {
  // A hidden widget is inactive, so disabled: flipping Qt's enabled state on every hide
  // and show would cost change events for nothing. The show refreshes it.
  if (!isVisible()) return;
  // Qt's setEnabled walks its state again even when nothing would change: an enabled
  // control that Qt shows enabled (so not disabled by itself) is left as it is.
  if (!IsEnabled() || !isEnabled()) setEnabled(IsEnabled());
  update();
}

bool OrvSimpleWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    ShowToolTip(static_cast<QHelpEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

void OrvSimpleWidget::mousePressEvent(QMouseEvent* event) {
  if (!IsRightMouseButton(event) || !IsValueDragAllowed()) return;
  event->accept();
  (void)StartControlValueDrag(this, *this);
}

void OrvSimpleWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

void OrvSimpleWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (ControlWidgetDragDrop(0, *this, event->mimeData())) event->acceptProposedAction();
}

void OrvSimpleWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  (void)ControlWidgetDragDrop(2, *this, nullptr);
}

void OrvSimpleWidget::dropEvent(QDropEvent* event) {
  if (ControlWidgetDragDrop(1, *this, event->mimeData())) event->acceptProposedAction();
}

void OrvSimpleWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ControlWidgetShown(*this);
}

void OrvSimpleWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ControlWidgetHidden(*this);
}

}  // namespace msgkit
