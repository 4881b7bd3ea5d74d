// StringControlPointValueNormalizer.h — values to display text through one printf format, and typed text back.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Longest text Normalize produces; longer output is cut.
constexpr uint32_t kMaxNormalizedTextLength = 255;

/// The value type a printf format's first conversion stands for: 2 float (%f), 3 int32
/// (%d %i %u %x %ld %lu), 4 string (%s), 9 int64 (%lld %llu %L…), 0 when there is none.
[[nodiscard]] int32_t GetFormatValueType(const String& format);

/// Shows a value of the format's type as text (`Normalize` gives a string value, empty
/// for a value of another type) and parses typed text back (`Denormalize`), optionally
/// scaling by a multiplier, shifting by an addend, snapping parsed values to a quantum
/// and clamping them to minimum..maximum. Display normalizers wrap or derive from it.
/// Only a format with exactly one conversion that matches its value type is ever
/// handed to printf; any other format prints the empty text. Configured while built,
/// then shared read-only.
class StringControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  explicit StringControlPointValueNormalizer(const String& format);
  /// The same, with parsed values clamped to minimum..maximum.
  StringControlPointValueNormalizer(const String& format, const ControlPointValue& minimum,
                                    const ControlPointValue& maximum);

  /// Value to text: multiplied, then shifted, then formatted; always a string value.
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& value) const override;
  /// Text to value: trimmed, parsed by the value type (no number reads as 0), snapped,
  /// unshifted, divided, clamped. Unset for a format without a conversion.
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& text) const override;

  /// The value is multiplied by it before printing and divided by it after parsing.
  void SetMultiplier(const ControlPointValue& multiplier) { multiplier_ = multiplier; }
  /// Added before printing and subtracted after parsing.
  void SetAddend(const ControlPointValue& addend) { addend_ = addend; }
  /// Parsed values snap to whole multiples of it; a zero quantum snaps nothing.
  void SetQuantum(const ControlPointValue& quantum) { quantum_ = quantum; }

  [[nodiscard]] const String& GetFormat() const { return format_; }
  [[nodiscard]] int32_t GetValueType() const { return valueType_; }
  [[nodiscard]] const ControlPointValue& GetMinimum() const { return minimum_; }
  [[nodiscard]] const ControlPointValue& GetMaximum() const { return maximum_; }
  [[nodiscard]] bool IsClamping() const { return clamp_; }
  [[nodiscard]] const ControlPointValue& GetMultiplier() const { return multiplier_; }
  [[nodiscard]] const ControlPointValue& GetAddend() const { return addend_; }
  [[nodiscard]] const ControlPointValue& GetQuantum() const { return quantum_; }

 protected:
  /// `value` printed with the format into text (at most kMaxNormalizedTextLength
  /// characters); the empty text when the types differ or the format is unusable.
  [[nodiscard]] String FormatValue(const ControlPointValue& value) const;

 private:
  // How the argument must be passed for the format's conversion.
  enum class ArgumentKind : uint8_t { kNone = 0, kDouble = 1, kInt = 2, kLong = 3, kLongLong = 4, kText = 5 };

  [[nodiscard]] ArgumentKind ClassifyFormat() const;

  String format_;
  int32_t valueType_ = kValueTypeUnset;
  ArgumentKind argumentKind_ = ArgumentKind::kNone;
  ControlPointValue minimum_;
  ControlPointValue maximum_;
  bool clamp_ = false;
  ControlPointValue multiplier_;
  ControlPointValue addend_;
  ControlPointValue quantum_;
};

}  // namespace msgkit
