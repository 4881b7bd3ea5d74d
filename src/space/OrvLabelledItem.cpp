// OrvLabelledItem.cpp — the label state that map items share: id, label and number texts.
#include "space/OrvLabelledItem.h"

#include <QGraphicsSimpleTextItem>

namespace msgkit {

QGraphicsSimpleTextItem* NewMapLabel(QGraphicsItem* parent) {
  auto* label = new QGraphicsSimpleTextItem(parent);  // owned by the parent item
  label->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
  return label;
}

void OrvLabelledItem::SetId(int32_t id, bool updateText, bool oneBased) {
  if (id == id_) return;
  id_ = id;
  if (!showNumber_ || !updateText) return;
  numberText_ = id < 0 ? QString() : QString::number(int64_t(id) + (oneBased ? 1 : 0));
}

void OrvLabelledItem::SetLabelVisible(bool visible) {
  if (visible == labelVisible_) return;
  labelVisible_ = visible;
  UpdateLabel();
}

}  // namespace msgkit
