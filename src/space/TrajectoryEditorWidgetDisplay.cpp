// TrajectoryEditorWidgetDisplay.cpp — the trajectory editor's axes, visible range, scroll bar, labels and painting.
#include "space/TrajectoryEditorWidget.h"

#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "space/TrajectoryEditorNormalizers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace msgkit {
namespace {

constexpr float kWeekMillis = TrajectoryEditorWidget::kMaximumDisplaySpanMillis;
constexpr int32_t kTopRow = TrajectoryEditorWidget::kPlotTopRow;
// The playhead's triangle stands on row 0 with its tip on this row, where the horizontal rule runs
// and the stem begins.
constexpr int32_t kRuleRow = 10;
constexpr int32_t kGridTopRow = 11;
// Lines closer than this many pixels end the grid, which bounds it by the width.
constexpr int32_t kGridMinSpacing = 5;
// Whole decibels, because GetLabelInfoImpl prints them through an int cast. The label index is the
// array index, so entries can be added or removed without other changes.
constexpr float kLevelLabels[] = {10, 5, 0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -80};
constexpr float kUnitLabels[] = {-1.0f, -0.8f, -0.6f, -0.4f, -0.2f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
constexpr int32_t kMaxTimeLabels = 3;

QColor SchemeColor(const QColor& color) { return AdjustColorForScheme(color); }
QColor GridColor() { return SchemeColor(QColor(Qt::blue).lighter(150)); }

// The range ends of each view mode, where clipped segments run along the edge.
void ModeRange(int32_t viewMode, float& low, float& high) {
  // A mode outside the three below keeps 0 for both ends, so DrawNodes finds the same row for its
  // top and bottom clip edges.
  low = 0.0f;
  high = 0.0f;
  if (viewMode == kTrajectoryViewLevels) {
    low = -90.0f;
    high = 10.0f;
  } else if (viewMode == kTrajectoryViewPans) {
    low = -1.0f;
    high = 1.0f;
  } else if (viewMode == kTrajectoryViewDivergences) {
    high = 1.0f;
  }
}

// Measured once, with the font of the first call, and reused for every later call whatever font it
// passes.
int32_t TimeLabelWidth(const QFont& font) {
  static const int32_t width = QFontMetrics(font).horizontalAdvance(QStringLiteral("88888ms"));
  return width;
}

}  // namespace

// --- Axes ----------------------------------------------------------------------------

int32_t TrajectoryEditorWidget::TimeToX(float millis, int32_t width) const {
  // An empty range is never produced; answer the left edge rather than divide by zero.
  if (!(viewStart_ < viewEnd_)) return 0;
  // The result is not clamped: times outside the view give negative columns or columns past the
  // width, and callers rely on that to see what lies off screen. With a view of 0 to 10000 ms and
  // a width of 800, 2500 ms lands on column 200.
  const float span = viewEnd_ - viewStart_;
  return RoundToInt((millis - viewStart_) * float(width) / span);
}

// Columns outside the widget extrapolate, so a drag that leaves the widget still yields a time. A
// widget without width answers the view start instead of dividing by zero.
float TrajectoryEditorWidget::XToTime(int32_t x, int32_t width) const {
  if (width <= 0) return viewStart_;
  return viewStart_ + (viewEnd_ - viewStart_) * float(x) / float(width);
}

int32_t TrajectoryEditorWidget::ValueToY(float value) const {
  const int32_t plotRows = height() - kTopRow;
  // Pans and divergences map linearly; only levels need the fader's curve.
  const float position = viewMode_ == kTrajectoryViewLevels
                             ? positionNormalizer_->Normalize(ControlPointValue(value)).GetFloat(0.0f)
                             : (value + 1.0f) * 0.5f;
  // Rows grow downward, so position 1 is the top and 0 the bottom. At height 213 there are 200
  // plot rows: pan 1 gives row 12, pan 0 row 112 and pan -1 row 212, the last row. DrawNodes
  // repeats this formula for the linear modes, and both must change together.
  return plotRows - RoundToInt(float(plotRows) * position) + (kTopRow - 1);
}

float TrajectoryEditorWidget::YToValue(int32_t y) const {
  // At least one row, so a widget no taller than the playhead strip does not divide by zero.
  const int32_t plotRows = std::max(height() - kTopRow, 1);
  const float position = 1.0f - float(y - kTopRow) / float(plotRows);
  return positionNormalizer_->Denormalize(ControlPointValue(position)).GetFloat(0.0f);
}

float TrajectoryEditorWidget::GetGridStep(float span) {
  static constexpr float kSteps[] = {31536000000.0f, 604800000.0f, 86400000.0f, 3600000.0f, 60000.0f, 1000.0f, 1.0f};
  // The steps run from largest to smallest, so the first that fits is the answer. A span of 10000
  // ms skips the minute and takes 1000; a span of 90000 ms takes 60000.
  for (const float step : kSteps) {
    if (step <= span) return step;
  }
  return 1.0f;
}

float TrajectoryEditorWidget::GetDisplayEndLimit(float span) const {
  // The margin is 1/80 of the span, hence the same share of the width at every zoom. A trajectory
  // of 80000 ms seen with a span of 8000 ms ends at 80100.
  return std::min(totalDuration_, kWeekMillis) + span / 80.0f;
}

QRect TrajectoryEditorWidget::GetRubberBandRect() const {
  // Only the horizontal extent follows the mouse; vertically the band covers the plot. The right
  // and bottom ends are one pixel short because drawRect puts its outline one pixel beyond them.
  // Pressing and dragging to the same column gives a width of 0.
  return QRect(QPoint(std::min(pressX_, mouseX_), kTopRow), QPoint(std::max(pressX_, mouseX_) - 1, height() - 2));
}

// --- The visible range -----------------------------------------------------------------

void TrajectoryEditorWidget::SetDisplayRange(float start, float end, bool layoutChanged) {
  // An unchanged range emits nothing, which also ends chains of signals that lead back here. The
  // range is not checked, so callers must pass a start below the end.
  if (start == viewStart_ && end == viewEnd_) return;
  ApplyDisplayRange(start, end, layoutChanged);
}

void TrajectoryEditorWidget::ApplyDisplayRange(float start, float end, bool layoutChanged) {
  // The scroll bar answers UpdateScrollBar with valueChanged, which arrives in
  // HorizontalSliderChanged during this call. The flag makes that slot ignore it; otherwise the
  // rounded bar value would overwrite the range being set.
  rangeUpdating_ = true;
  viewStart_ = start;
  viewEnd_ = end;
  update();
  // Emitted after both ends are stored, so a slot that reads the view gets the new start together
  // with the new end.
  Q_EMIT HorizontalAxisChanged();
  // While the slider itself drives the change, its value is already right; writing a truncated one
  // back would move it under the operator's hand.
  if (!sliderDriving_) UpdateScrollBar();
  rangeUpdating_ = false;
  if (layoutChanged) Q_EMIT LayoutChanged();
}

void TrajectoryEditorWidget::MoveDisplayToStart() {
  SetDisplayRange(0.0f, viewEnd_ - viewStart_, true);
}

void TrajectoryEditorWidget::MoveDisplayBackward() {
  const float span = viewEnd_ - viewStart_;
  const float step = std::max(span * 0.25f, 1.0f);
  // The end is derived from the clamped start, so the span survives at the left edge: 1000 to
  // 11000 steps back by 2500 and becomes 0 to 10000.
  const float start = std::max(viewStart_ - step, 0.0f);
  SetDisplayRange(start, start + span, true);
}

void TrajectoryEditorWidget::MoveDisplayForward() {
  const float span = viewEnd_ - viewStart_;
  const float step = std::max(span * 0.25f, 1.0f);
  // The limit is the week, not the end of the trajectory, so the view can move past the last node.
  // A span longer than a week, which zooming out can produce, falls back to a start of 0.
  const float end = std::min(viewEnd_ + step, kWeekMillis);
  const float start = std::max(end - span, 0.0f);
  SetDisplayRange(start, start + span, true);
}

void TrajectoryEditorWidget::MoveDisplayToEnd() {
  const float span = viewEnd_ - viewStart_;
  const float limit = GetDisplayEndLimit(span);
  // A trajectory shorter than the view is shown from 0 with the span kept. Otherwise the view ends
  // at the limit: 80000 ms with a span of 8000 shows 72100 to 80100.
  if (limit - span >= 0.0f) {
    SetDisplayRange(limit - span, limit, true);
  } else {
    SetDisplayRange(0.0f, span, true);
  }
}

void TrajectoryEditorWidget::ZoomDisplayAll() {
  // The floor of 12000 keeps the margin at 150 ms or more, so an empty trajectory still gets a
  // range that is not empty, 0 to 150. A trajectory of 80000 ms shows 0 to 81000.
  SetDisplayRange(0.0f, std::max(totalDuration_, 12000.0f) / 80.0f + std::min(totalDuration_, kWeekMillis), true);
}

void TrajectoryEditorWidget::ZoomDisplayIn() {
  const float span = viewEnd_ - viewStart_;
  // Spans of 4 ms or less are not halved any further.
  if (!(span > 4.0f)) return;
  const float playhead = float(playheadMs_);
  const float quarter = span / 4.0f;
  // Half the span is kept around the playhead when it is in view: at 6000 in 0 to 10000 the result
  // is 3500 to 8500. At 1000 the left end would be negative, so the view becomes 0 to 5000. An
  // unknown playhead is -1 and lies before a view that starts at 0 or later.
  if (viewStart_ <= playhead && viewEnd_ >= playhead) {
    if (playhead - quarter < 0.0f) {
      SetDisplayRange(0.0f, span / 2.0f, true);
    } else {
      SetDisplayRange(playhead - quarter, playhead + quarter, true);
    }
  } else if (viewStart_ != 0.0f) {
    const float middle = viewStart_ + span / 2.0f;
    SetDisplayRange(middle - quarter, middle + quarter, true);
  } else {
    SetDisplayRange(0.0f, span / 2.0f, true);
  }
}

void TrajectoryEditorWidget::ZoomDisplayOut() {
  const float span = viewEnd_ - viewStart_;
  // The test is on the old span, so the doubled one may exceed a week.
  if (!(span < kWeekMillis)) return;
  if (viewStart_ != 0.0f) {
    // This is the middle minus the old span, which doubles the view around its middle: 4000 to
    // 6000 becomes 3000 to 7000. If the start is held at 0 the span still doubles, and 500 to 2500
    // becomes 0 to 4000.
    const float start = std::max(viewStart_ + span / 2.0f - span, 0.0f);
    SetDisplayRange(start, start + 2.0f * span, true);
  } else {
    SetDisplayRange(0.0f, 2.0f * span, true);
  }
}

// --- Scroll bar ----------------------------------------------------------------------

TrajectoryEditorWidgetScrollBar* TrajectoryEditorWidget::CreateScrollBar(QWidget* parent) {
  // The Qt parent owns the bar. Nothing is emitted here, so the new bar learns its range with the
  // next UpdateScrollBar.
  auto* bar = new TrajectoryEditorWidgetScrollBar(parent);
  MakeWidgetBackgroundSolid(bar);
  connect(bar, &QScrollBar::valueChanged, this, &TrajectoryEditorWidget::HorizontalSliderChanged);
  connect(this, &TrajectoryEditorWidget::HorizontalScaleOffsetChanged, bar,
          &TrajectoryEditorWidgetScrollBar::ScaleChanged);
  return bar;
}

void TrajectoryEditorWidget::UpdateScrollBar() {
  const float start = XToTime(0);
  const float span = XToTime(width()) - start;
  // The bar's full range stands for the time that does not fit in the view, not for the whole
  // trajectory. With 30000 ms in total and a view of 5000 to 15000, the extra is 20000, the offset
  // 25000 and the page 50000. Without extra time the maximum of 0 hides the bar.
  const float extra = totalDuration_ - span;
  if (extra > 0.0f) {
    Q_EMIT HorizontalScaleOffsetChanged(int(std::trunc(start * float(kScrollBarRange) / extra)),
                                        int(std::trunc(span * float(kScrollBarRange) / extra)), kScrollBarRange);
  } else {
    Q_EMIT HorizontalScaleOffsetChanged(0, 0, 0);
  }
}

void TrajectoryEditorWidget::HorizontalSliderChanged(int value) {
  // The bar's own echo of UpdateScrollBar arrives while the range is being set.
  if (rangeUpdating_) return;
  const float span = viewEnd_ - viewStart_;
  // Reverses the scaling of UpdateScrollBar: with 20000 ms of room, a value of 25000 gives a start
  // of 5000.
  const float room = std::min(totalDuration_ - span, kWeekMillis);
  float start = float(value) * room / float(kScrollBarRange);
  // The lower bound is applied last on purpose: when the view is longer than the trajectory the
  // room is negative, and the start must still end up at 0.
  start = std::max(std::min(start, room), 0.0f);
  sliderDriving_ = true;
  SetDisplayRange(start, start + span, true);
  sliderDriving_ = false;
  update();
}

// The visible times stay as they are and spread over the new width.
void TrajectoryEditorWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateScrollBar();
  update();
}

