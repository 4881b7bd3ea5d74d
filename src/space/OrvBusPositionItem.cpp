// OrvBusPositionItem.cpp — the position of one bus on the map, labelled with its number and name.
#include "space/OrvBusPositionItem.h"

#include <QPainter>

namespace msgkit {

// Draws one bus as a filled ellipse, red when selected and yellow otherwise; its setters refresh
// the label through the base class only when the name or its visibility really changes.
OrvBusPositionItem::OrvBusPositionItem(QGraphicsScene* scene, int32_t busIndex)
    : OrvLabelledPointItem(scene, kSize, kZValue, true) {
  SetId(busIndex, true, true);
}

void OrvBusPositionItem::SetBusName(const QString& name) {
  if (name == busName_) return;
  busName_ = name;
  UpdateLabel();
}

void OrvBusPositionItem::SetShowBusName(bool show) {
  if (show == showBusName_) return;
  showBusName_ = show;
  UpdateLabel();
}

std::optional<QString> OrvBusPositionItem::GetLabelText() const {
  if (!showBusName_) return std::nullopt;
  // The name goes in last, so a percent sign in it is not taken for a placeholder.
  return QStringLiteral("%1. %2").arg(int64_t(GetId()) + 1).arg(busName_);
}

void OrvBusPositionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setBrush(QBrush(isSelected() ? QColor(255, 100, 100) : QColor(255, 255, 100)));
  painter->drawEllipse(boundingRect());
}

}  // namespace msgkit
