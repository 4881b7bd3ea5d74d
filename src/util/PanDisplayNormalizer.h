// PanDisplayNormalizer.h — display text of pan and balance positions («L30», "C", "R100").
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/String.h"

namespace msgkit {

/// Shows a float position from -1.0 (full left) to +1.0 (full right) as the left or
/// right text and the whole percentage, or the centre text; reads such text back,
/// clamped to -1 .. +1 (a number without the right text or "+" is on the left). While
/// editing, "-"/"+" or the side texts switch the side, the centre text replaces the
/// edit, and a first digit starts on the left. Non-floats show as unset; empty text
/// reads as unset. Immutable once built.
class PanDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  PanDisplayNormalizer(const String& leftText, const String& rightText, const String& centreText);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  [[nodiscard]] int32_t HandleTypedText(String& editText, const String& typedText) const override;

 private:
  [[nodiscard]] int32_t HandleTypedTextOn(String& editText, const String& typedText) const;

  String leftText_;
  String rightText_;
  String centreText_;
};

/// Shared pan texts "L", "R", "C" (non-counting handle; null only when memory runs out).
[[nodiscard]] ControlPointValueNormalizerRef GetPanDisplayNormalizer();
/// Shared A/B balance texts "A", "B", "C".
[[nodiscard]] ControlPointValueNormalizerRef GetABDisplayNormalizer();

}  // namespace msgkit
