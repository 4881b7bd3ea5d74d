// ValueText.cpp — formatting and parsing of typed control-point values.
#include "widgets/ValueText.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"

#include <QCoreApplication>

#include <bit>
#include <cmath>
#include <cstdint>

namespace msgkit {
namespace {

// Below this magnitude a value times 100 is a whole number of 60 bits at most over a power
// of two: rounded exactly in integers.
constexpr double kExactlyRoundedLimit = 4294967296.0;

// "%.02f" of `value`: every cell shows its value this way. The same conversion as Qt's
// printf (the exact binary value rounded, halves away from zero; a minus on any negative
// value but zero itself). Qt's general converter costs a cell's refresh as much as the
// rest of it, so the usual magnitudes are rounded here in integers.
QString FormatFixedTwoDecimals(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < kExactlyRoundedLimit)) return QString::number(value, 'f', 2);  // and NaN
  const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  const int32_t exponentField = int32_t(bits >> 52);
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (exponentField != 0) mantissa |= uint64_t(1) << 52;
  // magnitude = mantissa / 2^shift, and shift > 0 below the limit.
  const int32_t shift = 1075 - (exponentField != 0 ? exponentField : 1);
  const uint64_t scaled = mantissa * 100;  // below 2^60
  uint64_t hundredths = 0;
  if (shift < 64) {
    const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
    hundredths = (scaled >> shift) + (rest >= (uint64_t(1) << (shift - 1)) ? 1 : 0);
  }  // else below 2^60 / 2^64 of a hundredth: 0
  char text[16];  // "-4294967296.00" at most
  char* end = text + sizeof(text);
  char* out = end;
  *--out = char('0' + hundredths % 10);
  *--out = char('0' + hundredths / 10 % 10);
  *--out = '.';
  uint64_t units = hundredths / 100;
  do {
    *--out = char('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (std::signbit(value) && value != 0.0) *--out = '-';
  return QString::fromLatin1(out, qsizetype(end - out));
}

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
