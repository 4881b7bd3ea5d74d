// FrequencyTextWidget.h — the text cell of an EQ band's frequency, with 1 Hz steps under Alt.
#pragma once

#include "widgets/OrvTextWidget.h"

namespace msgkit {

/// A text cell whose drags and steps move the raw frequency by 1 Hz (per pixel, per step)
/// while Alt is held without Control, kept inside the normalizer's ends; otherwise it
/// steps as any text cell. Drags read the mouse event's modifiers, steps the
/// application's. GUI thread only.
class FrequencyTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  using OrvTextWidget::OrvTextWidget;

  void AdjustByDrag(const QMouseEvent* event, int32_t pixelDelta) override;
  void StepValue(bool up) override;

 private:
  /// Sends the raw value moved by `hertz`, clamped; false without a value normalizer.
  bool MoveByHertz(float hertz);
};

}  // namespace msgkit
