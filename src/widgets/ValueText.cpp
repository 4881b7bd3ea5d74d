// ValueText.cpp — formatting and parsing of typed control-point values.
#include "widgets/ValueText.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"

#include <QCoreApplication>

namespace msgkit {
namespace {

// "%.02f" of `value`: every cell shows its value this way. The same conversion as Qt's
// printf (halves away from zero, no sign on a zero), without parsing a format each time.
QString FormatFixedTwoDecimals(double value) { return QString::number(value, 'f', 2); }

String ToString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return String(bytes.constData());
}

QString FromString(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }

}  // namespace

QString FormatControlValue(const ControlPointValue& value, const ControlPointValueNormalizerRef& displayNormalizer) {
  if (displayNormalizer) {
    const ControlPointValue shown = displayNormalizer->Normalize(value);
    if (shown.GetType() == kValueTypeString) return QString::fromUtf8(shown.GetString());
  }
  switch (value.GetType()) {
    case kValueTypeBool:
      return value.GetBool() ? QCoreApplication::translate("OrvLineEditWidget", "true")
                             : QCoreApplication::translate("OrvLineEditWidget", "false");
    case kValueTypeFloat:
      return FormatFixedTwoDecimals(double(value.GetFloat()));
    case kValueTypeInt32:
      return QStringLiteral("%1").arg(value.GetInt32(), 0, 10, QLatin1Char(' '));
    case kValueTypeString:
      return QString::fromUtf8(value.GetString());
    case kValueTypeAddress:
      return FromString(value.GetAddress().ToString(false));
    case kValueTypeInt64:
      return QString::number(qlonglong(value.GetInt64()));
    case kValueTypeUnset:
      return QString();
    default:
      return QStringLiteral("???");
  }
}

ControlPointValue ParseControlValue(const QString& text, const ControlPointValueNormalizerRef& displayNormalizer,
                                    const FloatControlPointValueNormalizer* valueNormalizer) {
  if (displayNormalizer) {
    const ControlPointValue parsed = displayNormalizer->Denormalize(ControlPointValue(ToString(text)));
    if (parsed.GetType() != kValueTypeUnset) return parsed;
  }
  if (valueNormalizer == nullptr) return ControlPointValue(ToString(text));
  switch (valueNormalizer->GetMinimum().GetType()) {
    case kValueTypeBool: {
      const QString t = QCoreApplication::translate("OrvLineEditWidget", "t");
      const QString bigT = QCoreApplication::translate("OrvLineEditWidget", "T");
      return ControlPointValue(text.startsWith(t) || text.startsWith(bigT) || text.startsWith(QLatin1Char('1')));
    }
    case kValueTypeFloat:
      return ControlPointValue(text.trimmed().toFloat());  // 0.0 for no number
    case kValueTypeInt32:
      return ControlPointValue(int32_t(text.trimmed().toInt()));
    case kValueTypeString:
      return ControlPointValue(ToString(text));
    case kValueTypeAddress:
    case kValueTypeInt64: {
      ControlPointValue parsed;
      parsed.SetFromString(ToString(text), valueNormalizer->GetMinimum().GetType());
      return parsed;
    }
    default:
      return ControlPointValue();
  }
}

}  // namespace msgkit
