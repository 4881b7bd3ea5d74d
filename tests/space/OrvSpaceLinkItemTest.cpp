// OrvSpaceLinkItemTest.cpp — link weight labels, colours by type and lock, stacking.
#include "space/OrvSpaceLinkItem.h"

#include "msgkit/message/Message.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QGraphicsSimpleTextItem>
#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Sends link settings through a saved message into link items and checks the label, colours and
// stacking that result. The scene decides whether the item uses normal or locked colours, so this
// subclass unlocks the map while the plain base scene stands for a locked one. The colour scheme
// is applied before any expected colour is read.
class OpenLinkScene : public PanoscapeItemScene {
 public:
  [[nodiscard]] bool IsMapEditingLocked() const override { return false; }
};

Message LinkMessage(int32_t type, float weight, const char* name) {
  OrvSpaceLink link;
  link.SetType(type);
  link.SetWeight(weight);
  link.SetTarget(4);
  link.SetName(name);
  Message message;
  EXPECT_EQ(link.SaveToMessage(message), 0);
  return message;
}

// Types 1 and 2 show the weight as 10 * log10(weight), so 2.0 gives +3.0dB and 0.5 gives -3.0dB.
// Type 0 shows the plain factor with two decimals. Only type 1 is green.
TEST(OrvSpaceLinkItemTest, LabelsTheWeightByType) {
  ApplyMapColorScheme(QPalette(), false);
  const struct {
    int32_t type;
    float weight;
    const char* name;
    QString label;
    MapColor colour;
  } cases[] = {
      {1, 1.0f, "", QStringLiteral("0.0dB"), MapColor::kLinkGreen},  // 0 dB takes no plus sign
      {1, 2.0f, "", QStringLiteral("+3.0dB"), MapColor::kLinkGreen},
      {1, 0.5f, "far", QStringLiteral("-3.0dB far"), MapColor::kLinkGreen},
      {1, 0.0f, "", QStringLiteral("0.0dB"), MapColor::kLinkGreen},  // silence, not minus infinity
      {0, 0.5f, "", QStringLiteral("0.50"), MapColor::kLinkRed},
      {2, 2.0f, "<b>x</b>", QStringLiteral("+3.0dB <b>x</b>"), MapColor::kLinkRed},
  };
  OpenLinkScene scene;
  for (const auto& c : cases) {
    OrvSpaceLinkItem item(&scene, 2, 7);
    ASSERT_EQ(item.SetFromMessage(LinkMessage(c.type, c.weight, c.name)), 0);
    EXPECT_EQ(item.GetLabelItem()->text(), c.label) << c.type << " " << c.weight;
    EXPECT_EQ(item.GetLabelItem()->brush().color(), GetMapColor(c.colour)) << c.type;
    QColor translucent = GetMapColor(c.colour);
    // The line shares the label's colour but at alpha 100 of 255, so what lies beneath it stays
    // visible.
    translucent.setAlpha(100);
    EXPECT_EQ(item.pen().color(), translucent) << c.type;
    EXPECT_EQ(item.pen().widthF(), 2.0);
  }
}

TEST(OrvSpaceLinkItemTest, KeepsItsIdsAndLocksWithTheMap) {
  ApplyMapColorScheme(QPalette(), false);
  PanoscapeItemScene noMap;
  OrvSpaceLinkItem item(&noMap, 2, 7);
  EXPECT_EQ(item.GetId(), 2);
  EXPECT_EQ(item.GetSourceNodeId(), 7);
  EXPECT_EQ(item.zValue(), 30.0);
  ASSERT_EQ(item.SetFromMessage(LinkMessage(1, 1.0f, "")), 0);
  // A type 1 link keeps its green hue when locked and only changes to the locked shade.
  EXPECT_EQ(item.GetLabelItem()->brush().color(), GetMapColor(MapColor::kLinkGreenLocked));
  item.SetLabelVisible(false);
  EXPECT_FALSE(item.GetLabelItem()->isVisible());
}

}  // namespace
}  // namespace msgkit
