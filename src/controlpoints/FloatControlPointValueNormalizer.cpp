// FloatControlPointValueNormalizer.cpp — range mapping, clamping, rounding and stepping of the numeric normalizers.
#include "controlpoints/FloatControlPointValueNormalizer.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace msgkit {

namespace {

// A fraction clamped to 0..1; NaN reads as 0 so that no caller indexes with it.
float ClampFraction(float t) {
  // Infinity from an overflowing division ends up here as 1.
  if (t > 1.0f) return 1.0f;
  // Asking for t >= 0 instead of testing t < 0 is what catches NaN: each comparison with NaN is
  // false, so it falls to the 0 branch.
  return t >= 0.0f ? t : 0.0f;
}

// Where `value` lies between `low` and `high` as a clamped fraction; with equal ends
// 1.0 at or above them and 0.0 below.
float FractionBetween(float value, float low, float high) {
  // Equal ends would divide by zero below, so the range acts as a switch at that single point.
  if (high == low) return value >= low ? 1.0f : 0.0f;
  // A falling range works too, since both differences change sign: value 7.5 on 10 to 0 gives -2.5
  // / -10 = 0.25.
  const float t = (value - low) / (high - low);
  return ClampFraction(t);
}

// Rounds to the nearest integer and pins whatever Int cannot hold to its nearest limit, because
// converting an out-of-range double to an integer is undefined behaviour.
template <class Int>
Int SaturatingRound(float x) {
  const double rounded = RoundHalfAwayFromZero(x);
  // NaN would fail both bound checks below and reach the cast, so it leaves here as 0.
  if (std::isnan(rounded)) return 0;
  // Both bounds are powers of two, exact in double, so the comparisons are exact.
  constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
  // The upper bound is max + 1, for int32 2147483648. The int64 maximum itself has no exact
  // double, hence the negated minimum and the >= test: 3e9 as int32 gives 2147483647.
  constexpr double kHigh = -kLow;
  if (rounded <= kLow) return std::numeric_limits<Int>::min();
  if (rounded >= kHigh) return std::numeric_limits<Int>::max();
  return static_cast<Int>(rounded);
}

}  // namespace

double RoundHalfAwayFromZero(double x) {
  // Negative input is mirrored so that trunc cuts towards zero on a positive number: -1.2 becomes
  // 0.5 + 1.2 = 1.7, then 1, then -1. NaN takes the second branch and stays NaN, which
  // SaturatingRound tests for.
  return x >= 0.0 ? std::trunc(x + 0.5) : -std::trunc(0.5 - x);
}

// Normalize asks this before dividing by the quantum. Bool and unset values answer false, so false
// does not mean the value is a usable divisor. Negative zero counts as zero.
bool IsZeroNumericValue(const ControlPointValue& value) {
  switch (value.GetType()) {
    case kValueTypeInt32: return value.GetInt32() == 0;
    case kValueTypeInt64: return value.GetInt64() == 0;
    case kValueTypeFloat: return value.GetFloat() == 0.0f;
    default: return false;
  }
}

FloatControlPointValueNormalizer::FloatControlPointValueNormalizer(const ControlPointValue& minimum,
                                                                   const ControlPointValue& maximum,
                                                                   float normalizedMinimum,
                                                                   float normalizedMaximum) {
  // The status only says whether the maximum is numeric; an unusable range then
  // normalizes on the default ends, which callers see in the values.
  (void)SetRange(minimum, maximum, normalizedMinimum, normalizedMaximum);
}

// Step, default value, quantum and decimals are left as they were, so they can be set before or
// after the range.
int32_t FloatControlPointValueNormalizer::SetRange(const ControlPointValue& minimum,
                                                   const ControlPointValue& maximum,
                                                   float normalizedMinimum, float normalizedMaximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  minimumAsFloat_ = 0.0f;
  maximumAsFloat_ = 1.0f;
  normalizedMinimum_ = normalizedMinimum;
  normalizedMaximum_ = normalizedMaximum;
  // Bool ends convert through the cache just reset, so false reads 0.0 and true 1.0.
  float converted = 0.0f;
  // The conversion goes through a local, so an end that does not convert leaves the reset cache
  // value standing.
  if (ToFloat(minimum_, converted) == 0) minimumAsFloat_ = converted;
  const int32_t status = ToFloat(maximum_, converted);
  if (status == 0) maximumAsFloat_ = converted;
  return status;
}

// Two decimals give a factor of 100. From 20 upwards the stored count is capped, and Denormalize
// then never reads the factor.
void FloatControlPointValueNormalizer::SetDecimals(uint32_t decimals) {
  decimals_ = decimals < kNoDecimalRounding ? decimals : kNoDecimalRounding;
  decimalFactor_ = static_cast<float>(std::pow(10.0, static_cast<double>(decimals)));
}

// Bools depend on the cached ends: with ends 5 and 10, true reads as 10. Large integers lose their
// low digits in a float, for example 16777217 becomes 16777216.
int32_t FloatControlPointValueNormalizer::ToFloat(const ControlPointValue& value, float& out) const {
  switch (value.GetType()) {
    case kValueTypeBool: out = value.GetBool() ? maximumAsFloat_ : minimumAsFloat_; return 0;
    case kValueTypeFloat: out = value.GetFloat(); return 0;
    case kValueTypeInt32: out = static_cast<float>(value.GetInt32()); return 0;
    case kValueTypeInt64: out = static_cast<float>(value.GetInt64()); return 0;
    default: return -1;
  }
}

