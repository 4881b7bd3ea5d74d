// RangeLimitedValueNormalizer.h — position normalizers whose full travel covers only part of a category's range.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Added to a limit so that negative values travel as positive integers:
/// limit = value * scale + kRangeLimitOffset.
constexpr int32_t kRangeLimitOffset = 1000000;

/// The position normalizer of a console control limited to lower..upper (limit units,
/// offset included) of a category's range. Without limits (`limited` false), or with
/// limits that do not narrow the range, the category's shared normalizer comes back
/// (non-counting); otherwise a new linear normalizer between the limits, or for levels
/// (category 12) the fader law with the travel between the limits stretched to 0..1
/// (counted). `shortRange` picks the 0.0..0.99 variant of category 15. A null
/// reference for a category without a rule, or on out of memory.
[[nodiscard]] ControlPointValueNormalizerRef GetRangeLimitedValueNormalizer(int32_t category, bool limited,
                                                                            int32_t lower, int32_t upper,
                                                                            bool shortRange);

/// The rule of the categories with a scale: the base unless limited and either
/// `alwaysRebuild` is set or a limit lies inside the full range (fullLow..fullHigh plus
/// the offset); then a new linear float normalizer over the limits divided by `scale`,
/// each clamped to the full range. A zero scale cannot divide: the base comes back.
[[nodiscard]] ControlPointValueNormalizerRef MakeRangeLimitedLinearNormalizer(
    bool limited, int32_t fullRangeLow, int32_t fullRangeHigh, float scale, int32_t lower, bool alwaysRebuild,
    const ControlPointValueNormalizerRef& base, int32_t upper);

}  // namespace msgkit
