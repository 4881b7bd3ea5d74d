// OrvSpacePicItemTest.cpp — picture placement and stacking, decoding limits and the device-size cache.
#include "space/OrvSpacePicItem.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Encodes small images in memory, sends them through saved picture messages and checks where and
// how the item draws them. Rendering matters as much as the getters here: it shows stacking
// against nodes and links, the fallback drawn for refused data, and when the scaled pixmap is
// rebuilt. Decode limits belong to the item class and not to one item, so the test that changes
// them puts the defaults back. Items made with new belong to their scene, which deletes them.
class PictureScene : public PanoscapeItemScene {
 public:
  PictureScene() { setSceneRect(0, 0, 1000, 1000); }
  [[nodiscard]] bool IsMapEditingLocked() const override { return false; }
};

QByteArray EncodedImage(int width, int height, const char* format, QColor colour = QColor(0, 0, 255)) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // QImage::save needs a writable device, so the buffer is opened first. It writes straight into
  // bytes, which is then returned.
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

Message PictureMessage(const QByteArray& bytes, Rect area, int32_t z = 1) {
  OrvSpacePic picture;
  picture.SetRect(area);
  picture.SetZPosition(z);
  picture.SetPicture(ObtainByteBufferFromPool(uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.constData())));
  Message message;
  EXPECT_EQ(picture.SaveToMessage(message), 0);
  return message;
}

// The transform acts on top of the scene-to-image mapping, so a scale changes the size in device
// pixels while the scene itself stays as it was.
QImage RenderPictureScene(QGraphicsScene& scene, const QTransform& transform = QTransform()) {
  QImage image(1000, 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setTransform(transform);
  scene.render(&painter, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 1000));
  return image;
}

TEST(OrvSpacePicItemTest, CoversItsAreaAtItsDisplayPriority) {
  ApplyMapColorScheme(QPalette(), false);
  PictureScene scene;
  auto* node = new OrvSpaceNodeItem(&scene, 1);
  node->SetPosition(Point(0, 0));
  node->UpdateLabel();
  auto* link = new OrvSpaceLinkItem(&scene, 1, 1);
  link->setLine(QLineF(300, 700, 700, 700));
  link->UpdateLabel();
  link->SetLabelVisible(false);
  auto* picture = new OrvSpacePicItem(&scene, 3);
  // Priority 25 lies between the nodes' 20 and the links' 30, so the picture should cover the one
  // and stay under the other. The area spans the whole plan and therefore the whole scene.
  ASSERT_EQ(picture->SetFromMessage(PictureMessage(EncodedImage(40, 40, "PNG"), Rect(-1000, -1000, 1000, 1000), 25)), 0);
  EXPECT_TRUE(picture->HasPicture());
  EXPECT_EQ(picture->zValue(), 25.0);
  EXPECT_EQ(picture->pos(), QPointF(0, 0));
  EXPECT_EQ(picture->rect(), QRectF(0, 0, 1000, 1000));

  const QImage image = RenderPictureScene(scene);
  EXPECT_EQ(image.pixelColor(500, 500), QColor(0, 0, 255)) << "the picture hides the node";
  // The picture is pure blue with a red value of 0, so any red at this point comes from the
  // translucent link line.
  EXPECT_GT(image.pixelColor(500, 700).red(), 0) << "the link lies over the picture";
}

TEST(OrvSpacePicItemTest, PlacesItselfOverItsPlanArea) {
  PictureScene scene;
  OrvSpacePicItem picture(&scene, 1);
  ASSERT_EQ(picture.SetFromMessage(PictureMessage(EncodedImage(4, 4, "PNG"), Rect(-1000, 0, 0, 600))), 0);
  // Plan left -1000 and top 0 become scene (0, 500). The plan size of 1000 by 600 halves to 500 by
  // 300, and the rectangle starts at the item's own origin.
  EXPECT_EQ(picture.pos(), QPointF(0, 500));
  EXPECT_EQ(picture.rect(), QRectF(0, 0, 500, 300));
  EXPECT_EQ(picture.zValue(), 1.0);
  EXPECT_EQ(picture.GetPictureId(), 1);
}

