// OrvTrajectoryNodeItem.h — one point of a trajectory with the segment line to the next point.
#pragma once

#include "db/OrvTrajectoryNode.h"
#include "space/OrvLabelledPointItem.h"

class QGraphicsLineItem;

namespace msgkit {

/// Trajectory node `nodeId` (z 40, 4 units), labelled only with its name; locks with the
/// trajectory.
class OrvTrajectoryNodeItem : public OrvLabelledPointItem, public OrvTrajectoryNode {
 public:
  static constexpr double kSize = 4.0;
  static constexpr double kZValue = 40.0;

  OrvTrajectoryNodeItem(QGraphicsScene* scene, int32_t nodeId);

  /// Restores the node, then takes its name as label, moves the item and redraws.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  void SetPosition(const Point& map);
  [[nodiscard]] const Point& GetPosition() const { return OrvTrajectoryNode::GetPosition(); }
  /// The segment line runs to `next` (none: an empty line at the item).
  void UpdateSegmentLine(const OrvTrajectoryNodeItem* next);
  [[nodiscard]] const QGraphicsLineItem* GetSegmentLine() const { return segment_; }

  void UpdateColors(bool selected) override;
  [[nodiscard]] bool IsTrajectoryItem() const override { return true; }
  [[nodiscard]] bool ShouldShowLabel() const override { return HasLabelText(); }

 private:
  QGraphicsLineItem* segment_ = nullptr;
};

}  // namespace msgkit
