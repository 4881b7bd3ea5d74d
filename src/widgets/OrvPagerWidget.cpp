// OrvPagerWidget.cpp — paging state, slider painting and mouse handling of a pager bar.
#include "widgets/OrvPagerWidget.h"

#include "msgkit/message/Message.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvNumericMenu.h"
#include "util/IControlChangeModifiersProvider.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace msgkit {

namespace {

// Colour roles: 0 light edge of the slider, 1 light edge of the track, 2 slider fill,
// 3 plain track fill, 4 dark edge of the slider (its fill while dragged), 5 dark edge
// and fill of the track.
void PickColors(QColor* colors) {
  if (IsDarkColorSchemeEnabled() != 0) {
    colors[0] = QColor(127, 127, 152);
    colors[1] = QColor(45, 45, 45);
    colors[2] = QColor(107, 107, 152);
    colors[3] = QColor(45, 45, 45);
    colors[4] = QColor(0, 0, 128);
    colors[5] = QColor(45, 45, 45);
    return;
  }
  colors[0] = QColor(Qt::blue).lighter(150).lighter(150);
  colors[1] = QColor(Qt::lightGray);
  colors[2] = QColor(Qt::blue).lighter(170);
  colors[3] = QColor(Qt::gray);
  colors[4] = QColor(Qt::darkBlue);
  colors[5] = QColor(Qt::darkGray);
}

// The fill goes down first and the edges over it, so callers get a raised box with light before
// dark and a sunken one by swapping the two. The dark lines come last and own the two shared
// corners. An empty rectangle draws nothing.
void DrawBox(QPainter& p, const QRect& r, const QColor& light, const QColor& dark, const QColor& fill) {
  if (r.width() <= 0 || r.height() <= 0) return;
  p.fillRect(r, fill);
  p.setPen(light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// The paging slots receive no event to read modifiers from, so they come from the installed
// provider, or from the application's current keyboard state when there is none.
Qt::KeyboardModifiers KeptModifiers() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  if (provider == nullptr) return QGuiApplication::keyboardModifiers();
  const uint32_t bits = provider->GetControlChangeModifiers();
  Qt::KeyboardModifiers mods;
  if ((bits & kModifierShift) != 0) mods |= Qt::ShiftModifier;
  if ((bits & kModifierCtrl) != 0) mods |= Qt::ControlModifier;
  if ((bits & kModifierAlt) != 0) mods |= Qt::AltModifier;
  return mods;
}

// Counted to either side of an edge, so the zone that grabs it is five pixels wide.
constexpr int32_t kEdgeGrabPixels = 2;
constexpr int32_t kMinSliderPixels = 20;
constexpr int32_t kLabelMarginPixels = 4;

}  // namespace

// The default count is only stored here, for RestoreState() to use when a message carries none;
// visibleCells_ stays 0 until cells or a count arrive.
OrvPagerWidget::OrvPagerWidget(bool vertical, int32_t defaultVisibleCells, uint32_t maxVisibleCells, QWidget* parent)
    : QWidget(parent), vertical_(vertical), dragTimer_(this), defaultVisibleCells_(defaultVisibleCells),
      maxVisibleCells_(maxVisibleCells) {
  PickColors(colors_);
  dragTimer_.setInterval(kDragTimerMillis);
  connect(&dragTimer_, &QTimer::timeout, this, &OrvPagerWidget::DragTimerTimedOut);
  const int32_t thickness = QFontMetrics(font()).height() + 6;
  if (vertical_) {
    setFixedWidth(thickness);
  } else {
    setFixedHeight(thickness);
  }
  // Moves must arrive with no button down: they set grabbedEdge_, which the next press relies on
  // to tell a resize from a move.
  setMouseTracking(true);
}

OrvPagerWidget::~OrvPagerWidget() = default;

// Call this again when the same list was reordered in place: painting reads the list live, but the
// jump menu was built from a copy of its values. No state signal is sent.
void OrvPagerWidget::SetIndexList(const Queue<uint32_t>* list) {
  indexList_ = list;
  DumpJumpMenu();
  update();
}

bool OrvPagerWidget::IsCellValueVisible(uint32_t value) const {
  if (indexList_ == nullptr || firstVisibleCell_ < 0) return false;
  // The sum is 64-bit so it cannot wrap, and the list's own length caps it: with 5 entries, first
  // 3 and 4 visible, only positions 3 and 4 are compared.
  const uint64_t end = std::min<uint64_t>(indexList_->GetNumItems(), uint64_t(firstVisibleCell_) + visibleCells_);
  for (uint64_t i = uint64_t(firstVisibleCell_); i < end; ++i) {
    if ((*indexList_)[uint32_t(i)] == value) return true;
  }
  return false;
}

// Every change of the window ends here. During a drag the signals are held back and only marked as
// pending; the drag timer or the mouse release sends them, so the strips are not rebuilt on each
// mouse move.
void OrvPagerWidget::StateUpdated() {
  if (dragging_) {
    stateChangePending_ = true;
    update();
    return;
  }
  UpdateButtonStates();
  update();
  Q_EMIT StateChanged();
}

// With 10 cells, a maximum of 8, a minimum of 1 and 8 visible, paging and removing are possible
// but adding is not.
void OrvPagerWidget::UpdateButtonStates() {
  Q_EMIT SetCanPage(cellCount_ > 0 && visibleCells_ < cellCount_);
  Q_EMIT SetCanAddCells(visibleCells_ < std::min(maxVisibleCells_, cellCount_));
  Q_EMIT SetCanRemoveCells(visibleCells_ > minVisibleCells_);
}

// With `isIndexValue` the list is searched from its end, so the last of several equal entries
// wins, and a value not in the list ends up at position 0. Without a list the value is taken as a
// position.
void OrvPagerWidget::SetFirstVisibleCellIndex(int32_t value, bool isIndexValue, bool byUser) {
  int64_t position = value;
  if (isIndexValue && indexList_ != nullptr) {
    position = -1;
    for (uint32_t i = indexList_->GetNumItems(); i > 0; --i) {
      if (int64_t((*indexList_)[i - 1]) == int64_t(value)) {
        position = i - 1;
        break;
      }
    }
  }
  // The bound is the last cell, not the last full window: with 10 cells and 4 visible, 9 is
  // accepted and the window hangs past the end. Code that adds first and count must allow for
  // that.
  const int64_t bound = cellCount_ > 0 ? int64_t(cellCount_) - 1 : 0;
  position = std::clamp<int64_t>(position, 0, bound);
  if (position == firstVisibleCell_) return;
  firstVisibleCell_ = int32_t(position);
  StateUpdated();
  if (byUser) Q_EMIT UserChangedFirstVisibleIndex(firstVisibleCell_);
}

// The minimum is applied last and so beats the other limits: asking for 5 with 3 cells gives 3,
// but with no cells it gives the minimum.
void OrvPagerWidget::SetNumVisibleCells(int32_t n) {
  int64_t count = n;
  count = std::min<int64_t>(count, maxVisibleCells_);
  count = std::min<int64_t>(count, cellCount_);
  count = std::max<int64_t>(count, minVisibleCells_);
  if (uint32_t(count) == visibleCells_) return;
  visibleCells_ = uint32_t(count);
  StateUpdated();
}

// firstVisibleCell_ is left alone even if it now lies past the end; ApplyRestoredState() brings it
// back into range, so run that after a new count.
void OrvPagerWidget::SetNumCells(uint32_t n) {
  if (n == cellCount_) return;
  DumpJumpMenu();
  cellCount_ = n;
  // No cells (a configuration without this kind) says nothing about how many to show:
  // the count is kept for when cells come, and saved as it was.
  if (n > 0 && visibleCells_ > n) visibleCells_ = n;
  if (n > 0 && visibleCells_ == 0) visibleCells_ = 1;
  StateUpdated();
}

void OrvPagerWidget::SetMinVisibleCells(uint32_t n) {
  minVisibleCells_ = n;
  if (visibleCells_ < n) SetNumVisibleCells(int32_t(std::min<uint32_t>(n, INT32_MAX)));
}

void OrvPagerWidget::SetMaxVisibleCells(uint32_t n) {
  maxVisibleCells_ = n;
  if (n < visibleCells_) SetNumVisibleCells(int32_t(std::min<uint32_t>(n, INT32_MAX)));
}

// `firstDelta` moves the window, `countDelta` moves its end, and `frontDelta` moves its front
// while the end stays: cells 4 to 6 with a `frontDelta` of -1 become 3 to 6. A count that covers
// all cells shows everything from 0. Each setter signals for itself, so one call may send
// StateChanged() twice, first with the old count.
void OrvPagerWidget::AdjustWindow(int32_t firstDelta, int32_t countDelta, int32_t frontDelta) {
  if (cellCount_ == 0) return;
  const int64_t count = int64_t(visibleCells_) + countDelta - frontDelta;
  if (count >= int64_t(cellCount_)) {
    SetFirstVisibleCellIndex(0);
    SetNumVisibleCells(int32_t(std::min<uint32_t>(cellCount_, INT32_MAX)));
    return;
  }
  const int64_t first = int64_t(firstVisibleCell_) + firstDelta + frontDelta;
  SetFirstVisibleCellIndex(int32_t(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX)));
  SetNumVisibleCells(int32_t(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX)));
}

