// DecibelStringNormalizer.cpp — "-inf" level texts and typed levels with shortcuts, cut convention and clamping.
#include "util/DecibelStringNormalizer.h"

#include "util/DisplayNormalizerInternal.h"
#include "util/LevelDisplayNormalizers.h"

#include <cctype>
#include <cmath>

namespace msgkit {

using namespace display_internal;

namespace {

constexpr float kMaxMakeupGainDecibels = 50.0f;
// Bounds only the number parsed by the base class; the narrower level range is applied afterwards
// in TypedLevel.
constexpr float kStringNormalizerLimitDecibels = 100.0f;

ControlPointValue LevelText(const StringControlPointValueNormalizer& base, const ControlPointValue& value) {
  if (value.GetType() == kValueTypeFloat && value.GetFloat() <= kMinimumLevelDecibels) return TextValue("-inf");
  // The qualified name bypasses virtual dispatch. A plain Normalize call would reach the derived
  // override, which calls this function again without end.
  return base.StringControlPointValueNormalizer::Normalize(value);
}

// The base parse of a typed level, then (without raw entry) the cut convention and the
// level range.
ControlPointValue TypedLevel(const StringControlPointValueNormalizer& base, const ControlPointValue& text,
                             const String& typed, bool rawEntry, float maximum) {
  const ControlPointValue parsed = base.StringControlPointValueNormalizer::Denormalize(text);
  // Text that the base class does not turn into a float counts as -1 dB.
  float x = parsed.GetType() == kValueTypeFloat ? parsed.GetFloat() : -1.0f;
  if (std::isnan(x)) x = 0.0f;  // "nan" must never reach a level
  if (rawEntry) return ControlPointValue(x);
  // With a maximum of 10, "12" becomes -12, "+6" stays 6 and "+20" ends at 10. "120" is first held
  // to 100 by the base, then turned to -100 and raised to -90. The sign changes before the clamp,
  // so a cut is not limited by the maximum.
  if (x > 0.0f && typed.IndexOfChar('+') < 0) x = -x;
  return ControlPointValue(ClampFloat(x, kMinimumLevelDecibels, maximum));
}

}  // namespace

DecibelStringNormalizer::DecibelStringNormalizer(float maximum, bool rawEntry)
    : StringControlPointValueNormalizer(String("%.1fdB"), ControlPointValue(-kStringNormalizerLimitDecibels),
                                        ControlPointValue(kStringNormalizerLimitDecibels)),
      maximum_(maximum),
      rawEntry_(rawEntry) {}

ControlPointValue DecibelStringNormalizer::Normalize(const ControlPointValue& value) const {
  return LevelText(*this, value);
}

ControlPointValue DecibelStringNormalizer::Denormalize(const ControlPointValue& text) const {
  // Trimmed so that leading blanks do not hide a shortcut letter; the number parser still receives
  // the original text.
  const String typed = InputText(text).TrimmedCopy();
  if (typed.Length() > 0) {
    // The cast is needed because tolower is undefined for negative char values, which non-ASCII
    // bytes have where char is signed. The shortcuts return before TypedLevel, so they work the
    // same with raw entry.
    switch (std::tolower(static_cast<unsigned char>(typed.Cstr()[0]))) {
      case 'i':  // "inf"
      case 'n':  // "none"
        return ControlPointValue(kMinimumLevelDecibels);
      case 'z':  // "zero"
        return ControlPointValue(0.0f);
      case 'x':  // "max"
        return ControlPointValue(maximum_);
      default:
        break;
    }
  }
  return TypedLevel(*this, text, typed, rawEntry_, maximum_);
}

MakeupGainDecibelStringNormalizer::MakeupGainDecibelStringNormalizer(bool rawEntry)
    : StringControlPointValueNormalizer(String("%.1fdB"), ControlPointValue(-kStringNormalizerLimitDecibels),
                                        ControlPointValue(kStringNormalizerLimitDecibels)),
      rawEntry_(rawEntry) {}

ControlPointValue MakeupGainDecibelStringNormalizer::Normalize(const ControlPointValue& value) const {
  return LevelText(*this, value);
}

ControlPointValue MakeupGainDecibelStringNormalizer::Denormalize(const ControlPointValue& text) const {
  const String typed = InputText(text);
  // Tested before any parsing and anywhere in the text, so "-inf" with its leading minus is caught
  // too, in raw entry as well.
  if (typed.IndexOfIgnoreCase('i') >= 0) return ControlPointValue(kMinimumLevelDecibels);  // "inf", "Min"
  return TypedLevel(*this, text, typed, rawEntry_, kMaxMakeupGainDecibels);
}

}  // namespace msgkit
