// DelayDistanceNormalizer.cpp — shows a delay as the distance sound travels in it, and reads such a distance back.
#include "windows/mixing/DelayDistanceNormalizer.h"

#include <QString>

namespace msgkit {

namespace {

constexpr float kMetresPerMillisecond = 0.3434f;  // 343.4 m/s
constexpr float kFeetPerMetre = 3.28084f;

}  // namespace

ControlPointValue DelayDistanceNormalizer::Normalize(const ControlPointValue& raw) const {
  float ms = raw.GetType() == kValueTypeFloat ? raw.GetFloat() : -1.0f;
  if (ms < 0.0f) ms = 0.0f;
  float distance = ms * kMetresPerMillisecond;
  if (!metric_) distance *= kFeetPerMetre;
  return ControlPointValue(QString::asprintf("%.02f", double(distance)).toUtf8().constData());
}

ControlPointValue DelayDistanceNormalizer::Denormalize(const ControlPointValue& userForm) const {
  if (userForm.GetType() != kValueTypeString) return ControlPointValue(0.0f);
  const QString text = QString::fromUtf8(userForm.GetString()).trimmed();
  if (text.isEmpty()) return ControlPointValue(0.0f);
  // The number, then at most one unit; no unit means the cell's own.
  qsizetype end = 0;
  while (end < text.size() && (text[end].isDigit() || text[end] == u'.' || text[end] == u'-' || text[end] == u'+')) {
    ++end;
  }
  bool isNumber = false;
  // The C locale's decimal point whatever the user's locale says.
  const float number = text.left(end).toFloat(&isNumber);
  const QString unit = text.mid(end).trimmed().toLower();
  if (!isNumber) return ControlPointValue();
  float ms = 0.0f;
  if (unit == u"ms") {
    ms = number;
  } else if (unit == u"m" || (unit.isEmpty() && metric_)) {
    ms = number / kMetresPerMillisecond;
  } else if (unit == u"ft" || unit == u"'" || (unit.isEmpty() && !metric_)) {
    ms = number / kFeetPerMetre / kMetresPerMillisecond;
  } else {
    return ControlPointValue();  // a unit we do not know: refused, nothing is sent
  }
  return ControlPointValue(ms >= 0.0f ? ms : 0.0f);
}

}  // namespace msgkit
