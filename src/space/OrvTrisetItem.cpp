// OrvTrisetItem.cpp — a triangle of three map nodes, filled or outlined, numbered at its centroid.
#include "space/OrvTrisetItem.h"

#include "msgkit/util/String.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPen>

namespace msgkit {

// Draws a triangle on the map with a text label centred on the item's origin. A restore from a
// message feeds the triset's name to the label, and UpdateLabel then sets colours, text and
// position in that order. The highlight variant reuses the polygon but paints its own outline,
// coloured by the sign of its id.
OrvTrisetItem::OrvTrisetItem(QGraphicsScene* scene, int32_t trisetId) : OrvLabelledItem(true) {
  setZValue(kZValue);
  SetId(trisetId, true, false);
  label_ = NewMapLabel(this);
  if (scene != nullptr) scene->addItem(this);
}

int32_t OrvTrisetItem::SetFromMessage(const Message& archive) {
  if (OrvTriset::SetFromMessage(archive) != 0) return -1;
  SetLabelText(QString::fromUtf8(GetName().Cstr(), qsizetype(GetName().Length())));
  UpdateLabel();
  return 0;
}

void OrvTrisetItem::UpdateLabel() {
  UpdateColors(isSelected());
  label_->setText(GetDisplayText());
  label_->setVisible(IsLabelVisible() && ShouldShowLabel());
  // Measured after setText, since new text changes the bounds. A label 20 wide and 10 high is
  // placed at (-10, -5), which puts its middle on the origin.
  const QRectF bounds = label_->boundingRect();
  label_->setPos(-bounds.width() / 2.0, -bounds.height() / 2.0);
}

void OrvTrisetItem::UpdateColors(bool) {
  const QColor line = AdjustColorForLock(scene(), MapColor::kTrisetLine);
  setPen(QPen(line));
  label_->setPen(QPen(line));
  label_->setBrush(QBrush(line));
  if (filled_) setBrush(QBrush(AdjustColorForLock(scene(), MapColor::kTrisetFill)));
  else setBrush(Qt::NoBrush);
}

void OrvTrisetItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  if (filled_) {
    QGraphicsPolygonItem::paint(painter, option, widget);
    return;
  }
  painter->setPen(pen());
  painter->setBrush(Qt::NoBrush);
  painter->drawPolygon(polygon());
}

OrvHilightTrisetItem::OrvHilightTrisetItem(QGraphicsScene* scene) : OrvTrisetItem(scene, -1) {
  // The base constructor has already applied its own, lower kZValue; here the name means this
  // class's constant, which hides that one.
  setZValue(kZValue);
}

void OrvHilightTrisetItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setPen(QPen(GetId() < 0 ? QColor(100, 255, 100) : QColor(255, 100, 100)));
  painter->setBrush(Qt::NoBrush);
  painter->drawPolygon(polygon());
}

}  // namespace msgkit