// --- Labels ----------------------------------------------------------------------------

int32_t TrajectoryEditorWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                                 int32_t& position) const {
  if (index < 0) return -1;
  if (axis == 0) {
    const int32_t labelWidth = std::max(TimeLabelWidth(font()), 1);
    // Three pixels stay free at each side. The order is start, end, middle, so an axis with space
    // for one label shows the start and one with space for two shows both ends. An axis too short
    // for any label answers -1 for every index.
    const int32_t count = std::min((length - 6) / labelWidth, kMaxTimeLabels);
    if (index >= count) return -1;
    float millis = viewStart_;
    position = 3;
    if (index == 1) {
      millis = viewEnd_;
      position = length - 3;
    } else if (index == 2) {
      millis = (viewStart_ + viewEnd_) / 2.0f;
      position = length / 2;
    }
    char label[48];
    (void)snprintf(label, sizeof(label), "%.0fms", double(millis));
    text = QString::fromUtf8(label);
    return 0;
  }
  if (axis != 1) return -1;
  float value = 0.0f;
  if (viewMode_ == kTrajectoryViewLevels) {
    // The cast to size_t is sound because negative indexes were refused at the top.
    if (size_t(index) >= std::size(kLevelLabels)) return -1;
    value = kLevelLabels[index];
    text = QString::number(int(value));
  } else {
    if (size_t(index) >= std::size(kUnitLabels)) return -1;
    value = kUnitLabels[index];
    const ControlPointValue shown = GetTrajectoryDisplayNormalizer(viewMode_)->Normalize(ControlPointValue(value));
    text = QString::fromUtf8(shown.GetString());
  }
  const float fraction =
      GetTrajectoryPositionNormalizer(viewMode_)->Normalize(ControlPointValue(value)).GetFloat(-1.0f);
  // Positions count from the top: fraction 1 gives 0 and fraction 0 gives the full length. The
  // fallback of -1 puts a label without a usable position at twice the length, beyond the axis.
  position = length - int32_t(std::trunc(float(length) * fraction));
  return 0;
}

