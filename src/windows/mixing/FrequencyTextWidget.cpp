// FrequencyTextWidget.cpp — the text cell of an EQ band's frequency, with 1 Hz steps under Alt.
#include "windows/mixing/FrequencyTextWidget.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

namespace msgkit {
namespace {

// Drags and steps both try MoveByHertz when the modifiers ask for it, and fall back to the base
// behaviour when they do not or when it reports that no normalizer is set.
bool IsHertzStepping(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
}

float AsFloat(const ControlPointValue& value, float fallback) {
  if (value.GetType() == kValueTypeFloat) return value.GetFloat();
  if (value.GetType() == kValueTypeInt32) return float(value.GetInt32());
  return fallback;
}

}  // namespace

void FrequencyTextWidget::AdjustByDrag(const QMouseEvent* event, int32_t pixelDelta) {
  if (!IsEnabled() || !IsHertzStepping(event->modifiers()) || !MoveByHertz(float(pixelDelta))) {
    OrvTextWidget::AdjustByDrag(event, pixelDelta);
  }
}

void FrequencyTextWidget::StepValue(bool up) {
  if (!IsHertzStepping(QGuiApplication::keyboardModifiers()) || !MoveByHertz(up ? 1.0f : -1.0f)) {
    OrvTextWidget::StepValue(up);
  }
}

bool FrequencyTextWidget::MoveByHertz(float hertz) {
  const FloatControlPointValueNormalizer* normalizer = GetValueNormalizer();
  if (normalizer == nullptr) return false;
  // The raw limits are found by denormalizing the two ends, 0 and 1, of the normalized range.
  const float lower = AsFloat(normalizer->Denormalize(ControlPointValue(0.0f)), 0.0f);
  const float upper = AsFloat(normalizer->Denormalize(ControlPointValue(1.0f)), lower);
  // std::clamp needs its bounds in order, hence min and max for a range that runs downwards. With
  // limits 20 and 20000, 19999.5 plus 1 gives 20000; a cell without a number starts from the lower
  // end.
  const float next = std::clamp(AsFloat(GetRawValue(), lower) + hertz, std::min(lower, upper), std::max(lower, upper));
  SetRawValue(ControlPointValue(next), 0);
  // Text the user is still typing is not overwritten.
  if (!IsEditing()) RefreshDisplay();
  Q_EMIT UserChangedValue();
  return true;
}

}  // namespace msgkit
