// FakeLCDButtonWidget.cpp — a software module's small LCD button: lit like a colour button, showing three lines of six characters or one of eight pictures.
#include "simframe/FakeLCDButtonWidget.h"

#include "simframe/LCDCharacter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstring>

namespace msgkit {

namespace {

// Keeps the button's content in two forms, a grid of character cells and a picture number, with
// `picture_` choosing which one paintEvent draws. ControlPointValueUpdated sorts incoming values:
// negative integers select a picture, strings write cells, and everything else goes to the base
// button. A connection change in either direction discards the content, and the IP buttons then
// show their placeholder if the connection is gone. Pictures are drawn once and shared by all
// buttons.
constexpr int32_t kCellsLeft = 4;
constexpr int32_t kCellsTop = 4;
constexpr int32_t kPictureCount = 8;
// Both the last valid index and the fallback: MakePicture draws nothing for it, so it shows as
// blank.
constexpr uint8_t kEmptyPicture = 7;
constexpr int kPictureWidth = 36;
constexpr int kPictureHeight = 24;

QColor Unlit() { return QColor(100, 100, 100); }

// Draws picture `number` black on transparent.
QPixmap MakePicture(int number) {
  // A pixmap starts with undefined content, so it is cleared to transparent before anything is
  // drawn.
  QPixmap picture(kPictureWidth, kPictureHeight);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::black);
  QFont font = painter.font();
  font.setPixelSize(8);
  font.setBold(true);
  painter.setFont(font);
  const QRect all(0, 0, kPictureWidth, kPictureHeight);
  switch (number) {
    case 0:  // the system's short name in a ring
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRect(6, 0, 23, 23));
      painter.drawText(all, Qt::AlignCenter, QStringLiteral("SV"));
      break;
    case 1:
      font.setPixelSize(18);
      painter.setFont(font);
      painter.drawText(all, Qt::AlignCenter, QStringLiteral("GO"));
      break;
    case 2:
      // Plain, not bold: "System" in bold runs into the arrow.
      font.setPixelSize(7);
      font.setBold(false);
      painter.setFont(font);
      painter.drawText(QRect(0, 0, 28, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Manual\nSystem\nLevel"));
      painter.drawPolygon(QPolygon({QPoint(29, 8), QPoint(35, 12), QPoint(29, 16)}));
      break;
    case 3: {  // a stop sign frame
      painter.setBrush(Qt::NoBrush);
      const QPolygon octagon({QPoint(11, 0), QPoint(24, 0), QPoint(31, 6), QPoint(31, 17), QPoint(24, 23),
                              QPoint(11, 23), QPoint(4, 17), QPoint(4, 6)});
      painter.drawPolygon(octagon);
      painter.drawText(all, Qt::AlignCenter, QStringLiteral("STOP"));
      break;
    }
    case 4:
      painter.drawText(QRect(0, 0, 18, 16), Qt::AlignCenter, QStringLiteral("+1"));
      painter.drawPolygon(QPolygon({QPoint(18, 3), QPoint(25, 8), QPoint(18, 13)}));
      painter.drawPolygon(QPolygon({QPoint(26, 3), QPoint(33, 8), QPoint(26, 13)}));
      painter.fillRect(2, 18, 32, 4, Qt::black);
      break;
    case 5:
      painter.fillRect(4, 2, 2, 10, Qt::black);
      painter.fillRect(8, 2, 2, 10, Qt::black);
      painter.drawPolygon(QPolygon({QPoint(20, 2), QPoint(12, 7), QPoint(20, 12)}));
      font.setPixelSize(7);
      painter.setFont(font);
      painter.drawText(QRect(0, 13, kPictureWidth, 11), Qt::AlignCenter, QStringLiteral("go to top"));
      break;
    case 6:
      painter.drawPolygon(QPolygon({QPoint(10, 3), QPoint(3, 8), QPoint(10, 13)}));
      painter.drawPolygon(QPolygon({QPoint(18, 3), QPoint(11, 8), QPoint(18, 13)}));
      painter.drawText(QRect(18, 0, 18, 16), Qt::AlignCenter, QStringLiteral("-1"));
      painter.fillRect(2, 18, 32, 4, Qt::black);
      break;
    default:
      break;
  }
  return picture;
}

// Made on the first paint of any LCD button, kept for the process.
const QPixmap& Picture(uint8_t number) {
  // Local statics, so that no pixmap is created before the first paint: QPixmap needs the GUI
  // application to exist. The plain flag relies on painting happening on the GUI thread alone.
  static QPixmap pictures[kPictureCount];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < kPictureCount; ++i) pictures[i] = MakePicture(i);
    made = true;
  }
  return pictures[number < kPictureCount ? number : kEmptyPicture];
}

}  // namespace

