// OrvSpacePicItem.cpp — a backdrop picture of a map, decoded under limits and cached at device size.
#include "space/OrvSpacePicItem.h"

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "space/MapGeometry.h"

#include <QBuffer>
#include <QByteArray>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstring>

namespace msgkit {

namespace {

// Shows a stored picture over its map area, or a green rectangle when there is none to draw.
// SetFromMessage places the item and decodes the bytes into source_, checking file size, format
// and pixel count against these process-wide limits. paint scales source_ into display_ at the
// device size and reuses that copy until the size changes. New limits apply from the next decode;
// pictures already decoded stay as they are.
PictureDecodeLimits gDecodeLimits;

// The formats that "Insert Image" offers.
bool IsOfferedFormat(const QByteArray& format) {
  static const char* const kFormats[] = {"png", "bmp", "xbm", "xpm", "pbm", "pgm", "ppm", "jpeg", "jpg", "mng", "gif"};
  for (const char* name : kFormats) {
    if (format == name) return true;
  }
  return false;
}

// Decodes `bytes` under the limits; a null image (logged) when refused or broken.
QImage DecodePicture(const uint8_t* bytes, uint32_t numBytes, int32_t pictureId) {
  const PictureDecodeLimits limits = gDecodeLimits;
  if (numBytes > limits.maxFileBytes) {
    (void)WriteLogLine(kLogError, "Map picture %i: %u bytes is above the limit of %llu; not shown\n", int(pictureId),
                       unsigned(numBytes), static_cast<unsigned long long>(limits.maxFileBytes));
    return QImage();
  }
  // This wraps the caller's bytes without copying, so they must stay alive and unchanged until the
  // function returns.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(numBytes));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format().toLower();
  if (!IsOfferedFormat(format)) {
    (void)WriteLogLine(kLogError, "Map picture %i: format '%s' is not one of the image formats offered; not shown\n",
                       int(pictureId), format.isEmpty() ? "unknown" : format.constData());
    return QImage();
  }
  const QSize size = reader.size();
  // Widened before multiplying, since 65536 x 65536 would overflow 32 bits. A format that cannot
  // tell its size in advance counts as 0 and passes here, leaving the allocation limit and the
  // check after decoding to catch it.
  const uint64_t pixels = size.isValid() ? uint64_t(size.width()) * uint64_t(size.height()) : 0;
  if (pixels > limits.maxPixels) {
    (void)WriteLogLine(kLogError, "Map picture %i: %d x %d pixels is above the limit of %llu; not shown\n",
                       int(pictureId), size.width(), size.height(), static_cast<unsigned long long>(limits.maxPixels));
    return QImage();
  }
  // Four bytes per pixel, in MiB, at least 1: the reader refuses what the header hid.
  reader.setAllocationLimit(int(std::clamp<uint64_t>(limits.maxPixels * 4 / (1024 * 1024), 1, 1u << 20)));
  QImage image = reader.read();
  if (image.isNull()) {
    (void)WriteLogLine(kLogError, "Map picture %i: could not be decoded (%s); not shown\n", int(pictureId),
                       reader.errorString().toUtf8().constData());
    return QImage();
  }
  // Checked again on the decoded image, whose size is the one that counts.
  if (uint64_t(image.width()) * uint64_t(image.height()) > limits.maxPixels) return QImage();
  return image;
}

}  // namespace

void OrvSpacePicItem::SetDecodeLimits(const PictureDecodeLimits& limits) {
  gDecodeLimits = limits;
}

PictureDecodeLimits OrvSpacePicItem::GetDecodeLimits() {
  return gDecodeLimits;
}

OrvSpacePicItem::OrvSpacePicItem(QGraphicsScene* scene, int32_t pictureId) : pictureId_(pictureId) {
  setFlag(ItemIsSelectable);
  setZValue(GetZPosition());
  setBrush(QBrush(Qt::green));
  setPen(QPen(QGuiApplication::palette().color(QPalette::Active, QPalette::Text)));
  if (scene != nullptr) scene->addItem(this);
}

int32_t OrvSpacePicItem::SetFromMessage(const Message& archive) {
  if (OrvSpacePic::SetFromMessage(archive) != 0) return -1;
  setZValue(GetZPosition());
  const Rect& area = GetRect();
  const QPointF topLeft = ToSceneCoordinates(Point(area.Left(), area.Top()));
  const QPointF bottomRight = ToSceneCoordinates(Point(area.Right(), area.Bottom()));
  setPos(topLeft);
  // The rectangle starts at the item's own origin because setPos already carries the offset; paint
  // relies on this for its diagonals.
  setRect(QRectF(0, 0, bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
  // Both are cleared before decoding. A picture that fails then leaves the plain rectangle instead
  // of the previous image, and a new one of the same device size is not hidden by the old
  // display_, which paint rebuilds only on a size change.
  source_ = QPixmap();
  display_ = QPixmap();
  const ByteBuffer* bytes = GetPicture().GetItem();
  if (bytes != nullptr && bytes->GetNumBytes() > 0) {
    const QImage image = DecodePicture(bytes->GetBuffer(), bytes->GetNumBytes(), pictureId_);
    if (!image.isNull()) source_ = QPixmap::fromImage(image);
  }
  update();
  return 0;
}

void OrvSpacePicItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  if (source_.isNull()) {
    QGraphicsRectItem::paint(painter, option, widget);
    return;
  }
  // The item's rectangle on the device, whatever view or image the scene is drawn into.
  const QRect target = painter->worldTransform().mapRect(rect()).toRect();
  // QRect's right() is left + width - 1, hence the + 1: from 10 to 109 is 100 pixels.
  const QSize size(target.right() - target.left() + 1, target.bottom() - target.top() + 1);
  // Zoomed out until it rounds to nothing, the item draws neither picture nor selection mark.
  if (size.width() <= 0 || size.height() <= 0) return;
  if (display_.isNull() || display_.size() != size) {
    display_ = QPixmap(size);
    // A new pixmap's contents are undefined; clearing it keeps the picture's transparent parts
    // transparent.
    display_.fill(Qt::transparent);
    QPainter builder(&display_);
    builder.setRenderHint(QPainter::SmoothPixmapTransform);
    builder.drawPixmap(QRect(QPoint(0, 0), size), source_);
    ++displayBuilds_;
  }
  painter->save();
  // The target is already in device pixels, so leaving the transform in place would apply it
  // twice.
  painter->resetTransform();
  painter->drawPixmap(target.topLeft(), display_);
  painter->restore();
  if (isSelected()) {
    painter->save();
    painter->setPen(QPen(Qt::red, 3));
    painter->setBrush(Qt::NoBrush);
    // XOR keeps the frame and diagonals visible on a picture of the same colour: red over pure red
    // turns black.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QRectF r = rect();
    painter->drawRect(r);
    painter->drawLine(QLineF(0, 0, r.width(), r.height()));
    painter->drawLine(QLineF(r.width(), 0, 0, r.height()));
    painter->restore();
  }
}

}  // namespace msgkit
