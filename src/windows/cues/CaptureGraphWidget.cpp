// CaptureGraphWidget.cpp — the Venn preview of the capture window's action and rules.
#include "windows/cues/CaptureGraphWidget.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "windows/cues/CaptureRules.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace msgkit {

namespace {

// Draws two overlapping ellipses whose clipping, painting order and labels show what a capture
// would keep. SetSettings stores the three indices, recolours the background and asks for a
// repaint; paintEvent derives everything else from those fields and the current size. It lays down
// faded ellipses first, then either a red cross or the full colours, clipped to the control points
// that are kept. Where the ellipses overlap, the one painted last covers the other, so painting
// order stands for the value that wins. The clip stays active for the labels, which come last.
QRect CornerBox(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// Takes the same box that DrawEllipse gets, so the clip edge follows the painted outline.
QPainterPath EllipsePath(const QRect& box) {
  QPainterPath path;
  path.addEllipse(QRectF(box));
  return path;
}

}  // namespace

// paintEvent does not fill its background, so Qt has to do it from the palette beforehand.
CaptureGraphWidget::CaptureGraphWidget(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void CaptureGraphWidget::SetSettings(int32_t action, int32_t controlPointRule, int32_t valueRule) {
  if (action == action_ && controlPointRule == controlPointRule_ && valueRule == valueRule_) return;
  action_ = action;
  controlPointRule_ = controlPointRule;
  valueRule_ = valueRule;
  // Starts from the application's palette, not the widget's own, so an earlier recolouring does
  // not feed into the next one.
  const QPalette palette = QApplication::palette();
  const QColor activeBase = palette.color(QPalette::Active, QPalette::Base);
  QColor background;
  if (action == kCaptureDifferences) {
    background = activeBase;
  } else if (action == kCaptureUpdateSubcues) {
    background = BlendColors(QColor(Qt::red), activeBase, 0.8f);
  } else {
    // Covers "Capture New" and any action index out of range.
    background = palette.color(QPalette::Disabled, QPalette::Base);
  }
  SetWidgetBackgroundColor(this, background, true);
  update();
}

void CaptureGraphWidget::DrawEllipse(QPainter& painter, const QRect& box, const QColor& colour) {
  painter.setPen(QPen(Qt::black));
  painter.setBrush(QBrush(colour));
  painter.drawEllipse(box);
}

// Black text goes with the green NEW area, white text with the blue OLD area.
void CaptureGraphWidget::DrawLabel(QPainter& painter, const QRect& box, bool isNew) const {
  painter.setPen(QPen(isNew ? Qt::black : Qt::white));
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter,
                   isNew ? QCoreApplication::translate("CaptureWindow", "NEW")
                         : QCoreApplication::translate("CaptureWindow", "OLD"));
}

void CaptureGraphWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  const int w = width(), h = height();
  const int t = w / 3, u = (2 * w) / 3;
  // "Capture New" makes a fresh cue: nothing old to keep.
  const int32_t rule = action_ == kCaptureNew ? int32_t(kNewControlPointsOnly) : controlPointRule_;
  const int32_t values = action_ == kCaptureNew ? int32_t(kNewValuesAlways) : valueRule_;

  QPainter painter(this);
  painter.setPen(QPen(Qt::black));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel beyond the rectangle's own size, so a corner at w - 2
  // puts the right-hand line on the last column, w - 1.
  painter.drawRect(CornerBox(0, 0, w - 2, h - 2));

  // CornerBox includes both corners. With w = 300, t is 100 and u is 200: NEW spans x 3 to 196 and
  // OLD 100 to 293, so they share 100 to 196. The label boxes then span 3 to 102, 100 to 199 and
  // 197 to 296.
  const QRect newBox = CornerBox(3, 3, u - 4, h - 4);
  const QRect oldBox = CornerBox(t, 3, u + t - 7, h - 4);
  const QRect leftBox = CornerBox(3, 3, t + 2, h - 4);
  const QRect middleBox = CornerBox(t, 3, 2 * t - 1, h - 4);
  const QRect rightBox = CornerBox(w - t - 3, 3, w - 4, h - 4);

  const QColor green = AdjustColorForScheme(QColor(Qt::green));
  const QColor blue = AdjustColorForScheme(QColor(Qt::blue));
  const QColor background = GetWidgetBackgroundColor(this);
  const QColor fadedGreen = BlendColors(green, background, 0.9f);
  const QColor fadedBlue = BlendColors(blue, background, 0.9f);

