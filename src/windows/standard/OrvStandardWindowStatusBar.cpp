// OrvStandardWindowStatusBar.cpp — the status bar's log and page alerts and network activity arrows.
#include "windows/standard/OrvStandardWindow.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "windows/standard/BlinkyStatusBarWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStatusBar>

namespace msgkit {

namespace {

// A transparent image of `size` drawn by `draw`.
template <class Draw>
QPixmap DrawIndicatorImage(QSize size, Draw draw) {
  // Shared canvas for the images below: the callback gets a painter that is already antialiased
  // and open on a cleared pixmap, so it only has to draw.
  QPixmap pixmap(size);
  // A new QPixmap holds undefined pixels, so without this fill the parts the drawing leaves
  // uncovered could show garbage instead of the status bar behind them.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return pixmap;
}

// An arrow up (upload) or down (download).
QPixmap ActivityImage(bool up) {
  return DrawIndicatorImage(QSize(16, 16), [up](QPainter& p) {
    const QColor colour = up ? QColor(0x20, 0x90, 0x30) : QColor(0x20, 0x50, 0xC0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The two arrows mirror each other about the middle of the 16-pixel square. Up has its tip at
    // y = 2, its base at y = 9 and a shaft from 9 to 14; down has its tip at 14, its base at 7 and
    // a shaft from 2 to 7. Head and shaft must share the base line, or a gap appears between them.
    const QPolygonF head = up ? QPolygonF({QPointF(8, 2), QPointF(14, 9), QPointF(2, 9)})
                              : QPolygonF({QPointF(8, 14), QPointF(14, 7), QPointF(2, 7)});
    p.drawPolygon(head);
    p.drawRect(up ? QRectF(6, 9, 4, 5) : QRectF(6, 2, 4, 5));
  });
}

// A page of text lines in one colour.
QPixmap LogAlertImage(bool dark) {
  return DrawIndicatorImage(QSize(20, 16), [dark](QPainter& p) {
    p.setPen(QPen(dark ? QColor(0x8F, 0x8F, 0x8F) : QColor(Qt::black), 1));
    p.setBrush(Qt::NoBrush);
    // Half coordinates put the one-pixel pen in the middle of a pixel, which keeps the lines sharp
    // under antialiasing; whole numbers would smear them over two pixels. The loop below gives
    // three text lines, at y = 4, 7 and 10.
    p.drawRect(QRectF(4.5, 1.5, 11, 13));
    for (int y = 4; y <= 12; y += 3) p.drawLine(QPointF(6.5, y + 0.5), QPointF(13.5, y + 0.5));
  });
}

// A bell.
QPixmap PageAlertImage() {
  return DrawIndicatorImage(QSize(20, 16), [](QPainter& p) {
    p.setPen(QPen(QColor(0x70, 0x50, 0x00), 1));
    p.setBrush(QColor(0xE8, 0xB8, 0x20));
    // Two curves mirrored about x = 10 climb from (4, 12) to the crown at (10, 3) and come down to
    // (16, 12); closing the path draws the rim. The clapper's circle spans y = 12 to 15, so it
    // hangs from that rim.
    QPainterPath bell;
    bell.moveTo(4, 12);
    bell.cubicTo(6, 11, 6, 3, 10, 3);
    bell.cubicTo(14, 3, 14, 11, 16, 12);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(10, 13.5), 1.5, 1.5);
  });
}

}  // namespace

NetworkActivityIndicatorLabel::NetworkActivityIndicatorLabel(int32_t id, QWidget* parent) : QLabel(parent), id_(id) {
  // Function-local statics are built at the first construction and shared by later labels. They
  // must not become globals, because a QPixmap needs the application object to exist first.
  static const QPixmap kUp = ActivityImage(true);
  static const QPixmap kDown = ActivityImage(false);
  // Only id 1 gets the up arrow; any other id gets the down arrow.
  setPixmap(id == 1 ? kUp : kDown);
}

// Allocates new widgets and overwrites the member pointers on each call, so a second call would
// put a second set in the bar.
void OrvStandardWindow::BuildStatusBar() {
  static const QPixmap kLogImage = LogAlertImage(false);
  static const QPixmap kDarkLogImage = LogAlertImage(true);
  logAlert_ = new BlinkyStatusBarWidget(
      tr("A new message has appeared in the system log.  Click to open the Log Window."),
      tr("Log Alert indicator:  this icon will blink if an important new message has appeared in the system log."),
      this);
  // The colour scheme is read here, while the bar is built; a zero or negative result picks the
  // black page.
  logAlert_->setPixmap(IsDarkColorSchemeEnabled() > 0 ? kDarkLogImage : kLogImage);
  connect(logAlert_, &BlinkyStatusBarWidget::BlinkyStatusBarWidgetClicked, this,
          &OrvStandardWindow::RespondToLogButtonPress);
  static const QPixmap kPageImage = PageAlertImage();
  pageAlert_ = new BlinkyStatusBarWidget(
      tr("Another user is paging you.  Click to open the Chat Window."),
      tr("Page Alert indicator:  this icon will blink if someone has paged you from their Chat Window."), this);
  pageAlert_->setPixmap(kPageImage);
  connect(pageAlert_, &BlinkyStatusBarWidget::BlinkyStatusBarWidgetClicked, this, &OrvStandardWindow::RespondToPage);
  // Both arrows live in one container without margins or spacing, so they sit side by side and are
  // shown or hidden together.
  activityContainer_ = new QWidget(this);
  auto* row = new QHBoxLayout(activityContainer_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  uploadIndicator_ = new NetworkActivityIndicatorLabel(1, activityContainer_);
  downloadIndicator_ = new NetworkActivityIndicatorLabel(2, activityContainer_);
  row->addWidget(uploadIndicator_);
  row->addWidget(downloadIndicator_);
  // The order of these calls is the order of the widgets from left to right: log, page, activity.
  statusBar()->addPermanentWidget(logAlert_);
  statusBar()->addPermanentWidget(pageAlert_);
  statusBar()->addPermanentWidget(activityContainer_);
  activityContainer_->hide();
}

}  // namespace msgkit
