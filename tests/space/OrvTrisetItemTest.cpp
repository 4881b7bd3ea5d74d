// OrvTrisetItemTest.cpp — triset numbers, fill and lock colours, the preview's colours and stacking.
#include "space/OrvTrisetItem.h"

#include "msgkit/message/Message.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks triset items and their preview by rendering one shared triangle and probing chosen
// pixels. The scene sets the lock state that selects the colours, and its fixed area makes scene
// units equal image pixels. Polygons are given around the item's origin and moved into place with
// setPos, so the probes are worked out from both. The last test adds a node and a link to check
// the order of the layers.
class EditableScene : public PanoscapeItemScene {
 public:
  EditableScene() { setSceneRect(0, 0, 1000, 1000); }
  [[nodiscard]] bool IsMapEditingLocked() const override { return false; }
};

// Placed at (500, 500), its corners are (300, 400), (700, 400) and (500, 700).
const QPolygonF kTriangle({QPointF(-200, -100), QPointF(200, -100), QPointF(0, 200)});

QImage RenderScene(QGraphicsScene& scene) {
  QImage image(1000, 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  scene.render(&painter, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 1000));
  return image;
}

TEST(OrvTrisetItemTest, NumbersFromZeroUnlessNamed) {
  EditableScene scene;
  OrvTrisetItem numbered(&scene, 0);
  numbered.UpdateLabel();
  EXPECT_EQ(numbered.GetLabelItem()->text(), QStringLiteral("0"));
  // Clicks cannot select a triset, unlike nodes, which the node tests select.
  EXPECT_FALSE(numbered.flags() & QGraphicsItem::ItemIsSelectable);
  EXPECT_EQ(numbered.zValue(), 10.0);

  OrvTrisetItem named(&scene, 4);
  OrvTriset source(1, 2, 3);
  source.SetName("Front");
  Message message;
  ASSERT_EQ(source.SaveToMessage(message), 0);
  ASSERT_EQ(named.SetFromMessage(message), 0);
  EXPECT_EQ(named.GetLabelItem()->text(), QStringLiteral("Front"));
  // The index counts from zero, so 2 asks for the third corner, whose node id is 3.
  EXPECT_EQ(named.GetNodeID(2), 3);
  // Centred on the item's origin.
  const QRectF bounds = named.GetLabelItem()->boundingRect();
  EXPECT_EQ(named.GetLabelItem()->pos(), QPointF(-bounds.width() / 2, -bounds.height() / 2));
}

TEST(OrvTrisetItemTest, FillsAndLocksItsColours) {
  ApplyMapColorScheme(QPalette(), false);
  // Expected colours are read while this table is built, so the scheme has to be applied before
  // it.
  const struct {
    bool locked;
    bool filled;
    QColor line;
    QColor fill;  // invalid: no brush
  } cases[] = {
      {false, true, GetMapColor(MapColor::kTrisetLine), GetMapColor(MapColor::kTrisetFill)},
      {true, true, GetMapColor(MapColor::kTrisetLineLocked), GetMapColor(MapColor::kTrisetFillLocked)},
      {false, false, GetMapColor(MapColor::kTrisetLine), QColor()},
  };
  for (const auto& c : cases) {
    EditableScene editable;
    PanoscapeItemScene noMap;
    // Two different derived pointer types have no common type in a conditional expression, so one
    // is cast to the base and the other converts to it.
    OrvTrisetItem item(c.locked ? static_cast<QGraphicsScene*>(&noMap) : &editable, 1);
    item.setPolygon(kTriangle);
    item.setPos(500, 500);
    item.SetFilled(c.filled);
    item.UpdateColors(false);
    EXPECT_EQ(item.pen().color(), c.line) << c.locked << c.filled;
    if (c.fill.isValid()) EXPECT_EQ(item.brush().color(), c.fill) << c.locked << c.filled;
    else EXPECT_EQ(item.brush().style(), Qt::NoBrush);
    const QImage image = RenderScene(*item.scene());
    // This point is 50 units below the top edge, well inside the triangle, so it shows the fill
    // or, without a brush, the white background.
    EXPECT_EQ(image.pixelColor(500, 450), c.fill.isValid() ? c.fill : QColor(Qt::white)) << c.locked << c.filled;
  }
}

// An id of -1 stands for no existing triset and previews an addition in green; an existing id such
// as 3 previews its removal in red. The colours are fixed and do not come from the map scheme.
TEST(OrvTrisetItemTest, PreviewShowsAddingGreenAndRemovingRed) {
  const struct {
    int32_t id;
    QColor colour;
  } cases[] = {{-1, QColor(100, 255, 100)}, {3, QColor(255, 100, 100)}};
  for (const auto& c : cases) {
    EditableScene scene;
    OrvHilightTrisetItem preview(&scene);
    EXPECT_EQ(preview.zValue(), 60.0);
    preview.SetId(c.id, false, false);
    preview.setPolygon(kTriangle);
    preview.setPos(500, 500);
    const QImage image = RenderScene(scene);
    // The top edge runs along y = 400, from 500 - 100, so this pixel lies on the outline.
    EXPECT_EQ(image.pixelColor(500, 400), c.colour) << c.id;            // on the top edge
    EXPECT_EQ(image.pixelColor(500, 450), QColor(Qt::white)) << c.id;  // no fill
  }
}

// The items are created from the top layer down, so insertion order would stack them the wrong way
// round and only their z values can give the expected picture.
TEST(OrvTrisetItemTest, StacksUnderNodesAndLinks) {
  ApplyMapColorScheme(QPalette(), false);
  EditableScene scene;
  auto* link = new OrvSpaceLinkItem(&scene, 1, 1);
  link->setLine(QLineF(400, 500, 600, 500));
  link->UpdateLabel();
  link->SetLabelVisible(false);
  auto* node = new OrvSpaceNodeItem(&scene, 1);
  node->SetPosition(Point(0, 0));
  node->UpdateLabel();
  // Labels are hidden so that no text can cover a probed pixel.
  node->SetLabelVisible(false);
  auto* triset = new OrvTrisetItem(&scene, 1);
  triset->setPolygon(kTriangle);
  triset->setPos(500, 500);
  triset->UpdateLabel();
  triset->SetLabelVisible(false);
  const QImage image = RenderScene(scene);
  EXPECT_EQ(image.pixelColor(500, 480), GetMapColor(MapColor::kTrisetFill));
  // The node covers about 495.5 to 504.5 both ways. The probe sits at 502 to keep clear of the
  // link, which runs along y = 500 with a width of 2.
  EXPECT_EQ(image.pixelColor(502, 502), GetMapColor(MapColor::kWindowText)) << "the node over the triset";
  // The translucent red link lies over the blue fill.
  const QColor onLink = image.pixelColor(520, 500);
  // At x = 520 the link has left the node behind and has only the triset's fill beneath it.
  EXPECT_GT(onLink.red(), onLink.blue()) << "the link over the triset";
}

}  // namespace
}  // namespace msgkit
