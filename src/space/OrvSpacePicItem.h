// OrvSpacePicItem.h — a backdrop picture of a map, decoded under limits and cached at device size.
#pragma once

#include "db/OrvSpacePic.h"

#include <QGraphicsRectItem>
#include <QPixmap>

#include <cstdint>

class QGraphicsScene;

namespace msgkit {

/// Limits on the picture bytes that any client may store: larger files, images of more
/// pixels and formats other than those "Insert Image" offers are refused.
struct PictureDecodeLimits {
  uint64_t maxFileBytes = 16u * 1024 * 1024;
  uint64_t maxPixels = 64u * 1000 * 1000;
};

/// Picture `pictureId` over its plan area, at its display priority ("sp_zpos") as z.
/// Without a readable picture it draws a green rectangle. The picture is drawn pixel for
/// pixel from a pixmap made at the current device size, rebuilt only when that changes.
class OrvSpacePicItem : public QGraphicsRectItem, public OrvSpacePic {
 public:
  OrvSpacePicItem(QGraphicsScene* scene, int32_t pictureId);

  /// Limits for every picture item of the process; GUI thread.
  static void SetDecodeLimits(const PictureDecodeLimits& limits);
  [[nodiscard]] static PictureDecodeLimits GetDecodeLimits();

  /// Restores the picture, places the item over its area and decodes the bytes (a
  /// refused or broken picture leaves the plain rectangle; logged).
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] int32_t GetPictureId() const { return pictureId_; }
  [[nodiscard]] bool HasPicture() const { return !source_.isNull(); }
  /// How many times the device-size pixmap was made (for checks of the cache).
  [[nodiscard]] uint32_t GetDisplayPixmapBuilds() const { return displayBuilds_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  int32_t pictureId_ = -1;
  QPixmap source_;
  QPixmap display_;
  uint32_t displayBuilds_ = 0;
};

}  // namespace msgkit