// --- Painting ----------------------------------------------------------------------------

float TrajectoryEditorWidget::LiveOffset() const {
  // The live level is a fader position and must become decibels before it can be added to node
  // levels. Pan and divergence offsets add directly.
  if (viewMode_ == kTrajectoryViewLevels) return LiveLevelPositionToDecibels(ControlPointValue(liveModeValue_));
  return liveModeValue_;
}

void TrajectoryEditorWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  const int32_t w = width();
  const int32_t h = height();
  const QColor base = palette().color(QPalette::Active, QPalette::Base);
  if (w > 0 && h > 0) {
    painter.fillRect(QRect(0, kTopRow, w, h - kTopRow), base);
    painter.setPen(GridColor());
    const float step = GetGridStep(viewEnd_ - viewStart_);
    // Starts at the multiple of the step at or before the view start, so lines stay on round times
    // while scrolling. A start of 2500 with a step of 1000 begins at 2000, whose negative column
    // is skipped.
    float t = step * std::trunc(viewStart_ / step);
    int32_t x = TimeToX(t);
    if (x > -99995) {
      while (x < w) {
        if (x >= 0) painter.drawLine(x, kGridTopRow, x, h - 1);
        t += step;
        const int32_t next = TimeToX(t);
        if (next <= x + kGridMinSpacing) break;
        x = next;
      }
    }
    // The strip is filled after the grid and so covers the grid lines' upper ends; the zero line,
    // rule and playhead must come later.
    painter.fillRect(QRect(0, 0, w, kTopRow), base);
    painter.setPen(SchemeColor(Qt::green));
    painter.drawLine(0, ValueToY(0.0f), w, ValueToY(0.0f));
    painter.setPen(GridColor());
    painter.drawLine(0, kRuleRow, w, kRuleRow);
    DrawPlayhead(painter, playheadMs_, SchemeColor(Qt::blue), h);
    if (trajectoryId_ >= 0 && trajectoryLoaded_) {
      // Until the player reports its live value there is no live curve to show: an
      // offset of -1 would draw a made-up curve.
      if (liveModeKnown_) DrawNodes(&painter, NodePass::kLive, nullptr);
      // Drag mode 3 is a node drag. The stored curve is still drawn over the preview, because the
      // nodes themselves change only with the server's echo.
      if (dragMode_ == 3) DrawNodes(&painter, NodePass::kDragged, nullptr);
      DrawNodes(&painter, NodePass::kStored, nullptr);
    }
  }
  // Drag mode 4 is the rubber band. It and the value tip come last, so no curve covers them.
  if (dragMode_ == 4) {
    painter.setPen(SchemeColor(Qt::red));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(GetRubberBandRect());
  }
  if (AreToolTipsEnabled()) DrawValueTip(painter);
}

