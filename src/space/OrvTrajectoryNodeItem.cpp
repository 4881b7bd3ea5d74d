// OrvTrajectoryNodeItem.cpp — one point of a trajectory with the segment line to the next point.
#include "space/OrvTrajectoryNodeItem.h"

#include "msgkit/util/String.h"
#include "space/MapGeometry.h"

#include <QGraphicsLineItem>
#include <QPen>

namespace msgkit {

// Draws a trajectory point and, as a child item, the line to its successor. SetPosition updates
// node data and item but not the lines, so after a move UpdateSegmentLine must be called on this
// point and on the one before it.
OrvTrajectoryNodeItem::OrvTrajectoryNodeItem(QGraphicsScene* scene, int32_t nodeId)
    : OrvLabelledPointItem(scene, kSize, kZValue, false) {
  SetId(nodeId, false, false);
  segment_ = new QGraphicsLineItem(this);
  segment_->setPen(QPen(AdjustColorForLock(this->scene(), MapColor::kWindowText)));
}

int32_t OrvTrajectoryNodeItem::SetFromMessage(const Message& archive) {
  if (OrvTrajectoryNode::SetFromMessage(archive) != 0) return -1;
  SetLabelText(QString::fromUtf8(GetName().Cstr(), qsizetype(GetName().Length())));
  SetPosition(OrvTrajectoryNode::GetPosition());
  UpdateLabel();
  return 0;
}

void OrvTrajectoryNodeItem::SetPosition(const Point& map) {
  OrvTrajectoryNode::SetPosition(map);
  OrvLabelledPointItem::SetPosition(map);
}

void OrvTrajectoryNodeItem::UpdateSegmentLine(const OrvTrajectoryNodeItem* next) {
  if (next == nullptr) {
    segment_->setLine(QLineF());
    return;
  }
  const QPointF own = ToSceneCoordinates(GetPosition());
  // A child's coordinates are relative to this item, so own is subtracted: scene points (10, 20)
  // and (13, 24) give a line to (3, 4).
  segment_->setLine(QLineF(QPointF(0, 0), ToSceneCoordinates(next->GetPosition()) - own));
}

void OrvTrajectoryNodeItem::UpdateColors(bool selected) {
  OrvLabelledPointItem::UpdateColors(selected);
  // Runs after the base call, which sets the pen copied here.
  if (segment_ != nullptr) segment_->setPen(pen());
}

}  // namespace msgkit
