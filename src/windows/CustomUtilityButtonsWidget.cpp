// CustomUtilityButtonsWidget.cpp — a window's central container and its utility button strip, which take dropped button rows.
#include "windows/CustomUtilityButtonsWidget.h"

#include "windows/OrvStandardWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace msgkit {

CustomUtilityButtonsWidget::CustomUtilityButtonsWidget(int32_t mode, OrvStandardWindow* window, QWidget* parent)
    : QWidget(parent), mode_(mode), window_(window) {
  setAcceptDrops(true);
}

bool CustomUtilityButtonsWidget::TakesRow(const QDropEvent* event) const {
  const QMimeData* data = event->mimeData();
  if (data == nullptr || !data->hasFormat(kUtilityButtonsMimeType)) return false;
  // A row dragged from this very window would only duplicate itself.
  const auto* source = qobject_cast<const QWidget*>(event->source());
  return source == nullptr || source->window() != window();
}

void CustomUtilityButtonsWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesRow(event)) {
    event->acceptProposedAction();
    return;
  }
  QWidget::dragEnterEvent(event);
}

void CustomUtilityButtonsWidget::dropEvent(QDropEvent* event) {
  if (TakesRow(event) && window_->AddCustomUtilityButtonsFromMimeData(event->mimeData()) == 0) {
    event->acceptProposedAction();
    return;
  }
  QWidget::dropEvent(event);
}

void CustomUtilityButtonsWidget::mousePressEvent(QMouseEvent* event) {
  // Presses on the buttons go to the buttons; only the strip's own background drags.
  if (mode_ == kStripMode && event->button() == Qt::RightButton) {
    (void)window_->DragAllCustomUtilityButtons(this);
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace msgkit