void TrajectoryEditorWidget::DrawPlayhead(QPainter& painter, int32_t millis, const QColor& color,
                                          int32_t height) const {
  // A negative time means there is no playhead position.
  if (millis < 0) return;
  const int32_t x = TimeToX(float(millis));
  if (x < 0) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(QPolygon({QPoint(x - 6, 0), QPoint(x + 6, 0), QPoint(x, kRuleRow)}));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 3));
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.drawLine(x, kRuleRow, x, height - 1);
  // Curves drawn after the stem use the normal mode: in exclusive-or they would vanish
  // wherever they cross it.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TrajectoryEditorWidget::DrawNodeName(QPainter& painter, const QString& name, int32_t x, int32_t y,
                                          const QColor& color) const {
  const QFontMetrics metrics = painter.fontMetrics();
  const int32_t fontHeight = metrics.height();
  const int32_t h = height();
  const int32_t half = (h - kTopRow) / 2;
  // Names go away from the middle: below a node in the lower half, above one in the upper half.
  // The side flips once if the name would leave the plot. At height 213 with a font height of 15,
  // a node on row 150 has its name below, but one on row 205 has it above.
  bool below = y - kTopRow > half;
  if (below && y + 4 + fontHeight > h) below = false;
  else if (!below && y - 4 - fontHeight < kTopRow) below = true;
  const int32_t top = below ? y + 4 : y - 4 - fontHeight;
  const int32_t textWidth = GetCachedTextWidth(metrics, name);
  // Centred on the node, but a node inside the widget keeps its whole name inside it:
  // the first node sits on column 0. Names of nodes outside stay where they fall.
  int32_t left = x - textWidth / 2;
  if (x >= 0 && x < width()) left = std::max(0, std::min(left, width() - textWidth));
  painter.setPen(color);
  painter.drawText(QRect(left, top, textWidth, fontHeight),
                   Qt::AlignLeft | (below ? Qt::AlignTop : Qt::AlignBottom), name);
}

