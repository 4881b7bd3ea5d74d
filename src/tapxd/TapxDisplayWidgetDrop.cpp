// TapxDisplayWidgetDrop.cpp — dragging files, decks, cues and values onto the timeline, and the channel group a drag would land in.
#include "tapxd/TapxDisplayWidget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace msgkit {

void TapxDisplayWidget::UpdateDropHighlight(int32_t y) {
  int32_t group = -1;
  if (dropHover_ && !perTrackMode_) {
    int32_t top = 0;
    group = LayoutChannelGroups(nullptr, QColor(), y, 3, top);
  }
  if (group == dropHighlightGroup_) return;
  dropHighlightGroup_ = group;
  update();
}

void TapxDisplayWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!CanAcceptDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  dropHover_ = true;
  UpdateDropHighlight(event->position().toPoint().y());
  event->acceptProposedAction();
}

void TapxDisplayWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!ComputeEnabledState()) {
    event->ignore();
    return;
  }
  UpdateDropHighlight(event->position().toPoint().y());
  event->acceptProposedAction();
}

void TapxDisplayWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  dropHover_ = false;
  UpdateDropHighlight(0);
  OrvSimpleWidget::dragLeaveEvent(event);
}

void TapxDisplayWidget::dropEvent(QDropEvent* event) {
  dropHover_ = false;
  const QPoint pos = event->position().toPoint();
  // In the grouped layout a drop lands in the channel of the group under it.
  int32_t channel = -1;
  if (!perTrackMode_) {
    int32_t top = 0;
    channel = LayoutChannelGroups(nullptr, QColor(), pos.y(), 3, top);
  }
  const int32_t x = perTrackMode_ ? pos.x() : pos.x() - labelColumnWidth_;
  if (DropIntoDeck(event->mimeData(), XToTime(x), channel) == 0) {
    event->acceptProposedAction();
  } else {
    OrvSimpleWidget::dropEvent(event);  // a value drop, or nothing
  }
  UpdateDropHighlight(pos.y());
}

}  // namespace msgkit
