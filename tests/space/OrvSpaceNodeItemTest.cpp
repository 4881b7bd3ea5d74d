// OrvSpaceNodeItemTest.cpp — node labels, typed output numbers, colours, stacking and symbols.
#include "space/OrvSpaceNodeItem.h"

#include "msgkit/message/Message.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Drives node items through saved messages and checks what they show, from label text and pen
// colours down to single rendered pixels. The scene supplies both the coordinate space and the
// lock state, so this subclass fixes a 1000 by 1000 area and unlocks editing, while tests of
// locking use the base scene. Items live on the stack after their scene, so they are destroyed
// before it. The rendering tests compare pixels with a freshly built item or probe them at known
// offsets.
class OpenMapScene : public PanoscapeItemScene {
 public:
  // Plan coordinates from -1000 to 1000 span this rectangle, so a scene coordinate is (plan +
  // 1000) / 2 and plan 0 lands at 500. The pixel probes below rely on that centre.
  OpenMapScene() { setSceneRect(0, 0, 1000, 1000); }
  [[nodiscard]] bool IsMapEditingLocked() const override { return false; }
  [[nodiscard]] bool IsTrajectoryEditingLocked() const override { return false; }
};

// The node goes through SaveToMessage, so items are fed the same message form they read in
// SetFromMessage. The default position puts the node at the centre of the scene.
Message NodeMessage(SpaceNodeType type, int16_t output, float attenuation, const char* name, Point position = {}) {
  OrvSpaceNode node;
  node.SetType(int32_t(type));
  node.SetOutput(output);
  node.SetAttenuation(attenuation);
  node.SetName(name);
  node.SetPosition(position);
  Message message;
  EXPECT_EQ(node.SaveToMessage(message), 0);
  return message;
}

// Outputs are stored from zero and shown from one, so output 11 reads 12, and -1 means no number.
// An attenuation of 0 is left out, and a positive one gets a plus sign. Virtual and silent nodes
// drop both even when they are set.
TEST(OrvSpaceNodeItemTest, ComposesLabelsFromOutputNameAndAttenuation) {
  const struct {
    const char* what;
    SpaceNodeType type;
    int16_t output;
    float attenuation;
    const char* name;
    QString shown;
  } cases[] = {
      {"speaker", SpaceNodeType::kSpeaker, 0, -3.0f, "L", QStringLiteral("1 L (-3.0dB)")},
      {"speaker, boost", SpaceNodeType::kSpeaker, 11, 1.5f, "", QStringLiteral("12 (+1.5dB)")},
      {"unnamed, no output", SpaceNodeType::kSpeaker, -1, 0.0f, "", QString()},
      {"derived", SpaceNodeType::kDerived, 2, 0.0f, "Sub", QStringLiteral("3 Sub")},
      {"virtual shows its name only", SpaceNodeType::kVirtual, 4, -6.0f, "A", QStringLiteral("A")},
      {"silent shows its name only", SpaceNodeType::kSilent, 4, -6.0f, "", QString()},
      {"markup stays text", SpaceNodeType::kVirtual, -1, 0.0f, "<img src=x>", QStringLiteral("<img src=x>")},
  };
  OpenMapScene scene;
  for (const auto& c : cases) {
    OrvSpaceNodeItem item(&scene, 3);
    ASSERT_EQ(item.SetFromMessage(NodeMessage(c.type, c.output, c.attenuation, c.name)), 0) << c.what;
    EXPECT_EQ(item.GetLabelItem()->text(), c.shown) << c.what;
    // An empty text hides the label item instead of leaving a blank one visible.
    EXPECT_EQ(item.GetLabelItem()->isVisible(), !c.shown.isEmpty()) << c.what;
  }
}