void TrajectoryEditorWidget::DrawNodes(QPainter* painter, NodePass pass, std::vector<DraggedNode>* dragged) {
  const int32_t h = height();
  // During a node drag the live curve is bent as well, so it previews the same edit as the dragged
  // one.
  const bool dragGeometry = pass == NodePass::kDragged || (pass == NodePass::kLive && dragMode_ == 3);
  const bool squares = pass != NodePass::kLive;
  const bool names = pass == NodePass::kStored || (pass == NodePass::kLive && dragMode_ != 3);
  const bool clipped = pass != NodePass::kStored;
  QColor plain = SchemeColor(Qt::cyan);
  QColor selectedColor = plain;
  if (pass == NodePass::kDragged) {
    plain = palette().color(QPalette::Disabled, QPalette::Text);
    selectedColor = SchemeColor(IsShiftAtPress() ? QColor(Qt::yellow) : QColor(255, 200, 200));
  } else if (pass == NodePass::kStored) {
    plain = palette().color(QPalette::Active, QPalette::Text);
    selectedColor = SchemeColor(Qt::red);
  }
  const float offset = pass == NodePass::kLive ? LiveOffset() : 0.0f;
  // Taken as a difference of two times, so it holds for any view start and for a mouse outside the
  // widget.
  const float dt = XToTime(mouseX_) - XToTime(pressX_);
  const int32_t dy = mouseY_ - pressY_;
  int32_t clipTop = 0;
  int32_t clipBottom = 0;
  if (clipped) {
    float low = 0.0f;
    float high = 0.0f;
    ModeRange(viewMode_, low, high);
    clipTop = std::min(ValueToY(low), ValueToY(high));
    clipBottom = std::max(ValueToY(low), ValueToY(high));
  }

  // Rows of the pass, as ValueToY computes them, without a normalizer call for the
  // linear modes.
  const int32_t plotRows = h - kTopRow;
  const bool linear = viewMode_ != kTrajectoryViewLevels;
  auto rowOf = [&](float value) {
    if (!linear) return ValueToY(value);
    return plotRows - RoundToInt(float(plotRows) * ((value + 1.0f) * 0.5f)) + (kTopRow - 1);
  };
  // TimeToX with the range held in locals: the members would be read again after
  // every point appended.
  const float viewStart = viewStart_;
  const float span = viewEnd_ - viewStart_;
  const float columns = float(width());
  const bool emptyRange = !(viewStart_ < viewEnd_);
  auto columnOf = [&](float millis) { return emptyRange ? 0 : RoundToInt((millis - viewStart) * columns / span); };
  // The milliseconds by which durations were changed so far and not yet taken back, and whether
  // one has been changed at all.
  float shift = 0.0f;
  bool extended = false;
  float t = 0.0f;
  bool havePrevious = false;
  QPoint previous;
  bool previousSelected = false;
  bool previousClipped = false;
  // Segments are gathered into polylines of one colour and squares into one batch per
  // colour: a painter call per segment or square costs more than the pass itself.
  QPolygon run;
  bool runSelected = false;
  auto flushRun = [&] {
    if (run.size() >= 2) {
      painter->setPen(runSelected ? selectedColor : plain);
      painter->drawPolyline(run);
    }
    run.clear();
  };
  // Dense nodes share pixels. Points that fall into the column of the one before only
  // widen that column's vertical stretch: it is drawn as its lowest, highest and last
  // point, which covers the same pixels as every point in turn.
  bool columnOpen = false;
  int32_t columnX = 0, columnMin = 0, columnMax = 0, columnLast = 0;
  // A point that continues a horizontal stretch (a curve held at the range edge) only
  // moves the stretch's end.
  auto append = [&](const QPoint& point) {
    // A repeated point is dropped. The stretch's end moves only if the new point goes on in the
    // same direction, as a reversal must keep its turning point.
    const qsizetype n = run.size();
    if (n > 0 && run.at(n - 1) == point) return;
    if (n >= 2 && run.at(n - 2).y() == point.y() && run.at(n - 1).y() == point.y() &&
        (run.at(n - 1).x() >= run.at(n - 2).x()) == (point.x() >= run.at(n - 1).x())) {
      run.back() = point;
      return;
    }
    run << point;
  };
  auto closeColumn = [&] {
    if (!columnOpen) return;
    append(QPoint(columnX, columnMin));
    append(QPoint(columnX, columnMax));
    append(QPoint(columnX, columnLast));
    columnOpen = false;
  };
  auto addSegment = [&](bool selected, const QPoint& from, const QPoint& to) {
    // With an open column the curve's real end is columnLast, which is not in the run yet;
    // comparing with the run's last point would break the line at each dense column.
    const bool continues = !run.isEmpty() && selected == runSelected &&
                           (columnOpen ? QPoint(columnX, columnLast) == from : std::as_const(run).back() == from);
    if (!continues) {
      closeColumn();
      flushRun();
      run << from;
      runSelected = selected;
    }
    if (columnOpen && to.x() == columnX) {
      columnMin = std::min(columnMin, to.y());
      columnMax = std::max(columnMax, to.y());
      columnLast = to.y();
      return;
    }
    closeColumn();
    append(to);
    columnOpen = true;
    columnX = to.x();
    columnMin = columnMax = columnLast = to.y();
  };
  std::vector<QRect> plainSquares;
  std::vector<QRect> selectedSquares;
  // Keys without a record are skipped; the drag geometry looks one record ahead.
  const std::vector<TrajectoryEditorNodeItem*>& ordered = OrderedRecords();
  // The snapshots share their index with the ordered records and are rebuilt with them, so
  // OrderedRecords has to run before they are read.
  for (size_t i = 0; i < ordered.size(); ++i) {
    // The snapshot holds what the pass reads of each node, packed, so a long trajectory
    // is walked without touching every record.
    const NodeSnapshot& node = snapshots_[i];
    const bool isSelected = node.selected;
    const bool nextSelected = i + 1 < ordered.size() && snapshots_[i + 1].selected;
    // Another view mode reads the fourth slot, which holds 0, as GetAttribute answers.
    float value = node.values[viewMode_ >= 0 && viewMode_ < 3 ? viewMode_ : 3] + offset;
    float duration = node.duration;
    const int32_t x = columnOf(t);
    int32_t y = rowOf(value);
    if (dragGeometry) {
      // A node's time is the sum of the durations before it, so moving it means changing its
      // predecessor's duration. Without Shift only the first such change is made and a selected
      // run moves as a block; with Shift every predecessor changes and the run is stretched. The
      // first node has no predecessor and stays at 0.
      if (nextSelected && (IsShiftAtPress() || !extended)) {
        const float changed = duration + dt > 0.0f ? duration + dt : 0.0f;
        shift += changed - duration;
        duration = changed;
        extended = true;
      }
      if (isSelected) {
        int32_t row = y + dy;
        // Held to the plot, so the new value stays within the range. The live curve may lie
        // outside because of its offset and is clipped further down.
        if (pass != NodePass::kLive) row = std::clamp(row, kTopRow, h);
        value = YToValue(row);
        y = rowOf(value);
        // The last node of a selected run gives the change back, so later nodes keep their times.
        // With durations of 1000 and 1000, the second node selected and a drag of 200 ms, they
        // become 1200 and 800. A drag of 1500 gives 2500 and 0, and the rest pushes the later
        // nodes back.
        if (!nextSelected) {
          duration = duration - shift > 0.0f ? duration - shift : 0.0f;
          shift = 0.0f;
        }
      }
      // Every record is reported, changed or not, so the collector has to compare if it wants only
      // the changes.
      if (dragged != nullptr) dragged->push_back({ordered[i]->GetKey(), duration, value});
    }
    if (painter != nullptr) {
      const bool selected = isSelected;
      if (names && node.named) {
        DrawNodeName(*painter, QString::fromUtf8(ordered[i]->GetName().Cstr()), x, y, selected ? selectedColor : plain);
      }
      if (squares) {
        std::vector<QRect>& batch = selected ? selectedSquares : plainSquares;
        const QRect square(QPoint(x - 2, y - 2), QPoint(x + 1, y + 1));
        // Touching squares of one column, or of one row band, merge into one rectangle
        // of the same pixels.
        QRect* last = batch.empty() ? nullptr : &batch.back();
        if (last != nullptr && last->left() == square.left() && square.top() <= last->bottom() + 1 &&
            square.bottom() >= last->top() - 1) {
          *last = last->united(square);
        } else if (last != nullptr && last->top() == square.top() && last->bottom() == square.bottom() &&
                   square.left() <= last->right() + 1 && square.right() >= last->left() - 1) {
          *last = last->united(square);
        } else {
          batch.push_back(square);
        }
      }
      // Values beyond the range run along its edge; the first node is held to the edge
      // too, or its segment would start off the plot and cross it diagonally.
      bool yClipped = false;
      if (clipped && (y < clipTop || y > clipBottom)) {
        const int32_t edge = y < clipTop ? clipTop : clipBottom;
        if (edge >= 0) {
          if (havePrevious && previous.y() != y) {
            // Finds where the segment meets the edge: from (0, 100) to (10, 300) with the edge at
            // 212, the column is 112 * 10 / 200 = 5. The line goes there first and then along the
            // edge. The products are 64 bit because columns far outside the view can be large.
            const int64_t xc = int64_t(previous.x()) +
                               int64_t(edge - previous.y()) * int64_t(x - previous.x()) / int64_t(y - previous.y());
            addSegment(previousSelected, previous, QPoint(int32_t(xc), edge));
            previous = QPoint(int32_t(xc), edge);
          }
          y = edge;
          yClipped = true;
        }
      }
      // A short segment between two squares of its own colour lies inside them, and the
      // squares are drawn after the lines: it would add no pixel. (Columns never run
      // backwards; the later square spans every column of a segment two columns long.)
      const bool hidden = squares && !yClipped && !previousClipped && selected == previousSelected &&
                          x - previous.x() <= 2 && std::abs(y - previous.y()) <= 4;
      if (havePrevious && !hidden) addSegment(previousSelected, previous, QPoint(x, y));
      previousClipped = yClipped;
      previousSelected = selected;
    }
    // Holds the clipped point, so the next segment starts from the edge.
    previous = QPoint(x, y);
    havePrevious = true;
    // Uses the duration after the drag, which is how a change reaches all later nodes.
    t += duration;
  }
  if (painter == nullptr) return;
  // The open column has to be closed first, since its points join the run that is then drawn.
  closeColumn();
  flushRun();
  // Solid fills take the raster engine's fast path; drawRects goes through the brush.
  for (const auto& [rects, color] : {std::pair(&plainSquares, plain), std::pair(&selectedSquares, selectedColor)}) {
    for (const QRect& rect : *rects) painter->fillRect(rect, color);
  }
}