FakeLCDButtonWidget::FakeLCDButtonWidget(IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : FakeColorButtonWidget(QString(), gateway, parent) {
  // Blank cells are spaces, not zeros; GetLine returns all six of them, unterminated text
  // included.
  memset(cells_, ' ', sizeof(cells_));
}

QSize FakeLCDButtonWidget::sizeHint() const {
  // The 8 extra pixels are the 4 pixel offset of the cells, kept on both sides.
  return QSize(kColumns * LCDCharacterWidth(1) + 8, kLines * LCDCharacterHeight(1) + 8);
}

QColor FakeLCDButtonWidget::GetLedColor(uint32_t red, uint32_t green) const {
  // Without a connection the LED levels mean nothing, so they are ignored and only the IP role
  // decides the colour.
  if (GetGateway() == nullptr || !GetGateway()->IsConnected()) {
    return ipLineIndex_ >= 0 ? QColor(100, 250, 100) : Unlit();
  }
  if (red == 0 && green == 0) return Unlit();
  // Level 0 of one colour beside a lit other one keeps the grey base of 100. Level 3 gives 100 +
  // 150 = 250; a level of 4 would give 300, beyond the 255 that QColor accepts.
  return QColor(int(100 + 50 * red), int(100 + 50 * green), 100);
}

QByteArray FakeLCDButtonWidget::GetLine(int32_t line) const {
  if (line < 0 || line >= kLines) return QByteArray();
  return QByteArray(cells_[line], kColumns);
}

void FakeLCDButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != GetSubscribedAddress()) return;
  if (value.GetType() == kValueTypeInt32 && value.GetInt32() < 0) {
    // The complement maps -1 to picture 0 and -3 to picture 2. Only the low byte counts, so -257,
    // whose complement is 256, is picture 0 again. -8 gives 7, the empty picture.
    const uint8_t number = uint8_t(~uint32_t(value.GetInt32()) & 0xFF);
    pictureNumber_ = number < kEmptyPicture ? number : kEmptyPicture;
    // The cells are left as they are: a later text write brings the earlier characters back around
    // the new ones.
    picture_ = true;
    update();
    return;
  }
  // Non-negative integers end up here too and are handled by the base button.
  if (value.GetType() != kValueTypeString) {
    FakeButtonWidget::ControlPointValueUpdated(address, value);
    return;
  }
  const char* text = value.GetString();
  const size_t length = strlen(text);
  // Both position digits are needed before any character can be placed.
  if (length < 2) return;
  const int32_t line = text[0] - '0';
  const int32_t column = text[1] - '0';
  if (line < 0 || line >= kLines || column < 0 || column >= kColumns) return;
  // At most to the end of the line: nothing wraps into the next one.
  for (size_t i = 2; i < length && column + int32_t(i - 2) < kColumns; ++i) cells_[line][column + int32_t(i - 2)] = text[i];
  // Reached even by a text of just two position digits, which changes no cell but switches from
  // the picture back to the text.
  picture_ = false;
  update();
}

void FakeLCDButtonWidget::GatewayConnectionChanged() {
  // Done on connecting as well as on disconnecting, so a new session never starts with the content
  // of the last one.
  picture_ = false;
  memset(cells_, ' ', sizeof(cells_));
  if (ipLineIndex_ >= 0 && (GetGateway() == nullptr || !GetGateway()->IsConnected())) {
    const QByteArray ip = QStringLiteral("IP %1:").arg(ipLineIndex_ + 1).toLatin1();
    // "IP 1:" fills five cells and the sixth keeps its space from the memset above. The minimum
    // keeps a longer text inside the line.
    memcpy(cells_[0], ip.constData(), std::min<size_t>(size_t(ip.size()), kColumns));
    memset(cells_[1], '-', kColumns);
  }
  FakeButtonWidget::GatewayConnectionChanged();
  update();
}

void FakeLCDButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  if (picture_) {
    // The picture covers the area of the cells only in black; its transparent pixels leave the
    // fill above visible.
    painter.drawPixmap(kCellsLeft, kCellsTop, Picture(pictureNumber_));
  } else {
    for (int32_t line = 0; line < kLines; ++line) {
      for (int32_t column = 0; column < kColumns; ++column) {
        DrawLCDCharacter(painter, cells_[line][column], kCellsLeft + column * LCDCharacterWidth(1),
                         kCellsTop + line * LCDCharacterHeight(1), 1);
      }
    }
  }
  DrawBevel(painter);
}

}  // namespace msgkit
