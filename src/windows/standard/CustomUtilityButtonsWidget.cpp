// CustomUtilityButtonsWidget.cpp — a window's central container and its utility button strip, which take dropped button rows.
#include "windows/standard/CustomUtilityButtonsWidget.h"

#include "windows/standard/OrvStandardWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace msgkit {

CustomUtilityButtonsWidget::CustomUtilityButtonsWidget(int32_t mode, OrvStandardWindow* window, QWidget* parent)
    : QWidget(parent), mode_(mode), window_(window) {
  setAcceptDrops(true);
}

bool CustomUtilityButtonsWidget::TakesRowFrom(const QObject* source, const QMimeData* data) const {
  if (data == nullptr || !data->hasFormat(kUtilityButtonsMimeType)) return false;
  // A row dragged from this very window would only duplicate itself.
  const auto* widget = qobject_cast<const QWidget*>(source);
  return widget == nullptr || widget->window() != window();
}

void CustomUtilityButtonsWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesRowFrom(event->source(), event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  QWidget::dragEnterEvent(event);
}

void CustomUtilityButtonsWidget::dropEvent(QDropEvent* event) {
  if (TakesRowFrom(event->source(), event->mimeData()) && window_->AddCustomUtilityButtonsFromMimeData(event->mimeData()) == 0) {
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
