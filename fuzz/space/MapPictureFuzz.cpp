// MapPictureFuzz.cpp — map picture bytes from any client, decoded and drawn by a picture item; link weight
// and trajectory node name texts parsed from the same input.
#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/ByteBuffer.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvSpacePicItem.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cstdlib>
#include <string_view>

namespace {

QApplication* FuzzApp() {
  static int argc = 1;
  static char name[] = "map-picture-fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static msgkit::CompleteSetupSystem setup;
  FuzzApp();
  // Small caps keep each input quick; the limits themselves are what is exercised.
  msgkit::OrvSpacePicItem::SetDecodeLimits({1u << 20, 1u << 20});
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)msgkit::ParseLinkWeight(text);
  (void)msgkit::ParseLinkWeightDecibels(text);
  (void)msgkit::ParseTrajectoryNodeName(text);

  msgkit::OrvSpacePic picture;
  picture.SetRect(msgkit::Rect(-500, -500, 500, 500));
  picture.SetPicture(msgkit::ObtainByteBufferFromPool(uint32_t(size), data));
  msgkit::Message message;
  if (picture.SaveToMessage(message) != 0) return 0;
  msgkit::OrvSpacePicItem item(nullptr, 0);
  if (item.SetFromMessage(message) != 0) return 0;
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.scale(0.064, 0.064);
  const QStyleOptionGraphicsItem option;
  item.paint(&painter, &option, nullptr);
  return 0;
}
