// PanoscapeBusIcons.cpp — the built-in pictures of a Panoscape bus page's tool, zoom, transport and editor buttons.
#include "space/PanoscapeBusIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>

namespace msgkit {
namespace {

// Paints the button pictures with QPainter on 20 by 20 transparent pixmaps and keeps them as
// icons. GetBusIcon is the way in: the first request for a picture and scheme runs Draw, which
// sets pen and brush to the ink, branches on the icon and leaves recurring shapes to the helpers.
// The helpers work in pixmap coordinates with the painter's current pen. QPixmap work belongs on
// the GUI thread, and the icon store takes no lock, so calls must come from there.
constexpr int kIconPixels = 20;
// Counts from the last enumerator: 20 + 1 = 21. A picture added after kEditorZoomOut must take its
// place here, or its index runs past its scheme's half of the store.
constexpr size_t kNumBusIcons = size_t(BusIcon::kEditorZoomOut) + 1;

// Left, top, w and h give the bounding box; the tip lies halfway down the side pointed to. For
// Play, (5, 3, 11, 14) pointing right puts the tip at (16, 10).
void DrawTriangle(QPainter& p, bool pointsRight, qreal left, qreal top, qreal w, qreal h) {
  QPolygonF shape;
  if (pointsRight) {
    shape << QPointF(left, top) << QPointF(left + w, top + h / 2) << QPointF(left, top + h);
  } else {
    shape << QPointF(left + w, top) << QPointF(left, top + h / 2) << QPointF(left + w, top + h);
  }
  p.drawPolygon(shape);
}

// The horizontal bar is common to all signs: a positive sign adds the upright to make a plus, zero
// adds a small square, and a negative sign leaves the bar alone as a minus. The painter's brush
// stays cleared afterwards.
void DrawMagnifier(QPainter& p, int sign) {
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(3, 3, 10, 10));
  p.drawLine(QPointF(12, 12), QPointF(17, 17));
  p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
  if (sign > 0) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
  if (sign == 0) p.drawRect(QRectF(6, 6, 4, 4));
}

void DrawNode(QPainter& p, BusIcon icon, const QColor& ink) {
  // The silent node reaches the same circle as the speaker node through the default case, so this
  // hollow brush is all that tells them apart.
  p.setBrush(icon == BusIcon::kSilentNode ? QBrush(Qt::NoBrush) : QBrush(ink));
  const QRectF dot(5, 5, 10, 10);
  switch (icon) {
    case BusIcon::kSpeakerNode: p.drawEllipse(dot); break;
    case BusIcon::kVirtualNode: p.drawRect(dot); break;
    case BusIcon::kDerivedNode: DrawTriangle(p, true, 5, 5, 10, 10); break;
    default: p.drawEllipse(dot); break;
  }
}

QPixmap Draw(BusIcon icon, bool checked, bool dark) {
  QPixmap pixmap(kIconPixels, kIconPixels);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Dark buttons take light ink.
  const QColor ink = checked ? (dark ? QColor(110, 170, 255) : QColor(0, 90, 200))
                             : (dark ? QColor(215, 215, 215) : QColor(60, 60, 60));
  p.setPen(QPen(ink, 1.6));
  p.setBrush(ink);
  switch (icon) {
    case BusIcon::kSelect: {
      QPolygonF arrow;
      arrow << QPointF(5, 3) << QPointF(5, 16) << QPointF(8.5, 12.5) << QPointF(11, 17) << QPointF(13, 16)
            << QPointF(10.5, 11.5) << QPointF(15, 11.5);
      p.drawPolygon(arrow);
      break;
    }
    case BusIcon::kSpeakerNode:
    case BusIcon::kVirtualNode:
    case BusIcon::kDerivedNode:
    case BusIcon::kSilentNode:
      DrawNode(p, icon, ink);
      p.drawLine(QPointF(14, 2), QPointF(14, 8));  // the "add" mark
      p.drawLine(QPointF(11, 5), QPointF(17, 5));
      break;
    case BusIcon::kTrisets: {
      // The fill is a softer shade than the ink, so the outline stays visible in both schemes and
      // both checked states.
      p.setBrush(checked ? QColor(120, 170, 240) : (dark ? QColor(110, 110, 110) : QColor(190, 190, 190)));
      QPolygonF tri;
      tri << QPointF(10, 3) << QPointF(17, 16) << QPointF(3, 16);
      p.drawPolygon(tri);
      break;
    }
    case BusIcon::kTest:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(4, 4, 12, 12));
      p.drawLine(QPointF(10, 1), QPointF(10, 19));
      p.drawLine(QPointF(1, 10), QPointF(19, 10));
      break;
    case BusIcon::kRecord:
      // Fixed reds replace the ink, so neither the scheme nor the checked state changes this
      // picture.
      p.setPen(QPen(QColor(150, 0, 0), 1.2));
      p.setBrush(QColor(220, 0, 0));
      p.drawEllipse(QRectF(4, 4, 12, 12));
      break;
    case BusIcon::kZoomIn: DrawMagnifier(p, 1); break;
    case BusIcon::kZoomDefault: DrawMagnifier(p, 0); break;
    case BusIcon::kZoomOut: DrawMagnifier(p, -1); break;
    case BusIcon::kPlay:
      p.setBrush(QColor(0, 140, 0));
      p.setPen(QPen(QColor(0, 90, 0), 1.2));
      DrawTriangle(p, true, 5, 3, 11, 14);
      break;
    case BusIcon::kPause:
      p.drawRect(QRectF(5, 4, 3.5, 12));
      p.drawRect(QRectF(11.5, 4, 3.5, 12));
      break;
    case BusIcon::kStop: p.drawRect(QRectF(5, 5, 10, 10)); break;
    case BusIcon::kScrollToStart:
      p.drawLine(QPointF(4, 4), QPointF(4, 16));
      DrawTriangle(p, false, 6, 4, 9, 12);
      break;
    case BusIcon::kScrollLeft: DrawTriangle(p, false, 5, 4, 9, 12); break;
    case BusIcon::kScrollRight: DrawTriangle(p, true, 6, 4, 9, 12); break;
    case BusIcon::kScrollToEnd:
      p.drawLine(QPointF(16, 4), QPointF(16, 16));
      DrawTriangle(p, true, 5, 4, 9, 12);
      break;
    case BusIcon::kEditorZoomIn: DrawMagnifier(p, 1); break;
    case BusIcon::kEditorZoomFit:
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(3, 5, 14, 10));
      DrawTriangle(p, false, 4, 8, 3, 4);
      DrawTriangle(p, true, 13, 8, 3, 4);
      break;
    case BusIcon::kEditorZoomOut: DrawMagnifier(p, -1); break;
  }
  return pixmap;
}

}  // namespace

QIcon GetBusIcon(BusIcon icon, bool dark) {
  // Kept to the end of the process: pixmaps must not be freed after the application.
  static auto* icons = new std::array<QIcon, 2 * kNumBusIcons>();
  // Light pictures fill the first 21 places and dark ones the next 21: kPlay (11) is at 11 for
  // light and at 32 for dark.
  QIcon& made = (*icons)[size_t(icon) + (dark ? kNumBusIcons : 0)];
  if (made.isNull()) {
    made.addPixmap(Draw(icon, false, dark), QIcon::Normal, QIcon::Off);
    // Depends on the enumerators from kSelect to kTest coming first. Later pictures get just the
    // Off drawing, which Qt also uses when such a button is checked.
    if (icon <= BusIcon::kTest) made.addPixmap(Draw(icon, true, dark), QIcon::Normal, QIcon::On);
  }
  return made;
}

}  // namespace msgkit