TEST(OrvSpaceNodeItemTest, SitsAtItsMapPositionAboveTrisetsAndBelowLinks) {
  OpenMapScene scene;
  const struct {
    Point map;
    QPointF scene;
  } cases[] = {{Point(-1000, -1000), QPointF(0, 0)}, {Point(0, 0), QPointF(500, 500)}, {Point(1000, 1000), QPointF(1000, 1000)}};
  for (const auto& c : cases) {
    OrvSpaceNodeItem item(&scene, 1);
    // A new item has no position until a message brings one, even if that position is plan (0, 0).
    EXPECT_FALSE(item.IsPositionSet());
    ASSERT_EQ(item.SetFromMessage(NodeMessage(SpaceNodeType::kSpeaker, 0, 0, "", c.map)), 0);
    EXPECT_TRUE(item.IsPositionSet());
    EXPECT_EQ(item.pos(), c.scene);
    EXPECT_EQ(item.GetPosition(), c.map);
    EXPECT_EQ(item.zValue(), 20.0);
    // The symbol's rectangle is centred on the item's origin, so pos() is the middle of the node
    // and not its corner.
    EXPECT_EQ(item.rect(), QRectF(-4.5, -4.5, 9, 9));
  }
}

// Typed digits form a pending number that is kept apart from the stored output. It replaces the
// whole label while it is being typed and is dropped when the item is deselected.
TEST(OrvSpaceNodeItemTest, TypedDigitsShowOnNodesWithAnOutputUntilSelectionChanges) {
  OpenMapScene scene;
  OrvSpaceNodeItem speaker(&scene, 1);
  ASSERT_EQ(speaker.SetFromMessage(NodeMessage(SpaceNodeType::kSpeaker, 0, 0, "L")), 0);
  speaker.setSelected(true);
  speaker.AppendOutputDigit(1);
  speaker.AppendOutputDigit(2);
  // Each digit shifts the number one decimal place: 1, then 1 * 10 + 2 = 12.
  EXPECT_EQ(speaker.GetPendingOutput(), 12);
  // Either the single ellipsis character or three dots may mark the number as unfinished.
  EXPECT_TRUE(speaker.GetLabelItem()->text() == QStringLiteral("12\u2026") ||
              speaker.GetLabelItem()->text() == QStringLiteral("12..."))
      << speaker.GetLabelItem()->text().toStdString();
  speaker.RemoveLastOutputDigit();
  EXPECT_EQ(speaker.GetPendingOutput(), 1);
  speaker.setSelected(false);
  EXPECT_EQ(speaker.GetPendingOutput(), 0);
  // The stored output is still 0, so the label goes back to 1 and the name.
  EXPECT_EQ(speaker.GetLabelItem()->text(), QStringLiteral("1 L"));

  OrvSpaceNodeItem virtualNode(&scene, 2);
  ASSERT_EQ(virtualNode.SetFromMessage(NodeMessage(SpaceNodeType::kVirtual, 0, 0, "V")), 0);
  virtualNode.AppendOutputDigit(5);
  // A virtual node shows no output number, so it ignores the digit although its stored output is
  // 0.
  EXPECT_EQ(virtualNode.GetPendingOutput(), 0);
  EXPECT_EQ(virtualNode.GetLabelItem()->text(), QStringLiteral("V"));

  // Endless typing stops growing instead of overflowing.
  for (int i = 0; i < 20; ++i) speaker.AppendOutputDigit(9);
  // Deselection had reset the number to 0, so nine of the twenty digits are taken and the rest are
  // ignored. A tenth nine would exceed the int32_t maximum of 2147483647.
  EXPECT_EQ(speaker.GetPendingOutput(), 999999999);
}

// Selection takes precedence over the lock: a locked node turns to the selection colour, in its
// outline as well as its label.
TEST(OrvSpaceNodeItemTest, ShowsSelectionAndLockColours) {
  ApplyMapColorScheme(QPalette(), false);
  OpenMapScene open;
  PanoscapeItemScene noMap;
  OrvSpaceNodeItem editable(&open, 1);
  OrvSpaceNodeItem locked(&noMap, 2);
  for (OrvSpaceNodeItem* item : {&editable, &locked}) {
    ASSERT_EQ(item->SetFromMessage(NodeMessage(SpaceNodeType::kSpeaker, 0, 0, "L")), 0);
  }
  EXPECT_EQ(editable.pen().color(), GetMapColor(MapColor::kWindowText));
  EXPECT_EQ(locked.pen().color(), GetMapColor(MapColor::kWindowTextLocked));
  EXPECT_EQ(locked.GetLabelItem()->brush().color(), GetMapColor(MapColor::kWindowTextLocked));
  locked.setSelected(true);
  EXPECT_EQ(locked.pen().color(), GetMapColor(MapColor::kSelection));
  EXPECT_EQ(locked.GetLabelItem()->brush().color(), GetMapColor(MapColor::kSelection));
}