void OrvPagerWidget::AddCell() {
  // A window already at the end can only grow at its front: with 10 cells, first 7 and 3 visible,
  // the result is first 6 and 4 visible.
  const bool reachesEnd = uint64_t(std::max(firstVisibleCell_, 0)) + visibleCells_ >= cellCount_;
  AdjustWindow(reachesEnd ? -1 : 0, 1, 0);
}

void OrvPagerWidget::RemoveCell() { AdjustWindow(0, -1, 0); }

bool OrvPagerWidget::Page(bool forward, Qt::KeyboardModifiers modifiers) {
  const int32_t before = firstVisibleCell_;
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
  const bool shift = (modifiers & Qt::ShiftModifier) != 0;
  const bool alt = (modifiers & Qt::AltModifier) != 0;
  const int32_t step = (ctrl || shift || alt) ? 1 : int32_t(std::min<uint32_t>(visibleCells_, INT32_MAX));
  const int32_t s = forward ? step : -step;
  // Control changes the size by one cell at the end, Control with Shift at the front. Forward
  // means growing in both cases, hence the negated step for the front.
  if (ctrl) {
    if (shift) {
      AdjustWindow(0, 0, -s);
    } else {
      AdjustWindow(0, s, 0);
    }
  } else {
    // The last page may be partial: 10 cells with 4 visible page through 0, 4 and 8, and then
    // stop, because 8 + 4 reaches the count. Paging back needs no such test, as the setter clamps
    // at 0.
    const bool atEnd = uint64_t(std::max(firstVisibleCell_, 0)) + visibleCells_ >= cellCount_;
    if (!(s > 0 && atEnd)) AdjustWindow(s, 0, 0);
  }
  // AdjustWindow() does not mark its changes as the user's, so the user signal is sent here, once,
  // and only if the first cell moved.
  if (firstVisibleCell_ != before) Q_EMIT UserChangedFirstVisibleIndex(firstVisibleCell_);
  return true;
}

