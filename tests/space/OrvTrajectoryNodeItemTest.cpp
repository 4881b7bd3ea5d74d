// OrvTrajectoryNodeItemTest.cpp — trajectory node labels, segment lines and trajectory locking.
#include "space/OrvTrajectoryNodeItem.h"

#include "msgkit/message/Message.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks trajectory items, which carry a node symbol, an optional name and a line to the next
// node. The map stays locked in this scene while the trajectory lock can be switched, which
// separates the two locks. Messages set the name and position first, and the segment line is then
// computed from the positions of both items.
class TrajectoryScene : public PanoscapeItemScene {
 public:
  bool trajectoryLocked = false;
  [[nodiscard]] bool IsMapEditingLocked() const override { return true; }
  [[nodiscard]] bool IsTrajectoryEditingLocked() const override { return trajectoryLocked; }
};

Message TrajectoryNodeMessage(const char* name, Point position) {
  OrvTrajectoryNode node;
  node.SetName(name);
  node.SetPosition(position);
  Message message;
  EXPECT_EQ(node.SaveToMessage(message), 0);
  return message;
}

TEST(OrvTrajectoryNodeItemTest, ShowsOnlyANameAndDrawsItsSegment) {
  TrajectoryScene scene;
  OrvTrajectoryNodeItem first(&scene, 4);
  OrvTrajectoryNodeItem second(&scene, 5);
  ASSERT_EQ(first.SetFromMessage(TrajectoryNodeMessage("", Point(0, 0))), 0);
  ASSERT_EQ(second.SetFromMessage(TrajectoryNodeMessage("Turn", Point(200, -400))), 0);
  // Without a name there is no label at all; the node's id is not shown in its place.
  EXPECT_FALSE(first.GetLabelItem()->isVisible());
  EXPECT_TRUE(second.GetLabelItem()->isVisible());
  EXPECT_EQ(second.GetLabelItem()->text(), QStringLiteral("Turn"));
  EXPECT_EQ(first.zValue(), 40.0);
  EXPECT_EQ(first.pos(), QPointF(500, 500));

  first.UpdateSegmentLine(&second);
  // The line is in the first item's own coordinates: plan (200, -400) is scene (600, 300), less
  // (500, 500) gives (100, -200).
  EXPECT_EQ(first.GetSegmentLine()->line(), QLineF(0, 0, 100, -200));
  // Passing no successor, as for the last node, collapses the line to a null one.
  first.UpdateSegmentLine(nullptr);
  EXPECT_TRUE(first.GetSegmentLine()->line().isNull());
}

TEST(OrvTrajectoryNodeItemTest, LocksWithTheTrajectoryNotTheMap) {
  ApplyMapColorScheme(QPalette(), false);
  for (const bool locked : {false, true}) {
    TrajectoryScene scene;  // the map is locked throughout
    // Set before the message is applied, so the item takes its colours under the intended lock.
    // The symbol and the segment line must agree.
    scene.trajectoryLocked = locked;
    OrvTrajectoryNodeItem item(&scene, 1);
    ASSERT_EQ(item.SetFromMessage(TrajectoryNodeMessage("", Point(0, 0))), 0);
    const QColor expected = GetMapColor(locked ? MapColor::kWindowTextLocked : MapColor::kWindowText);
    EXPECT_EQ(item.pen().color(), expected) << locked;
    EXPECT_EQ(item.GetSegmentLine()->pen().color(), expected) << locked;
  }
}

}  // namespace
}  // namespace msgkit
