// FloatControlPointValueNormalizer.h — base of the numeric normalizers that map a raw range onto a control position.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Decimals value that means `Denormalize` does not round.
constexpr uint32_t kNoDecimalRounding = 20;

/// Maps a raw numeric range (bool, float, int32 or int64 ends) onto a normalized float
/// range, normally 0..1, through a curve that the kinds supply as ShapeFraction (raw
/// fraction to position fraction) and UnshapeFraction (its inverse). Both directions
/// clamp to the ends. `Denormalize` produces values of the minimum's type, rounded to
/// `decimals` places when set. Configured while built (SetRange, SetDecimals, step,
/// default value, quantum, category), then shared read-only.
class FloatControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  /// Unset ends (cached as 0.0 and 1.0), normalized range 0..1, no rounding.
  FloatControlPointValueNormalizer() = default;
  FloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                   float normalizedMinimum, float normalizedMaximum);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  /// Raw fraction t (0..1 along the raw range) to position fraction.
  [[nodiscard]] virtual float ShapeFraction(float t) const = 0;
  /// Position fraction u to raw fraction.
  [[nodiscard]] virtual float UnshapeFraction(float u) const = 0;

  /// Copies the ends and caches them as floats (a bool end reads as the other cached
  /// end's counterpart: false 0.0, true 1.0). An end of a type that does not convert
  /// keeps the cache at 0.0 (minimum) or 1.0 (maximum). Returns the maximum's
  /// conversion status: 0, or -1 when it did not convert.
  [[nodiscard]] int32_t SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                 float normalizedMinimum, float normalizedMaximum);
  /// Places `Denormalize` rounds to; kNoDecimalRounding (20) or more means none.
  void SetDecimals(uint32_t decimals);

  /// The set step; else for a float range (maximum - minimum) / 100, for an int32 or
  /// int64 range 1 with the sign of maximum - minimum; unset for other types.
  [[nodiscard]] ControlPointValue GetStep() const;
  /// The set default value; else the value in the middle of the travel.
  [[nodiscard]] ControlPointValue GetDefaultValue() const;

  void SetStep(const ControlPointValue& step) { step_ = step; }
  void SetDefaultValue(const ControlPointValue& value) { defaultValue_ = value; }
  /// Raw values snap to whole multiples of it before normalizing. A quantum of zero
  /// would divide by zero, so it snaps nothing.
  void SetQuantum(const ControlPointValue& quantum) { quantum_ = quantum; }

  [[nodiscard]] const ControlPointValue& GetMinimum() const { return minimum_; }
  [[nodiscard]] const ControlPointValue& GetMaximum() const { return maximum_; }
  [[nodiscard]] const ControlPointValue& GetQuantum() const { return quantum_; }
  [[nodiscard]] float GetMinimumAsFloat() const { return minimumAsFloat_; }
  [[nodiscard]] float GetMaximumAsFloat() const { return maximumAsFloat_; }
  [[nodiscard]] float GetNormalizedMinimum() const { return normalizedMinimum_; }
  [[nodiscard]] float GetNormalizedMaximum() const { return normalizedMaximum_; }
  [[nodiscard]] uint32_t GetDecimals() const { return decimals_; }

 protected:
  /// The value as a float on this range's scale: bool ends, float, int32, int64.
  /// -1 (out unchanged) for other types.
  [[nodiscard]] int32_t ToFloat(const ControlPointValue& value, float& out) const;
  /// A value of the minimum's type: bool by the nearer end (a tie is false), integers
  /// rounded half away from zero and saturated to their range. -1 for other types.
  [[nodiscard]] int32_t FromFloat(float x, ControlPointValue& out) const;
  /// Copies what a derived curve takes from another normalizer: ends, step, default
  /// value and the four cached floats.
  void CopyRangeFrom(const FloatControlPointValueNormalizer& source);

 private:
  ControlPointValue minimum_;
  ControlPointValue maximum_;
  ControlPointValue step_;
  ControlPointValue defaultValue_;
  ControlPointValue quantum_;
  float minimumAsFloat_ = 0.0f;
  float maximumAsFloat_ = 1.0f;
  float normalizedMinimum_ = 0.0f;
  float normalizedMaximum_ = 1.0f;
  uint32_t decimals_ = kNoDecimalRounding;
  float decimalFactor_ = 1e20f;
};

/// x rounded half away from zero (2.5 gives 3, -2.5 gives -3), in double so that a
/// value just below one half does not round up through the float addition.
[[nodiscard]] double RoundHalfAwayFromZero(double x);

/// True for an int32 or int64 0 and a float 0.0: such a divisor must not divide.
[[nodiscard]] bool IsZeroNumericValue(const ControlPointValue& value);

}  // namespace msgkit
