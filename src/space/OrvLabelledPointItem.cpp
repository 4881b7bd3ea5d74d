// OrvLabelledPointItem.cpp — a map item drawn as a small square at a map position, with a label beside it.
#include "space/OrvLabelledPointItem.h"

#include "space/MapGeometry.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPen>

namespace msgkit {

// Draws a point item as a plain square and gives its label the same colours. The constructor sets
// no text and no position: SetPosition moves the item, while UpdateLabel picks the text, decides
// whether it shows and recolours both. Selection changes recolour through itemChange.
OrvLabelledPointItem::OrvLabelledPointItem(QGraphicsScene* scene, double size, double z, bool showNumber)
    : QGraphicsRectItem(-size / 2.0, -size / 2.0, size, size), OrvLabelledItem(showNumber) {
  setFlag(ItemIsSelectable);
  setZValue(z);
  label_ = NewMapLabel(this);
  label_->setPos(size + 1.0, -size - 1.0);
  if (scene != nullptr) scene->addItem(this);
}

void OrvLabelledPointItem::SetPosition(const Point& map) {
  positionSet_ = true;
  mapPosition_ = map;
  setPos(ToSceneCoordinates(map));
}

void OrvLabelledPointItem::UpdateLabel() {
  const std::optional<QString> own = GetLabelText();
  const QString text = own.has_value() ? *own : GetDisplayText();
  label_->setText(text);
  // A label updated while the item is hidden becomes hidden in its own right, so UpdateLabel must
  // run again after the item is shown.
  label_->setVisible(isVisible() && IsLabelVisible() && ShouldShowLabel() && !text.isEmpty());
  UpdateColors(isSelected());
}

void OrvLabelledPointItem::UpdateColors(bool selected) {
  const QColor colour = AdjustColorForLock(scene(), selected ? MapColor::kSelection : MapColor::kWindowText);
  setPen(QPen(colour));
  setBrush(QBrush(colour));
  label_->setPen(QPen(colour));
  label_->setBrush(QBrush(colour));
}

void OrvLabelledPointItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->fillRect(rect(), brush());
}

QVariant OrvLabelledPointItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // isSelected() still returns the old state during this notification, so the new one is taken
  // from the value.
  if (change == ItemSelectedChange) UpdateColors(value.toBool());
  return QGraphicsRectItem::itemChange(change, value);
}

}  // namespace msgkit