void OrvPagerWidget::PageBackward() { (void)Page(false, KeptModifiers()); }

void OrvPagerWidget::PageForward() { (void)Page(true, KeptModifiers()); }

int32_t OrvPagerWidget::SaveState(Message& message) const {
  // Before cells arrive the live values are clamped; saving them would lose what was restored. A
  // restored 12 that still waits is saved as 12, though firstVisibleCell_ is 0.
  const int32_t first = restoredFirstCell_ >= 0 ? restoredFirstCell_ : firstVisibleCell_;
  if (message.AppendInt32("firstcell", first) != 0) return -1;
  const int32_t visible =
      restoredVisibleCells_ >= 0 ? restoredVisibleCells_ : int32_t(std::min<uint32_t>(visibleCells_, INT32_MAX));
  if (message.AppendInt32("visiblecells", visible) != 0) return -1;
  return 0;
}

// Both values are applied at once, as far as the current cells allow, and also kept for
// ApplyRestoredState(). A negative value means that nothing waits: a missing first cell becomes
// -1, while a missing count falls back to the default.
void OrvPagerWidget::RestoreState(const Message& message) {
  int32_t first = -1;
  if (message.ReadInt32("firstcell", first) != 0) first = -1;
  restoredFirstCell_ = first;
  restoredFirstIsValue_ = false;
  SetFirstVisibleCellIndex(std::max(first, 0), false, false);

  int32_t visible = defaultVisibleCells_;
  if (message.ReadInt32("visiblecells", visible) != 0) visible = defaultVisibleCells_;
  restoredVisibleCells_ = visible;
  SetNumVisibleCells(visible < 0 ? 1 : visible);
}

