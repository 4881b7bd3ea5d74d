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
  // The C locale's decimal point whatever the user's locale says.
  float distance = userForm.GetType() == kValueTypeString ? QString::fromUtf8(userForm.GetString()).toFloat() : 0.0f;
  if (!(distance >= 0.0f)) distance = 0.0f;
  if (!metric_) distance /= kFeetPerMetre;
  return ControlPointValue(distance / kMetresPerMillisecond);
}

}  // namespace msgkit
