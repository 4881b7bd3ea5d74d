// TrajectoryEditorNormalizers.cpp — the value normalizers of the trajectory editor: pixel rows and texts per view mode.
#include "space/TrajectoryEditorNormalizers.h"

#include "controlpoints/LogarithmicFloatControlPointValueNormalizer.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/PanDisplayNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace msgkit {
namespace {

// A process-lifetime instance handed out through non-counting Refs, so no Ref can ever
// bring its count to zero and free a static object.
template <class T, class... Args>
ControlPointValueNormalizerRef SharedInstance(Args&&... args) {
  static T* const instance = [&] {
    T* made = new T(std::forward<Args>(args)...);
    made->AddReference();
    return made;
  }();
  return ControlPointValueNormalizerRef(instance, false);
}

}  // namespace

ControlPointValue TEPanNormalizer::Normalize(const ControlPointValue& raw) const {
  return ControlPointValue((raw.GetFloat(-1.0f) + 1.0f) * 0.5f);
}

ControlPointValue TEPanNormalizer::Denormalize(const ControlPointValue& userForm) const {
  return ControlPointValue(2.0f * userForm.GetFloat(-1.0f) - 1.0f);
}

ControlPointValue DivergenceDeltaDisplayNormalizer::Normalize(const ControlPointValue& raw) const {
  const float value = raw.GetFloat(0.0f);
  char text[64];
  (void)snprintf(text, sizeof(text), "%s%.0f%%", value > 0.0f ? "+" : "", double(value) * 100.0);
  return ControlPointValue(text);
}

ControlPointValue DivergenceDeltaDisplayNormalizer::Denormalize(const ControlPointValue& userForm) const {
  // GetString gives "" for a value that is no string, which reads as 0 like any text
  // that does not start with a number.
  const double number = strtod(userForm.GetString(), nullptr);
  const double fraction = std::clamp(number / 100.0, -1.0, 1.0);
  return ControlPointValue(float(fraction == fraction ? fraction : 0.0));
}

ControlPointValueNormalizerRef GetTEPanNormalizer() { return SharedInstance<TEPanNormalizer>(); }

ControlPointValueNormalizerRef GetDivergenceDeltaDisplayNormalizer() {
  return SharedInstance<DivergenceDeltaDisplayNormalizer>();
}

ControlPointValueNormalizerRef GetTrajectoryPositionNormalizer(int32_t viewMode) {
  return viewMode == kTrajectoryViewLevels ? GetFaderLevelNormalizer() : GetTEPanNormalizer();
}

ControlPointValueNormalizerRef GetTrajectoryDisplayNormalizer(int32_t viewMode) {
  if (viewMode == kTrajectoryViewLevels) return GetDecibelsDisplayNormalizer(1, "dB");
  if (viewMode == kTrajectoryViewPans) return GetABDisplayNormalizer();
  return GetDivergenceDeltaDisplayNormalizer();
}

float LiveLevelPositionToDecibels(const ControlPointValue& position) {
  static const ControlPointValueNormalizerRef live = SharedInstance<LogarithmicFloatControlPointValueNormalizer>(
      20.0f, ControlPointValue(-90.0f), ControlPointValue(0.0f), 0.0f, 1.0f);
  const ControlPointValue decibels = live->Denormalize(position);
  return decibels.GetFloat(-1.0f);
}

}  // namespace msgkit
