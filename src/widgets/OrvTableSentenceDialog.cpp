// OrvTableSentenceDialog.cpp — the row layout, the "Do it" button and the bar's Escape and Return keys.
#include "widgets/OrvTableSentenceDialog.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace msgkit {

// Lays out a one-row bar and drives its button from the keyboard. Both connections hang on the
// same click, and Qt runs them in the order made, so DoItClicked goes out while the bar is still
// visible. The key filter sits on the application from showEvent to hideEvent.
OrvTableSentenceDialog::OrvTableSentenceDialog(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  row_ = NewHBoxLayout(this, 5, 3);
  doItButton_ = new QPushButton(tr("Do it"), this);
  doItButton_->setDefault(true);
  doItButton_->setAutoDefault(true);
  connect(doItButton_, &QPushButton::clicked, this, &OrvTableSentenceDialog::DoItClicked);
  connect(doItButton_, &QPushButton::clicked, this, &QWidget::hide);
}

void OrvTableSentenceDialog::AddDoItButton() {
  row_->addSpacing(5);
  row_->addWidget(doItButton_);
}

void OrvTableSentenceDialog::PlaceUnder(QWidget* table) {
  setFixedHeight(minimumSizeHint().height());
  CenterPopupOnWidget(table, this);
}

void OrvTableSentenceDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A filter on the application sees keys whichever child widget has the focus.
  qApp->installEventFilter(this);
}

void OrvTableSentenceDialog::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QWidget::hideEvent(event);
}

bool OrvTableSentenceDialog::eventFilter(QObject* watched, QEvent* event) {
  // Keys for other windows must pass through untouched while the bar is open but not active.
  if (event->type() != QEvent::KeyPress || !isVisible() || !isActiveWindow()) {
    return QWidget::eventFilter(watched, event);
  }
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) {
    hide();
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    doItButton_->animateClick();
    // Returning true stops the key here, so the focused widget does not act on it as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace msgkit