void TrajectoryEditorWidget::DrawValueTip(QPainter& painter) {
  if (hoverKey_ < 0) return;
  const TrajectoryEditorNodeItem* record = FindRecord(hoverKey_);
  if (record == nullptr) return;
  float millis = 0.0f;
  float value = GetAttribute(*record);
  // While the mouse is tracked the tip shows the time and value under the cursor, otherwise those
  // of the hovered node.
  if (tracking_) {
    millis = XToTime(mouseX_);
    value = YToValue(mouseY_);
  } else {
    // A negative start marks one not computed yet. The sum is kept across repaints, so code that
    // changes the hovered node or the durations before it must set it negative again.
    if (hoverStartTime_ < 0.0f) {
      float start = 0.0f;
      for (const int32_t key : nodeOrder_) {
        if (key == hoverKey_) break;
        if (const TrajectoryEditorNodeItem* before = FindRecord(key)) start += before->GetDuration();
      }
      hoverStartTime_ = start;
    }
    millis = hoverStartTime_;
  }
  const ControlPointValue shown = GetTrajectoryDisplayNormalizer(viewMode_)->Normalize(ControlPointValue(value));
  char when[48];
  (void)snprintf(when, sizeof(when), " @ %.0fms", double(millis));
  const QString text = QString::fromUtf8(shown.GetString()) + QString::fromUtf8(when);
  const QFontMetrics metrics = painter.fontMetrics();
  const int32_t boxWidth = GetCachedTextWidth(metrics, text) + 10;
  const int32_t boxHeight = metrics.height() + 4;
  const QRect bounds(0, 0, width(), height());
  const QPoint corners[] = {{mouseX_ + 10, mouseY_ - boxHeight - 5},
                            {mouseX_ - boxWidth - 10, mouseY_ - boxHeight - 5},
                            {mouseX_ + 10, mouseY_ + 5},
                            {mouseX_ - boxWidth - 10, mouseY_ + 5}};
  // The order is above right, above left, below right, below left, and the first box that fits
  // whole is used. In a widget too small for all four no tip appears.
  for (const QPoint& corner : corners) {
    const QRect box(corner, QSize(boxWidth, boxHeight));
    if (!bounds.contains(box)) continue;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, text);
    return;
  }
}

}  // namespace msgkit