int32_t FloatControlPointValueNormalizer::FromFloat(float x, ControlPointValue& out) const {
  switch (minimum_.GetType()) {
    case kValueTypeBool: {
      const float toMinimum = std::fabs(x - minimumAsFloat_);
      const float toMaximum = std::fabs(x - maximumAsFloat_);
      // With ends 0 and 1, x = 0.75 lies 0.75 from the minimum and 0.25 from the maximum, so it
      // gives true.
      out.SetBool(toMinimum > toMaximum);
      return 0;
    }
    case kValueTypeFloat: out.SetFloat(x); return 0;
    case kValueTypeInt32: out.SetInt32(SaturatingRound<int32_t>(x)); return 0;
    case kValueTypeInt64: out.SetInt64(SaturatingRound<int64_t>(x)); return 0;
    default: return -1;
  }
}

// Runs in a fixed order: snap to the quantum, convert to float, take the clamped fraction, bend it
// with ShapeFraction, then spread it over the normalized range.
ControlPointValue FloatControlPointValueNormalizer::Normalize(const ControlPointValue& raw) const {
  ControlPointValue result;
  const ControlPointValue* working = &raw;
  ControlPointValue snapped;
  if (quantum_.GetType() != kValueTypeUnset && !IsZeroNumericValue(quantum_)) {
    snapped = raw;
    snapped /= quantum_;
    // With a float quantum of 0.25, raw 0.6 gives 2.4, rounds to 2 and comes back as 0.5.
    // Quotients of other types are multiplied back just as the division left them.
    if (snapped.GetType() == kValueTypeFloat) {
      snapped.SetFloat(static_cast<float>(RoundHalfAwayFromZero(snapped.GetFloat())));
    }
    snapped *= quantum_;
    // Kept for the early return below: a snapped value that does not convert is handed back as it
    // is, while without snapping the result stays unset.
    result = snapped;
    working = &snapped;
  }
  float f = 0.0f;
  if (ToFloat(*working, f) != 0) return result;

  const float t = FractionBetween(f, minimumAsFloat_, maximumAsFloat_);
  const float s = ShapeFraction(t);
  // On a normalized range of 0.2 to 1.0, a shaped fraction of 0.5 lands at 0.2 + 0.5 * 0.8 = 0.6.
  const float position = normalizedMinimum_ + s * (normalizedMaximum_ - normalizedMinimum_);
  result.SetFloat(position);
  return result;
}

// Walks Normalize backwards, except that quantum snapping is not applied. Anything but a float
// position gives an unset value.
ControlPointValue FloatControlPointValueNormalizer::Denormalize(const ControlPointValue& userForm) const {
  ControlPointValue result;
  if (userForm.GetType() != kValueTypeFloat) return result;
  const float t = FractionBetween(userForm.GetFloat(), normalizedMinimum_, normalizedMaximum_);
  const float u = UnshapeFraction(t);
  float x = minimumAsFloat_ + u * (maximumAsFloat_ - minimumAsFloat_);
  if (decimals_ < kNoDecimalRounding) {
    // With 2 decimals, 3.14159 becomes 314.159, then 314, then 3.14.
    const float y = x * decimalFactor_;
    // Rounded in double: the same as an int32 whenever one holds it, and still defined
    // for the values that would overflow one.
    const double n = RoundHalfAwayFromZero(y);
    x = static_cast<float>(n) / decimalFactor_;
  }
  (void)FromFloat(x, result);  // a non-numeric minimum leaves the result unset
  return result;
}

ControlPointValue FloatControlPointValueNormalizer::GetStep() const {
  if (step_.GetType() != kValueTypeUnset) return step_;
  ControlPointValue step;
  switch (minimum_.GetType()) {
    case kValueTypeFloat: {
      // A range of 0 to 200 steps by 2. A falling range gives a negative step, so stepping moves
      // from minimum towards maximum.
      step = maximum_ - minimum_;
      step /= ControlPointValue(100.0f);
      break;
    }
    case kValueTypeInt32: {
      const int32_t low = minimum_.GetInt32();
      const int32_t high = maximum_.GetInt32();
      step.SetInt32(high > low ? 1 : (high < low ? -1 : 0));
      break;
    }
    case kValueTypeInt64: {
      const int64_t low = minimum_.GetInt64();
      const int64_t high = maximum_.GetInt64();
      step.SetInt64(high > low ? 1 : (high < low ? -1 : 0));
      break;
    }
    default: break;
  }
  return step;
}

ControlPointValue FloatControlPointValueNormalizer::GetDefaultValue() const {
  if (defaultValue_.GetType() != kValueTypeUnset) return defaultValue_;
  // The middle is taken on the position side and passes through UnshapeFraction, so a curved range
  // need not give the mean of its ends: it is the value shown at half travel, rounded to the set
  // decimals.
  return Denormalize(ControlPointValue((normalizedMinimum_ + normalizedMaximum_) * 0.5f));
}

// Quantum and decimals stay this object's own. The cached floats must travel with the ends,
// because the conversions read the cache and not the ends.
void FloatControlPointValueNormalizer::CopyRangeFrom(const FloatControlPointValueNormalizer& source) {
  minimum_ = source.minimum_;
  maximum_ = source.maximum_;
  step_ = source.step_;
  defaultValue_ = source.defaultValue_;
  minimumAsFloat_ = source.minimumAsFloat_;
  maximumAsFloat_ = source.maximumAsFloat_;
  normalizedMinimum_ = source.normalizedMinimum_;
  normalizedMaximum_ = source.normalizedMaximum_;
}

}  // namespace msgkit