// Copies the 200 by 200 area around scene point (500, 500) at one pixel per unit, so a node at
// plan (0, 0) appears at pixel (100, 100). The painter ends before the image is returned because
// it must not outlive its use of the device.
QImage RenderAroundTheCentre(QGraphicsScene& scene) {
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  scene.render(&painter, QRectF(0, 0, 200, 200), QRectF(400, 400, 200, 200));
  painter.end();
  return image;
}

// Labels keep a pixmap between repaints: a changed text or colour must reach it.
TEST(OrvSpaceNodeItemTest, RepaintedLabelShowsItsNewTextAndColour) {
  ApplyMapColorScheme(QPalette(), false);
  OpenMapScene scene;
  OrvSpaceNodeItem item(&scene, 1);
  ASSERT_EQ(item.SetFromMessage(NodeMessage(SpaceNodeType::kSpeaker, -1, 0, "A")), 0);
  // This render has to come before the rename, since it is what gives the label a pixmap that
  // could go stale.
  const QImage first = RenderAroundTheCentre(scene);
  ASSERT_EQ(item.SetFromMessage(NodeMessage(SpaceNodeType::kSpeaker, -1, 0, "Wide name")), 0);
  // The reference item has never been drawn with the old text. Equality with it shows that nothing
  // of the first label remains, which a mere difference from the first image would not.
  OpenMapScene freshScene;
  OrvSpaceNodeItem fresh(&freshScene, 1);
  ASSERT_EQ(fresh.SetFromMessage(NodeMessage(SpaceNodeType::kSpeaker, -1, 0, "Wide name")), 0);
  const QImage renamed = RenderAroundTheCentre(scene);
  EXPECT_NE(renamed, first);
  EXPECT_EQ(renamed, RenderAroundTheCentre(freshScene));
  item.setSelected(true);
  fresh.setSelected(true);
  const QImage selected = RenderAroundTheCentre(scene);
  EXPECT_NE(selected, renamed);
  EXPECT_EQ(selected, RenderAroundTheCentre(freshScene));
}

// The probes lie within the 9 by 9 rectangle. The corner probe (4, 4) is about 5.7 from the
// centre, past the half width of 4.5, so a square covers it and a circle does not.
TEST(OrvSpaceNodeItemTest, DrawsTheSymbolOfItsType) {
  ApplyMapColorScheme(QPalette(), false);
  const struct {
    SpaceNodeType type;
    QPoint probe;  // relative to the node's centre
    bool inked;
  } cases[] = {
      {SpaceNodeType::kSpeaker, QPoint(4, 4), true},    // a filled square reaches its corners
      {SpaceNodeType::kVirtual, QPoint(4, 4), false},   // a circle leaves them
      {SpaceNodeType::kVirtual, QPoint(0, 0), true},
      {SpaceNodeType::kDerived, QPoint(0, 0), true},
      {SpaceNodeType::kSilent, QPoint(0, -3), false},   // the notch at the top of the X
      {SpaceNodeType::kSilent, QPoint(2, -3), true},    // an arm of the X
      {SpaceNodeType(9), QPoint(0, 0), false},          // an unknown type draws nothing
  };
  for (const auto& c : cases) {
    OpenMapScene scene;
    OrvSpaceNodeItem item(&scene, 1);
    // No output and no name means no label, so ink at a probe can only come from the symbol.
    ASSERT_EQ(item.SetFromMessage(NodeMessage(c.type, -1, 0, "")), 0);
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 1000));
    painter.end();
    EXPECT_EQ(image.pixelColor(QPoint(500, 500) + c.probe) != QColor(Qt::white), c.inked)
        << int(c.type) << " at " << c.probe.x() << "," << c.probe.y();
  }
}

}  // namespace
}  // namespace msgkit