  // The faded pass already follows the value rule: NEW goes beneath OLD when old values are
  // preferred, otherwise on top. A new cue has no OLD ellipse at all.
  if (values == kOldValuesPreferred) DrawEllipse(painter, newBox, fadedGreen);
  if (action_ != kCaptureNew) DrawEllipse(painter, oldBox, fadedBlue);
  if (values != kOldValuesPreferred) DrawEllipse(painter, newBox, fadedGreen);

  // Old points with old values leave the capture nothing to contribute, so the cross replaces the
  // clipped colours and labels.
  if (rule == kOldControlPointsOnly && values == kOldValuesPreferred) {
    painter.setPen(QPen(AdjustColorForScheme(QColor(Qt::red)), 4));
    painter.drawLine(6, 6, w - 6, h - 6);
    painter.drawLine(w - 6, 6, 6, h - 6);
    return;
  }

  const QPainterPath newPath = EllipsePath(newBox), oldPath = EllipsePath(oldBox);
  // An index out of range sets no clip. With the initial member values the next switches match
  // nothing either, so just the faded ellipses appear.
  switch (rule) {
    case kNewControlPointsOnly: painter.setClipPath(newPath); break;
    case kControlPointIntersection: painter.setClipPath(newPath.intersected(oldPath)); break;
    case kControlPointUnion: painter.setClipPath(newPath.united(oldPath)); break;
    case kOldControlPointsOnly: painter.setClipPath(oldPath); break;
    default: break;
  }

  // For a union with new values preferred, blue is painted first and green over it, which leaves
  // blue only where OLD lies outside NEW.
  switch (values) {
    case kNewValuesPreferred:
      DrawEllipse(painter, oldBox, blue);
      DrawEllipse(painter, newBox, green);
      break;
    case kOldValuesPreferred:
      DrawEllipse(painter, newBox, green);
      DrawEllipse(painter, oldBox, blue);
      break;
    case kNewValuesAlways:
      // Both ellipses are green here, so the order decides only whose outline stays unbroken: that
      // of the set whose points are kept.
      if (rule == kOldControlPointsOnly) {
        DrawEllipse(painter, newBox, green);
        DrawEllipse(painter, oldBox, green);
      } else {
        DrawEllipse(painter, oldBox, green);
        DrawEllipse(painter, newBox, green);
      }
      break;
    default: break;
  }

  QFont bold = font();
  bold.setWeight(QFont::Bold);
  painter.setFont(bold);
  const bool newValues = values == kNewValuesPreferred || values == kNewValuesAlways;
  switch (rule) {
    case kNewControlPointsOnly:
      if (newValues) {
        DrawLabel(painter, newBox, true);
      } else if (values == kOldValuesPreferred) {
        // NEW points are kept but shared ones hold old values, so the left part reads NEW and the
        // overlap OLD.
        DrawLabel(painter, leftBox, true);
        DrawLabel(painter, middleBox, false);
      }
      break;
    case kControlPointIntersection:
      if (newValues) {
        DrawLabel(painter, middleBox, true);
      } else if (values == kOldValuesPreferred) {
        DrawLabel(painter, middleBox, false);
      }
      break;
    case kControlPointUnion:
      if (values == kNewValuesPreferred) {
        DrawLabel(painter, newBox, true);
        DrawLabel(painter, rightBox, false);
      } else if (values == kOldValuesPreferred) {
        DrawLabel(painter, leftBox, true);
        DrawLabel(painter, oldBox, false);
      } else if (values == kNewValuesAlways) {
        // Every value is new, so the part that belongs to OLD alone is labelled NEW too.
        DrawLabel(painter, newBox, true);
        DrawLabel(painter, rightBox, true);
      }
      break;
    case kOldControlPointsOnly:
      // Old values preferred has no branch here, because that combination returned after drawing
      // the cross.
      if (values == kNewValuesPreferred) {
        DrawLabel(painter, middleBox, true);
        DrawLabel(painter, rightBox, false);
      } else if (values == kNewValuesAlways) {
        DrawLabel(painter, oldBox, true);
      }
      break;
    default: break;
  }
}

}  // namespace msgkit