void OrvPagerWidget::SetRestoredFirstVisibleCellIndex(int32_t value, bool isIndexValue) {
  restoredFirstCell_ = value;
  restoredFirstIsValue_ = isIndexValue;
}

void OrvPagerWidget::SetRestoredNumVisibleCells(int32_t n) { restoredVisibleCells_ = n; }

void OrvPagerWidget::ApplyRestoredState() {
  // Without cells a restored count would be cut to one: it waits for the cells instead.
  if (cellCount_ == 0) return;
  bool changed = false;
  // Each waiting value is cleared before its setter runs, because the setter signals and a slot
  // that calls back in here would otherwise apply it a second time.
  if (restoredVisibleCells_ >= 0) {
    const int32_t n = restoredVisibleCells_;
    restoredVisibleCells_ = -1;
    SetNumVisibleCells(n);
    changed = true;
  }
  if (restoredFirstCell_ >= 0) {
    const int32_t n = restoredFirstCell_;
    restoredFirstCell_ = -1;
    SetFirstVisibleCellIndex(n, restoredFirstIsValue_, false);
    changed = true;
  }
  // After the cell count shrank, the window goes to the last full page instead of the last cell:
  // first 12 with 10 cells and 4 visible becomes 6. The user signal is not sent, as the
  // configuration caused the move.
  if (cellCount_ > 0 && firstVisibleCell_ >= 0 && uint32_t(firstVisibleCell_) >= cellCount_) {
    const int64_t first = std::clamp<int64_t>(int64_t(cellCount_) - visibleCells_, 0, int64_t(cellCount_) - 1);
    firstVisibleCell_ = int32_t(first);
    StateUpdated();
    changed = true;
  }
  if (changed) update();
}

// The label names the values at the two ends of the window, not the smallest and largest: a
// user-ordered list 7, 2, 5 shown whole reads "8-6". The window is cut to the list's length, and
// the addition is done in 64 bits so the largest value cannot wrap.
QString OrvPagerWidget::SliderLabel(const Queue<uint32_t>& list, int32_t first, uint32_t visible) {
  const uint32_t count = list.GetNumItems();
  if (first < 0 || visible == 0 || uint32_t(first) >= count) return QString();
  const uint64_t lastWanted = uint64_t(first) + visible - 1;
  const uint32_t last = uint32_t(std::min<uint64_t>(lastWanted, count - 1));
  const qulonglong from = qulonglong(list[uint32_t(first)]) + 1;
  const qulonglong to = qulonglong(list[last]) + 1;
  if (visible == 1) return QString::asprintf("%llu", from);
  return QString::asprintf("%llu-%llu", from, to);
}

int32_t OrvPagerWidget::AxisLength() const { return vertical_ ? height() : width(); }

int32_t OrvPagerWidget::AxisPosition(const QPoint& point) const { return vertical_ ? point.y() : point.x(); }

int32_t OrvPagerWidget::CellPixel(int64_t cell) const {
  if (cellCount_ == 0) return 0;
  // A cell equal to the count is allowed and gives the far end of the bar. On 200 pixels with 8
  // cells, cell 3 starts at 75.
  const int64_t i = std::clamp<int64_t>(cell, 0, cellCount_);
  return int32_t(int64_t(AxisLength()) * i / cellCount_);
}

double OrvPagerWidget::CellSize() const { return cellCount_ == 0 ? 0.0 : double(AxisLength()) / cellCount_; }

void OrvPagerWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter p(this);
  const QRect all = rect();
  DrawBox(p, all, colors_[1], colors_[5], colors_[5]);  // sunken track

  // The mouse handlers test against the extent recorded by the last paint, so it is reset first:
  // when nothing is shown, no press can land on a slider.
  sliderStart_ = 0;
  sliderEnd_ = 0;
  if (cellCount_ == 0 || indexList_ == nullptr || visibleCells_ == 0) return;
  const QString label = SliderLabel(*indexList_, firstVisibleCell_, visibleCells_);
  if (label.isEmpty()) return;

  const int32_t length = AxisLength();
  int32_t start = CellPixel(firstVisibleCell_);
  int32_t end = CellPixel(int64_t(firstVisibleCell_) + visibleCells_);
  const int32_t labelWidth = p.fontMetrics().horizontalAdvance(label);
  const int32_t minLength = std::max(labelWidth, kMinSliderPixels) + kLabelMarginPixels;
  // A slider too short for its label is widened around its centre, then pushed back inside the
  // bar. On 100 pixels, 90 to 95 with a minimum of 24 becomes 80 to 104, then 76 to 100.
  if (end - start < minLength) {
    const int32_t centre = (start + end) / 2;
    start = centre - minLength / 2;
    end = start + minLength;
    if (end > length) {
      start -= end - length;
      end = length;
    }
    if (start < 0) start = 0;
  }
  sliderStart_ = start;
  sliderEnd_ = end;
  if (end - start < labelWidth + kLabelMarginPixels) return;

  const QRect box = vertical_ ? QRect(0, start, all.width(), end - start) : QRect(start, 0, end - start, all.height());
  if (dragging_) {
    DrawBox(p, box, colors_[4], colors_[0], colors_[4]);
  } else {
    DrawBox(p, box, colors_[0], colors_[4], colors_[2]);
  }
  p.setPen(dragging_ ? Qt::white : Qt::black);
  // The text is drawn around the box's centre after a quarter turn, so width and height change
  // places: a box 20 wide and 60 high uses the rectangle (-30, -10, 60, 20).
  if (vertical_) {
    p.save();
    p.translate(box.center());
    p.rotate(90);
    const QRect turned(-box.height() / 2, -box.width() / 2, box.height(), box.width());
    p.drawText(turned, Qt::AlignCenter, label);
    p.restore();
  } else {
    p.drawText(box, Qt::AlignCenter, label);
  }
}

void OrvPagerWidget::UpdateCursor() {
  if (grabbedEdge_ != 0) {
    setCursor(vertical_ ? Qt::SizeVerCursor : Qt::SizeHorCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
}

void OrvPagerWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    ShowJumpMenu();
    return;
  }
  const int32_t pos = AxisPosition(event->position().toPoint());
  const bool onSlider = sliderEnd_ > sliderStart_ && pos >= sliderStart_ && pos <= sliderEnd_;
  // An edge found by the last move counts as the slider even when the press lies a pixel or two
  // outside it; any other press beside the slider pages towards the pointer.
  if (!onSlider && grabbedEdge_ == 0) {
    (void)Page(pos > sliderEnd_, event->modifiers());
    return;
  }
  dragging_ = true;
  stateChangePending_ = false;
  dragTimer_.start();
  firstAtPress_ = firstVisibleCell_;
  pressPosition_ = pos;
  update();
}

void OrvPagerWidget::mouseMoveEvent(QMouseEvent* event) {
  const int32_t pos = AxisPosition(event->position().toPoint());
  if (!dragging_) {
    if (std::abs(pos - sliderStart_) <= kEdgeGrabPixels) {
      grabbedEdge_ = -1;
    } else if (std::abs(pos - sliderEnd_) <= kEdgeGrabPixels) {
      grabbedEdge_ = 1;
    } else {
      grabbedEdge_ = 0;
    }
    UpdateCursor();
    return;
  }
  if (cellCount_ == 0) return;
  // The user's drag overrides restored values that still wait, or the next ApplyRestoredState()
  // would undo it.
  restoredFirstCell_ = -1;
  restoredVisibleCells_ = -1;
  const double cellSize = CellSize();
  if (cellSize <= 0.0) return;
  // Only whole cells count, and the press position advances by just those, so the remainder
  // carries over: at 25 pixels a cell, a move of 60 gives 2 cells and leaves 10 pixels for the
  // next event.
  const int64_t k = int64_t((pos - pressPosition_) / cellSize);
  if (k == 0) return;
  pressPosition_ += int32_t(double(k) * cellSize);
  const int64_t first = firstVisibleCell_;
  const int64_t visible = visibleCells_;
  const int64_t cells = cellCount_;
  if (grabbedEdge_ < 0) {
    // The end is fixed before the front moves, and the count is then taken from the clamped front:
    // first 4 with 3 visible, dragged by -2, becomes first 2 with 5 visible.
    const int64_t end = first + visible;
    SetFirstVisibleCellIndex(int32_t(std::clamp<int64_t>(first + k, 0, std::max<int64_t>(end - 1, 0))));
    SetNumVisibleCells(int32_t(std::max<int64_t>(1, end - firstVisibleCell_)));
  } else if (grabbedEdge_ == 0) {
    // A window at or past the end must not go forward, since the limit below would then pull it
    // back. Otherwise the move stops at the last full window: 10 cells, 4 visible, first 3 and a
    // move of 5 give 6.
    if (k >= 0 && first + visible >= cells) return;
    SetFirstVisibleCellIndex(int32_t(first + std::min<int64_t>(k, cells - visible - first)));
  } else {
    SetNumVisibleCells(int32_t(std::clamp<int64_t>(visible + k, 1, std::max<int64_t>(cells - first, 1))));
  }
}

