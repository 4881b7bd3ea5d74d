// FramePlacementKeeper.cpp — puts a window's frame where it was placed once the window manager has framed it.
#include "qtsupport/FramePlacementKeeper.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace msgkit {

namespace {

// The window manager's answers to one request come within this quiet time of each other.
constexpr int kFrameSettleMillis = 100;
// How long after showing a window its frame is still looked after.
constexpr int kFrameWatchMillis = 3000;
const char kKeeperName[] = "sv_framePlacementKeeper";

}  // namespace

void FramePlacementKeeper::Watch(QWidget* window, std::optional<QPoint> frameTopLeft, bool withinScreen) {
  if (window == nullptr || !window->isWindow()) return;
  // Deleted at once rather than later, so the old keeper's timers cannot move the window back to
  // an earlier corner. Searching direct children only spares the keepers of child dialogs.
  delete window->findChild<QObject*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly);
  (void)new FramePlacementKeeper(window, frameTopLeft, withinScreen);  // owned by the window
}

QPoint FramePlacementKeeper::IntendedFrameCorner(const QWidget* window) {
  const auto* keeper = dynamic_cast<const FramePlacementKeeper*>(
      window->findChild<QObject*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly));
  const std::optional<QPoint> corner = keeper != nullptr ? keeper->MisplacedFrom() : std::nullopt;
  return corner ? *corner : window->frameGeometry().topLeft();
}

// Recognises a frame that is off by exactly its own decoration, in either direction. With wanted
// (100,100) and offset (4,24), a frame at (96,76) has its client area on the wanted corner, and
// one at (104,124) was shifted once too far; both yield (100,100). A frame already in place, or
// moved elsewhere, yields nothing and is left alone.
std::optional<QPoint> FramePlacementKeeper::MisplacedFrom() const {
  if (!wanted_) return std::nullopt;
  const QPoint frame = window_->frameGeometry().topLeft();
  const QPoint offset = window_->geometry().topLeft() - frame;
  if (offset.isNull() || (frame + offset != *wanted_ && frame - offset != *wanted_)) return std::nullopt;
  return wanted_;
}

FramePlacementKeeper::FramePlacementKeeper(QWidget* window, std::optional<QPoint> frameTopLeft, bool withinScreen)
    : QObject(window), window_(window), wanted_(frameTopLeft), withinScreen_(withinScreen) {
  setObjectName(QLatin1String(kKeeperName));
  settle_.setSingleShot(true);
  settle_.setInterval(kFrameSettleMillis);
  connect(&settle_, &QTimer::timeout, this, &FramePlacementKeeper::Check);
  deadline_.setSingleShot(true);
  deadline_.setInterval(kFrameWatchMillis);
  connect(&deadline_, &QTimer::timeout, this, &QObject::deleteLater);
  window->installEventFilter(this);
  // A window already on screen sends no Show event to start the timers.
  if (window->isVisible()) StartWatching();
}

void FramePlacementKeeper::StartWatching() {
  // Started once, so repeated shows do not extend the watch; the settle timer, by contrast,
  // restarts each time.
  if (!deadline_.isActive()) deadline_.start();
  settle_.start();
}

bool FramePlacementKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Show:
      StartWatching();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      if (window_->isVisible()) settle_.start();
      break;
    case QEvent::Hide:
      // Deferred because the keeper is still running its own event filter here.
      deleteLater();
      break;
    default:
      break;
  }
  return false;
}

void FramePlacementKeeper::Check() {
  if (!window_->isVisible() ||
      (window_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) {
    return;
  }
  const QRect frame = window_->frameGeometry();
  const QPoint offset = window_->geometry().topLeft() - frame.topLeft();
  if (offset.isNull()) return;  // not framed yet
  QPoint at = frame.topLeft();
  if (!wanted_) {
    at = KeepTitleBarOnScreen(frame).topLeft();
  } else if (const std::optional<QPoint> corner = MisplacedFrom()) {
    at = *corner;
  }
  const QScreen* screen = window_->screen();
  if (withinScreen_ && screen != nullptr) {
    const QRect area = screen->availableGeometry();
    // right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, a frame 500 wide
    // may start at 1420 at most. For one 2000 wide the limit would be -80; the inner max raises it
    // to 0, since clamp needs low <= high, and the left edge stays visible.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
  }
  // The move sends a Move event that restarts the settle timer and so checks again; skipping it
  // when nothing changes ends that cycle.
  if (at != frame.topLeft()) window_->move(at);
}

}  // namespace msgkit
