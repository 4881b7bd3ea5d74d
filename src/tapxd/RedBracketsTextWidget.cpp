// RedBracketsTextWidget.cpp — a deck label tinted when it names a subcue in brackets, opening that subcue on a double-click.
#include "tapxd/RedBracketsTextWidget.h"

#include "msgkit/util/TypeCodes.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace msgkit {
namespace {

constexpr uint8_t kShowOrCreateMode = 3;

// A subcue reference a double-click can open: "#<decimal>" after an optional "[".
// -1 when there is none or the number does not fit a subcue id.
int32_t ReferencedSubcueId(const char* text) {
  if (*text == '[') ++text;
  if (*text != '#') return -1;
  const long id = std::strtol(text + 1, nullptr, 10);  // reads as atoi does, without its overflow
  return id >= 0 && id <= INT16_MAX ? int32_t(id) : -1;
}

bool IsBracketed(const ControlPointValue& value) {
  if (value.GetType() != kValueTypeString) return false;
  const char* text = value.GetString();
  const size_t length = std::strlen(text);
  return length > 0 && text[0] == '[' && text[length - 1] == ']';
}

}  // namespace

void ShowSubcueInLibrary(OrvStandardWindow& window, int16_t subcueId) {
  MessageRef show = GetMessageFromPool(MakeTypeCode("Scl0"));
  if (!show || show->AppendInt32(String("subcueID"), subcueId) != 0) return;
  window.ShowHideWindowType(kShowOrCreateMode, int(MakeTypeCode("ovw8")), show, true, true);
}

RedBracketsTextWidget::RedBracketsTextWidget(OrvStandardWindow* window, IControlPointValueUpdateGateway* gateway,
                                             IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), window_(window), windowAlive_(window) {}

void RedBracketsTextWidget::SetWindow(OrvStandardWindow* window) {
  window_ = window;
  windowAlive_ = window;
}

void RedBracketsTextWidget::RefreshDisplay() {
  OrvTextWidget::RefreshDisplay();
  SetBaseColor(IsBracketed(GetRawValue()) ? QColor(255, 200, 200)
                                          : QApplication::palette().color(QPalette::Current, QPalette::Base));
}

QString RedBracketsTextWidget::FormatValue(const ControlPointValue& value) const {
  return value.GetType() == kValueTypeString ? OrvTextWidget::FormatValue(value) : QString();
}

bool RedBracketsTextWidget::event(QEvent* event) {
  if (event->type() != QEvent::MouseButtonDblClick) return QWidget::event(event);
  event->accept();
  const ControlPointValue& value = GetRawValue();
  if (window_ != nullptr && windowAlive_ != nullptr && value.GetType() == kValueTypeString) {
    const int32_t id = ReferencedSubcueId(value.GetString());
    if (id >= 0) ShowSubcueInLibrary(*window_, int16_t(id));
  }
  return true;
}

}  // namespace msgkit