// Both limits are probed one below the need: a file size of one byte less than the PNG, and 4095
// pixels for an image of 64 * 64 = 4096.
TEST(OrvSpacePicItemTest, RefusesPicturesOutsideTheLimitsAndDrawsTheRectangle) {
  const QByteArray png = EncodedImage(64, 64, "PNG");
  const struct {
    const char* what;
    QByteArray bytes;
    PictureDecodeLimits limits;
    bool shown;
  } cases[] = {
      {"png", png, {}, true},
      {"bmp", EncodedImage(8, 8, "BMP"), {}, true},
      {"jpeg", EncodedImage(8, 8, "JPEG"), {}, true},
      {"file above the size limit", png, {uint64_t(png.size() - 1), 64u * 1000 * 1000}, false},
      {"more pixels than allowed", png, {16u * 1024 * 1024, 64 * 64 - 1}, false},
      {"truncated", png.left(png.size() / 2), {}, false},
      {"not an image", QByteArray("<html>not a picture</html>"), {}, false},
      {"a format Insert Image does not offer", EncodedImage(16, 16, "ICO"), {}, false},
      // A header that claims a huge image is refused before anything is allocated.
      {"huge pixmap header", QByteArray("P6\n100000 100000\n255\n"), {}, false},
  };
  for (const auto& c : cases) {
    // Set before SetFromMessage, so that each case is decoded under its own limits.
    OrvSpacePicItem::SetDecodeLimits(c.limits);
    PictureScene scene;
    auto* picture = new OrvSpacePicItem(&scene, 2);
    // A refused picture is not a message error: the call still returns 0, and the item keeps its
    // area and draws a green rectangle there.
    ASSERT_EQ(picture->SetFromMessage(PictureMessage(c.bytes, Rect(-500, -500, 500, 500))), 0) << c.what;
    EXPECT_EQ(picture->HasPicture(), c.shown) << c.what;
    const QImage image = RenderPictureScene(scene);
    const QColor centre = image.pixelColor(500, 500);
    if (c.shown) EXPECT_TRUE(centre.blue() > 240 && centre.green() < 16) << c.what;  // JPEG is near, not exact
    else EXPECT_EQ(centre, QColor(Qt::green)) << c.what;
  }
  // The limits are static and would otherwise carry over into later tests in the same process.
  OrvSpacePicItem::SetDecodeLimits({});
}

// Only the latest device size is kept. Panning leaves the size alone and reuses the pixmap, while
// a scale of 2 turns 250 pixels into 500 and builds anew. Returning to the first size therefore
// costs a third build.
TEST(OrvSpacePicItemTest, RebuildsItsPixmapOncePerDeviceSize) {
  PictureScene scene;
  auto* picture = new OrvSpacePicItem(&scene, 1);
  ASSERT_EQ(picture->SetFromMessage(PictureMessage(EncodedImage(50, 50, "PNG"), Rect(-500, -500, 0, 0))), 0);
  const struct {
    const char* what;
    QTransform transform;
    uint32_t builds;
  } steps[] = {
      {"first draw", QTransform(), 1},
      {"the same again", QTransform(), 1},
      {"panned", QTransform::fromTranslate(-120, 35), 1},
      {"zoomed in", QTransform::fromScale(2, 2), 2},
      {"zoomed and panned", QTransform::fromScale(2, 2) * QTransform::fromTranslate(-300, -10), 2},
      {"back to the first size", QTransform(), 3},
  };
  // The counts accumulate over one item, so the order of the steps is part of the test.
  for (const auto& step : steps) {
    (void)RenderPictureScene(scene, step.transform);
    EXPECT_EQ(picture->GetDisplayPixmapBuilds(), step.builds) << step.what;
  }
}

}  // namespace
}  // namespace msgkit
