// OrvWindow.cpp — state save and restore, titles, window modes and placement of the window base.
#include "qtsupport/OrvWindow.h"

#include "msgkit/util/Rect.h"
#include "qtsupport/FramePlacementKeeper.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace msgkit {

namespace {

QRect AvailableAreaOf(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QRect DefaultAvailableArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// A window whose maximum size cannot cover the screen is never truly maximised.
bool CannotCoverScreen(const QWidget& widget, bool eitherDimension) {
  const QSize max = widget.maximumSize();
  const QRect area = DefaultAvailableArea();
  const bool narrower = max.width() < area.width();
  const bool shorter = max.height() < area.height();
  return eitherDimension ? (narrower || shorter) : (narrower && shorter);
}

}  // namespace

OrvWindow::OrvWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  setAttribute(Qt::WA_DeleteOnClose);
}

OrvWindow::~OrvWindow() = default;

int32_t OrvWindow::SaveState(Message& out) const {
  out.what = GetWindowType();
  const QString title = customTitle_.isNull() ? GetWindowTypeName() : customTitle_;
  if (out.OverwriteString(true, "title", title.toUtf8().constData()) != 0) return -1;
  if (!customTitle_.isEmpty() && out.OverwriteString(true, "ctitle", customTitle_.toUtf8().constData()) != 0) return -1;
  if (SaveGeometryToMessage(this, out) != 0) return -1;
  uint32_t mode = GetWindowStateBits(*this);
  if (CannotCoverScreen(*this, true)) mode &= ~(kWindowModeMaximized | kWindowModeFullScreen);
  return out.OverwriteInt32(true, "wmode", int32_t(mode));
}

int32_t OrvWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (state.what != GetWindowType()) return -1;
  // A geometry without size places a new window only; it then sizes itself as one
  // without geometry does.
  Rect place;
  const bool placeOnly = state.ReadRect("geometry", 0, place) == 0 && place.Right() <= place.Left() &&
                         place.Bottom() <= place.Top();
  if (placeOnly) MoveFrameTo(this, QPoint(int(std::lround(place.Left())), int(std::lround(place.Top()))));
  if (!placeOnly && RestoreGeometryFromMessage(this, state, nullptr, true) == 0) {
    initialResizePending_ = false;
  } else if (firstRestore_) {
    QSize size;
    GetDefaultSize(size);
    if (size.width() > 0 || size.height() > 0) {
      MoveWindowOntoScreen(size.width(), size.height());
    } else {
      initialResizePending_ = true;
      // Placed by the window manager, unless placed above; it sizes itself once shown.
      if (!placeOnly) FramePlacementKeeper::Watch(this, std::nullopt);
    }
  }
  firstRestore_ = false;
  String title;
  customTitle_ = state.ReadString("ctitle", title) == 0 ? QString::fromUtf8(title.Cstr()) : QString();
  int32_t mode = 0;
  outWindowMode = state.ReadInt32("wmode", mode) == 0 ? uint32_t(mode) : 0;
  return 0;
}

QString OrvWindow::GetWindowTypeName() const { return msgkit::GetWindowTypeName(GetWindowType()); }

QString OrvWindow::GetWindowTitleToDisplay() const {
  return customTitle_.isNull() ? GetWindowTypeName() : customTitle_;
}

void OrvWindow::SetCustomTitle(const QString& title) {
  customTitle_ = title;
  UpdateWindowTitle();
}

void OrvWindow::UpdateWindowTitle() {
  static const QString suffix = tr(" - SV4");
  setWindowTitle(QStringLiteral("[*]") + GetWindowTitleToDisplay() + suffix);
}

void OrvWindow::DoInitialResizeIfNecessary() {
  if (!initialResizePending_) return;
  initialResizePending_ = false;
  QTimer::singleShot(0, this, &OrvWindow::DoInitialResize);
}

void OrvWindow::MoveWindowOntoScreen(int32_t width, int32_t height) {
  const QRect area = AvailableAreaOf(*this);
  QRect frame = frameGeometry();
  // A frame the window manager has not yet been asked back to its corner counts from there.
  frame.moveTopLeft(FramePlacementKeeper::IntendedFrameCorner(this));
  const QSize decoration = frame.size() - size();
  if (frame.left() < area.left()) {
    frame.setLeft(area.left());
  } else {
    frame.setWidth(width);
  }
  if (frame.top() < area.top()) {
    frame.setTop(area.top());
  } else {
    frame.setHeight(height);
  }
  resize(frame.size());
  // A window reaching past the right or bottom edge moves back inside as far as it fits;
  // one larger than the area keeps its left or top edge on it.
  QRect outer(frame.topLeft(), frame.size() + decoration);
  if (outer.right() > area.right()) outer.moveRight(area.right());
  if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
  if (outer.left() < area.left()) outer.moveLeft(area.left());
  if (outer.top() < area.top()) outer.moveTop(area.top());
  MoveFrameTo(this, outer.topLeft());
}

void OrvWindow::SetWindowMode(uint32_t mode) {
  if ((mode & kWindowModeHidden) != 0) hide();
  if ((mode & kWindowModeMinimized) != 0) {
    showMinimized();
    return;
  }
  if ((mode & kWindowModeHidden) != 0) return;
  if ((mode & kWindowModeFullScreen) != 0) {
    showFullScreen();
  } else if ((mode & kWindowModeMaximized) != 0) {
    showMaximized();
    if (CannotCoverScreen(*this, false)) {
      // Client sizes throughout: the maximum size limits the client area, and resize()
      // takes one, so remembering the frame would grow the window by its decoration on
      // every maximise and restore.
      const QSize max = maximumSize();
      const QSize current = size();
      if (current.width() < max.width() || current.height() < max.height()) {
        normalSize_ = current;
        resize(max);
      } else if (normalSize_.width() > 0 && normalSize_.height() > 0) {
        resize(normalSize_.boundedTo(max));
        normalSize_ = max;
      }
    }
  } else {
    showNormal();
    if (normalSize_.width() > 0 && normalSize_.height() > 0) {
      resize(normalSize_.boundedTo(maximumSize()));
      normalSize_ = QSize(-1, -1);
    }
  }
  show();
  raise();
  activateWindow();
}

void OrvWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  UpdateWindowTitle();
}

uint32_t GetWindowStateBits(const QWidget& widget) {
  uint32_t bits = 0;
  if (widget.isHidden()) bits |= kWindowModeHidden;
  if (widget.isMinimized()) bits |= kWindowModeMinimized;
  if (widget.isFullScreen()) bits |= kWindowModeFullScreen;
  if (widget.isMaximized()) bits |= kWindowModeMaximized;
  return bits;
}

QPoint CascadeWindowPosition(const QPoint& wanted, const QSize& size, const std::vector<QPoint>& taken,
                             const QRect& area) {
  constexpr int kSamePlacePixels = 4;
  const auto isTaken = [&](const QPoint& at) {
    return std::any_of(taken.begin(), taken.end(), [&](const QPoint& other) {
      return std::abs(other.x() - at.x()) <= kSamePlacePixels && std::abs(other.y() - at.y()) <= kSamePlacePixels;
    });
  };
  QPoint at = wanted;
  // Every taken corner can push the window at most one step, so this many tries suffice.
  for (size_t tries = 0; tries <= taken.size() && isTaken(at); ++tries) {
    at += QPoint(kWindowCascadeStepPixels, kWindowCascadeStepPixels);
    if (!area.isEmpty() && (at.x() + size.width() > area.right() + 1 || at.y() + size.height() > area.bottom() + 1)) {
      at = area.topLeft();
    }
  }
  return at;
}

}  // namespace msgkit
