// OrvSpaceLinkItem.cpp — a link between two map nodes, labelled with its weight.
#include "space/OrvSpaceLinkItem.h"

#include "msgkit/util/String.h"
#include "space/MapGeometry.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

namespace msgkit {

// Draws a link as a translucent line with an opaque label giving its weight and name.
// SetFromMessage restores the link data first and then calls UpdateLabel, which reads type, weight
// and name to build the text and ends by setting the colours. The line's end points are left to
// the caller, since nothing in the class sets them.
OrvSpaceLinkItem::OrvSpaceLinkItem(QGraphicsScene* scene, int32_t linkId, int32_t sourceNodeId)
    : OrvLabelledItem(false), sourceNodeId_(sourceNodeId) {
  setFlag(ItemIsSelectable);
  setZValue(kZValue);
  SetId(linkId, false, false);
  label_ = NewMapLabel(this);
  if (scene != nullptr) scene->addItem(this);
}

int32_t OrvSpaceLinkItem::SetFromMessage(const Message& archive) {
  if (OrvSpaceLink::SetFromMessage(archive) != 0) return -1;
  SetLabelText(QString::fromUtf8(GetName().Cstr(), qsizetype(GetName().Length())));
  UpdateLabel();
  return 0;
}

QString OrvSpaceLinkItem::GetWeightText() const {
  return QString::asprintf("%.02f", double(GetWeight()));
}

QString OrvSpaceLinkItem::GetWeightDecibelText() const {
  const float decibels = PowerRatioToDecibels(GetWeight());
  // The sign is tested before rounding: -3 prints "-3.0dB" with the minus from the format, 0
  // prints "0.0dB" and 0.04 prints "+0.0dB".
  return QString::asprintf("%s%.01fdB", decibels > 0.0f ? "+" : "", double(decibels));
}

void OrvSpaceLinkItem::UpdateLabel() {
  QString text = GetType() != 0 ? GetWeightDecibelText() : GetWeightText();
  if (HasLabelText()) text += QLatin1Char(' ') + GetLabelTextValue();
  label_->setText(text);
  label_->setVisible(IsLabelVisible() && ShouldShowLabel());
  UpdateColors(isSelected());
}

// Selection does not affect a link's colours, so the argument goes unused.
void OrvSpaceLinkItem::UpdateColors(bool) {
  const QColor colour = AdjustColorForLock(scene(), GetType() == 1 ? MapColor::kLinkGreen : MapColor::kLinkRed);
  QColor translucent = colour;
  translucent.setAlpha(100);
  setPen(QPen(QBrush(translucent), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  label_->setPen(QPen(colour));
  label_->setBrush(QBrush(colour));
}

QVariant OrvSpaceLinkItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  if (change == ItemSelectedChange) UpdateColors(value.toBool());
  return QGraphicsLineItem::itemChange(change, value);
}

}  // namespace msgkit
