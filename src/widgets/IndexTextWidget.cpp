// IndexTextWidget.cpp — a text cell showing a zero-based index as a one-based number.
#include "widgets/IndexTextWidget.h"

#include <algorithm>
#include <cstdint>

namespace msgkit {

QString IndexTextWidget::FormatValue(const ControlPointValue& value) const {
  if (value.GetType() != kValueTypeInt32 || value.GetInt32() < 0) return QStringLiteral(" ");
  return QStringLiteral("%1").arg(qlonglong(value.GetInt32()) + 1, 0, 10, QLatin1Char(' '));
}

ControlPointValue IndexTextWidget::ParseText(const QString& text) const {
  const qlonglong number = text.trimmed().toLongLong();  // 0 for no number
  return ControlPointValue(int32_t(std::clamp<qlonglong>(number - 1, INT32_MIN, INT32_MAX)));
}

}  // namespace msgkit
