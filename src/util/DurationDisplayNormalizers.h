// DurationDisplayNormalizers.h — display text of durations: clock milliseconds, wait/fade seconds, dynamics sixths, reflection delays.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Milliseconds (int32) as clock time «1:02:03.456», optionally from the first
/// significant digit («1:05.000», "0.123"). Typed "h:m:s.ms" reads back with hours
/// modulo 596, minutes and seconds modulo 60 and milliseconds modulo 1000, so the total
/// always fits an int32; a single number is hours.
class TimeCodeMillisecondsDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  explicit TimeCodeMillisecondsDisplayNormalizer(bool trimLeadingZeros);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

 private:
  bool trimLeadingZeros_;
};

/// Wait and fade times in milliseconds (int32) shown as seconds with two decimals, the
/// hundredths cut off («2.50», "0.99"); typed seconds are cut toward zero to whole
/// milliseconds. A "." is accepted once while editing.
class WaitFadeDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  WaitFadeDisplayNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  [[nodiscard]] int32_t HandleTypedText(String& editText, const String& typedText) const override;
};

/// Dynamics attack, release and hold times in sixths of a millisecond (int32) shown as
/// «2.16ms»; typed milliseconds read with the first decimal picking the nearest sixth,
/// clamped to minimum .. 30000. Negative and non-int32 values show "".
class DynamicsTimeDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  explicit DynamicsTimeDisplayNormalizer(int32_t minimum);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  [[nodiscard]] int32_t HandleTypedText(String& editText, const String& typedText) const override;

  [[nodiscard]] int32_t GetMinimum() const { return minimum_; }

 private:
  int32_t minimum_;
};

/// Room-acoustics early-reflection delay in samples at 48 kHz (int32) shown as
/// milliseconds with five decimals ("1.00000" for 48); typed milliseconds read back
/// rounded to whole samples and clamped to 0 .. 32767; empty text reads as unset.
class AmbraERDelayDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  AmbraERDelayDisplayNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  [[nodiscard]] int32_t HandleTypedText(String& editText, const String& typedText) const override;
};

// Shared instances, non-counting handles; null only when memory runs out.
[[nodiscard]] ControlPointValueNormalizerRef GetTimeCodeMillisecondsDisplayNormalizer(bool trimLeadingZeros);
[[nodiscard]] ControlPointValueNormalizerRef GetWaitFadeDisplayNormalizer();
[[nodiscard]] ControlPointValueNormalizerRef GetAmbraERDelayDisplayNormalizer();

}  // namespace msgkit
