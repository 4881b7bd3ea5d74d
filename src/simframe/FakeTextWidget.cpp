// FakeTextWidget.cpp — a software module's one-line character display, drawn in the LCD glyphs at twice their size.
#include "simframe/FakeTextWidget.h"

#include "simframe/LCDCharacter.h"

#include <QPainter>

#include <string>

namespace msgkit {

namespace {

// Shows one line of characters that arrives in pieces. Each text update names a column, and the
// widget splices its characters into the line held as the label's raw value, then passes the whole
// merged line to the base class. Painting reads that same raw value, so the widget keeps no text
// buffer of its own.
constexpr int32_t kTextScale = 2;
constexpr int32_t kTextMargin = 2;
constexpr int32_t kTextHeight = 20;

}  // namespace

FakeTextWidget::FakeTextWidget(int32_t widthInCharacters, IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : OrvLabelWidget(gateway, nullptr, parent), widthInCharacters_(widthInCharacters) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::gray);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAutoFillBackground(true);
}

void FakeTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (value.GetType() != kValueTypeString || address != GetSubscribedAddress()) {
    OrvLabelWidget::ControlPointValueUpdated(address, value);
    return;
  }
  const std::string update = value.GetString();
  // The column is the character code minus '0', not a decimal digit, so column 12 arrives as '<'
  // (48 + 12).
  if (update.size() < 2 || update[1] < '0') return;
  const size_t column = size_t(update[1] - '0');  // the line, update[0], has one line here
  const std::string characters = update.substr(2);
  const ControlPointValue& current = GetRawValue();
  const std::string old = current.GetType() == kValueTypeString ? current.GetString() : "";
  std::string line = old.substr(0, std::min(column, old.size()));
  // Pads with spaces when the update starts past the old end: "AB" with "X" at column 5 becomes
  // "AB", three spaces, "X".
  line.resize(column, ' ');
  line += characters;
  // Keeps the old tail behind the new characters: "HELLO" with update "02AB" gives "HE" + "AB" +
  // "O".
  if (column + characters.size() < old.size()) line += old.substr(column + characters.size());
  if (line.size() > size_t(widthInCharacters_)) line.resize(size_t(widthInCharacters_));
  OrvLabelWidget::ControlPointValueUpdated(address, ControlPointValue(line.c_str()));
}

QSize FakeTextWidget::sizeHint() const {
  return QSize(widthInCharacters_ * LCDCharacterWidth(kTextScale) + 2 * kTextMargin, kTextHeight);
}

void FakeTextWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const ControlPointValue& value = GetRawValue();
  if (value.GetType() != kValueTypeString) return;
  const char* text = value.GetString();
  for (int32_t i = 0; text[i] != 0; ++i) {
    DrawLCDCharacter(painter, text[i], kTextMargin + i * LCDCharacterWidth(kTextScale), kTextMargin, kTextScale);
  }
}

}  // namespace msgkit