void OrvPagerWidget::mouseReleaseEvent(QMouseEvent* event) {
  (void)event;
  if (!dragging_) return;
  dragTimer_.stop();
  // Dragging ends before any signal goes out, so a slot that changes the pager gets its own state
  // signals at once instead of having them held back.
  dragging_ = false;
  UpdateCursor();
  update();
  if (!stateChangePending_) return;
  stateChangePending_ = false;
  UpdateButtonStates();
  Q_EMIT StateChanged();
  if (firstVisibleCell_ != firstAtPress_) Q_EMIT UserChangedFirstVisibleIndex(firstVisibleCell_);
}

void OrvPagerWidget::DragTimerTimedOut() {
  // Only moving the whole window updates the view during the drag, at most once per timer
  // interval; a resize waits for the release.
  if (!dragging_ || grabbedEdge_ != 0 || !stateChangePending_) return;
  stateChangePending_ = false;
  UpdateButtonStates();
  Q_EMIT StateChanged();
  if (firstVisibleCell_ != firstAtPress_) Q_EMIT UserChangedFirstVisibleIndex(firstVisibleCell_);
}

// The menu is built on first use and kept until DumpJumpMenu(). It counts positions from 0 to n -
// 1 and takes the list's values for display only, so JumpSelected() receives a position, not an
// index value. With fewer than two entries no menu is built.
void OrvPagerWidget::ShowJumpMenu() {
  const uint32_t n = indexList_ != nullptr ? indexList_->GetNumItems() : cellCount_;
  if (jumpMenu_ == nullptr && n > 1 && n <= uint32_t(INT32_MAX)) {
    jumpValues_.RemoveAllItems();
    if (indexList_ != nullptr) {
      for (uint32_t i = 0; i < n; ++i) {
        if (jumpValues_.AppendItem(int32_t(std::min<uint32_t>((*indexList_)[i], INT32_MAX))) != 0) return;
      }
    }
    jumpMenu_ = new OrvNumericMenu(0, int32_t(n) - 1, false, this, indexList_ != nullptr ? &jumpValues_ : nullptr, 1);
    connect(jumpMenu_, &OrvNumericMenu::NumberSelected, this, &OrvPagerWidget::JumpSelected);
  }
  if (jumpMenu_ != nullptr) jumpMenu_->PopupAtCursor(firstVisibleCell_);
}

void OrvPagerWidget::JumpSelected(int position) {
  if (position >= 0) SetFirstVisibleCellIndex(position, false, true);
  if (jumpMenu_ != nullptr) jumpMenu_->hide();
}

void OrvPagerWidget::DumpJumpMenu() {
  delete jumpMenu_;
  // Cleared so that the next ShowJumpMenu() builds a new menu from the current list and count.
  jumpMenu_ = nullptr;
}

PagerWidgetButton::PagerWidgetButton(OrvPagerWidget* pager, QWidget* parent) : QToolButton(parent), pager_(pager) {
  setFocusPolicy(Qt::NoFocus);
}

void PagerWidgetButton::mousePressEvent(QMouseEvent* event) {
  // The right press is used up here and does not reach QToolButton; without a pager it is handled
  // like any other press.
  if (event->button() == Qt::RightButton && pager_ != nullptr) {
    pager_->ShowJumpMenu();
    event->accept();
    return;
  }
  QToolButton::mousePressEvent(event);
}

}  // namespace msgkit
